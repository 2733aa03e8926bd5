/*
 * Checks a dynamics compressor from its gain computer up to the nodes that wrap it, by feeding
 * steady levels, sines and non-finite samples and comparing gains, state and outputs with worked
 * values or with a second compressor. The equality tests apply params to one instance and copy it
 * before any sample runs, then drive the copies through different paths and apply later edits to
 * both on the same frame. Order matters throughout: params given before the first processed frame
 * snap into place, while later ones become targets that glide. Most comparisons are exact, because
 * the paths are meant to do the same arithmetic.
 */
#include "fx-core/dynamics/compressor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "fx-core/dynamics/graph_compressor_node.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace dy = fx_core::dynamics;

namespace {

// Feeds the sanitizing and detector tests. NaN compares unequal to everything, itself included, so
// results are checked against the replacement value or as bits.
constexpr float kNanF = std::numeric_limits<float>::quiet_NaN();

// Amplitude scale, 20 dB per factor of ten: -20 dB gives 0.1 and 0 dB gives 1. The gain computer
// takes linear levels but reports its gain in dB.
float db_to_linear(float db) { return std::pow(10.0f, db / 20.0f); }

// Drives a gain computer with a steady level until it settles.
float settle(dy::CompressorChannel& ch, float level, int steps = 20000) {
  // Returned as it is when steps is zero. Otherwise the result is the gain of the last step, in dB
  // and zero or below.
  float g = 0.0f;
  // The channel is taken by reference, so it stays in the settled state and a caller can go on
  // from there. The default 20000 steps are about 417 ms at 48 kHz, far longer than the 1 ms
  // attacks used with it.
  for (int i = 0; i < steps; ++i) g = dy::compressor_gain_step(ch, level);
  return g;
}

TEST(CompressorChannel, static_curve_and_knee) {
  struct Case {
    float knee_db, level_db, expected_db;
  };
  // Above the knee the gain is over * (1/ratio - 1), so 12 dB over gives 12 * -0.75 = -9. Inside a
  // knee of width k it is (over + k/2)^2 / (2k) times the same slope. At the threshold with k = 6
  // that is 9 / 12 * -0.75 = -0.5625, and 3 dB over it is 36 / 12 * -0.75 = -2.25, where it meets
  // the line.
  const Case cases[] = {
      {0.0f, -8.0f, -9.0f},      // 12 dB over at 4:1
      {0.0f, -30.0f, 0.0f},      // below threshold
      {6.0f, -20.0f, -0.5625f},  // at the threshold, inside the knee
      {6.0f, -23.0f, 0.0f},      // knee starts at -23
      {6.0f, -17.0f, -2.25f},    // knee ends on the straight line
      {6.0f, -8.0f, -9.0f},
  };
  for (const Case& c : cases) {
    // The fields run threshold, ratio, attack, release, knee, makeup. A new channel for each case
    // keeps the gain of one case out of the next.
    auto ch = dy::compressor_channel_new({-20.0f, 4.0f, 1.0f, 50.0f, c.knee_db, 0.0f}, 48000.0f);
    EXPECT_NEAR(settle(ch, db_to_linear(c.level_db)), c.expected_db, 2e-4f)
        << "knee " << c.knee_db << ", level " << c.level_db;
  }
}

TEST(CompressorChannel, reduction_limit_caps_the_target) {
  auto ch = dy::compressor_channel_new({-40.0f, 100.0f, 1.0f, 50.0f, 0.0f, 0.0f}, 48000.0f);
  // The three values are the reduction limit in dB, the hold in ms and the program release amount.
  // Zero switches the limit off instead of allowing no reduction.
  dy::compressor_channel_set_limits(ch, 6.0f, 0.0f, 0.0f);
  // 20 dB over at 100:1 wants about -19.8 dB.
  EXPECT_NEAR(settle(ch, db_to_linear(-20.0f)), -6.0f, 1e-4f);
  // A non-finite limit turns it off.
  dy::compressor_channel_set_limits(ch, kNanF, 0.0f, 0.0f);
  // The stored field is compared, so the NaN must have been replaced by the off value and not just
  // ignored while computing the gain.
  EXPECT_EQ(ch.reduction_limit_db, 0.0f);
}

// Hold length is tested by counting steps, so the gain has to be at rest before the level drops.
// The attack of 0.01 ms is under half a sample at 48 kHz and gets it there quickly.
TEST(CompressorChannel, hold_keeps_the_gain_for_its_length) {
  auto ch = dy::compressor_channel_new({-20.0f, 4.0f, 0.01f, 10.0f, 0.0f, 0.0f}, 48000.0f);
  dy::compressor_channel_set_limits(ch, 0.0f, 10.0f, 0.0f);
  // 10 ms * 48 samples per ms = 480.
  EXPECT_EQ(ch.hold_samples, 480u);
  // Full scale is 20 dB over the threshold, so the gain rests near -15 dB. It must have stopped
  // moving to the last bit, since the loop below compares with ==.
  const float held = settle(ch, 1.0f, 2000);
  // Counts silent steps that return exactly the held gain. The step that ends the loop has already
  // released a little and is not counted.
  int frames = 0;
  while (dy::compressor_gain_step(ch, 0.0f) == held) ++frames;
  EXPECT_EQ(frames, 480);
  // Shortening the hold cuts a running countdown.
  settle(ch, 1.0f, 10);
  // The ten loud steps armed the countdown with the old 480 samples. Going to 1 ms has to pull it
  // down to the new length of 48, or the old hold would still run to its end.
  dy::compressor_channel_set_limits(ch, 0.0f, 1.0f, 0.0f);
  EXPECT_EQ(ch.hold_countdown, 48u);
}

TEST(CompressorChannel, program_release_slows_release_after_heavy_reduction) {
  auto fast = dy::compressor_channel_new({-40.0f, 10.0f, 0.1f, 20.0f, 0.0f, 0.0f}, 48000.0f);
  // Copied before the limits are set, so the two channels differ in program release alone.
  auto slow = fast;
  dy::compressor_channel_set_limits(slow, 0.0f, 0.0f, 1.0f);
  // One second at full scale, 40 dB over at 10:1, asks for 36 dB of reduction and gives the slow
  // program level time to rise close to 1.
  settle(fast, 1.0f, 48000);
  settle(slow, 1.0f, 48000);
  EXPECT_GT(slow.program_level, 0.99f);
  // 960 frames are 20 ms at 48 kHz, the release time set above. The plain channel has recovered a
  // good part of its reduction by then, while the other must lag it by more than 3 dB.
  for (int i = 0; i < 960; ++i) {
    dy::compressor_gain_step(fast, 0.0f);
    dy::compressor_gain_step(slow, 0.0f);
  }
  EXPECT_LT(slow.gain_db, fast.gain_db - 3.0f);
}

TEST(CompressorSettings, non_finite_takes_default_then_clamps) {
  // Two NaNs take their defaults, -20 and 120. The finite values clamp: 1000 to 100, 0 to 0.01, -3
  // to 0 and 99 to 48.
  const auto s = dy::compressor_settings_sanitize({kNanF, 1000.0f, 0.0f, kNanF, -3.0f, 99.0f});
  EXPECT_EQ(s, (dy::CompressorSettings{-20.0f, 100.0f, 0.01f, 120.0f, 0.0f, 48.0f}));
  // The constructor has to sanitize too, so a NaN threshold does not reach the linked channel.
  auto c = dy::studio_compressor_new({kNanF, 4, 10, 120, 6, 0}, 48000.0f);
  EXPECT_EQ(c.linked.settings.threshold_db, -20.0f);
}

// Each field against its own default and range, bit for bit (signed zeros
// kept), for values at and next to the bounds and the non-finite ones.
TEST(CompressorSettings, sanitize_treats_each_field_alone_bit_for_bit) {
  // A pointer to member lets one loop set and read any of the six fields.
  struct Field {
    float dy::CompressorSettings::*member;
    float fallback, lo, hi;
  };
  const Field fields[] = {
      {&dy::CompressorSettings::threshold_db, -20.0f, -120.0f, 0.0f},
      {&dy::CompressorSettings::ratio, 4.0f, 1.0f, 100.0f},
      {&dy::CompressorSettings::attack_ms, 10.0f, 0.01f, 1000.0f},
      {&dy::CompressorSettings::release_ms, 120.0f, 1.0f, 5000.0f},
      {&dy::CompressorSettings::knee_db, 6.0f, 0.0f, 48.0f},
      {&dy::CompressorSettings::makeup_db, 0.0f, -24.0f, 48.0f},
  };
  const float inf = std::numeric_limits<float>::infinity();
  for (const Field& field : fields) {
    // 1e-40 is subnormal in float, so it would turn into zero if such values were flushed on the
    // way. Both zeros are here because some bounds are zero.
    std::vector<float> values = {kNanF, -kNanF, inf, -inf, 0.0f, -0.0f, 1e-40f, -1e-40f, 3.0f, -3.0f, 1e30f, -1e30f};
    for (const float bound : {field.lo, field.hi}) {
      // The bound and its two neighbouring floats, so a clamp that is off by a single step shows.
      values.insert(values.end(), {bound, std::nextafter(bound, inf), std::nextafter(bound, -inf)});
    }
    for (const float v : values) {
      // Every value is inside its range and differs from its default. A sanitizer that touched a
      // neighbouring field, or reset them all together, would therefore be caught.
      dy::CompressorSettings in{-10.0f, 2.0f, 5.0f, 50.0f, 3.0f, 1.0f};
      dy::CompressorSettings want = in;
      in.*field.member = v;
      // The argument order decides which zero survives. std::max and std::min return their first
      // argument on a tie, so -0.0 against a bound of 0.0 stays -0.0.
      want.*field.member = std::isfinite(v) ? std::min(std::max(v, field.lo), field.hi) : field.fallback;
      const dy::CompressorSettings got = dy::compressor_settings_sanitize(in);
      // Reads back all six fields after changing one. The bit comparison tells -0.0 from 0.0,
      // which == would not.
      for (const Field& f : fields) {
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got.*f.member), std::bit_cast<std::uint32_t>(want.*f.member))
            << "field " << (&f - fields) << " after setting field " << (&field - fields) << " to " << v;
      }
    }
  }
}

