/*
 * Checks a mono pitch shifter that writes its input to a delay line and reads it back through two
 * moving taps. The tests cover the frame length per rate, the limits on the shift, the unshifted
 * path, the pitch and level of shifted sines, how far back the taps reach, and reset. They call
 * free functions on a PitchShifter value and read its fields directly, so a change to the meaning
 * of ratio, step or phase shows up here. No shifter is shared between tests.
 */
#include "fx-core/pitch/pitch_shifter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "fx-core/tests/octave_test_spectrum.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace pt = fx_core::pitch;

namespace {

// The amplitude of 0.5 stays inside the limiter's range of -1 to 1, so the sine goes in unclipped.
// The result includes the start, where the delay line is still filling.
std::vector<float> shift_sine(float rate, float semitones, double freq_hz, std::size_t n) {
  pt::PitchShifter s = pt::pitch_shifter_new(rate);
  pt::pitch_shifter_set_semitones(s, semitones);
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = pt::pitch_shifter_process(
        s, static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * freq_hz * static_cast<double>(i) / rate)));
  }
  return out;
}

TEST(PitchShifter, frame_length_follows_the_rate) {
  struct Case {
    float rate;
    std::uint32_t frame;
  };
  // A frame is 60 ms, held between 480 and 4096 samples: 44100 Hz gives 2646, 96000 Hz would give
  // 5760 and gets 4096, and 1000 Hz would give 60 and gets 480. NaN gets the 48 kHz frame.
  const Case cases[] = {{48000.0f, 2880},
                        {8000.0f, 480},
                        {44100.0f, 2646},
                        {96000.0f, 4096},
                        {192000.0f, 4096},
                        {1000.0f, 480},
                        {std::numeric_limits<float>::quiet_NaN(), 2880}};
  for (const Case& c : cases) {
    const pt::PitchShifter s = pt::pitch_shifter_new(c.rate);
    EXPECT_EQ(s.frame_length, c.frame) << c.rate;
    EXPECT_EQ(s.buffer.size(), 4u * c.frame);
  }
}

