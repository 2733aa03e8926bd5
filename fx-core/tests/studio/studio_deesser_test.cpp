/*
 * Measures what the de-esser does to tones and noise. The reduction tests compare the level before
 * and after in steady state, once the gain has settled, while the pass-through and listen tests
 * compare sample by sample. Settings start from the defaults, and a very low threshold with a high
 * ratio pushes the reduction against its maximum, so the expected change follows from that one
 * parameter. The last test covers stereo linking and the replay after a reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fft-core/design/state_variable_filter.hpp"
#include "fx-core/studio/deesser.hpp"
#include "fx-core/tests/studio/studio_test_util.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

constexpr float kRate = 48000.0f;

// Steady-state level change in dB of a tone through the de-esser.
double tone_change_db(std::array<double, kDeesserParamCount> v, double freq_hz) {
  Deesser d = deesser_new(v, kRate);
  const auto tone = studio_test::sine(24000, freq_hz, kRate, 0.5);
  std::vector<float> out(tone.size());
  for (std::size_t i = 0; i < tone.size(); ++i) out[i] = deesser_process(d, tone[i], tone[i]).left;
  return studio_test::db(studio_test::rms(std::span(out).subspan(12000)) /
                         studio_test::rms(std::span(tone).subspan(12000)));
}

TEST(StudioDeesser, MaximumReductionZeroPassesTheSignalUnchanged) {
  auto v = deesser_defaults();
  v[kDeessMaxReductionDb] = 0.0;
  v[kDeessThresholdDbfs] = -90.0;
  v[kDeessRatio] = 40.0;
  // The comparison is bit exact at each blend, so a path that splits the signal and adds the bands
  // back with a rounding error would fail even at zero reduction.
  for (double blend : {0.0, 0.5, 1.0}) {
    v[kDeessSplitBlend] = blend;
    Deesser d = deesser_new(v, kRate);
    const auto l = time_space_test::noise(9600, 1, 0.9f);
    const auto r = time_space_test::noise(9600, 2, 0.9f);
    for (std::size_t i = 0; i < l.size(); ++i) {
      const stereo::StereoFrame out = deesser_process(d, l[i], r[i]);
      ASSERT_EQ(out.left, l[i]) << i;
      ASSERT_EQ(out.right, r[i]) << i;
    }
  }
}

TEST(StudioDeesser, SplitBandReductionHitsTheSibilanceBandOnly) {
  auto v = deesser_defaults();
  v[kDeessThresholdDbfs] = -90.0;  // always far over: the floor decides
  v[kDeessRatio] = 40.0;
  v[kDeessMaxReductionDb] = 6.0;
  v[kDeessSplitBlend] = 1.0;
  v[kDeessDryWet] = 1.0;
  // The tone at 7 kHz loses the full 6 dB and the one at 150 Hz keeps its level, because with
  // blend 1 only the sibilance band is turned down.
  EXPECT_NEAR(tone_change_db(v, 7000.0), -6.0, 0.3);
  EXPECT_NEAR(tone_change_db(v, 150.0), 0.0, 0.1);
  // Broadband (blend 0) the low tone is turned down too, as far as its own
  // band level asks for; dry/wet 0.5 halves the applied reduction.
  v[kDeessSplitBlend] = 0.0;
  // The gain now acts on the whole signal and no band split shapes the result, hence the tighter
  // tolerance.
  EXPECT_NEAR(tone_change_db(v, 7000.0), -6.0, 0.05);
  v[kDeessDryWet] = 0.5;
  // The blend works on the linear gain, not on decibels: 1 + 0.5 x (0.501 - 1) = 0.751, or -2.5
  // dB, where halving the decibels would give -3.
  EXPECT_NEAR(tone_change_db(v, 7000.0), studio_test::db(1.0 + 0.5 * (std::pow(10.0, -0.3) - 1.0)), 0.05);
  // Above the threshold nothing is reduced.
  v = deesser_defaults();
  v[kDeessThresholdDbfs] = 0.0;
  // The tone's amplitude of 0.5 is -6 dBFS, below the threshold of 0 dBFS, and without a knee no
  // reduction starts ahead of the threshold.
  v[kDeessKneeDb] = 0.0;
  EXPECT_NEAR(tone_change_db(v, 7000.0), 0.0, 1e-6);
}

TEST(StudioDeesser, ListenOutputsTheBandPassedDetectorSignal) {
  auto v = deesser_defaults();
  v[kDeessListen] = 1.0;
  v[kDeessFrequencyHz] = 5000.0;
  v[kDeessQ] = 3.0;
  Deesser d = deesser_new(v, kRate);
  fft_core::design::StateVariableFilter ref = fft_core::design::svf_new(kRate);
  fft_core::design::svf_set_cutoff_q(ref, 5000.0, 3.0);
  const auto in = time_space_test::noise(4800, 3, 0.8f);
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto o = fft_core::design::svf_step(ref, in[i]);
    // The factor k scales the band output to a gain of 1 at the centre frequency. The reference
    // starts from zero and steps once per frame, as the detector does.
    const auto want = static_cast<float>(ref.k * o.band);
    ASSERT_NEAR(deesser_process(d, in[i], in[i]).left, want, 1e-6f) << i;
  }
}

TEST(StudioDeesser, StereoLinkSharesTheReductionAndResetRestarts) {
  auto v = deesser_defaults();
  v[kDeessSplitBlend] = 0.0;
  v[kDeessThresholdDbfs] = -40.0;
  const auto hiss = studio_test::sine(9600, 7000.0, kRate, 0.5);
  const std::vector<float> quiet(hiss.size(), 0.0f);
  const auto run = [&](double link) {
    v[kDeessStereoLink] = link;
    Deesser d = deesser_new(v, kRate);
    const auto noise = time_space_test::noise(hiss.size(), 4, 0.01f);
    double ratio = 0.0;
    for (std::size_t i = 0; i < hiss.size(); ++i) {
      const stereo::StereoFrame o = deesser_process(d, hiss[i], noise[i]);
      // With blend 0 the reduction is one gain for the whole signal, so output over input on the
      // last sample gives the right side's settled gain.
      if (i == hiss.size() - 1) ratio = o.right / noise[i];
    }
    return ratio;
  };
  EXPECT_NEAR(run(0.0), 1.0, 1e-3);  // the quiet side keeps its level
  EXPECT_LT(run(1.0), 0.5);          // linked, it follows the loud side

  Deesser d = deesser_new(deesser_defaults(), kRate);
  // The buffers are sized here because the guarded statements below must not allocate.
  std::vector<float> first(hiss.size()), again(hiss.size());
  EXPECT_REALTIME_SAFE(for (std::size_t i = 0; i < hiss.size(); ++i) first[i] = deesser_process(d, hiss[i], 0.f).left);
  EXPECT_REALTIME_SAFE(deesser_reset(d));
  auto changed = deesser_defaults();
  changed[kDeessFrequencyHz] = 6000.0;
  EXPECT_REALTIME_SAFE(deesser_apply_params(d, changed));
  // Going to 6000 Hz and back after the reset must leave no trace, or the replay would differ from
  // the first run.
  EXPECT_REALTIME_SAFE(deesser_apply_params(d, deesser_defaults()));
  for (std::size_t i = 0; i < hiss.size(); ++i) again[i] = deesser_process(d, hiss[i], 0.0f).left;
  EXPECT_EQ(first, again);
}

}  // namespace
}  // namespace fx_core::studio