// What a channel derives from its settings, compared as bits.
std::vector<std::uint32_t> derived_bits(const dy::CompressorChannel& ch) {
  std::vector<std::uint32_t> bits;
  // Holds the six settings and the six values derived from them, in a fixed order, so two channels
  // can be compared as whole vectors.
  for (const float v : {ch.settings.threshold_db, ch.settings.ratio, ch.settings.attack_ms, ch.settings.release_ms,
                        ch.settings.knee_db, ch.settings.makeup_db, ch.attack_coef, ch.release_coef,
                        ch.slow_release_coef, ch.program_coef, ch.makeup_gain, ch.quiet_level}) {
    bits.push_back(std::bit_cast<std::uint32_t>(v));
  }
  return bits;
}

// New settings derive only what their changed fields change; the result is
// what a channel built with those settings derives, in all three channels.
TEST(StudioCompressor, changed_settings_derive_what_new_settings_derive) {
  const float inf = std::numeric_limits<float>::infinity();
  // One compressor walks through these rows in order, so what a row changes depends on the row
  // before it. Reordering them would break the cases that change a single field.
  const dy::CompressorSettings sequence[] = {
      {-30.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f},  // threshold alone
      {-30.0f, 8.0f, 10.0f, 120.0f, 6.0f, 0.0f},  // ratio alone
      {-30.0f, 8.0f, 0.5f, 120.0f, 6.0f, 0.0f},   // attack alone
      {-30.0f, 8.0f, 0.5f, 900.0f, 6.0f, 0.0f},   // release alone
      {-30.0f, 8.0f, 0.5f, 900.0f, 12.0f, 0.0f},  // knee alone
      {-30.0f, 8.0f, 0.5f, 900.0f, 12.0f, 5.0f},  // makeup alone
      {-12.0f, 2.0f, 3.0f, 40.0f, 0.0f, -6.0f},   // all at once
      {kNanF, 2.0f, inf, -inf, kNanF, 99.0f},     // defaults and bounds
      {-0.0f, 2.0f, 0.0f, 0.0f, -0.0f, -0.0f},    // signed zeros
      {0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 0.0f},       // the same, compared equal
      {-200.0f, 0.5f, 2000.0f, 1e9f, 100.0f, -50.0f}, {-20.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f},
  };
  // Two rates, since the time coefficients depend on the rate as well as on the settings.
  for (const float rate : {48000.0f, 44100.0f}) {
    auto c = dy::studio_compressor_new({}, rate);
    for (const auto& s : sequence) {
      dy::studio_compressor_set_settings(c, s);
      // Built from the settings the compressor stored, so this checks the derived values alone.
      // The comparison with the sanitized request further down checks that the right settings were
      // stored.
      const auto want = derived_bits(dy::compressor_channel_new(c.linked.settings, rate));
      EXPECT_EQ(derived_bits(c.linked), want) << s.threshold_db << " at " << rate;
      EXPECT_EQ(derived_bits(c.left), want);
      EXPECT_EQ(derived_bits(c.right), want);
      EXPECT_EQ(c.linked.settings, dy::compressor_settings_sanitize(s));
    }
  }
}

