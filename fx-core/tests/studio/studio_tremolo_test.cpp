/*
 * Checks a stereo harmonic tremolo frame by frame, from its bare LFO shape function up to the
 * audio it returns. Tests build a HarmonicTremolo from settings and a rate, push frames and a
 * tempo through process(), then read the output gain or the phase, LFO values and pick hold.
 * Timing rests on one rule: the first frame runs at phase 0, so frame n uses n * rate / 48000
 * cycles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx-core/studio/harmonic_tremolo.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

constexpr float kRate = 48000.0f;

// Symmetry is the phase of the trough: with 0.3 the wave falls over phases 0 to 0.3 and rises over
// the remaining 0.7, crossing zero at 0.15 and 0.65. Phases outside [0, 1) wrap. At phase 1/6 the
// cosine is 0.5 and full shape gives 0.875; shape 0.5 lands halfway, at 0.6875.
TEST(StudioTremoloShape, cosine_with_moved_trough_morphs_toward_a_squarer_wave) {
  struct Case {
    double phase, symmetry, shape, want;
  };
  const Case cases[] = {
      {0.0, 0.5, 0.0, 1.0},          {0.5, 0.5, 0.0, -1.0},
      {0.25, 0.5, 0.0, 0.0},         {-0.25, 0.5, 0.0, 0.0},
      {1.5, 0.5, 0.0, -1.0},         {0.3, 0.3, 0.0, -1.0},
      {0.15, 0.3, 0.0, 0.0},         {0.65, 0.3, 0.0, 0.0},
      {0.0, 0.5, 1.0, 1.0},          {1.0 / 6.0, 0.5, 1.0, 0.875},
      {1.0 / 6.0, 0.5, 0.5, 0.6875}, {0.5, 0.85, 0.0, std::cos(2.0 * M_PI * 0.5 * 0.5 / 0.85)},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(tremolo_lfo_shape(c.phase, c.symmetry, c.shape), c.want, 1e-12)
        << c.phase << " " << c.symmetry << " " << c.shape;
  }
}

// Zeroing both leaves lfo_values() equal to the raw shape and lets the gain follow the LFO alone,
// which the phase and gain expectations need.
HarmonicTremoloSettings plain() {
  HarmonicTremoloSettings s;
  s.optical_response_ms = 0.0;
  s.pick_protection = 0.0;
  return s;
}

TEST(StudioTremolo, lfo_runs_free_or_at_the_tempo_division) {
  struct Case {
    double beats, tempo_bpm, want_hz;
  };
  // A division gives tempo / 60 / beats: 90 BPM at 0.25 beats is 6 Hz. Extremes are limited: 600
  // BPM yields 8 Hz instead of 10, and 5 BPM runs as if it were 20.
  const Case cases[] = {
      {0.0, 120.0, 3.2},  // free: "Rate"
      {1.0, 120.0, 2.0}, {1.0, 600.0, 8.0}, {1.0, 5.0, 20.0 / 60.0}, {2.0 / 3.0, 120.0, 3.0}, {0.25, 90.0, 6.0},
  };
  for (const auto& c : cases) {
    HarmonicTremoloSettings s = plain();
    s.division_beats = c.beats;
    HarmonicTremolo t(s, kRate);
    for (int i = 0; i < 1000; ++i) t.process(0.0f, 0.0f, c.tempo_bpm);
    const double cycles = 1000.0 * c.want_hz / kRate;
    EXPECT_NEAR(t.phase(), cycles - std::floor(cycles), 1e-9) << c.beats << " " << c.tempo_bpm;
  }
}

TEST(StudioTremolo, four_lfo_copies_carry_band_and_stereo_offsets) {
  for (const double stereo_deg : {52.0, -120.0}) {
    HarmonicTremoloSettings s = plain();
    s.stereo_phase_deg = stereo_deg;
    s.band_phase_deg = 90.0;
    HarmonicTremolo t(s, kRate);
    for (int i = 0; i < 777; ++i) t.process(0.1f, 0.1f, 120.0);
    // process() advances the phase after using it, so 777 calls leave the last frame at 776 steps,
    // about 0.0517 cycles.
    const double phi = 776.0 * 3.2 / kRate;  // the phase the last frame used
    const double beta = 0.25, sigma = stereo_deg / 360.0;
    // Index bit 0 adds the band offset and bit 1 the stereo offset. With -120 degrees the third
    // phase is about -0.28, which covers negative phases.
    const double at[4] = {phi, phi + beta, phi + sigma, phi + beta + sigma};
    for (std::size_t i = 0; i < 4; ++i) {
      EXPECT_NEAR(t.lfo_values()[i], tremolo_lfo_shape(at[i], s.symmetry, s.wave_shape), 1e-9) << i;
    }
  }
}

TEST(StudioTremolo, bands_swell_in_turn_across_the_crossover) {
  // DC lives wholly in the low band, an alternating signal at half the rate
  // wholly in the high band. With a band phase of 180 degrees the low band
  // is at full gain when the high band is at its deepest dip (1 - depth),
  // and half a cycle later the reverse. 3.2 Hz at 48 kHz: 15000 frames per cycle.
  struct Case {
    bool high_band;
    std::size_t frame;
    double want_gain;
  };
  const HarmonicTremoloSettings s = plain();
  const Case cases[] = {
      {false, 15000, 1.0},
      {false, 7500, 1.0 - s.low_depth},
      {true, 15000, 1.0 - s.high_depth},
      {true, 7500, 1.0},
  };
  for (const auto& c : cases) {
    HarmonicTremolo t(s, kRate);
    double gain = 0.0;
    // The bound is inclusive so that the final gain comes from c.frame itself: frame 7500 sits at
    // phase 0.5, frame 15000 back at phase 0.
    for (std::size_t i = 0; i <= c.frame; ++i) {
      const float x = c.high_band ? (i % 2 ? -0.5f : 0.5f) : 0.5f;
      gain = t.process(x, x, 120.0).left / x;
    }
    EXPECT_NEAR(gain, c.want_gain, 2e-3) << c.high_band << " " << c.frame;
  }
}

TEST(StudioTremolo, neutral_settings_return_the_input_bit_exact) {
  const auto l = time_space_test::noise(5000, 1), r = time_space_test::noise(5000, 2);
  auto mix0 = HarmonicTremoloSettings{};
  mix0.mix = 0.0;
  auto depth0 = HarmonicTremoloSettings{};
  depth0.low_depth = depth0.high_depth = 0.0;
  for (const auto& s : {mix0, depth0}) {
    HarmonicTremolo t(s, kRate);
    for (std::size_t i = 0; i < l.size(); ++i) {
      const auto y = t.process(l[i], r[i], 120.0);
      ASSERT_EQ(y.left, l[i]) << i;
      ASSERT_EQ(y.right, r[i]) << i;
    }
  }
}

TEST(StudioTremolo, optical_response_rises_faster_than_it_falls) {
  auto mean_lfo = [](double optical_ms) {
    HarmonicTremoloSettings s = plain();
    s.rate_hz = 12.0;  // 4000 frames per cycle
    s.wave_shape = 0.0;
    s.optical_response_ms = optical_ms;
    HarmonicTremolo t(s, kRate);
    double sum = 0.0;
    for (int i = 0; i < 40000; ++i) {
      t.process(0.0f, 0.0f, 120.0);
      // Skipping two cycles drops the start-up; the 32000 frames kept are eight whole cycles, over
      // which a plain cosine averages 0.
      if (i >= 8000) sum += t.lfo_values()[0];
    }
    return sum / 32000.0;
  };
  EXPECT_NEAR(mean_lfo(0.0), 0.0, 1e-3);
  // Slower falls than rises hold the smoothed LFO high on average.
  EXPECT_GT(mean_lfo(20.0), 0.05);
}

TEST(StudioTremolo, hard_pick_ducks_the_depth_then_recovers) {
  HarmonicTremoloSettings s;
  s.optical_response_ms = 0.0;
  s.pick_protection = 1.0;
  HarmonicTremolo t(s, kRate);
  // Silence first makes the pick an onset. At frame 2000 the phase is about 0.133, so unity gain
  // there comes from the hold and not from the LFO's crest.
  for (int i = 0; i < 2000; ++i) t.process(0.0f, 0.0f, 120.0);
  // The attack frame: the detector holds fully, both gains are unity.
  const auto y = t.process(0.9f, 0.9f, 120.0);
  EXPECT_EQ(t.pick_hold(), 1.0);
  EXPECT_EQ(y.left, 0.9f);
  // A short pick, then silence: the hold falls back with the 95 ms recovery.
  for (int i = 0; i < 47; ++i) t.process(0.9f, 0.9f, 120.0);
  std::vector<double> hold;
  for (int i = 0; i < 24000; ++i) {
    t.process(0.0f, 0.0f, 120.0);
    hold.push_back(t.pick_hold());
  }
  EXPECT_GT(hold[960], 0.5);                                        // 20 ms
  EXPECT_NEAR(hold[4560 + 960], hold[960] * std::exp(-1.0), 0.02);  // one recovery time later
  EXPECT_LT(hold[23999], 0.01);                                     // 500 ms: about exp(-500 / 95)
}

TEST(StudioTremolo, reset_restores_the_fresh_state_and_nothing_allocates) {
  const auto l = time_space_test::noise(20000, 4), r = time_space_test::noise(20000, 5);
  HarmonicTremoloSettings s, other;
  other.crossover_hz = 2000.0;
  other.pick_recovery_ms = 20.0;
  other.optical_response_ms = 30.0;
  other.division_beats = 0.5;
  HarmonicTremolo fresh(s, 96000.0f), used(s, 96000.0f);
  EXPECT_REALTIME_SAFE({
    for (std::size_t i = 0; i < l.size(); ++i) {
      // Running with other settings first leaves state that a fresh instance would not have; going
      // back to s before reset() lets the two be compared under equal settings.
      used.set_params(i < 10000 ? other : s);
      used.process(l[i], r[i], 140.0);
    }
    used.reset();
  });
  for (std::size_t i = 0; i < l.size(); ++i) {
    const auto a = fresh.process(l[i], r[i], 140.0), b = used.process(l[i], r[i], 140.0);
    ASSERT_EQ(a.left, b.left) << i;
    ASSERT_EQ(a.right, b.right) << i;
    // Equal infinities would pass the comparisons above, so finiteness is checked separately.
    ASSERT_TRUE(std::isfinite(a.left));
  }
}

}  // namespace
}  // namespace fx_core::studio
