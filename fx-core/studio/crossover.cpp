/*
 * Splits one channel's samples into two or three bands by running filters in series and
 * subtracting. A frequency pair is limited by band_crossover_limits, then band_splitter_set, which
 * does no limiting itself, spreads it over the five filters. Each split advances the filter states
 * by one sample, so every channel needs its own splitter and samples in order.
 */
#include "fx-core/studio/crossover.hpp"

#include <algorithm>
#include <cmath>

namespace fx_core::studio {
namespace fd = fft_core::design;

Crossover crossover_new(float sample_rate_hz) {
  return Crossover{fd::svf_new(sample_rate_hz), fd::svf_new(sample_rate_hz)};
}

void crossover_set(Crossover& c, double freq_hz) {
  fd::svf_set_cutoff_q(c.a, freq_hz, kButterworthQ);
  fd::svf_set_cutoff_q(c.b, freq_hz, kButterworthQ);
}

// B must step on A's low output from this same sample. High is A's all-pass output minus the
// finished low band, so the two add up to that all-pass without another filter.
CrossoverOutputs crossover_split(Crossover& c, double x) {
  const fd::SvfOutputs a = fd::svf_step(c.a, x);
  const fd::SvfOutputs b = fd::svf_step(c.b, a.low);
  fd::svf_flush_subnormal(c.a);
  fd::svf_flush_subnormal(c.b);
  return {b.low, x - 2.0 * c.a.k * a.band - b.low};
}

void crossover_reset(Crossover& c) {
  fd::svf_reset(c.a);
  fd::svf_reset(c.b);
}

CrossoverPair band_crossover_limits(float sample_rate_hz, double low_hz, double high_hz) {
  const double m = std::isfinite(sample_rate_hz)
                       ? std::min(0.45 * std::clamp(static_cast<double>(sample_rate_hz), 8000.0, 384000.0), 20000.0)
                       : 20000.0;
  // High is settled first because it sets the ceiling for low: at 48 kHz a request of 6000 and
  // 5000 Hz keeps 5000 and lowers 6000 to about 4454.
  const double high = std::isfinite(high_hz) ? std::clamp(high_hz, 80.0, m) : 2800.0;
  const double top_of_low = std::min(high / 1.122462048309373, 18000.0);
  const double low = std::isfinite(low_hz) ? std::clamp(low_hz, 30.0, top_of_low) : 180.0;
  return {low, high};
}

BandSplitter band_splitter_new(float sample_rate_hz, CrossoverPair freqs) {
  BandSplitter s{crossover_new(sample_rate_hz), crossover_new(sample_rate_hz), fd::svf_new(sample_rate_hz)};
  band_splitter_set(s, freqs);
  return s;
}

void band_splitter_set(BandSplitter& s, CrossoverPair freqs) {
  crossover_set(s.low, freqs.low_hz);
  crossover_set(s.high, freqs.high_hz);
  // Must move with the high crossover, or the low band's phase stops matching that of mid plus
  // high.
  fd::svf_set_cutoff_q(s.compensation, freqs.high_hz, kButterworthQ);
}

Bands band_splitter_split(BandSplitter& s, double x) {
  const CrossoverOutputs lr = crossover_split(s.low, x);
  const CrossoverOutputs mh = crossover_split(s.high, lr.high);
  const fd::SvfOutputs c = fd::svf_step(s.compensation, lr.low);
  fd::svf_flush_subnormal(s.compensation);
  return {lr.low - 2.0 * s.compensation.k * c.band, mh.low, mh.high};
}

void band_splitter_reset(BandSplitter& s) {
  crossover_reset(s.low);
  crossover_reset(s.high);
  fd::svf_reset(s.compensation);
}

}  // namespace fx_core::studio