dy::CompressorParams default_params() { return dy::CompressorParams{}; }

TEST(StudioCompressor, first_params_take_effect_at_once) {
  auto c = dy::studio_compressor_new({}, 48000.0f);
  auto p = default_params();
  p.sidechain_low_cut_hz = 100.0f;
  p.rms_average_ms = 40.0f;
  p.peak_rms_blend = 0.5f;
  p.stereo_link = 0.25f;
  p.listen = true;
  dy::studio_compressor_apply_params(c, p);
  // The 40 ms average is 1920 samples, so the coefficient is 1 - exp(-1/1920), about 0.00052.
  // Exact equality works because the value was set directly and not approached by a glide.
  EXPECT_EQ(c.rms_coef.current, 1.0 - std::exp(-1000.0 / (40.0 * 48000.0)));
  EXPECT_EQ(c.blend.current, 0.5);
  EXPECT_EQ(c.link.current, 0.25);
  EXPECT_EQ(c.listen.current, 1.0);
  // A cutoff above zero switches the low cut on, and the filter's enable starts at 1 instead of
  // fading in.
  EXPECT_EQ(c.sidechain.low_cut.enable.current, 1.0);
  // Once started, new params glide.
  dy::studio_compressor_process(c, 0.0f, 0.0f);
  p.peak_rms_blend = 1.0f;
  dy::studio_compressor_apply_params(c, p);
  // Applying params moves the target and leaves the current value alone. The following process
  // calls do the gliding.
  EXPECT_EQ(c.blend.current, 0.5);
  EXPECT_EQ(c.blend.target, 1.0);
}

