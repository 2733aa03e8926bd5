/*
 * Tests a stereo peak limiter and the settings that drive it, from raw control values down to the
 * limited samples. The settings tests pin how a value is clamped, mapped to a 0 to 1 position,
 * printed and parsed; the guard tests then build a guard from such settings, push frames through
 * it and read its fields along with its output. The frame path is checked against hand-worked
 * numbers first and then serves as the reference for the block path. Many comparisons are exact or
 * made on bits, so reordering the limiter's arithmetic can fail them even when the result differs
 * by one rounding.
 */
#include "fx-core/output/peak_guard.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "tools/test-support/alloc_guard.hpp"

namespace {

using namespace fx_core::output;
using C = PeakGuardControl;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// In linear terms this is 0.95, since 10^(-0.445528 / 20) equals 0.95 to within rounding. Tests
// below compare with it by equality, so the literal has to be the same float as the default in the
// settings.
constexpr float kDefaultCeiling = -0.445528f;

// Test signals by kind: limiting of several depths and shapes, spikes,
// noise, non-finite samples and a steady level just over the default ceiling.
constexpr int kSignalKinds = 7;
// The value depends on kind and i alone, so a caller can read one signal at two offsets, or run it
// twice, without stored state. The hashed noise moves in steps of 0.0001: h % 20001 lies in 0 to
// 20000, which maps to -1 to 1. The multiplication is unsigned so that its wrap-around is well
// defined.
float test_signal(int kind, int i) {
  const float t = static_cast<float>(i);
  std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u;
  h ^= h >> 13;
  const float noise = static_cast<float>(h % 20001u) / 10000.0f - 1.0f;
  switch (kind) {
    case 0: return 3.0f * std::sin(0.05f * t);
    // A square wave with 37 frames per half: i = 0 to 36 gives -8, i = 37 to 73 gives 8.
    case 1: return (i / 37) % 2 ? 8.0f : -8.0f;
    case 2: return i % 500 == 0 ? 1e6f : 0.01f;
    case 3: return 4.0f * noise;
    // Runs from -2 up to 1.996 and restarts after 1000 frames, so the magnitude crosses the
    // ceiling gradually on the way down and again on the way up.
    case 4: return std::fmod(t, 1000.0f) * 0.004f - 2.0f;
    case 5: return i % 7 == 0 ? kNaN : 1.2f * noise;
    // Kind 6 ends here. It needs a steady gain of 0.95 / 0.96, about 0.99, under the default
    // ceiling, where a rounding slip in the product would show.
    default: return 0.96f;
  }
}

// Defaults, a hard fast guard, everything at its top, and a mix with hold.
const PeakGuardSettings kSettings[] = {
    {},
    {-18.0f, 5.0f, 0.0f, 0.0f},
    {0.0f, 1000.0f, 100.0f, 100.0f},
    {-6.0f, 5.0f, 3.0f, 60.0f},
};

// Finite values go to the nearest bound, but non-finite ones go to the default: a release of 2000
// becomes the maximum 1000, while an infinite release becomes 60. The mode passes through
// unchanged.
TEST(PeakGuardSettings, sanitize_clamps_and_replaces_non_finite) {
  struct {
    PeakGuardSettings in;
    PeakGuardSettings out;
  } cases[] = {
      {{}, {}},
      {{kNaN, kInf, -kInf, kNaN, PeakGuardMode::kTruePeak},
       {kDefaultCeiling, 60.0f, 0.0f, 0.0f, PeakGuardMode::kTruePeak}},
      {{-30.0f, 1.0f, 500.0f, 250.0f}, {-18.0f, 5.0f, 100.0f, 100.0f}},
      {{3.0f, 2000.0f, -1.0f, -1.0f}, {0.0f, 1000.0f, 0.0f, 0.0f}},
      {{-6.5f, 120.0f, 12.5f, 40.0f}, {-6.5f, 120.0f, 12.5f, 40.0f}},
  };
  // The reference is mutable because sanitizing rewrites the settings in place.
  for (auto& c : cases) {
    peak_guard_sanitize(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

// Each field against its control's row, bit for bit (signed zeros kept),
// for values at and next to the bounds and the non-finite ones; set_control
// writes the same value into its own field only.
TEST(PeakGuardSettings, sanitize_and_set_control_clamp_each_field_bit_for_bit) {
  // Listed in the order of the control numbers, as the loop uses one index for both the control
  // and its field. A reordered enum would compare a control's row with the wrong field.
  float PeakGuardSettings::*const fields[] = {&PeakGuardSettings::ceiling_db, &PeakGuardSettings::release_ms,
                                              &PeakGuardSettings::hold_ms, &PeakGuardSettings::adaptive_percent};
  // Float equality can't serve here: it treats 0.0 and -0.0 as equal, and NaN as unequal to
  // itself.
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (std::size_t i = 0; i < kPeakGuardControlCount; ++i) {
    const auto control = static_cast<C>(i);
    const auto& row = peak_guard_control_spec(control);
    // The 1e-40 values are subnormal, so flushing them to zero would be noticed.
    std::vector<float> values = {kNaN,    -kNaN, kInf,  -kInf, 0.0f,   -0.0f,          1e-40f,
                                 -1e-40f, 7.5f,  -7.5f, 1e30f, -1e30f, kDefaultCeiling};
    for (const float bound : {row.min, row.max}) {
      // Adds each bound with its two neighbouring floats, one just inside the range that must
      // survive and one just outside that must be pulled back.
      values.insert(values.end(), {bound, std::nextafter(bound, kInf), std::nextafter(bound, -kInf)});
    }
    for (const float v : values) {
      // All four start values lie within their ranges and differ from the defaults, so a write or
      // reset that reaches a neighbouring field shows up.
      const PeakGuardSettings start{-3.0f, 200.0f, 10.0f, 20.0f};
      PeakGuardSettings want = start;
      // std::clamp returns its input when that compares equal to a bound, so -0.0 stays -0.0 at a
      // bound of 0.0, whereas -1e-40 for a minimum of 0.0 gives the bound itself.
      want.*fields[i] = std::isfinite(v) ? std::clamp(v, row.min, row.max) : row.default_value;
      PeakGuardSettings sanitized = start;
      sanitized.*fields[i] = v;
      peak_guard_sanitize(sanitized);
      PeakGuardSettings set = start;
      peak_guard_set_control(set, control, v);
      for (const auto field : fields) {
        EXPECT_EQ(bits(sanitized.*field), bits(want.*field)) << i << " " << v;
        EXPECT_EQ(bits(set.*field), bits(want.*field)) << i << " " << v;
      }
    }
  }
  // A control number past the last names no field.
  PeakGuardSettings s{-3.0f, 200.0f, 10.0f, 20.0f};
  peak_guard_set_control(s, static_cast<C>(4), 1.0f);
  EXPECT_EQ(s, (PeakGuardSettings{-3.0f, 200.0f, 10.0f, 20.0f}));
}

// Ceiling, hold and auto release map linearly, so position 0.5 of -18 to 0 dB is -9. Release maps
// as 5 x 200^p, which gives short times more of the travel. Positions outside 0 to 1 are clamped,
// while non-finite ones yield the default value, so minus infinity gives 60 ms and not 5.
TEST(PeakGuardSettings, denormalize_and_normalize) {
  struct Case {
    C control;
    float in;
    float out;
  };
  const Case denormalize[] = {
      {C::kCeiling, 0.97524846f, kDefaultCeiling},
      {C::kCeiling, 0.0f, -18.0f},
      {C::kCeiling, 1.0f, 0.0f},
      {C::kCeiling, kNaN, kDefaultCeiling},
      {C::kCeiling, 0.5f, -9.0f},
      {C::kRelease, 0.4689992f, 60.0f},
      {C::kRelease, 0.0f, 5.0f},
      {C::kRelease, 1.0f, 1000.0f},
      {C::kRelease, 1.5f, 1000.0f},
      {C::kRelease, -kInf, 60.0f},
      {C::kHold, 0.0f, 0.0f},
      {C::kHold, 0.25f, 25.0f},
      {C::kHold, kNaN, 0.0f},
      {C::kAutoRelease, 2.0f, 100.0f},
      {C::kAutoRelease, -1.0f, 0.0f},
  };
  for (const auto& c : denormalize) {
    EXPECT_EQ(peak_guard_denormalize(c.control, c.in), c.out) << static_cast<int>(c.control) << " " << c.in;
  }
  // Halfway along the release travel lies the geometric mean of 5 and 1000, about 70.7 ms, not the
  // arithmetic middle. The square root is computed by another route, hence the tolerance.
  EXPECT_NEAR(peak_guard_denormalize(C::kRelease, 0.5f), 5.0f * std::sqrt(200.0f), 1e-3f);

  const Case normalize[] = {
      {C::kRelease, 60.0f, 0.4689992f}, {C::kRelease, 2.0f, 0.0f},
      {C::kRelease, 1000.0f, 1.0f},     {C::kRelease, kNaN, 0.4689992f},
      {C::kHold, 250.0f, 1.0f},         {C::kHold, 50.0f, 0.5f},
      {C::kCeiling, kInf, 0.97524846f}, {C::kCeiling, kDefaultCeiling, 0.97524846f},
      {C::kCeiling, -18.0f, 0.0f},      {C::kAutoRelease, 35.0f, 0.35f},
  };
  for (const auto& c : normalize) {
    // Out-of-range values are clamped before mapping: a release of 2 ms counts as 5 and lands at
    // 0, and a hold of 250 ms counts as 100 and lands at 1.
    EXPECT_EQ(peak_guard_normalize(c.control, c.in), c.out) << static_cast<int>(c.control) << " " << c.in;
  }
  // Each default survives a trip through its position unchanged.
  for (const C control : {C::kCeiling, C::kRelease, C::kHold, C::kAutoRelease}) {
    const float def = peak_guard_control_spec(control).default_value;
    // Equality is needed because the default ceiling is matched as an exact float to give 0.95; a
    // default that drifted by one rounding would lose that match.
    EXPECT_EQ(peak_guard_denormalize(control, peak_guard_normalize(control, def)), def);
  }
}

// The writes build up on one object, so the last comparison also shows that later writes left the
// earlier results alone.
TEST(PeakGuardSettings, set_control_writes_one_clamped_field) {
  PeakGuardSettings s{-3.0f, 200.0f, 10.0f, 20.0f};
  peak_guard_set_control(s, C::kCeiling, 5.0f);
  EXPECT_EQ(s, (PeakGuardSettings{0.0f, 200.0f, 10.0f, 20.0f}));
  peak_guard_set_control(s, C::kCeiling, kNaN);
  EXPECT_EQ(s.ceiling_db, kDefaultCeiling);
  peak_guard_set_control(s, C::kRelease, kNaN);
  EXPECT_EQ(s.release_ms, 60.0f);
  peak_guard_set_control(s, C::kHold, 1000.0f);
  EXPECT_EQ(s.hold_ms, 100.0f);
  // Infinity selects the default of 0, not the maximum of 100.
  peak_guard_set_control(s, C::kAutoRelease, kInf);
  EXPECT_EQ(s.adaptive_percent, 0.0f);
  EXPECT_EQ(s, (PeakGuardSettings{kDefaultCeiling, 60.0f, 100.0f, 0.0f}));
}

// Text goes through the same limits as the controls. Formatting clamps first, so -30 prints as
// -18.00, and the true-peak flag changes only the ceiling's unit. Parsing accepts surrounding
// spaces, a unit and a decimal comma, then clamps, so a release of "2" gives 5; text without a
// number gives no value rather than the default.
TEST(PeakGuardSettings, format_and_parse_text) {
  struct {
    C control;
    bool true_peak;
    float value;
    const char* text;
  } formats[] = {
      {C::kCeiling, false, kDefaultCeiling, "-0.45 dBFS"},
      {C::kCeiling, true, kDefaultCeiling, "-0.45 dBTP"},
      {C::kCeiling, false, -30.0f, "-18.00 dBFS"},
      {C::kCeiling, false, kNaN, "-0.45 dBFS"},
      {C::kRelease, false, 60.4f, "60 ms"},
      {C::kRelease, true, 1e9f, "1000 ms"},
      {C::kHold, false, kNaN, "0 ms"},
      {C::kHold, true, 2.0f, "2 ms"},
      {C::kAutoRelease, false, 35.0f, "35%"},
  };
  for (const auto& f : formats) {
    EXPECT_EQ(peak_guard_format_value(f.control, f.true_peak, f.value), f.text);
  }

  struct {
    C control;
    const char* text;
    std::optional<float> value;
  } parses[] = {
      {C::kCeiling, "-0.45 dBFS", -0.45f}, {C::kCeiling, " -3,5 dBTP ", -3.5f}, {C::kCeiling, "5", 0.0f},
      {C::kCeiling, "dBFS", std::nullopt}, {C::kRelease, "60 ms", 60.0f},       {C::kRelease, "2", 5.0f},
      {C::kAutoRelease, "35%", 35.0f},     {C::kHold, "", std::nullopt},        {C::kHold, "off", std::nullopt},
      {C::kHold, "12.5", 12.5f},
  };
  for (const auto& p : parses) {
    EXPECT_EQ(peak_guard_parse_text(p.control, p.text), p.value) << p.text;
  }
}

TEST(PeakGuard, creation_derives_state) {
  const PeakGuard g = peak_guard_new({}, 48000.0f);
  EXPECT_EQ(g.ceiling, 0.95f);
  EXPECT_EQ(g.gain, 1.0f);
  EXPECT_EQ(g.hold_samples, 0u);
  // 60 ms at 48000 Hz is 2880 frames, the time constant of a one-pole release. The slow
  // coefficient below uses 17280 frames, six times as long.
  EXPECT_FLOAT_EQ(g.release_coef, static_cast<float>(1.0 - std::exp(-1.0 / 2880.0)));
  EXPECT_FLOAT_EQ(g.slow_release_coef, static_cast<float>(1.0 - std::exp(-1.0 / 17280.0)));
  EXPECT_EQ(peak_guard_new({-6.0f}, 48000.0f).ceiling, static_cast<float>(std::pow(10.0, -6.0 / 20.0)));
  // A NaN rate falls back to 48000, while finite rates are clamped to 1000 to 768000. The derived
  // coefficients and hold lengths rest on this bounded rate.
  EXPECT_EQ(peak_guard_new({}, kNaN).rate, 48000.0f);
  EXPECT_EQ(peak_guard_new({}, 100.0f).rate, 1000.0f);
  EXPECT_EQ(peak_guard_new({}, 1e7f).rate, 768000.0f);
  // 10 ms at 44100 Hz is exactly 441 frames.
  EXPECT_EQ(peak_guard_new({kDefaultCeiling, 60, 10.0f}, 44100.0f).hold_samples, 441u);
}

// The ceiling's gain and the release's time are the single-precision
// roundings of 10^(dB / 20) and 5 x 200^p, bit for bit, over a spread of
// every float in their ranges (each 1021st bit pattern, and the ends).
TEST(PeakGuard, ceiling_gain_and_release_time_round_the_exact_powers) {
  // Floats of one sign are ordered by magnitude in their bit patterns, so stepping through the
  // integers visits the range evenly in representable values and reaches subnormals too. The
  // stride can miss the upper end, so both ends are checked separately.
  const auto each_float = [](float lo, float hi, auto&& check) {
    // lo and hi of one sign; walks the bit patterns from |lo| to |hi|.
    const auto a = std::bit_cast<std::uint32_t>(lo), b = std::bit_cast<std::uint32_t>(hi);
    for (std::uint64_t bits = std::min(a, b); bits <= std::max(a, b); bits += 1021) {
      check(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    }
    check(lo);
    check(hi);
  };
  PeakGuardSettings settings;
  PeakGuard guard = peak_guard_new(settings, 48000.0f);
  // The start has to be -0.0: its pattern shares the sign bit with -18, whereas +0.0 would send
  // the walk through the positive floats as well.
  each_float(-0.0f, -18.0f, [&](float db) {
    settings.ceiling_db = db;
    peak_guard_update(guard, settings);
    // The default is held to the literal 0.95 and not to the rounded power. The release check
    // below treats its default position in the same way, expecting exactly 60.
    const float expected = db == kDefaultCeiling ? 0.95f : static_cast<float>(std::pow(10.0, db / 20.0));
    ASSERT_EQ(std::bit_cast<std::uint32_t>(guard.ceiling), std::bit_cast<std::uint32_t>(expected)) << db;
  });
  each_float(0.0f, 1.0f, [&](float p) {
    const float expected = p == 0.4689992f ? 60.0f : static_cast<float>(5.0 * std::pow(200.0, p));
    ASSERT_EQ(std::bit_cast<std::uint32_t>(peak_guard_denormalize(C::kRelease, p)),
              std::bit_cast<std::uint32_t>(std::clamp(expected, 5.0f, 1000.0f)))
        << p;
  });
}

TEST(PeakGuard, limits_a_frame_at_once_and_zeroes_non_finite_input) {
  PeakGuard g = peak_guard_new({}, 48000.0f);
  const auto out = peak_guard_process_frame(g, 1.0f, -0.2f);
  EXPECT_EQ(out.left, 0.95f);
  EXPECT_FLOAT_EQ(out.right, -0.19f);
  EXPECT_EQ(g.gain, 0.95f);

  PeakGuard h = peak_guard_new({}, 48000.0f);
  // An infinite sample counts as silence and not as a huge peak, so it can't drive the gain to
  // zero and mute the frames that follow.
  const auto silent = peak_guard_process_frame(h, kNaN, kInf);
  EXPECT_EQ(silent.left, 0.0f);
  EXPECT_EQ(silent.right, 0.0f);
  EXPECT_EQ(h.gain, 1.0f);

  // Within the ceiling a fresh guard is transparent, bit for bit.
  for (int i = 0; i < 64; ++i) {
    // The peak of 0.9 stays below 0.95, and the guard is the one that just met the non-finite
    // frame, so this also shows that nothing of that frame lingers.
    const float x = 0.9f * std::sin(0.1f * static_cast<float>(i));
    const auto y = peak_guard_process_frame(h, x, -x);
    EXPECT_EQ(y.left, x);
    EXPECT_EQ(y.right, -x);
  }
}

// A peak of 1.9 against 0.95 gives a gain of exactly 0.5. The 480 hold frames start after the
// peak, so the gain first moves on the 481st quiet frame.
TEST(PeakGuard, hold_keeps_reduction_then_releases_to_unity) {
  PeakGuard g = peak_guard_new({kDefaultCeiling, 60.0f, 10.0f, 0.0f}, 48000.0f);
  ASSERT_EQ(g.hold_samples, 480u);
  peak_guard_process_frame(g, 1.9f, 0.0f);
  EXPECT_EQ(g.gain, 0.5f);
  for (int i = 0; i < 480; ++i) {
    peak_guard_process_frame(g, 0.1f, 0.1f);
    ASSERT_EQ(g.gain, 0.5f) << "frame " << i;
  }
  peak_guard_process_frame(g, 0.1f, 0.1f);
  EXPECT_GT(g.gain, 0.5f);
  for (int i = 0; i < 48000; ++i) peak_guard_process_frame(g, 0.0f, 0.0f);
  EXPECT_EQ(g.gain, 1.0f);  // snapped to exactly unity
}

// Slow releases at high rates take steps that single precision rounds away
// near unity; the gain must still come all the way back.
TEST(PeakGuard, slow_release_reaches_unity) {
  // At 768000 Hz a one-second release has a coefficient near 1.3e-6. Once the gain is within about
  // 0.023 of unity, that fraction of the remaining distance is less than half the spacing of
  // floats just below 1, so a plain addition would stall there.
  for (const float rate : {48000.0f, 192000.0f, 768000.0f}) {
    PeakGuard g = peak_guard_new({kDefaultCeiling, 1000.0f, 0.0f, 0.0f}, rate);
    peak_guard_process_frame(g, 1.9f, 0.0f);
    // Twenty seconds is a bound on the loop, so a stalled gain fails the test instead of hanging
    // it.
    const int frames = static_cast<int>(rate) * 20;
    int i = 0;
    for (; i < frames && g.gain < 1.0f; ++i) peak_guard_process_frame(g, 0.0f, 0.0f);
    EXPECT_EQ(g.gain, 1.0f) << rate;
  }
}

TEST(PeakGuard, update_keeps_gain_cuts_hold_and_clears_program_level) {
  PeakGuard g = peak_guard_new({kDefaultCeiling, 60.0f, 100.0f, 100.0f}, 48000.0f);
  // Each frame over the ceiling restarts the hold, so the counter stands at its full 100 ms, 4800
  // frames, when the loop ends.
  for (int i = 0; i < 20000; ++i) peak_guard_process_frame(g, 2.0f, 2.0f);
  ASSERT_EQ(g.hold_counter, 4800u);
  ASSERT_GT(g.program_level, 0.5f);
  const float gain = g.gain;
  // Shortening the hold to 5 ms cuts the running count to 240 frames. Otherwise the old, longer
  // hold would still run to its end.
  peak_guard_update(g, {kDefaultCeiling, 60.0f, 5.0f, 100.0f});
  EXPECT_EQ(g.hold_counter, 240u);
  EXPECT_EQ(g.gain, gain);
  EXPECT_GT(g.program_level, 0.5f);
  peak_guard_update(g, {kDefaultCeiling, 60.0f, 5.0f, 0.0f});
  EXPECT_EQ(g.program_level, 0.0f);
  // Turning auto release on again must begin from zero. A level left over from before it was off
  // would slow the release for limiting long past.
  peak_guard_update(g, {kDefaultCeiling, 60.0f, 5.0f, 50.0f});
  EXPECT_EQ(g.program_level, 0.0f);
  peak_guard_process_frame(g, 2.0f, 2.0f);
  EXPECT_GT(g.program_level, 0.0f);
  EXPECT_LT(g.program_level, 0.001f);

  // This entry point takes the ceiling as a linear gain, not in dB, and the release in ms. A gain
  // of 7 is clamped to 1, NaN gives the default 0.95, and the current gain is kept.
  peak_guard_set(g, 7.0f, kNaN);
  EXPECT_EQ(g.ceiling, 1.0f);
  EXPECT_EQ(g.gain, gain);
  peak_guard_set(g, kNaN, 10.0f);
  EXPECT_EQ(g.ceiling, 0.95f);
  EXPECT_FLOAT_EQ(g.release_coef, static_cast<float>(1.0 - std::exp(-1.0 / 480.0)));
}

// Under sustained heavy limiting, Auto Release slows the recovery.
TEST(PeakGuard, auto_release_slows_recovery_after_heavy_limiting) {
  float recovered[2] = {};
  const float adaptive[2] = {0.0f, 100.0f};
  for (int k = 0; k < 2; ++k) {
    PeakGuard g = peak_guard_new({kDefaultCeiling, 20.0f, 0.0f, adaptive[k]}, 48000.0f);
    for (int i = 0; i < 48000; ++i) {
      // The sign alternates but the magnitude stays at 4, which holds the gain near 0.95 / 4, or
      // 0.2375.
      const float x = (i % 2 ? 4.0f : -4.0f);
      peak_guard_process_frame(g, x, x);
    }
    // 960 frames are 20 ms, one time constant. Without auto release the gain recovers to about 1 -
    // 0.7625 / e, or 0.72, just above the 0.7 asked for below.
    for (int i = 0; i < 960; ++i) peak_guard_process_frame(g, 0.0f, 0.0f);
    recovered[k] = g.gain;
  }
  EXPECT_GT(recovered[0], 0.7f);
  EXPECT_LT(recovered[1], recovered[0] - 0.2f);
}

// Whatever the signal and settings, no sample leaves above the ceiling and
// every output is finite.
TEST(PeakGuard, output_never_exceeds_ceiling) {
  for (const float rate : {1000.0f, 44100.0f, 192000.0f}) {
    for (const auto& s : kSettings) {
      for (int kind = 0; kind < kSignalKinds; ++kind) {
        PeakGuard g = peak_guard_new(s, rate);
        const float ceiling = g.ceiling;
        for (int i = 0; i < 6000; ++i) {
          const float l = test_signal(kind, i);
          // The shifted, scaled and inverted copy makes the channels peak on different frames, so
          // the shared gain has to follow whichever is louder.
          const float r = -0.7f * test_signal(kind, i + 11);
          const auto out = peak_guard_process_frame(g, l, r);
          ASSERT_TRUE(std::isfinite(out.left) && std::isfinite(out.right));
          // There is no tolerance: the product of gain and sample must not round to even one float
          // above the ceiling.
          ASSERT_LE(std::abs(out.left), ceiling) << kind << " " << i;
          ASSERT_LE(std::abs(out.right), ceiling) << kind << " " << i;
          ASSERT_GE(g.gain, 0.0f);
          ASSERT_LE(g.gain, 1.0f);
        }
      }
    }
  }
}

// The block path is the frame path over the block: the same samples and
// state bit for bit, whatever the settings (with and without hold or Auto
// Release), the signal (also signed zeros, samples exactly at the ceiling,
// infinities and subnormals) and the block lengths; its lowest gain is the
// frames'. Slow releases at high rates also creep to unity the same way.
TEST(PeakGuard, block_processing_gives_the_frame_bits) {
  const auto same = [](float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); };
  float final_gain = 0.0f;
  const auto compare = [&](const PeakGuardSettings& s, float rate, int kind, int frames) {
    PeakGuard by_frame = peak_guard_new(s, rate);
    // Copying the guard gives both paths the same starting state, and neither is reset between
    // blocks, so a difference carried over from one block surfaces in the next.
    PeakGuard by_block = by_frame;
    const float c = by_frame.ceiling;
    const float specials[] = {0.0f, -0.0f, c, -c, kInf, -kInf, 1e-40f, -1e-40f, 2.0f * c};
    const std::size_t lengths[] = {1, 3, 64, 67, 200, 4096};
    std::vector<float> left, right;
    int i = 0;
    for (std::size_t b = 0; i < frames; ++b) {
      const std::size_t n =
          std::min<std::size_t>(lengths[b % std::size(lengths)], static_cast<std::size_t>(frames - i));
      left.resize(n);
      right.resize(n);
      for (std::size_t j = 0; j < n; ++j, ++i) {
        if (kind == kSignalKinds) {  // special values among a limited sine
          // The two channels pick specials on different strides, every fifth and every third
          // frame, with an offset of 4. At i = 0 the left is 0.0 and the right is infinity, so one
          // bad channel is also met beside a good one.
          left[j] =
              i % 5 == 0 ? specials[(i / 5) % std::size(specials)] : 2.0f * std::sin(0.01f * static_cast<float>(i));
          right[j] = i % 3 == 0 ? specials[(i / 3 + 4) % std::size(specials)] : 0.5f * left[j];
        } else if (kind == kSignalKinds + 1) {  // one hit, then silence
          left[j] = i == 0 ? 1.9f : 0.0f;
          right[j] = 0.0f;
        } else {
          left[j] = test_signal(kind, i);
          right[j] = -0.7f * test_signal(kind, i + 11);
        }
      }
      std::vector<float> want_left = left, want_right = right;
      // Starts at unity because a block in which nothing is limited reports 1, as does an empty
      // one.
      float want_low = 1.0f;
      for (std::size_t j = 0; j < n; ++j) {
        const auto out = peak_guard_process_frame(by_frame, want_left[j], want_right[j]);
        want_left[j] = out.left;
        want_right[j] = out.right;
        want_low = std::min(want_low, by_frame.gain);
      }
      const float low = peak_guard_process_block(by_block, left, right);
      for (std::size_t j = 0; j < n; ++j) {
        ASSERT_TRUE(same(left[j], want_left[j]) && same(right[j], want_right[j]))
            << "kind " << kind << " rate " << rate << " frame " << i - static_cast<int>(n) + static_cast<int>(j);
      }
      ASSERT_TRUE(same(low, want_low)) << kind << " " << rate;
      ASSERT_TRUE(same(by_block.gain, by_frame.gain) && same(by_block.program_level, by_frame.program_level) &&
                  by_block.hold_counter == by_frame.hold_counter)
          << kind << " " << rate << " " << i;
    }
    final_gain = by_block.gain;
  };
  for (const float rate : {1000.0f, 44100.0f, 192000.0f}) {
    for (const auto& s : kSettings) {
      for (int kind = 0; kind <= kSignalKinds; ++kind) compare(s, rate, kind, 6000);
    }
  }
  // A slow release near unity at the top rate: the last steps creep.
  compare({kDefaultCeiling, 1000.0f, 0.0f, 0.0f}, 768000.0f, kSignalKinds + 1, 768000 * 8);
  // Eight time constants of pure exponential release from 0.5 would still be about 0.00017 short
  // of unity, so reaching exactly 1 depends on the creeping last steps.
  EXPECT_EQ(final_gain, 1.0f);
  // Nothing to do.
  PeakGuard g = peak_guard_new({}, 48000.0f);
  EXPECT_EQ(peak_guard_process_block(g, {}, {}), 1.0f);
}

TEST(PeakGuard, processing_and_updates_do_not_allocate) {
  PeakGuard g = peak_guard_new({kDefaultCeiling, 60.0f, 10.0f, 50.0f}, 48000.0f);
  float sum = 0.0f;
  // The buffers are built before the guarded section because their construction allocates.
  std::vector<float> left(256, 1.5f), right(256, -0.4f);
  EXPECT_REALTIME_SAFE({
    for (int i = 0; i < 1024; ++i) {
      const auto out = peak_guard_process_frame(g, 1.5f * std::sin(0.01f * i), 0.3f);
      sum += out.left + out.right;
    }
    peak_guard_update(g, {-3.0f, 100.0f, 0.0f, 0.0f});
    sum += peak_guard_process_block(g, left, right);
    peak_guard_set(g, 0.5f, 30.0f);
    peak_guard_reset(g);
  });
  EXPECT_TRUE(std::isfinite(sum));
  // Only the reset explains unity here: the block just before it held 1.5, well over the ceiling.
  EXPECT_EQ(g.gain, 1.0f);
}

}  // namespace
