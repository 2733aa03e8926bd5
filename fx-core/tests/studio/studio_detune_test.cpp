/*
 * Runs impulses, noise, constants and bursts through the two-voice detuner and compares the result
 * with delays worked out by hand or with a second instance. Many tests start from plain_delays,
 * which turns the voices into fixed taps, one per output channel, and then switch on the single
 * feature under test. Rendering carries on from the state an instance already has, so cases that
 * must not affect each other build their own. The splice tests also read the voice's offset and
 * splicing flag between frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "fx-core/history/fractional_reads.hpp"
#include "fx-core/studio/stereo_detune.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

constexpr float kRate = 48000.0f;

// Voices as plain delays: no detune, no drift, no ducking, voice A hard
// left and voice B hard right, no highpass, no dry signal.
StereoDetuneSettings plain_delays() {
  StereoDetuneSettings s;
  s.dry_level = 0.0;
  s.voice_a_cents = 0.0;
  s.voice_b_cents = 0.0;
  s.drift_depth_cents = 0.0;
  s.transient_protection = 0.0;
  s.voice_a_pan = -1.0;
  // With the pans fully apart, the left output is voice A alone and the right one voice B alone,
  // so the tests can read a voice from its channel. The delays stay at their defaults, 17 and 28
  // ms.
  s.voice_b_pan = 1.0;
  s.voice_a_level = 1.0;
  s.voice_b_level = 1.0;
  s.wet_low_cut_hz = 0.0;
  s.wet_high_cut_hz = 18000.0;
  return s;
}

StereoDetune make(const StereoDetuneSettings& s, float rate = kRate) {
  // The layout is dereferenced unchecked, so the rate must be one that has a layout.
  return StereoDetune(*stereo_detune_layout(rate), s, rate);
}

// Input past the end of l or r counts as silence, so {1.0f} is a full impulse. The instance is not
// reset first.
time_space_test::Stereo render(StereoDetune& d, const std::vector<float>& l, const std::vector<float>& r,
                               std::size_t frames) {
  time_space_test::Stereo out;
  for (std::size_t i = 0; i < frames; ++i) {
    const auto y = d.process(i < l.size() ? l[i] : 0.0f, i < r.size() ? r[i] : 0.0f);
    out.left.push_back(y.left);
    out.right.push_back(y.right);
  }
  return out;
}

// Returns v.size() if all samples are zero, so a silent output fails a comparison with an expected
// frame instead of matching it.
std::size_t first_nonzero(const std::vector<float>& v) {
  return static_cast<std::size_t>(std::find_if(v.begin(), v.end(), [](float x) { return x != 0.0f; }) - v.begin());
}

// Compares magnitudes, and the first of equal peaks wins.
std::size_t loudest(const std::vector<float>& v) {
  return static_cast<std::size_t>(
      std::max_element(v.begin(), v.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); }) - v.begin());
}

TEST(StudioDetuneLayout, two_histories_of_147_ms) {
  const auto layout = stereo_detune_layout(kRate);
  ASSERT_TRUE(layout.has_value());
  // 147 ms x 48 samples per ms = 7056, and each line holds 3 samples more. Two lines of 7059
  // four-byte samples make 56472 bytes in two allocations.
  EXPECT_EQ(layout->lengths, (std::vector<std::uint64_t>{7056 + 3, 7056 + 3}));
  EXPECT_EQ(layout->storage(), (history::StorageSize{2 * 4 * 7059, 2}));
}

TEST(StudioDetune, undetuned_voices_are_plain_delays_of_the_prefiltered_input_one_frame_late) {
  StereoDetune d = make(plain_delays());
  const auto out = render(d, {1.0f}, {1.0f}, 2000);
  // 17 ms and 28 ms at 48 kHz are 816 and 1344 samples; the history is
  // written after the reads, so the impulse starts on frames 817 and 1345
  // (frame numbers from 1) and peaks there or just after (the lowpass).
  EXPECT_EQ(first_nonzero(out.left) + 1, 817u);
  EXPECT_EQ(first_nonzero(out.right) + 1, 1345u);
  EXPECT_LE(loudest(out.left) + 1, 818u);
  EXPECT_LE(loudest(out.right) + 1, 1346u);
}

TEST(StudioDetune, a_delay_change_cross_fades_over_six_ms) {
  const auto input = time_space_test::noise(6000, 3, 0.5f);
  StereoDetuneSettings from = plain_delays(), to = plain_delays();
  to.voice_a_delay_ms = 27.0;
  // Both references run with fixed settings from the first frame. That works because an undetuned
  // voice only reads the history: a tap moved to 27 ms finds the same samples as one that was
  // there from the start.
  StereoDetune d = make(from), old_ref = make(from), new_ref = make(to);
  const auto want_old = render(old_ref, input, input, 6000);
  const auto want_new = render(new_ref, input, input, 6000);
  std::vector<float> got;
  std::size_t splice_frames = 0;
  for (std::size_t i = 0; i < 6000; ++i) {
    // The new tap reads 27 x 48 = 1296 samples back, which 2000 frames of noise have already
    // filled.
    if (i == 2000) d.set_params(to);
    got.push_back(d.process(input[i], input[i]).left);
    // The flag is read after the frame has been processed, so the frame that ends the splice no
    // longer counts.
    splice_frames += d.voice(0).splicing;
  }
  EXPECT_EQ(splice_frames, 287u);  // 288 frames, the last one ends the splice
  // Frame 2000 is included because the fade starts with the old tap at full weight.
  for (std::size_t i = 0; i <= 2000; ++i) ASSERT_EQ(got[i], want_old.left[i]) << i;
  for (std::size_t i = 2288; i < 6000; ++i) ASSERT_EQ(got[i], want_new.left[i]) << i;
  // Midway the two taps are blended half and half.
  EXPECT_NEAR(got[2144], 0.5f * (want_old.left[2144] + want_new.left[2144]), 1e-6f);
}

TEST(StudioDetune, detuned_tap_drifts_to_its_limit_then_splices_back) {
  StereoDetuneSettings s = plain_delays();
  s.voice_a_cents = -9.0;
  StereoDetune d = make(s);
  // Lowering the pitch by 9 cents means reading at 2^(-9/1200) = 0.9948 of the normal speed, so
  // the tap falls r = 0.0052 samples further behind on each frame.
  const double r = 1.0 - std::exp2(-9.0 / 1200.0);
  EXPECT_NEAR(r, 0.0052, 0.0001);
  const double base = 17.0 * 48.0;
  // The drift limit is the smaller of 624 samples, 13 ms, and 0.58 of the base delay: 0.58 x 816 =
  // 473.3.
  const double limit = std::min(624.0, 0.58 * base);
  EXPECT_NEAR(limit, 473.3, 0.05);

  // Reaching the limit takes about 473.3 / 0.0052, some 91,300 frames, so the input must be longer
  // than that.
  const auto input = time_space_test::noise(100000, 5, 0.5f);
  std::size_t i = 0;
  double last_offset = 0.0;
  for (; i < input.size() && !d.voice(0).splicing; ++i) {
    // Saved before the frame runs, so after the loop this is the offset that triggered the splice,
    // at most one step r past the limit.
    last_offset = d.voice(0).offset;
    d.process(input[i], input[i]);
  }
  ASSERT_TRUE(d.voice(0).splicing);
  EXPECT_GE(last_offset, limit);
  EXPECT_LT(last_offset, limit + r);
  EXPECT_NEAR(static_cast<double>(i), std::ceil(limit / r) + 1.0, 1.0);
  // The new tap lies in [T - J, T + 0.35 J] and has moved one step since.
  const double offset = d.voice(0).offset - r;
  EXPECT_GE(offset, -limit);
  EXPECT_LE(offset, 0.35 * limit);
  // The old tap keeps drifting while it fades out, so it too is one step further on.
  EXPECT_DOUBLE_EQ(d.voice(0).old_delay, base + last_offset + r);
}

// A history holding a sine of period 100 samples.
history::HistoryBuffer sine_history(std::uint64_t length, double amplitude) {
  auto h = history::alloc_history(length);
  for (std::uint64_t i = 0; i < length; ++i) {
    history::history_write(h, static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * i / 100.0)));
  }
  return h;
}

TEST(StudioDetune, splice_search_finds_a_matching_waveform_near_the_guess) {
  const auto h = sine_history(2000, 0.5);
  // The reader holds pointers to the history, so h must outlive it.
  const DetuneVoiceReader read{&h, &h, 0.0f};
  const double current = 900.3;
  // Over several periods: a tap in the same phase as the current one (a
  // whole number of periods away).
  const double wide = detune_splice_search(read, current, 620.0, 450.0, 980.0, kRate);
  const double periods = (current - wide) / 100.0;
  // 0.005 of a period is half a sample. The narrower range further down leaves 600.3 as the one
  // match and asks for 0.05 samples.
  EXPECT_NEAR(periods, std::round(periods), 0.005);
  EXPECT_GE(wide, 450.0);
  EXPECT_LE(wide, 980.0);
  // Within one period the match is refined to a fraction of a sample.
  EXPECT_NEAR(detune_splice_search(read, current, 620.0, 560.0, 650.0, kRate), 600.3, 0.05);

  // A silent reference returns the guess without scanning.
  const auto silent = sine_history(2000, 0.0);
  const DetuneVoiceReader quiet{&silent, &silent, 0.0f};
  EXPECT_EQ(detune_splice_search(quiet, current, 620.0, 450.0, 1000.0, kRate), 620.0);
}

TEST(StudioDetune, voice_input_selects_own_channel_or_the_mono_mix) {
  auto right_voice_from_left_impulse = [](double voice_input) {
    StereoDetuneSettings s = plain_delays();
    s.voice_input = voice_input;
    StereoDetune d = make(s);
    return render(d, {1.0f}, {0.0f}, 1500);
  };
  const auto own = right_voice_from_left_impulse(0.0);
  const auto mixed = right_voice_from_left_impulse(1.0);
  // Voice B listens to the silent right channel alone, so even a trace of the left impulse is an
  // error.
  for (float x : own.right) ASSERT_EQ(x, 0.0f);
  EXPECT_EQ(first_nonzero(mixed.right) + 1, 1345u);
  // Voice A hears (L + R) / 2 as well: half of what it hears from L alone.
  for (std::size_t i = 0; i < 1500; ++i) ASSERT_NEAR(mixed.left[i], 0.5f * own.left[i], 1e-7f) << i;
  // Voice B's tap lies 1344 - 816 = 528 samples behind voice A's, so its output is voice A's
  // shifted by that much. Starting at 528 keeps the index from going below zero.
  for (std::size_t i = 528; i < 1500; ++i) ASSERT_NEAR(mixed.right[i], 0.5f * own.left[i - 528], 1e-7f) << i;
}

TEST(StudioDetune, wet_low_cut_zero_keeps_the_highpass_out) {
  auto dc_through_voice_a = [](double low_cut_hz) {
    StereoDetuneSettings s = plain_delays();
    s.wet_low_cut_hz = low_cut_hz;
    StereoDetune d = make(s);
    const std::vector<float> dc(20000, 0.5f);
    // A highpass at any cutoff, however low, would in time remove a constant. Its level on the
    // last frame, after 0.42 s, therefore shows whether the filter is in the path.
    return render(d, dc, dc, 20000).left.back();
  };
  EXPECT_NEAR(dc_through_voice_a(0.0), 0.5f, 1e-5f);
  EXPECT_NEAR(dc_through_voice_a(130.0), 0.0f, 1e-5f);
}

TEST(StudioDetune, dry_only_settings_return_the_input_bit_exact) {
  const auto l = time_space_test::noise(4000, 1), r = time_space_test::noise(4000, 2);
  for (int variant = 0; variant < 2; ++variant) {
    StereoDetuneSettings s;  // drift and detune on
    if (variant == 0) {
      s.voice_a_level = s.voice_b_level = 0.0;
    } else {
      s.wet_level = 0.0;
    }
    StereoDetune d = make(s);
    // Equality to the last bit needs a dry gain of exactly 1 and voices that add exactly nothing,
    // although they are still detuned and drifting.
    const auto out = render(d, l, r, 4000);
    EXPECT_EQ(out.left, l);
    EXPECT_EQ(out.right, r);
  }
}

TEST(StudioDetune, transient_protection_ducks_a_sudden_attack) {
  auto peak_after_attack = [](double protection) {
    StereoDetuneSettings s = plain_delays();
    s.transient_protection = protection;
    StereoDetune d = make(s);
    std::vector<float> burst(3000, 0.0f);
    for (std::size_t i = 0; i < 400; ++i) burst[i] = 0.8f * std::sin(0.2f * static_cast<float>(i));
    // 1300 frames cover voice A's echo, frames 816 to about 1216, and stop before voice B starts
    // at 1344.
    const auto out = render(d, burst, burst, 1300);
    return std::fabs(out.left[loudest(out.left)]);
  };
  const float open = peak_after_attack(0.0), ducked = peak_after_attack(1.0);
  EXPECT_LT(ducked, 0.5f * open);
  // The lower bound makes sure the voice is ducked, not muted.
  EXPECT_GT(ducked, 0.1f * open);
}

TEST(StudioDetune, reset_restores_the_fresh_state_and_nothing_allocates) {
  const auto l = time_space_test::noise(96000, 11, 0.5f), r = time_space_test::noise(96000, 12, 0.5f);
  StereoDetuneSettings s;
  s.drift_depth_cents = 12.0;
  s.drift_rate_hz = 2.5;
  s.voice_b_cents = 50.0;  // splices often
  StereoDetune fresh = make(s, 44100.0f), used = make(s, 44100.0f);
  StereoDetuneSettings other = s;
  other.voice_a_delay_ms = 120.0;
  other.voice_input = 1.0;
  EXPECT_REALTIME_SAFE({
    for (std::size_t i = 0; i < l.size(); ++i) {
      // The settings flip every 10000 frames with a 120 ms delay among them, so the used instance
      // goes through many splices before it is put back to s and reset.
      used.set_params(i % 20000 < 10000 ? s : other);
      used.process(l[i], r[i]);
    }
    used.set_params(s);
    used.reset();
  });
  const auto a = render(fresh, l, r, 20000), b = render(used, l, r, 20000);
  // Equal bits mean the reset also restored the drift and the splice state, since a leftover of
  // either would move the taps.
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  for (float x : a.left) ASSERT_TRUE(std::isfinite(x));
}

}  // namespace
}  // namespace fx_core::studio