TEST(StudioCompressor, stereo_link) {
  auto run = [](float link) {
    auto c = dy::studio_compressor_new({-30.0f, 4.0f, 1.0f, 100.0f, 0.0f, 0.0f}, 48000.0f);
    auto p = default_params();
    p.stereo_link = link;
    dy::studio_compressor_apply_params(c, p);
    dy::CompressorOutput o{};
    // Left alternates between 0.5 and -0.5, so its magnitude is constant, peak and RMS agree, and
    // the level is a steady -6 dB. That is 24 dB over at 4:1, or 18 dB of reduction, a gain near
    // 0.126. The 4800 frames are 100 attack times.
    for (int i = 0; i < 4800; ++i) o = dy::studio_compressor_process(c, (i % 2) ? 0.5f : -0.5f, 0.0f);
    return o;
  };
  const auto linked = run(1.0f);
  EXPECT_LT(linked.gain_left, 0.5f);
  // The silent right channel is turned down by the same amount, which keeps the stereo image in
  // place.
  EXPECT_EQ(linked.gain_left, linked.gain_right);
  const auto split = run(0.0f);
  EXPECT_LT(split.gain_left, 0.5f);
  EXPECT_EQ(split.gain_right, 1.0f);
  // The linked detector follows the louder channel. Averaging the magnitudes would see 0.25, 6 dB
  // less, and give a gain near 0.21, far outside the tolerance.
  EXPECT_NEAR(split.gain_left, linked.gain_left, 1e-3f);
}

// The one-channel path gives what the two-channel one gives for (x, x),
// bit for bit, through glides of the link, blend, filters and listen.
TEST(StudioCompressor, mono_path_equals_the_stereo_path_on_equal_channels) {
  auto stereo = dy::studio_compressor_new({-30.0f, 4.0f, 1.0f, 100.0f, 6.0f, 3.0f}, 48000.0f);
  auto p = default_params();
  p.sidechain_low_cut_hz = 80.0f;
  p.sidechain_high_cut_hz = 5000.0f;
  p.peak_rms_blend = 0.5f;
  p.program_release = 0.5f;
  p.gain_hold_ms = 2.0f;
  dy::studio_compressor_apply_params(stereo, p);
  dy::studio_compressor_set_channels(stereo, 0.0);
  // Copied once params and channels are set, so both start from identical state.
  auto mono = stereo;
  // Compares with ==, so a NaN in either output fails the test, while zeros of opposite sign count
  // as equal.
  const auto same = [](const dy::CompressorOutput& a, const dy::CompressorOutput& b) {
    return a.left == b.left && a.right == b.right && a.gain_left == b.gain_left && a.gain_right == b.gain_right &&
           a.sidechain_left == b.sidechain_left && a.sidechain_right == b.sidechain_right && a.listen == b.listen;
  };
  for (int i = 0; i < 24000; ++i) {
    // Both compressors get the edit before the same frame. One frame of difference would shift the
    // glides and break the equality.
    if (i == 6000) {
      p.stereo_link = 0.3f;  // the link loosens and glides
      p.peak_rms_blend = 0.0f;
      p.sidechain_low_cut_hz = 0.0f;
      for (auto* c : {&stereo, &mono}) dy::studio_compressor_apply_params(*c, p);
    }
    if (i == 18000) {
      p.listen = true;
      for (auto* c : {&stereo, &mono}) dy::studio_compressor_apply_params(*c, p);
    }
    // The sine swings between an amplitude of 0.6, about -4 dB, and 0.03, about -30 dB, every 2000
    // frames. With a -30 dB threshold and a 6 dB knee this runs attack, hold and release again and
    // again.
    const float x = 0.6f * std::sin(0.013f * i) * (i % 4000 < 2000 ? 1.0f : 0.05f);
    const auto want = dy::studio_compressor_process(stereo, x, x);
    const auto got = dy::studio_compressor_process_mono(mono, x);
    ASSERT_TRUE(same(got, want)) << i;
    ASSERT_EQ(mono.gain_reduction_db, stereo.gain_reduction_db) << i;
  }
  // Guards against a hollow pass: two idle compressors would be equal as well.
  EXPECT_LT(stereo.linked.gain_db, -1.0f);  // it did compress
}

