/*
 * Drives the crossover code with single unit impulses, so the recorded outputs are impulse
 * responses whose gain can be read at chosen frequencies. The limits are checked first, from a
 * table, because the band splitter test later takes one of its frequency pairs from them. The
 * two-way split is then compared with a state variable filter run beside it, and the three-band
 * splitter is checked for a flat sum, for retuning and for reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fft-core/design/state_variable_filter.hpp"
#include "fx-core/studio/crossover.hpp"
#include "fx-core/tests/studio/studio_test_util.hpp"

namespace fx_core::studio {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(StudioCrossoverLimits, KeepBothFrequenciesInRangeAndApart) {
  struct Case {
    float rate;
    double low, high;
    double want_low, want_high;
  };
  // This is 2^(1/6), a sixth of an octave. When the two frequencies come too close, the high one
  // stays and the low one moves down to high / 1.1225.
  const double sixth = 1.122462048309373;
  // The rows pin the order of the rules. Values that are too low rise to 30 and 80 Hz, while a NaN
  // or infinite one becomes 180 or 2800 Hz instead of the nearest limit. The ceiling is the
  // smaller of 0.45 x rate and 20 kHz, and the gap is applied after it: 20000 and 30000 first
  // become 20000 and 20000, then 17818 and 20000.
  const Case cases[] = {
      {48000.0f, 3000.0, 3000.0, 3000.0 / sixth, 3000.0},  // about 2672.7
      {48000.0f, 10.0, 50.0, 30.0, 80.0},
      {48000.0f, kNaN, 2800.0, 180.0, 2800.0},
      {48000.0f, 180.0, kNaN, 180.0, 2800.0},
      {48000.0f, 180.0, std::numeric_limits<double>::infinity(), 180.0, 2800.0},
      {8000.0f, 180.0, 5000.0, 180.0, 3600.0},                 // 0.45 x 8000
      {1000.0f, 180.0, 5000.0, 180.0, 3600.0},                 // the rate is clamped first
      {96000.0f, 20000.0, 30000.0, 20000.0 / sixth, 20000.0},  // capped at 20 kHz
      {std::numeric_limits<float>::quiet_NaN(), 25000.0, 25000.0, 20000.0 / sixth, 20000.0},
  };
  for (const Case& c : cases) {
    const CrossoverPair p = band_crossover_limits(c.rate, c.low, c.high);
    EXPECT_NEAR(p.low_hz, c.want_low, 1e-9) << c.rate << " " << c.low << " " << c.high;
    EXPECT_NEAR(p.high_hz, c.want_high, 1e-9) << c.rate << " " << c.low << " " << c.high;
  }
  EXPECT_NEAR(band_crossover_limits(48000.0f, 3000.0, 3000.0).low_hz, 2672.7, 0.05);
}

// Impulse responses of a crossover's two outputs and of their sum.
struct CrossoverIr {
  std::vector<double> low, high, sum;
};

// Only frame 0 carries a 1. Choose n long enough for the filters to ring out, since a tail that is
// cut off shows up as an error in the measured response.
CrossoverIr crossover_ir(double freq_hz, float rate, std::size_t n) {
  Crossover c = crossover_new(rate);
  crossover_set(c, freq_hz);
  CrossoverIr ir{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
  for (std::size_t i = 0; i < n; ++i) {
    const CrossoverOutputs o = crossover_split(c, i == 0 ? 1.0 : 0.0);
    ir.low[i] = o.low;
    ir.high[i] = o.high;
    ir.sum[i] = o.low + o.high;
  }
  return ir;
}

TEST(StudioCrossover, IsAFourthOrderLinkwitzRileySplitSummingToAnAllPass) {
  constexpr float kRate = 48000.0f;
  const CrossoverIr ir = crossover_ir(1000.0, kRate, 1 << 14);
  // Each output is 6 dB down at the crossover frequency; the sum is flat.
  EXPECT_NEAR(std::abs(studio_test::response_at(ir.low, 1000.0, kRate)), 0.5, 1e-6);
  // Both outputs are at one half here, and the flat sum checked below also needs them in phase:
  // 0.5 + 0.5 = 1.
  EXPECT_NEAR(std::abs(studio_test::response_at(ir.high, 1000.0, kRate)), 0.5, 1e-6);
  // Fourth order: two octaves away each output falls by about 48 dB.
  EXPECT_LT(studio_test::db(std::abs(studio_test::response_at(ir.low, 4000.0, kRate))), -45.0);
  // A fourth-order slope gives 1 / (1 + 4^4) = 1/257 two octaves away, about -48.2 dB, so the -45
  // dB limit leaves some 3 dB to spare.
  EXPECT_LT(studio_test::db(std::abs(studio_test::response_at(ir.high, 250.0, kRate))), -45.0);
  for (double f : studio_test::log_frequencies(20.0, 20000.0, 25)) {
    EXPECT_NEAR(std::abs(studio_test::response_at(ir.sum, f, kRate)), 1.0, 1e-6) << f;
  }
  // The sum is exactly filter A's second-order all-pass.
  fft_core::design::StateVariableFilter a = fft_core::design::svf_new(kRate);
  fft_core::design::svf_set_cutoff_q(a, 1000.0, kButterworthQ);
  for (std::size_t i = 0; i < 64; ++i) {
    const double x = i == 0 ? 1.0 : 0.0;
    const auto o = fft_core::design::svf_step(a, x);
    // The filter's input equals low + k x band + high, so taking off 2k x band leaves low - k x
    // band + high, the all-pass. Filter a has to start from zero and step in time with the
    // impulse, as the tolerance leaves room for rounding only.
    EXPECT_NEAR(ir.sum[i], x - 2.0 * a.k * o.band, 1e-15);
  }
}

TEST(StudioBandSplitter, BandsSumFlatWithinAHundredthOfADecibel) {
  struct Case {
    float rate;
    CrossoverPair freqs;
  };
  // The pairs run from very wide to as close as the limits allow. The closer they are, the more
  // the phase turn of one crossover falls into the region of the other, which is where a sum stops
  // being flat first.
  const Case cases[] = {
      {44100.0f, {180.0, 2800.0}},
      {48000.0f, {180.0, 2800.0}},
      {96000.0f, {30.0, 18000.0}},
      {48000.0f, band_crossover_limits(48000.0f, 3000.0, 3000.0)},
  };
  for (const Case& c : cases) {
    BandSplitter s = band_splitter_new(c.rate, c.freqs);
    // 65536 samples last 0.68 s at 96 kHz, time for the slow 30 Hz crossover to die away.
    const std::size_t n = 1 << 16;
    std::vector<double> sum(n), low(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Bands b = band_splitter_split(s, i == 0 ? 1.0 : 0.0);
      sum[i] = b.low + b.mid + b.high;
      low[i] = b.low;
    }
    for (double f : studio_test::log_frequencies(20.0, 20000.0, 61)) {
      const double mag_db = studio_test::db(std::abs(studio_test::response_at(sum, f, c.rate)));
      EXPECT_NEAR(mag_db, 0.0, 0.01) << c.rate << " Hz rate, at " << f << " Hz";
    }
    // The low band passes DC whole.
    double dc = 0.0;
    // The sum of an impulse response is the gain at 0 Hz.
    for (double v : low) dc += v;
    EXPECT_NEAR(dc, 1.0, 1e-6);
  }
}

TEST(StudioBandSplitter, RetuningMovesTheBandsAndResetClearsTheState) {
  BandSplitter s = band_splitter_new(48000.0f, {180.0, 2800.0});
  band_splitter_set(s, {500.0, 5000.0});
  const auto tone = studio_test::sine(48000, 1500.0, 48000.0);
  std::vector<float> mid(tone.size());
  // With the new limits the mid band keeps about 0.98 of the tone, an RMS near 0.69 and within
  // 0.02 of 0.707. At the old 2800 Hz limit it would keep only about 0.92, an RMS near 0.65, and
  // the check would fail.
  for (std::size_t i = 0; i < tone.size(); ++i) mid[i] = static_cast<float>(band_splitter_split(s, tone[i]).mid);
  // 1500 Hz now sits in the middle of the mid band.
  EXPECT_NEAR(studio_test::rms(std::span(mid).subspan(24000)), 1.0 / std::sqrt(2.0), 0.02);
  band_splitter_reset(s);
  // A zero input shows up leftover state, because a filter that still held the tone would ring on.
  const Bands b = band_splitter_split(s, 0.0);
  EXPECT_EQ(b.low, 0.0);
  EXPECT_EQ(b.mid, 0.0);
  EXPECT_EQ(b.high, 0.0);
}

}  // namespace
}  // namespace fx_core::studio
