/*
 * Checks the transient shaper by comparing its output with its input on noise and on tones that
 * start or drop suddenly. The shaper is a plain value whose fast and slow detectors, one per
 * channel, follow the input and steer the gain. Tests read those detectors directly to see what
 * they heard. Detector state carries over from call to call, so a test that needs a start from
 * silence builds a new shaper or resets the old one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx-core/studio/transient_shaper.hpp"
#include "fx-core/tests/studio/studio_test_util.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

constexpr float kRate = 48000.0f;

TEST(StudioTransientShaper, NeutralGainsPassTheInputAtEveryDryWet) {
  auto v = transient_shaper_defaults();
  v[kTsAttackGainDb] = 0.0;
  v[kTsSustainGainDb] = 0.0;
  v[kTsOutputGainDb] = 0.0;
  const auto l = time_space_test::noise(4800, 1, 0.9f);
  const auto r = time_space_test::noise(4800, 2, 0.9f);
  // A new shaper for each mix starts from empty detectors. The result is compared within 1e-6,
  // since blending the dry and wet signals may round.
  for (double w : {0.0, 0.25, 1.0}) {
    v[kTsDryWet] = w;
    TransientShaper t = transient_shaper_new(v, kRate);
    for (std::size_t i = 0; i < l.size(); ++i) {
      const stereo::StereoFrame o = transient_shaper_process(t, l[i], r[i]);
      ASSERT_NEAR(o.left, l[i], 1e-6f) << w << " " << i;
      ASSERT_NEAR(o.right, r[i], 1e-6f) << w << " " << i;
    }
  }
}

TEST(StudioTransientShaper, DryWetZeroIsBitExactWhateverTheGains) {
  auto v = transient_shaper_defaults();
  v[kTsAttackGainDb] = 18.0;
  v[kTsSustainGainDb] = -18.0;
  v[kTsOutputGainDb] = 12.0;
  v[kTsLowCutHz] = 0.0;
  v[kTsDryWet] = 0.0;
  TransientShaper t = transient_shaper_new(v, kRate);
  studio_test::expect_passes_bit_exact([&](float l, float r) { return transient_shaper_process(t, l, r); }, 4800);
  // The detector still follows the raw signal (no low cut).
  EXPECT_GT(t.fast[0], 0.0f);
  // With the low cut at 0 the filter is bypassed and its state stays untouched.
  EXPECT_EQ(t.low_cut_state[0], 0.0f);
}

// Gain applied to a steady tone that starts from silence, measured per
// millisecond window as output peak over input peak.
std::vector<double> gain_per_ms(const std::array<double, kTransientShaperParamCount>& v, std::size_t ms) {
  // At 48 kHz a window of 48 samples is half a cycle of the 500 Hz tone, so each window contains
  // exactly one peak. Comparing peaks avoids dividing by the zero crossings of the input.
  TransientShaper t = transient_shaper_new(v, kRate);
  const auto tone = studio_test::sine(48 * ms, 500.0, kRate, 0.5);
  std::vector<double> gains;
  double peak_in = 0.0, peak_out = 0.0;
  for (std::size_t i = 0; i < tone.size(); ++i) {
    const float o = transient_shaper_process(t, tone[i], tone[i]).left;
    peak_in = std::max(peak_in, std::fabs(static_cast<double>(tone[i])));
    peak_out = std::max(peak_out, std::fabs(static_cast<double>(o)));
    if ((i + 1) % 48 == 0) {
      gains.push_back(peak_out / peak_in);
      peak_in = peak_out = 0.0;
    }
  }
  return gains;
}

TEST(StudioTransientShaper, AStepIntoASteadyToneBoostsTheAttackThenSettles) {
  auto v = transient_shaper_defaults();  // +4 dB attack, 0 dB sustain
  const auto g = gain_per_ms(v, 400);
  // Looks at the first 20 windows alone, where the attack happens, so the measurement must be at
  // least 20 ms long.
  const double max_gain = *std::max_element(g.begin(), g.begin() + 20);
  EXPECT_GT(studio_test::db(max_gain), 2.0);
  // The boost may approach the 4 dB setting but not pass it; the small margin covers rounding.
  EXPECT_LE(studio_test::db(max_gain), 4.0 + 1e-4);
  EXPECT_NEAR(studio_test::db(g.back()), 0.0, 0.2);
  // A sustain cut lowers the tail of a decaying note.
  v[kTsSustainGainDb] = -12.0;
  TransientShaper t = transient_shaper_new(v, kRate);
  // 100 ms at a peak of 0.8 fill the detectors before the level falls to 0.01, a drop of about 38
  // dB.
  for (float x : studio_test::sine(4800, 500.0, kRate, 0.8)) transient_shaper_process(t, x, x);
  double tail_gain = 0.0;
  for (int i = 0; i < 480; ++i) {
    // Alternating signs keep the magnitude constant and never zero, so output over input is a
    // valid gain on every sample.
    const float x = 0.01f * ((i % 2) ? 1.0f : -1.0f);
    tail_gain = transient_shaper_process(t, x, x).left / x;
  }
  // Asks for at least half of the 12 dB cut within the 10 ms tail, since the gain need not have
  // reached its full depth yet.
  EXPECT_LT(studio_test::db(tail_gain), -6.0);
}

TEST(StudioTransientShaper, DetectorLowCutIgnoresTheBassAndResetClearsTheDetectors) {
  auto v = transient_shaper_defaults();
  v[kTsLowCutHz] = 3000.0;
  TransientShaper t = transient_shaper_new(v, kRate);
  const auto bass = studio_test::sine(9600, 40.0, kRate, 0.8);
  EXPECT_REALTIME_SAFE(for (float x : bass) transient_shaper_process(t, x, x));
  // A first-order cut at 3000 Hz would leave about 0.8 * 40 / 3000 = 0.011 of this tone, well
  // below the limit.
  EXPECT_LT(t.slow[0], 0.02f);  // a 40 Hz tone barely reaches the detector
  EXPECT_REALTIME_SAFE(transient_shaper_reset(t));
  EXPECT_EQ(t.fast[0], 0.0f);
  EXPECT_EQ(t.slow[1], 0.0f);
  EXPECT_EQ(t.low_cut_state[0], 0.0f);
  EXPECT_REALTIME_SAFE(transient_shaper_apply_params(t, transient_shaper_defaults()));
  // The defaults leave the detector's low cut off, so applying them must clear the coefficient set
  // up for 3000 Hz.
  EXPECT_EQ(t.low_cut_coef, 0.0f);
}

}  // namespace
}  // namespace fx_core::studio