// The block path gives, frame by frame, what the one-channel frame path
// gives, and leaves the same state, in blocks of any length, through settled
// stretches and glides of the link, blend, filters and listen, and through
// non-finite samples.
// The running state of a block-path compressor against a frame-path one.
void expect_same_state(const dy::StudioCompressor& blocks, const dy::StudioCompressor& frames, const char* name,
                       std::size_t at) {
  // A failing ASSERT leaves this helper only, so callers wrap the call in ASSERT_NO_FATAL_FAILURE
  // to stop the whole test.
  ASSERT_EQ(blocks.gain_reduction_db, frames.gain_reduction_db) << name << " frame " << at;
  // Both channels are compared even after one-channel runs, since the second channel's detector
  // and filter state must be right when stereo processing takes over.
  for (std::size_t ch = 0; ch < 2; ++ch) {
    ASSERT_EQ(blocks.mean_square[ch], frames.mean_square[ch]) << name << " frame " << at;
    ASSERT_EQ(blocks.sidechain.low_cut.state[ch], frames.sidechain.low_cut.state[ch]) << name;
    ASSERT_EQ(blocks.sidechain.high_cut.state[ch], frames.sidechain.high_cut.state[ch]) << name;
  }
  // Pairs of pointers, so the three channels are compared in place. The idle ones matter too,
  // because a later change of the link can bring them into use.
  for (auto [a, w] : {std::pair{&blocks.linked, &frames.linked}, std::pair{&blocks.left, &frames.left},
                      std::pair{&blocks.right, &frames.right}}) {
    ASSERT_EQ(a->gain_db, w->gain_db) << name << " frame " << at;
    ASSERT_EQ(a->program_level, w->program_level) << name << " frame " << at;
    ASSERT_EQ(a->hold_countdown, w->hold_countdown) << name << " frame " << at;
  }
}

TEST(StudioCompressor, block_path_equals_the_frame_path) {
  struct Change {
    int at;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*edit)(dy::CompressorParams&);
  };
  struct Case {
    const char* name;
    dy::CompressorParams start;
    std::vector<Change> changes;
  };
  // Turns on filters, blend, limit, hold and program release together with separate channels, so
  // the block path cannot rely on a simple case.
  dy::CompressorParams busy = default_params();
  busy.sidechain_low_cut_hz = 80.0f;
  busy.sidechain_high_cut_hz = 5000.0f;
  busy.peak_rms_blend = 0.5f;
  busy.reduction_limit_db = 9.0f;
  busy.gain_hold_ms = 2.0f;
  busy.program_release = 0.5f;
  busy.stereo_link = 0.0f;
  const Case cases[] = {
      {"defaults, then hold and program",
       default_params(),
       {{30000, [](dy::CompressorParams& p) { p.gain_hold_ms = 5.0f; }},
        {45000, [](dy::CompressorParams& p) { p.program_release = 1.0f; }}}},
      {"filters and blend, then unlinking, listening, filters off",
       [] {
         auto p = default_params();
         p.sidechain_low_cut_hz = 120.0f;
         p.sidechain_high_cut_hz = 3000.0f;
         p.peak_rms_blend = 0.5f;
         return p;
       }(),
       {{20000, [](dy::CompressorParams& p) { p.stereo_link = 0.3f; }},
        {50000, [](dy::CompressorParams& p) { p.listen = true; }},
        {52000,
         [](dy::CompressorParams& p) {
           p.sidechain_low_cut_hz = 0.0f;
           p.peak_rms_blend = 1.0f;
         }}}},
      {"unlinked with limit, hold and program", busy, {{40000, [](dy::CompressorParams& p) { p.stereo_link = 1.0f; }}}},
  };
  // One round adds up to 315 frames, so block starts keep shifting against the signal and the
  // changes. No block is longer than 64 frames.
  constexpr std::size_t kLengths[] = {1, 17, 64, 64, 63, 40, 64, 2};
  for (const Case& k : cases) {
    auto frames = dy::studio_compressor_new({-30.0f, 4.0f, 1.0f, 100.0f, 6.0f, 3.0f}, 48000.0f);
    dy::CompressorParams p = k.start;
    dy::studio_compressor_apply_params(frames, p);
    auto blocks = frames;
    std::vector<float> x(90000);
    for (std::size_t i = 0; i < x.size(); ++i) {
      x[i] = 0.6f * std::sin(0.013f * static_cast<float>(i)) * (i % 4000 < 2000 ? 1.0f : 0.05f);
    }
    // The bad samples come early in a block, just after the first case's change at 30000, and at
    // the start of a loud stretch. A NaN kept in recursive state would spoil all later frames.
    x[7] = kNanF;
    x[30001] = std::numeric_limits<float>::infinity();
    x[60000] = -std::numeric_limits<float>::infinity();
    std::size_t next_change = 0;
    dy::CompressorBlockOutput got;
    for (std::size_t at = 0, b = 0; at < x.size(); ++b) {
      std::size_t n = std::min(kLengths[b % std::size(kLengths)], x.size() - at);
      if (next_change < k.changes.size()) {
        const auto change = static_cast<std::size_t>(k.changes[next_change].at);
        if (at == change) {
          k.changes[next_change++].edit(p);
          for (auto* c : {&frames, &blocks}) dy::studio_compressor_apply_params(*c, p);
        }
        if (next_change < k.changes.size()) {
          // Cuts the block so the next change falls on a block start. With at = 29990 and a change
          // at 30000, n drops from 64 to 10. Without this, at could step over the change and the
          // edit would be lost.
          n = std::min(n, static_cast<std::size_t>(k.changes[next_change].at) - at);
        }
      }
      dy::studio_compressor_process_mono_block(blocks, std::span(x).subspan(at, n), got);
      for (std::size_t i = 0; i < n; ++i) {
        // The frame path runs after the block call on its own instance, so both have consumed the
        // same n samples when the states are compared.
        const auto want = dy::studio_compressor_process_mono(frames, x[at + i]);
        ASSERT_EQ(got.gain[i], want.gain_left) << k.name << " frame " << at + i;
        ASSERT_EQ(got.sidechain[i], want.sidechain_left) << k.name << " frame " << at + i;
        ASSERT_EQ(got.listen[i], want.listen) << k.name << " frame " << at + i;
      }
      at += n;
      ASSERT_NO_FATAL_FAILURE(expect_same_state(blocks, frames, k.name, at));
    }
    EXPECT_LT(frames.linked.gain_db, -1.0f) << k.name;  // it did compress
  }
}

