/*
 * Pins the numeric host parameter ids to addresses in the rack and checks what is read, written,
 * shown and parsed through them. Decoding and encoding must be inverses for ids 0 to 195. Values
 * travel normalized from 0 to 1 and are converted to the rack's own units on the way in. A write
 * either sanitizes at once or leaves that to a later call, and both routes must end in the same
 * rack.
 */
#include "rumble-kiln-engine/domain/parameter/address.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>

#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace engine::domain::parameter {
namespace {

using catalogue::ModuleKind;

TEST(HostParamMap, decodes_the_fixed_ids) {
  struct Case {
    std::uint16_t id;
    ParamAddress address;
  };
  // The ids don't run module by module: control 5 of module 1 is id 10, but control 6 of the same
  // module is id 74. A module index and a control index alone therefore don't give an id by simple
  // arithmetic.
  const Case cases[] = {
      {0, {ParamOp::kModuleEnabled, 0, 0}},    {3, {ParamOp::kModuleControl, 0, 2}},
      {10, {ParamOp::kModuleControl, 1, 5}},   {56, {ParamOp::kMasterLevel, 0, 0}},
      {57, {ParamOp::kMasterLimiter, 0, 0}},   {58, {ParamOp::kModuleEnabled, 11, 0}},
      {62, {ParamOp::kModuleControl, 7, 3}},   {74, {ParamOp::kModuleControl, 1, 6}},
      {98, {ParamOp::kPeakGuard, 0, 0}},       {101, {ParamOp::kPeakGuard, 3, 0}},
      {102, {ParamOp::kModuleEnabled, 12, 0}}, {152, {ParamOp::kModuleControl, 4, 2}},
      {168, {ParamOp::kModuleControl, 9, 6}},  {187, {ParamOp::kModuleEnabled, 15, 0}},
      {195, {ParamOp::kModuleControl, 15, 7}},
  };
  for (const Case& c : cases) {
    const auto a = decode_param_id(c.id);
    ASSERT_TRUE(a) << c.id;
    EXPECT_EQ(*a, c.address) << c.id;
  }
  EXPECT_FALSE(decode_param_id(196));
  EXPECT_FALSE(decode_param_id(65535));
}

TEST(HostParamMap, every_id_maps_back_and_every_control_has_one_id) {
  for (std::uint16_t id = 0; id < kHostParamCount; ++id) {
    // Going from id to address and back also proves that no two ids share an address, since one of
    // the pair would come back as the other.
    EXPECT_EQ(param_id_of(*decode_param_id(id)), id);
    EXPECT_EQ(host_param_ids()[id], id);
  }
  // Every control of every module is reachable exactly once, plus the
  // 16 Enabled ids and the four master and guard groups: 174 + 16 + 6.
  for (const auto& module : catalogue::module_catalogue()) {
    for (std::size_t i = 0; i < module.controls.size(); ++i) {
      EXPECT_TRUE(param_id_of({ParamOp::kModuleControl, module.catalogue_index, i})) << module.id << " " << i;
    }
    // The index one past the last control must have no id, which pins the upper bound for each
    // module.
    EXPECT_FALSE(param_id_of({ParamOp::kModuleControl, module.catalogue_index, module.controls.size()})) << module.id;
    EXPECT_LE(legacy_param_count(module.kind()), module.controls.size());
  }
  EXPECT_FALSE(param_id_of({ParamOp::kModuleControl, 9, 25}));
  EXPECT_EQ(legacy_param_count(ModuleKind::kComp), 6u);
  EXPECT_EQ(legacy_param_count(ModuleKind::kGate), 3u);
}

TEST(HostParamMap, defaults_missing_rule_and_units) {
  struct Case {
    std::uint32_t id;
    bool default_if_missing;
    std::int32_t unit;
  };
  // The missing-value flag can't be replaced by one threshold on the id: 61 is false and 62 true,
  // yet 102 and 103 are false again and 107 is true.
  const Case cases[] = {{0, false, 1},  {10, false, 2},   {56, false, 10},  {61, false, 13}, {62, true, 8},
                        {98, true, 10}, {102, false, 14}, {103, false, 14}, {107, true, 14}, {195, true, 17}};
  for (const Case& c : cases) {
    EXPECT_EQ(param_default_if_missing(c.id), c.default_if_missing) << c.id;
    EXPECT_EQ(param_unit_id(c.id), c.unit) << c.id;
  }
  // Normalized defaults are the default rack's values.
  const RackState rack = default_rack_state();
  for (std::uint32_t id = 0; id < kHostParamCount; ++id) {
    if (id == 56) continue;  // 0.6666667 by definition, (0 + 24) / 36 in the rack
    EXPECT_NEAR(default_param_normalized(id), get_param_normalized(id, rack), 1e-6f) << id;
  }
  EXPECT_NEAR(default_param_normalized(56), get_param_normalized(56, rack), 1e-6f);
}

TEST(HostParamMap, normalized_reads_and_writes) {
  RackState rack = default_rack_state();
  rack.level_db = 12.0f;
  EXPECT_EQ(get_param_normalized(56, rack), 1.0f);
  rack.level_db = -30.0f;  // outside the writable range: read unclamped
  // (-30 + 24) / 36 = -0.1666667.
  EXPECT_NEAR(get_param_normalized(56, rack), -0.1666667f, 1e-6f);
  EXPECT_EQ(get_param_normalized(500, rack), 0.0f);

  rack = default_rack_state();
  rack.modules[0].enabled = true;
  // NaN turns the switch off and sends the level to its minimum of -24 dB, not to the default of 0
  // dB. Each field starts at a different value from the one expected, so a write that was ignored
  // would fail too.
  set_param_normalized(0, rack, std::nanf(""));
  EXPECT_FALSE(rack.modules[0].enabled);
  set_param_normalized(56, rack, std::nanf(""));
  EXPECT_EQ(rack.level_db, -24.0f);
  rack.guard.release_ms = 500.0f;
  set_param_normalized(99, rack, std::nanf(""));
  EXPECT_EQ(rack.guard.release_ms, 60.0f);
  // Values above 1 are clamped first, so 2.0 ends at the top of the range, 12 dB. The limiter is a
  // switch, and 0.4 lies below the half that turns it on.
  set_param_normalized(56, rack, 2.0f);
  EXPECT_EQ(rack.level_db, 12.0f);
  set_param_normalized(57, rack, 0.4f);
  EXPECT_FALSE(rack.limiter);
  set_param_normalized(3, rack, 0.8f);  // gate mode: a choice, snapped
  EXPECT_EQ(rack.modules[0].values[2], 1.0f);
  set_param_normalized(98, rack, 0.5f);
  EXPECT_FLOAT_EQ(rack.guard.ceiling_db, -9.0f);
  EXPECT_REALTIME_SAFE(set_param_normalized(12, rack, 0.3f));
}

// The host's automation writes a block's ids with write_param_normalized and
// sanitizes once; the rack must end as one set_param_normalized per id
// leaves it, for every id and for values out of range or not numbers.
TEST(HostParamMap, writes_then_one_sanitize_equal_setting_each_id) {
  const float values[] = {0.0f, 0.37f, 1.0f, 1.7f, -0.2f, std::nanf(""), std::numeric_limits<float>::infinity()};
  RackState each = default_rack_state();
  RackState batch = each;
  for (int round = 0; round < 3; ++round) {
    for (std::uint32_t id = 0; id < kHostParamCount + 2; ++id) {
      // Because 5 and 7 have no common factor, seven neighbouring ids take all seven values, and
      // the round shifts them. Id 56 gets index 280 % 7 = 0 in the first round, so 0.0, then 0.37
      // and 1.0. The loop also runs two ids past the end, which must not make the racks differ.
      const float v = values[(id * 5 + static_cast<std::uint32_t>(round)) % std::size(values)];
      set_param_normalized(id, each, v);
      write_param_normalized(id, batch, v);
      // Blocks end at ids 15, 31 and so on up to 191; the call after the loop covers the ids left
      // over.
      if (id % 16 == 15) sanitize_rack_state(batch);  // a block's end
    }
    sanitize_rack_state(batch);
    ASSERT_TRUE(each == batch) << "round " << round;
  }
  EXPECT_REALTIME_SAFE(write_param_normalized(12, batch, 0.3f));
}

TEST(HostParamMap, texts) {
  EXPECT_EQ(param_name(0), "Gate / Enabled");
  EXPECT_EQ(param_short_title(0), "Gate on");
  EXPECT_EQ(param_name(98), "Master / Peak Guard / Ceiling");
  EXPECT_EQ(param_name(196), "\u2014");
  EXPECT_EQ(param_step_count(3), 1);
  RackState rack = default_rack_state();
  EXPECT_EQ(param_display_text(56, rack), "+0.0 dB");
  rack.level_db = -12.5f;
  EXPECT_EQ(param_display_text(56, rack), "-12.5 dB");
  EXPECT_EQ(param_display_text(4, rack), "On");
  EXPECT_EQ(param_display_text(98, rack), "-0.45 dBFS");
  rack.guard.mode = GuardMode::kTruePeak;
  // The unit in the text follows the guard mode, so the same ceiling reads differently once the
  // mode changes.
  EXPECT_EQ(param_display_text(98, rack), "-0.45 dBTP");
  EXPECT_EQ(param_display_text(300, rack), "\u2014");
  struct Parse {
    std::uint32_t id;
    const char* text;
    std::optional<double> value;
  };
  // Text for a switch that isn't recognised, such as "yes", parses as off, while a level without a
  // finite number gives no value. "-6 dB" becomes (-6 + 24) / 36 = 0.5.
  const Parse cases[] = {
      {0, "ON", 1.0},           {0, " true ", 1.0},     {0, "yes", 0.0},           {56, "-6 dB", 0.5},
      {56, "dB", std::nullopt}, {56, "", std::nullopt}, {56, "inf", std::nullopt}, {100, "50 ms", 0.5},
      {100, "ms", std::nullopt}};
  for (const Parse& c : cases) {
    const auto v = param_from_text(c.id, c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value()) << c.text;
    if (v) {
      EXPECT_NEAR(*v, *c.value, 1e-6) << c.text;
    }
  }
  EXPECT_EQ(host_normalized_to_plain(56, 1.5), 12.0);
  // -24 + 0.5 * 36 = -6; the 1.5 above is clamped to 1 before the same sum.
  EXPECT_EQ(host_normalized_to_plain(56, 0.5), -6.0);
  EXPECT_EQ(plain_to_normalized({ParamOp::kModuleEnabled, 0, 0}, 0.7f), 1.0f);
  EXPECT_EQ(plain_to_normalized({ParamOp::kMasterLevel, 0, 0}, 100.0f), 1.0f);
  EXPECT_EQ(plain_to_normalized({ParamOp::kModuleControl, 0, 7}, 1.0f), 0.0f);
}

}  // namespace
}  // namespace engine::domain::parameter
