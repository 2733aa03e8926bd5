/*
 * Checks the state variable filter from construction through retuning to its running output, and
 * compares its closed-form bell response with the level measured from the filter itself. Tuning
 * leaves derived values in the struct (g from cutoff and rate, k = 1 / Q, a1 from both), and the
 * step function uses them together with the two states ic1 and ic2. The last test runs the filter
 * and the biquad node under an allocation guard.
 */
#include "fft-core/design/state_variable_filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "fft-core/design/graph_biquad.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fd = fft_core::design;

namespace {

TEST(StateVariableFilter, construction_sanitises_the_rate) {
  const auto a = fd::svf_new(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(a.sample_rate_hz, 48000.0);
  EXPECT_EQ(a.cutoff_hz, 1000.0);
  EXPECT_EQ(a.k, 1.0);
  const auto b = fd::svf_new(4000.0f);
  EXPECT_EQ(b.sample_rate_hz, 8000.0);
  EXPECT_EQ(b.cutoff_hz, 1000.0);
  // The tangent must use the clamped rate: pi * 1000 / 8000 = pi / 8 gives about 0.414. The
  // comparison is exact, so reordering the arithmetic in the filter can break it.
  EXPECT_EQ(b.g, std::tan(std::numbers::pi * 1000.0 / 8000.0));
  EXPECT_EQ(fd::svf_new(768000.0f).sample_rate_hz, 768000.0);  // no upper bound
}

TEST(StateVariableFilter, cutoff_and_q_are_clamped_and_cached) {
  auto f = fd::svf_new(48000.0f);
  // The cutoff range is 20 Hz to 0.45 * 48000 = 21600 Hz. Q is held to 0.25 to 32, seen here
  // through k = 1 / Q as 4 and 1/32.
  fd::svf_set_cutoff_q(f, 10.0, 100.0);
  EXPECT_EQ(f.cutoff_hz, 20.0);
  EXPECT_EQ(f.k, 1.0 / 32.0);
  fd::svf_set_cutoff_q(f, 1e9, 0.01);
  EXPECT_EQ(f.cutoff_hz, 21600.0);
  EXPECT_EQ(f.k, 4.0);
  fd::svf_set_cutoff_q(f, std::nan(""), std::nan(""));
  EXPECT_EQ(f.cutoff_hz, 1000.0);
  EXPECT_EQ(f.k, 1.0);

  // Only Q changes: the stored tangent is reused (a marker survives).
  f.g = 0.125;
  // The NaN call before left the cutoff at 1000, so this counts as unchanged. a1 must still be
  // recomputed from the kept g and the new k = 0.5: 1 / (1 + 0.125 * 0.625), about 0.928.
  fd::svf_set_cutoff_q(f, 1000.0, 2.0);
  EXPECT_EQ(f.g, 0.125);
  EXPECT_EQ(f.a1, 1.0 / (1.0 + 0.125 * (0.125 + 0.5)));
}

TEST(StateVariableFilter, outputs_split_the_band) {
  auto f = fd::svf_new(48000.0f);
  fd::svf_set_cutoff_q(f, 500.0, 0.707);
  // DC: low passes, band and high vanish.
  fd::SvfOutputs o{};
  // 20000 samples are over 200 periods of the 500 Hz cutoff, long enough for the start-up
  // transient to fall below 1e-9; just the last output is kept.
  for (int i = 0; i < 20000; ++i) o = fd::svf_step(f, 1.0);
  EXPECT_NEAR(o.low, 1.0, 1e-9);
  EXPECT_NEAR(o.band, 0.0, 1e-9);
  EXPECT_NEAR(o.high, 0.0, 1e-9);
  fd::svf_reset(f);
  EXPECT_EQ(f.ic1, 0.0);
  EXPECT_EQ(f.ic2, 0.0);
}

TEST(StateVariableFilter, bell_response_matches_the_running_filter) {
  const double rate = 48000.0;
  for (double gain : {12.0, -9.0}) {
    auto f = fd::svf_new(static_cast<float>(rate));
    // The returned mix is the linear gain minus 1: 12 dB gives about 2.98 and -9 dB about -0.645.
    const double mix = fd::svf_set_bell(f, 1000.0, 2.0, gain);
    EXPECT_NEAR(mix, std::pow(10.0, gain / 20.0) - 1.0, 1e-12);
    for (double probe : {1000.0, 300.0, 4000.0}) {
      // Clears what the previous probe left in the states, so each measurement starts from
      // silence.
      fd::svf_reset(f);
      // Amplitude of the settled output by correlation over whole cycles.
      const int n = 48000;
      double re = 0.0, im = 0.0;
      for (int i = 0; i < n; ++i) {
        const double phase = 2.0 * std::numbers::pi * probe * i / rate;
        const double x = std::sin(phase);
        const auto o = fd::svf_step(f, x);
        // k * band has unit gain at the centre, so there the sum is x * (1 + mix), the full bell
        // gain; away from it the band part fades and x passes.
        const double y = x + mix * f.k * o.band;
        // The first half is left to settle. The second half, 24000 samples, holds 500, 150 and
        // 2000 whole cycles of the three probes, so the correlation has no leakage from a cut
        // cycle.
        if (i >= n / 2) {
          re += y * std::cos(phase);
          im += y * std::sin(phase);
        }
      }
      // Over whole cycles a sine of amplitude A correlates to A * N / 2, hence the factor 2 / N;
      // hypot removes the dependence on phase.
      const double peak = 2.0 * std::hypot(re, im) / (n / 2);
      const double expected = fd::svf_bell_response_db(static_cast<float>(rate), 1000.0, 2.0, gain, probe);
      EXPECT_NEAR(20.0 * std::log10(peak), expected, 0.01) << gain << " dB at " << probe << " Hz";
    }
  }
}

TEST(StateVariableFilter, bell_response_edges) {
  EXPECT_NEAR(fd::svf_bell_response_db(48000.0f, 1000.0, 1.0, 12.0, 1000.0), 12.0, 1e-9);
  EXPECT_EQ(fd::svf_bell_response_db(48000.0f, 1000.0, 1.0, 12.0, 0.0), 0.0);
  EXPECT_EQ(fd::svf_bell_response_db(48000.0f, 1000.0, 1.0, 12.0, -5.0), 0.0);
  // 24000 is half the rate, where the tangent of the probe frequency has its pole; it gives 0 dB
  // like the other probes outside the open band.
  EXPECT_EQ(fd::svf_bell_response_db(48000.0f, 1000.0, 1.0, 12.0, 24000.0), 0.0);
  EXPECT_EQ(fd::svf_bell_response_db(48000.0f, 1000.0, 1.0, 12.0, std::nan("")), 0.0);
  // Gain is clamped to 48 dB, a NaN gain is 0 dB.
  EXPECT_NEAR(fd::svf_bell_response_db(48000.0f, 1000.0, 1.0, 90.0, 1000.0), 48.0, 1e-9);
  EXPECT_NEAR(fd::svf_bell_response_db(48000.0f, 1000.0, 1.0, std::nan(""), 1000.0), 0.0, 1e-12);
}

TEST(StateVariableFilter, subnormal_states_flush) {
  auto f = fd::svf_new(48000.0f);
  // Both values lie below the smallest normal double, about 2.2e-308, and the negative one shows
  // that the magnitude is tested. 1e-300 is small but normal and must survive.
  f.ic1 = 1e-310;
  f.ic2 = -1e-310;
  fd::svf_flush_subnormal(f);
  EXPECT_EQ(f.ic1, 0.0);
  EXPECT_EQ(f.ic2, 0.0);
  f.ic1 = 1e-300;
  fd::svf_flush_subnormal(f);
  EXPECT_EQ(f.ic1, 1e-300);
}

}  // namespace

namespace {

TEST(FilterDesign, retuning_on_the_audio_thread_does_not_allocate) {
  auto f = fft_core::design::svf_new(48000.0f);
  auto node = fft_core::design::init_graph_biquad({}, 48000.0f);
  double l = 0.1, r = 0.2;
  // The guard starts after the filter and node are built, so the count covers retuning and
  // processing alone.
  test_support::AllocGuard guard;
  for (int i = 0; i < 64; ++i) {
    // The frequencies move with i, so neither the cached tangent nor the node's unchanged check
    // can skip the work being measured.
    fft_core::design::svf_set_cutoff_q(f, 100.0 + i, 0.7);
    fft_core::design::svf_set_bell(f, 200.0 + i, 1.0, 3.0);
    fft_core::design::svf_step(f, 0.5);
    fft_core::design::update_graph_biquad(node, {500.0 + i, 1.0, 0.7, fft_core::design::BiquadKind::kHighShelf});
    fft_core::design::graph_biquad_process_frame(node, l, r);
  }
  EXPECT_EQ(guard.total(), 0u);
}

}  // namespace