TEST(StudioCompressor, stereo_block_path_equals_the_frame_path) {
  struct Change {
    int at;
    // The channel width is edited next to the params because it is set by a call of its own,
    // studio_compressor_set_channels.
    void (*edit)(dy::CompressorParams&, double& channels);
  };
  struct Case {
    const char* name;
    dy::CompressorParams start;
    double channels;
    std::vector<Change> changes;
  };
  dy::CompressorParams busy = default_params();
  busy.sidechain_low_cut_hz = 80.0f;
  busy.sidechain_high_cut_hz = 5000.0f;
  busy.peak_rms_blend = 0.5f;
  busy.reduction_limit_db = 9.0f;
  busy.gain_hold_ms = 2.0f;
  busy.program_release = 0.5f;
  busy.stereo_link = 0.0f;
  dy::CompressorParams rack = default_params();  // the rack module's defaults: filters on, summed
  rack.sidechain_low_cut_hz = 20.0f;
  rack.sidechain_high_cut_hz = 20000.0f;
  rack.reduction_limit_db = 48.0f;
  const Case cases[] = {
      {"stereo, then summing, then hold",
       default_params(),
       1.0,
       {{20000, [](dy::CompressorParams&, double& w) { w = 0.0; }},
        {45000, [](dy::CompressorParams& p, double&) { p.gain_hold_ms = 5.0f; }}}},
      {"summed with filters, unlinking, listening, half width",
       rack,
       0.0,
       {{20000, [](dy::CompressorParams& p, double&) { p.stereo_link = 0.3f; }},
        {40000, [](dy::CompressorParams& p, double&) { p.listen = true; }},
        {60000, [](dy::CompressorParams&, double& w) { w = 0.5; }}}},
      {"stereo unlinked with limit, hold and program, then linked",
       busy,
       1.0,
       {{40000, [](dy::CompressorParams& p, double&) { p.stereo_link = 1.0f; }}}},
  };
  constexpr std::size_t kLengths[] = {1, 17, 64, 64, 63, 40, 64, 2};
  for (const Case& k : cases) {
    auto frames = dy::studio_compressor_new({-30.0f, 4.0f, 1.0f, 100.0f, 6.0f, 3.0f}, 48000.0f);
    dy::CompressorParams p = k.start;
    double channels = k.channels;
    dy::studio_compressor_apply_params(frames, p);
    dy::studio_compressor_set_channels(frames, channels);
    auto blocks = frames;
    std::vector<float> left(90000), right(90000);
    for (std::size_t i = 0; i < left.size(); ++i) {
      const auto t = static_cast<float>(i);
      left[i] = 0.6f * std::sin(0.013f * t) * (i % 4000 < 2000 ? 1.0f : 0.05f);
      // Left and right go loud and quiet in cycles of 4000 and 3000 frames, so the two detectors
      // meet in many combinations and the louder side keeps changing.
      right[i] = 0.4f * std::sin(0.021f * t) * (i % 3000 < 1000 ? 0.1f : 1.0f);
    }
    // One channel at a time is spoiled, so the other is checked for staying correct beside it.
    left[7] = kNanF;
    right[30001] = std::numeric_limits<float>::infinity();
    left[60000] = -std::numeric_limits<float>::infinity();
    std::size_t next_change = 0;
    dy::CompressorStereoBlockOutput got;
    for (std::size_t at = 0, b = 0; at < left.size(); ++b) {
      std::size_t n = std::min(kLengths[b % std::size(kLengths)], left.size() - at);
      if (next_change < k.changes.size()) {
        const auto change = static_cast<std::size_t>(k.changes[next_change].at);
        if (at == change) {
          k.changes[next_change++].edit(p, channels);
          for (auto* c : {&frames, &blocks}) {
            dy::studio_compressor_apply_params(*c, p);
            dy::studio_compressor_set_channels(*c, channels);
          }
        }
        if (next_change < k.changes.size()) {
          n = std::min(n, static_cast<std::size_t>(k.changes[next_change].at) - at);
        }
      }
      dy::studio_compressor_process_stereo_block(blocks, std::span(left).subspan(at, n),
                                                 std::span(right).subspan(at, n), got);
      for (std::size_t i = 0; i < n; ++i) {
        const auto want = dy::studio_compressor_process(frames, left[at + i], right[at + i]);
        // The audio itself is compared here and may carry a NaN through, so the check is on bits:
        // a NaN then matches an identical one.
        const std::pair<float, float> fields[] = {{got.left[i], want.left},
                                                  {got.right[i], want.right},
                                                  {got.gain_left[i], want.gain_left},
                                                  {got.gain_right[i], want.gain_right},
                                                  {got.sidechain_left[i], want.sidechain_left},
                                                  {got.sidechain_right[i], want.sidechain_right},
                                                  {got.listen[i], want.listen}};
        for (std::size_t f = 0; f < std::size(fields); ++f) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(fields[f].first), std::bit_cast<std::uint32_t>(fields[f].second))
              << k.name << " field " << f << " frame " << at + i;
        }
      }
      at += n;
      ASSERT_NO_FATAL_FAILURE(expect_same_state(blocks, frames, k.name, at));
      // Compared here because expect_same_state leaves this field out.
      ASSERT_EQ(blocks.last_gain_db, frames.last_gain_db) << k.name << " frame " << at;
    }
    EXPECT_LT(frames.linked.gain_db, -1.0f) << k.name;  // it did compress
  }
}

