// Host automation writes a block's parameters into the rack one slot at a
// time and re-applies only the modules written whose values moved. Over a
// random run of writes to every id (values out of range and not numbers
// among them) the rack must end as one set_param_normalized per id leaves it
// (each write keeps a sanitized rack sanitized), and the chain must sound,
// bit for bit, as one applied from the whole rack every block: applied with
// the modules written (compared with what they were given) and with the
// modules whose slots the writes report changed (taken as moved, with now
// and then a block that compares every module).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/domain/parameter/address.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"
#include "rumble-kiln-engine/service/chain/switching_chain.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace engine::service::chain {
namespace {

namespace param = domain::parameter;

TEST(HostAutomation, per_module_apply_of_batched_writes_sounds_as_whole_rack_apply) {
  RackState each = domain::rack::default_rack_state();
  std::vector<ModuleKind> kinds;
  for (std::size_t k = 0; k < modules::kModuleCount; ++k) kinds.push_back(static_cast<ModuleKind>(k));
  each.chain = domain::rack::rack_chain_from_kinds(kinds);
  for (auto& block : each.modules) block.enabled = true;
  RackState batch = each;
  PreparedChain whole(48000, each);
  PreparedChain changed(48000, batch);
  PreparedChain moved(48000, batch);

  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float odd[] = {std::nanf(""), kInf, -kInf, -0.25f, 1.75f, 0.0f, 1.0f, 0.5f, -0.0f};
  std::mt19937 random(44);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  constexpr std::size_t kFrames = 64;
  std::vector<float> a_left(kFrames), a_right(kFrames), b_left(kFrames), b_right(kFrames);
  std::vector<float> c_left(kFrames), c_right(kFrames);
  std::size_t frame = 0;
  for (int block = 0; block < 400; ++block) {
    std::uint32_t written = 0;
    std::uint32_t changed_slots = 0;
    bool enabled_written = false;
    const auto writes = random() % 24;
    for (std::uint32_t w = 0; w < writes; ++w) {
      const auto id = static_cast<std::uint32_t>(random() % (param::kHostParamCount + 2));
      // Now and then the value the slot holds already, which moves nothing.
      const float v = random() % 8 == 0   ? param::get_param_normalized(id, batch)
                      : random() % 4 == 0 ? odd[random() % std::size(odd)]
                                          : unit(random);
      const auto address = param::decode_param_id(static_cast<std::uint16_t>(id));
      param::set_param_normalized(id, each, v);
      const param::ParamWrite wrote = param::write_param_normalized(id, batch, v);
      changed_slots |= wrote.modules;
      enabled_written |= wrote.enabled;
      if (address && address->op == param::ParamOp::kModuleControl) written |= 1u << address->kind;
    }
    ASSERT_TRUE(each == batch) << "block " << block;
    whole.apply(each);
    {
      test_support::AllocGuard guard;
      changed.apply_changed(batch, written);
      // Now and then an apply that compares every module, as an editor's
      // change makes, between the host's.
      if (block % 7 == 3) {
        moved.apply_changed(batch);
      } else {
        moved.apply_moved(batch, changed_slots, enabled_written);
      }
      ASSERT_EQ(guard.total(), 0u);
    }
    for (std::size_t i = 0; i < kFrames; ++i, ++frame) {
      // Notes that start every 4800 frames and decay, between silences.
      const float t = static_cast<float>(frame % 4800);
      const float x = frame % 9600 < 4800 ? 0.6f * std::exp(-t / 2000.0f) * std::sin(0.0131f * t) : 0.0f;
      a_left[i] = b_left[i] = x;
      a_right[i] = b_right[i] = 0.9f * x;
    }
    c_left = b_left;
    c_right = b_right;
    whole.process(a_left, a_right);
    changed.process(b_left, b_right);
    moved.process(c_left, c_right);
    ASSERT_EQ(std::memcmp(a_left.data(), b_left.data(), kFrames * sizeof(float)), 0) << "block " << block;
    ASSERT_EQ(std::memcmp(a_right.data(), b_right.data(), kFrames * sizeof(float)), 0) << "block " << block;
    ASSERT_EQ(std::memcmp(a_left.data(), c_left.data(), kFrames * sizeof(float)), 0) << "block " << block;
    ASSERT_EQ(std::memcmp(a_right.data(), c_right.data(), kFrames * sizeof(float)), 0) << "block " << block;
    ASSERT_EQ(prepared_chain_latency(whole), prepared_chain_latency(changed));
    ASSERT_EQ(prepared_chain_latency(whole), prepared_chain_latency(moved));
  }
}

// Modules that do not run wait on the automation path for values their
// adapters can take later: the gate, the limiter, and the drive while its
// mode holds. Moved every block, switched off and on in turn, with the
// drive's mode flipped and flipped back while it is off and resets while
// they are off, they must sound, bit for bit, as when every apply is made at
// once.
TEST(HostAutomation, modules_waiting_while_off_sound_as_applied_at_once) {
  RackState rack = domain::rack::default_rack_state();
  const std::vector<ModuleKind> kinds = {ModuleKind::kGate, ModuleKind::kComp, ModuleKind::kDrive, ModuleKind::kEq,
                                         ModuleKind::kLimiter};
  rack.chain = domain::rack::rack_chain_from_kinds(kinds);
  PreparedChain whole(48000, rack);
  PreparedChain changed(48000, rack);
  std::mt19937 random(12);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  constexpr std::size_t kFrames = 64;
  std::vector<float> a_left(kFrames), a_right(kFrames), b_left(kFrames), b_right(kFrames);
  const auto drive = static_cast<std::size_t>(ModuleKind::kDrive);
  const std::size_t drive_mode = domain::catalogue::module_descriptor(ModuleKind::kDrive).controls.size() - 1;
  std::size_t frame = 0;
  for (int block = 0; block < 640; ++block) {
    std::uint32_t moved = 0;
    // Each on and off in turn, with its own period.
    const int periods[] = {30, 20, 25};
    const ModuleKind waiting[] = {ModuleKind::kGate, ModuleKind::kDrive, ModuleKind::kLimiter};
    for (int w = 0; w < 3; ++w) {
      const auto k = static_cast<std::size_t>(waiting[w]);
      const auto& descriptor = domain::catalogue::module_descriptor(waiting[w]);
      rack.modules[k].enabled = (block / periods[w]) % 2 == 0;
      // Any control but the drive's mode.
      const std::size_t count = descriptor.controls.size() - (k == drive ? 1 : 0);
      const std::size_t i = random() % count;
      rack.modules[k].values[i] = domain::catalogue::param_plain_from_normalized(descriptor.controls[i], unit(random));
      moved |= std::uint32_t{1} << k;
    }
    // The drive is off from block 20 to 39 of every 40: its mode goes to the
    // next and back, then two on, and a reset comes while it is off.
    float& mode = rack.modules[drive].values[drive_mode];
    if (block % 40 == 24) mode = static_cast<float>((static_cast<int>(mode) + 1) % 4);
    if (block % 40 == 25) mode = static_cast<float>((static_cast<int>(mode) + 3) % 4);
    if (block % 80 == 30) mode = static_cast<float>((static_cast<int>(mode) + 2) % 4);
    whole.apply(rack);
    {
      test_support::AllocGuard guard;
      changed.apply_changed(rack, moved);
      ASSERT_EQ(guard.total(), 0u);
    }
    if (block % 80 == 35) {
      whole.reset();
      changed.reset();
    }
    for (std::size_t i = 0; i < kFrames; ++i, ++frame) {
      const float t = static_cast<float>(frame % 2400);
      const float x = 0.8f * std::exp(-t / 1500.0f) * std::sin(0.0131f * t) + 0.01f;
      a_left[i] = b_left[i] = x;
      a_right[i] = b_right[i] = x;
    }
    whole.process(a_left, a_right);
    changed.process(b_left, b_right);
    ASSERT_EQ(std::memcmp(a_left.data(), b_left.data(), kFrames * sizeof(float)), 0) << "block " << block;
    ASSERT_EQ(std::memcmp(a_right.data(), b_right.data(), kFrames * sizeof(float)), 0) << "block " << block;
  }
}

// A host sweeping the controls of several modules every block moves
// controls, not the voice: the switching chain must sound, bit for bit, as
// one prepared chain following the same moves, with no cross-fade (which
// would clear a chain and run two). A new limiter mode from the host still
// cross-fades.
TEST(HostAutomation, switching_chain_follows_sweeps_of_many_modules_without_cross_fade) {
  RackState rack = domain::rack::default_rack_state();
  const std::vector<ModuleKind> kinds = {ModuleKind::kComp, ModuleKind::kDrive, ModuleKind::kEq, ModuleKind::kCab};
  rack.chain = domain::rack::rack_chain_from_kinds(kinds);
  for (const ModuleKind kind : kinds) rack.modules[static_cast<std::size_t>(kind)].enabled = true;
  SwitchingChain switching(48000, rack);
  PreparedChain plain(48000, rack);
  plain.set_enable_fade_frames(enable_fade_frames(48000));
  constexpr std::size_t kFrames = 64;
  std::vector<float> a_left(kFrames), a_right(kFrames), b_left(kFrames), b_right(kFrames);
  std::size_t frame = 0;
  for (int block = 0; block < 200; ++block) {
    std::uint32_t moved = 0;
    for (const ModuleKind kind : kinds) {
      const auto k = static_cast<std::size_t>(kind);
      const auto& control = domain::catalogue::module_descriptor(kind).controls[0];
      rack.modules[k].values[0] = domain::catalogue::param_plain_from_normalized(control, 0.1f + 0.004f * block);
      moved |= std::uint32_t{1} << k;
    }
    {
      test_support::AllocGuard guard;
      switching.apply_moved(rack, moved, false);
      plain.apply_moved(rack, moved, false);
      ASSERT_EQ(guard.total(), 0u);
    }
    ASSERT_FALSE(switching.cross_fading()) << "block " << block;
    for (std::size_t i = 0; i < kFrames; ++i, ++frame) {
      a_left[i] = b_left[i] = 0.5f * std::sin(0.0131f * static_cast<float>(frame));
      a_right[i] = b_right[i] = 0.8f * a_left[i];
    }
    switching.process(a_left, a_right);
    plain.process(b_left, b_right);
    ASSERT_EQ(std::memcmp(a_left.data(), b_left.data(), kFrames * sizeof(float)), 0) << "block " << block;
    ASSERT_EQ(std::memcmp(a_right.data(), b_right.data(), kFrames * sizeof(float)), 0) << "block " << block;
  }
  rack.limiter = !rack.limiter;
  switching.apply_moved(rack, 0, false);
  EXPECT_TRUE(switching.cross_fading());
}

// Adapters re-derive only what changed since their last apply. After a run
// of applies that move a few controls at a time, an adapter must hold what a
// new one given only the last values holds: reset, both process a block the
// same, bit for bit.
TEST(HostAutomation, an_adapter_after_many_applies_equals_one_applied_once) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> a(256), b(256);
  for (std::size_t k = 0; k < modules::kModuleCount; ++k) {
    const auto kind = static_cast<ModuleKind>(k);
    const auto& descriptor = domain::catalogue::module_descriptor(kind);
    SCOPED_TRACE(std::string(descriptor.id));
    std::array<float, modules::kModuleValueSlots> values{};
    for (std::size_t i = 0; i < descriptor.controls.size(); ++i) values[i] = descriptor.controls[i].default_value;
    const auto moved = modules::build_rack_module(kind, 256, 48000.0f);
    moved->apply_params(values, descriptor);
    for (int step = 0; step < 60; ++step) {
      const std::size_t moves = 1 + random() % 3;
      for (std::size_t m = 0; m < moves; ++m) {
        const std::size_t i = random() % descriptor.controls.size();
        values[i] = domain::catalogue::param_plain_from_normalized(descriptor.controls[i], unit(random));
      }
      moved->apply_params(values, descriptor);
    }
    const auto fresh = modules::build_rack_module(kind, 256, 48000.0f);
    fresh->apply_params(values, descriptor);
    moved->reset();
    fresh->reset();
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = b[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    std::vector<float> a_right = a, b_right = b;
    if (moved->channel_kind() == modules::ChannelKind::kStereo) {
      moved->process_stereo(a, a_right);
      fresh->process_stereo(b, b_right);
    } else {
      moved->process_mono(a);
      fresh->process_mono(b);
    }
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(a_right.data(), b_right.data(), a.size() * sizeof(float)), 0);
  }
}

}  // namespace
}  // namespace engine::service::chain