TEST(PitchShifter, setting_the_shift) {
  pt::PitchShifter s = pt::pitch_shifter_new(48000.0f);
  pt::pitch_shifter_set_semitones(s, -12.0f);
  EXPECT_FLOAT_EQ(s.ratio, 0.5f);
  EXPECT_FLOAT_EQ(s.step, 0.5f / 2880.0f);  // a full sweep takes 5760 samples
  // A change of 0.0005 semitones is too small to be taken up, so the stored shift stays exactly
  // -12.
  pt::pitch_shifter_set_semitones(s, -12.0005f);
  EXPECT_EQ(s.semitones, -12.0f);
  // The ratio follows the clamped shift, not the requested one: 2^(24/12) = 4.
  pt::pitch_shifter_set_semitones(s, 30.0f);
  EXPECT_EQ(s.semitones, 24.0f);
  EXPECT_FLOAT_EQ(s.ratio, 4.0f);
  for (int i = 0; i < 10; ++i) pt::pitch_shifter_process(s, 0.1f);
  EXPECT_GT(s.phase, 0.0f);
  // The ten samples above have moved the phase off zero, so the zero phase below shows that NaN,
  // taken as no shift, also returns the taps to their start.
  pt::pitch_shifter_set_semitones(s, std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(s.semitones, 0.0f);
  EXPECT_EQ(s.step, 0.0f);
  EXPECT_EQ(s.phase, 0.0f);
}

TEST(PitchShifter, no_shift_passes_the_limited_input_undelayed) {
  pt::PitchShifter s = pt::pitch_shifter_new(48000.0f);
  const float in[] = {0.25f, -0.5f, 2.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 1e-3f};
  const float want[] = {0.25f, -0.5f, 1.0f, -1.0f, 0.0f, 1e-3f};
  for (std::size_t i = 0; i < std::size(in); ++i) EXPECT_EQ(pt::pitch_shifter_process(s, in[i]), want[i]);
  EXPECT_EQ(s.buffer[2], 1.0f);  // stored limited
}

// 200 Hz at 48 kHz: the two taps sit half a frame (30 ms, six whole
// cycles) apart, so their cross-fade neither cancels nor modulates and the
// shifted sine comes out clean at its full level. (For other frequencies
// the taps differ in phase and the cross-fade adds sidebands at the sweep
// rate, as a two-tap shifter does.)
TEST(PitchShifter, octave_shifts_move_a_sine_at_full_level) {
  struct Case {
    float semitones;
    double want_hz;
  };
  for (const Case& c : {Case{-12.0f, 100.0}, Case{12.0f, 400.0}, Case{-24.0f, 50.0}}) {
    const std::vector<float> out = shift_sine(48000.0f, c.semitones, 200.0, 24000);
    EXPECT_NEAR(octave_test::dominant_hz(out, 30.0, 900.0, 48000.0), c.want_hz, 0.5) << c.semitones;
    double sum = 0.0;
    // The level skips the first 6000 samples (125 ms, just over two frames), so the filling of the
    // line does not lower it.
    for (std::size_t i = 6000; i < out.size(); ++i) sum += static_cast<double>(out[i]) * out[i];
    const double rms = std::sqrt(sum / static_cast<double>(out.size() - 6000));
    // The reference is the RMS of the input sine, 0.5 / sqrt(2); 0.1 dB allows an error of about
    // 1.2 percent.
    EXPECT_NEAR(20.0 * std::log10(rms / (0.5 / std::numbers::sqrt2)), 0.0, 0.1) << c.semitones;
  }
}

TEST(PitchShifter, taps_read_no_further_back_than_one_frame) {
  // An impulse leaves the delay window after L + 1 samples, whatever the
  // shift and the phase of the taps.
  for (float rate : {48000.0f, 8000.0f}) {
    for (float st : {-24.0f, -12.0f, -0.5f, 0.5f, 12.0f, 24.0f}) {
      pt::PitchShifter s = pt::pitch_shifter_new(rate);
      pt::pitch_shifter_set_semitones(s, st);
      for (int i = 0; i < 997; ++i) pt::pitch_shifter_process(s, 0.0f);  // an arbitrary phase
      const std::uint32_t frame = s.frame_length;
      pt::pitch_shifter_process(s, 1.0f);
      for (std::uint32_t i = 1; i < 3 * frame; ++i) {
        const float y = pt::pitch_shifter_process(s, 0.0f);
        // At 48 kHz sample 2882 after the impulse is the first that must be exactly zero. Earlier
        // output is left unchecked, because the moment a tap meets the impulse depends on the
        // shift and the phase.
        if (i > frame + 1) {
          ASSERT_EQ(y, 0.0f) << rate << " " << st << " at " << i;
        }
      }
    }
  }
}

TEST(PitchShifter, reset_clears_the_line_but_keeps_the_shift) {
  pt::PitchShifter s = pt::pitch_shifter_new(48000.0f);
  pt::pitch_shifter_set_semitones(s, -12.0f);
  for (int i = 0; i < 1000; ++i) pt::pitch_shifter_process(s, 0.5f);
  {
    // The guard's scope leaves out the construction above, which fills a buffer, and covers
    // setting, processing and reset.
    test_support::AllocGuard guard;
    pt::pitch_shifter_set_semitones(s, -24.0f);
    for (int i = 0; i < 1000; ++i) pt::pitch_shifter_process(s, 0.5f);
    pt::pitch_shifter_reset(s);
    EXPECT_EQ(guard.total(), 0u);
  }
  EXPECT_EQ(s.semitones, -24.0f);
  EXPECT_EQ(s.phase, 0.0f);
  EXPECT_EQ(s.write_position, 0u);
  EXPECT_EQ(pt::pitch_shifter_process(s, 0.0f), 0.0f);
}

}  // namespace