TEST(StudioCompressor, unlinking_starts_from_the_linked_state) {
  auto c = dy::studio_compressor_new({-30.0f, 4.0f, 1.0f, 1000.0f, 0.0f, 0.0f}, 48000.0f);
  dy::studio_compressor_apply_params(c, default_params());
  for (int i = 0; i < 4800; ++i) dy::studio_compressor_process(c, 0.5f, 0.0f);
  // Read before the change, as the next frame already updates the state. The 1000 ms release keeps
  // the drift over that frame well inside the 0.1 dB tolerance.
  const float linked_gain = c.linked.gain_db;
  auto p = default_params();
  p.stereo_link = 0.0f;
  dy::studio_compressor_apply_params(c, p);
  const auto o = dy::studio_compressor_process(c, 0.5f, 0.0f);
  // The right channel starts from the linked reduction and releases slowly,
  // instead of jumping to unity.
  EXPECT_NEAR(20.0f * std::log10(o.gain_right), linked_gain, 0.1f);
}

TEST(StudioCompressor, channels_control_sums_to_mono) {
  auto c = dy::studio_compressor_new({}, 48000.0f);
  dy::studio_compressor_set_channels(c, 0.0);
  const auto o = dy::studio_compressor_process(c, 1.0f, 0.0f);
  // Width 0 puts the average on both sides, (1 + 0) / 2. The gains come back in their own fields.
  EXPECT_EQ(o.left, 0.5f);
  EXPECT_EQ(o.right, 0.5f);
}

TEST(StudioCompressor, non_finite_input_is_silence_to_the_detector) {
  auto c = dy::studio_compressor_new({}, 48000.0f);
  dy::studio_compressor_apply_params(c, default_params());
  for (float bad : {kNanF, std::numeric_limits<float>::infinity()}) {
    const auto o = dy::studio_compressor_process(c, bad, bad);
    // Unity gain shows that infinity was not taken for a very loud sample.
    EXPECT_EQ(o.gain_left, 1.0f);
    EXPECT_EQ(o.sidechain_left, 0.0f);
  }
  // The mean square feeds back into itself, so one NaN let in would stay for good.
  EXPECT_EQ(c.mean_square[0], 0.0);
}

TEST(StudioCompressor, reset_restores_the_fresh_state_and_rt_paths_do_not_allocate) {
  auto c = dy::studio_compressor_new({}, 48000.0f);
  auto p = default_params();
  p.sidechain_high_cut_hz = 2000.0f;
  p.peak_rms_blend = 0.7f;
  // The settings change comes before the reset so that the checks below can show that the reset
  // keeps settings while clearing state.
  EXPECT_REALTIME_SAFE({
    dy::studio_compressor_apply_params(c, p);
    for (int i = 0; i < 1000; ++i) dy::studio_compressor_process(c, 0.9f, -0.9f);
    dy::studio_compressor_set_settings(c, {-10.0f, 2.0f, 5.0f, 50.0f, 0.0f, 3.0f});
    dy::studio_compressor_reset(c);
  });
  // With started cleared, the next params snap into place again as on a new compressor.
  EXPECT_FALSE(c.started);
  EXPECT_EQ(c.linked.gain_db, 0.0f);
  EXPECT_EQ(c.mean_square[0], 0.0);
  EXPECT_EQ(c.sidechain.high_cut.state[0], 0.0);
  EXPECT_EQ(c.gain_reduction_db, 0.0f);
  EXPECT_EQ(c.linked.settings.threshold_db, -10.0f);  // settings stay
  // Decayed detector states reach exact zero after a burst.
  for (int i = 0; i < 1000; ++i) dy::studio_compressor_process(c, 0.9f, -0.9f);
  // Stops as soon as the mean square is exactly zero and gives it at most one second. A decay left
  // to itself would linger in subnormal values, which are slow on many processors.
  for (int i = 0; i < 48000 && c.mean_square[0] != 0.0; ++i) dy::studio_compressor_process(c, 0.0f, 0.0f);
  EXPECT_EQ(c.mean_square[0], 0.0);
  EXPECT_EQ(c.sidechain.high_cut.state[0], 0.0);
}

