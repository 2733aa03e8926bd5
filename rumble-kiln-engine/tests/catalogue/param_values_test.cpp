#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <unistd.h>
#include <string>

#include "tools/test-support/alloc_guard.hpp"
#include "tools/test-support/german_locale.hpp"

namespace {

using namespace engine::domain::catalogue;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

const ParamDescriptor& param(std::string_view module, std::string_view key) {
  const auto* m = module_descriptor_by_id(module);
  EXPECT_NE(m, nullptr) << module;
  const auto* p = find_module_param(*m, key);
  EXPECT_NE(p, nullptr) << module << "." << key;
  return *p;
}

struct TextCase {
  std::string_view module;
  std::string_view key;
  float value;
  std::string_view text;
};

// Display texts, byte for byte: off-at-default, every unit's decimals and
// suffix, choice labels, clamping and non-finite values.
constexpr TextCase kTextCases[] = {
    {"comp", "key_hp", 20.0f, "Off"},
    {"comp", "key_hp", 20.5f, "20 Hz"},
    {"comp", "range", 48.0f, "Off"},
    {"comp", "range", 47.95f, "48.0 dB"},
    {"eq", "hpf", 32.0f, "32 Hz"},
    {"envelope", "q", 1.9f, "1.90"},
    {"chorus", "rate", 0.45f, "0.45 Hz"},
    {"comp", "blend", 0.85f, "85%"},
    {"comp", "blend", 0.855f, "85.5%"},
    {"octave", "dry", 1.5f, "150%"},
    {"envelope", "morph", -0.3f, "-30%"},
    {"envelope", "attack", 18.0f, "18 ms"},
    {"envelope", "attack", 3.2f, "3.2 ms"},
    {"envelope", "attack", 3.04f, "3 ms"},
    {"comp", "release", 250.4f, "250 ms"},
    {"comp", "ratio", 3.5f, "3.5:1"},
    {"chorus", "phase", 110.0f, "110\xC2\xB0"},
    {"envelope", "span", 3.75f, "3.75 oct"},
    {"acoustic-room", "mid_decay", 1.5f, "1.50 s"},
    {"octave", "note_floor", -48.0f, "-48.0 dBFS"},
    {"eq", "low", 40.0f, "15.0 dB"},
    {"eq", "low", -0.0f, "0.0 dB"},
    {"gate", "threshold", kNaN, "-62.0 dB"},
    {"gate", "threshold", -kInf, "-62.0 dB"},
    {"chorus", "voices", 2.0f, "3"},
    {"delay", "routing", 1.0f, "Cross-feed"},
    {"cab", "voicing", 2.0f,
     "Vintage 4\xC3\x97"
     "10"},
    {"gate", "mode", 2.6f, "Hard"},
    {"stereo-image", "bass_freq", 0.0f, "Off"},
    {"chorus", "lowcut", 0.0f, "0.00 Hz"},
};

TEST(ParamValueText, cases_match_byte_for_byte) {
  for (const auto& c : kTextCases) {
    EXPECT_EQ(param_value_text(param(c.module, c.key), c.value), c.text) << c.module << "." << c.key << " " << c.value;
  }
}

// Number text never follows the process locale: the same bytes come out and
// go in with a German LC_NUMERIC in force.
TEST(ParamValueText, independent_of_process_locale) {
  const test_support::GermanNumericLocale german;
  if (!german.active()) GTEST_SKIP() << "no German locale available";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  EXPECT_STREQ(probe, "1,5") << "locale not in force";
  for (const auto& c : kTextCases) {
    EXPECT_EQ(param_value_text(param(c.module, c.key), c.value), c.text);
  }
  EXPECT_EQ(param_parse_text(param("eq", "low"), "3.5 dB"), 3.5f);
}

TEST(ParamClampPlain, choices_round_and_limit_continuous_limit) {
  const auto& mode = param("gate", "mode");
  EXPECT_EQ(param_clamp_plain(mode, 2.6f), 1.0f);
  EXPECT_EQ(param_clamp_plain(mode, -3.0f), 0.0f);
  EXPECT_EQ(param_clamp_plain(mode, 0.5f), 1.0f);  // halves away from zero
  EXPECT_EQ(param_clamp_plain(mode, 0.49f), 0.0f);
  EXPECT_EQ(param_clamp_plain(mode, kNaN), 0.0f);
  EXPECT_EQ(param_clamp_plain(param("delay", "routing"), kNaN), 1.0f);
  const auto& time = param("delay", "time");
  EXPECT_EQ(param_clamp_plain(time, 5000.0f), 1200.0f);
  EXPECT_EQ(param_clamp_plain(time, -kInf), 320.0f);
  EXPECT_EQ(param_clamp_plain(time, 100.25f), 100.25f);
}

TEST(ParamNormalized, linear_and_log_conversions) {
  const auto& time = param("delay", "time");
  const float default_position = param_normalized_from_plain(time, 320.0f);
  EXPECT_EQ(param_plain_from_normalized(time, default_position), 320.0f);
  EXPECT_EQ(param_plain_from_normalized(time, 0.0f), 40.0f);
  EXPECT_EQ(param_plain_from_normalized(time, 1.0f), 1200.0f);
  EXPECT_EQ(param_plain_from_normalized(time, kNaN), 40.0f);
  EXPECT_EQ(param_plain_from_normalized(time, 7.0f), 1200.0f);
  EXPECT_EQ(param_normalized_from_plain(time, 9999.0f), 1.0f);

  const auto& freq = param("dynamic-eq", "freq");
  const float mid = param_plain_from_normalized(freq, 0.5f);
  EXPECT_NEAR(mid, 632.456f, 0.01f);
  EXPECT_NEAR(param_normalized_from_plain(freq, mid), 0.5f, 1e-7f);

  const auto& voices = param("chorus", "voices");
  EXPECT_EQ(param_normalized_from_plain(voices, 2.0f), 2.0f / 3.0f);
  EXPECT_EQ(param_plain_from_normalized(voices, 0.1f), 0.0f);
  EXPECT_EQ(param_plain_from_normalized(voices, 0.5f), 2.0f);  // 1.5 rounds up
  EXPECT_EQ(param_plain_from_normalized(voices, 0.9f), 3.0f);
}

// Over the whole catalogue: the ends map to the bounds, positions stay in
// 0..1, the default round-trips exactly, and every text a control shows reads
// back to a value with the same text.
TEST(ParamNormalized, whole_catalogue_round_trips) {
  for (const auto& m : module_catalogue()) {
    for (const auto& p : m.controls) {
      const std::string where = std::string(m.id) + "." + std::string(p.key);
      EXPECT_EQ(param_plain_from_normalized(p, 0.0f), p.min_value()) << where;
      EXPECT_EQ(param_plain_from_normalized(p, 1.0f), p.max_value()) << where;
      EXPECT_EQ(param_plain_from_normalized(p, param_normalized_from_plain(p, p.default_value)), p.default_value)
          << where;
      for (const float v : {p.min_value(), p.default_value, p.max_value(), (p.min_value() + p.max_value()) * 0.37f}) {
        const float n = param_normalized_from_plain(p, v);
        EXPECT_GE(n, 0.0f) << where;
        EXPECT_LE(n, 1.0f) << where;
        const std::string text = param_value_text(p, v);
        const auto parsed = param_parse_text(p, text);
        ASSERT_TRUE(parsed.has_value()) << where << " '" << text << "'";
        EXPECT_EQ(param_value_text(p, *parsed), text) << where;
      }
    }
  }
}

struct ParseCase {
  std::string_view module;
  std::string_view key;
  std::string_view text;
  std::optional<float> value;
};

const ParseCase kParseCases[] = {
    {"comp", "key_hp", "off", 20.0f},
    {"comp", "key_hp", "  OFF\t", 20.0f},
    {"comp", "key_hp", "250 Hz", 250.0f},
    {"comp", "key_hp", "20.5", 20.5f},
    {"comp", "key_hp", "5", 20.0f},              // clamped to the range
    {"gate", "threshold", "off", std::nullopt},  // not an off-at-default control
    {"eq", "low", "3,5 dB", 3.5f},
    {"eq", "low", "-20", -15.0f},
    {"eq", "low", "+2.25", 2.25f},
    {"eq", "low",
     "\xE2\x88\x92"
     "4 dB",
     -4.0f},
    {"eq", "low", ".5", 0.5f},
    {"eq", "low", "dB", std::nullopt},
    {"eq", "low", "", std::nullopt},
    {"eq", "low", "-", std::nullopt},
    {"eq", "low", "99999999999999999999999999999999999999999999999", 15.0f},
    {"comp", "blend", "85%", 0.85f},
    {"comp", "blend", " 42.5 ", 0.425f},
    {"delay", "routing", "ping-pong", 2.0f},
    {"delay", "routing", "Cross-feed", 1.0f},
    {"delay", "routing", "1", std::nullopt},
    {"chorus", "voices", "3", 2.0f},
    {"cab", "voicing",
     "VINTAGE 4\xC3\x97"
     "10",
     2.0f},
    {"comp", "listen", "on", 1.0f},
    {"comp", "listen", "yes", std::nullopt},
};

TEST(ParamParseText, cases) {
  for (const auto& c : kParseCases) {
    EXPECT_EQ(param_parse_text(param(c.module, c.key), c.text), c.value)
        << c.module << "." << c.key << " '" << c.text << "'";
  }
}

TEST(ModuleControlValue, off_at_default_and_unknown_keys_read_zero) {
  const auto& comp = module_descriptor(ModuleKind::kComp);
  std::array<float, kModuleValueSlots> values{};
  for (std::size_t i = 0; i < comp.controls.size(); ++i) {
    values[i] = comp.controls[i].default_value;
  }
  float a = 1, b = 1, c = 1, d = 0;
  EXPECT_REALTIME_SAFE({
    a = module_control_value(values, comp, "key_hp");
    b = module_control_value(values, comp, "no_such_key");
    c = module_control_value(values, comp, "range");
    d = module_control_value(values, comp, "ratio");
  });
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_EQ(c, 0.0f);
  EXPECT_EQ(d, 3.5f);
  values[6] = 25.0f;
  EXPECT_EQ(module_control_value(values, comp, "key_hp"), 25.0f);
}

TEST(ParamConversions, allocation_free) {
  const auto& p = param("dynamic-eq", "freq");
  float sink = 0;
  EXPECT_REALTIME_SAFE({
    sink += param_clamp_plain(p, 1e9f);
    sink += param_normalized_from_plain(p, 300.0f);
    sink += param_plain_from_normalized(p, 0.3f);
  });
  EXPECT_GT(sink, 0.0f);
}

}  // namespace