TEST(GraphCompressorNode, listen_and_dry_wet) {
  // threshold, ratio, attack, release, knee, makeup, dry/wet, low cut,
  // high cut, RMS, blend, limit, hold, program, link, listen
  double v[16] = {-20, 4, 10, 120, 6, 0, 1, 200, 0, 12, 0, 0, 0, 0, 1, 1};
  auto node = dy::graph_compressor_node_new(v, 48000.0f);
  // The node works in place on doubles, so these go in as input and come back as output.
  double l = 0.5, r = 0.5;
  dy::graph_compressor_node_process(node, l, r);
  // Listening from the first frame: the high-passed sidechain.
  auto pair = fx_core::filters::cut_filter_pair_new(48000.0);
  fx_core::filters::cut_filter_pair_set(pair, false, 200.0, 0.0);
  double sl = 0.5, sr = 0.5;
  fx_core::filters::cut_filter_pair_process_both(pair, sl, sr);
  // The sidechain passes through float inside the node, so the reference is narrowed before the
  // exact comparison.
  EXPECT_EQ(l, static_cast<float>(sl));

  // Dry/wet 0 with listen off: exactly the input.
  v[6] = 0;
  v[15] = 0;
  auto dry = dy::graph_compressor_node_new(v, 48000.0f);
  l = 0.75, r = -0.75;
  dy::graph_compressor_node_process(dry, l, r);
  // Exact although the input is far above the threshold: with no wet share, neither the gain nor a
  // rounding step may touch the samples.
  EXPECT_EQ(l, 0.75);
  EXPECT_EQ(r, -0.75);

  // Switching listen on later fades toward the sidechain over 8 ms.
  v[15] = 1;
  // Largest departure from the 0.25 input. Dry/wet is still 0, so whatever moves the output comes
  // from listening.
  double max_delta = 0.0;
  {
    test_support::AllocGuard guard;
    // 384 frames are 8 ms at 48 kHz. Sending the same params before every frame must not restart
    // or snap the glide.
    for (int i = 0; i < 384; ++i) {
      dy::graph_compressor_node_set_params(dry, v);
      double a = 0.25;
      double b = 0.25;
      dy::graph_compressor_node_process(dry, a, b);
      max_delta = std::max(max_delta, std::fabs(a - 0.25));
    }
    EXPECT_EQ(guard.total(), 0u);
  }
  // After one time constant a one-pole glide from 0 to 1 has covered 1 - 1/e, about 0.632.
  EXPECT_NEAR(dry.compressor.listen.current, 1.0 - std::exp(-1.0), 1e-3);
  EXPECT_GT(max_delta, 0.0);
}

TEST(BandCompressor, zero_cap_means_no_compression_and_floor_follows) {
  const dy::BandCompressorRecord band{-30.0f, 8.0f, 5.0f, 80.0f, 6.0f, 0.0f, 2.0f, 0.3f, 20.0f};
  auto b = dy::band_compressor_new(band, 48000.0f, 0.5f);
  // A limit of 0 means no limit in the channel, so a band cap of 0 cannot be handed on as one. The
  // ratio goes to 1 instead, which leaves nothing to reduce.
  EXPECT_EQ(b.compressor.linked.settings.ratio, 1.0f);
  // The float is widened because 0.3f as a double is not the double 0.3.
  EXPECT_EQ(b.compressor.blend.current, static_cast<double>(0.3f));
  EXPECT_EQ(b.compressor.link.current, static_cast<double>(0.5f));
  EXPECT_EQ(b.gain_floor, std::pow(10.0f, 2.0f / 20.0f));
  dy::band_compressor_set_floor(b, 2.0f, 12.0f);
  // The floor is the first value minus the cap, in dB: 2 - 12 = -10, a gain near 0.316. With the
  // cap of 0 above it was 2 - 0, near 1.26.
  EXPECT_EQ(b.gain_floor, std::pow(10.0f, -10.0f / 20.0f));
  // A cap above zero leaves the ratio of 8 alone and becomes the channel's reduction limit.
  auto capped = dy::band_compressor_new({-30.0f, 8.0f, 5.0f, 80.0f, 6.0f, 12.0f, 0.0f, 0.0f, 12.0f}, 48000.0f, 1.0f);
  EXPECT_EQ(capped.compressor.linked.settings.ratio, 8.0f);
  EXPECT_EQ(capped.compressor.linked.reduction_limit_db, 12.0f);
}

}  // namespace
