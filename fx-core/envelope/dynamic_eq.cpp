#include "fx-core/envelope/dynamic_eq.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "fx-core/dsp_math.hpp"
#include "fx-core/envelope/defaults.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::envelope {
namespace fd = fft_core::design;

std::array<double, kDynamicEqParamCount> dynamic_eq_defaults() {
  return table_defaults<kDynamicEqParamCount>(graph::NodeCode::DynamicEq);
}

double dynamic_eq_knee_gain_db(double over_db, double ratio_factor, double knee_db) {
  if (knee_db == 0.0 || std::fabs(over_db) >= knee_db / 2.0) return over_db > 0.0 ? ratio_factor * over_db : 0.0;
  const double t = over_db + knee_db / 2.0;
  return ratio_factor * t * t / (2.0 * knee_db);
}

DynamicEq dynamic_eq_new(std::span<const double> values, float sample_rate_hz) {
  DynamicEq eq;
  eq.sample_rate_hz = stereo::processor_rate_hz(sample_rate_hz);
  for (auto& c : eq.channels) {
    c.detector = fd::svf_new(eq.sample_rate_hz);
    c.bell = fd::svf_new(eq.sample_rate_hz);
  }
  eq.params.fill(std::numeric_limits<double>::quiet_NaN());
  dynamic_eq_apply_params(eq, values);
  return eq;
}

void dynamic_eq_apply_params(DynamicEq& eq, std::span<const double> values) {
  if (values.size() < kDynamicEqParamCount) std::abort();
  const auto changed = [&](std::size_t i) { return !(values[i] == eq.params[i]); };
  const double rate = eq.sample_rate_hz;
  if (changed(kDeqFrequencyHz) || changed(kDeqQ)) {
    for (auto& c : eq.channels) {
      fd::svf_set_cutoff_q(c.detector, values[kDeqFrequencyHz], values[kDeqQ]);
      c.bell_designed = false;  // the bell follows even while its gain stands still
    }
  }
  if (changed(kDeqRatio)) eq.ratio_factor = static_cast<float>(1.0 - 1.0 / values[kDeqRatio]);
  if (changed(kDeqAttackMs)) eq.attack_coef = static_cast<float>(stereo::time_coefficient(values[kDeqAttackMs], rate));
  if (changed(kDeqReleaseMs)) eq.release_coef = static_cast<float>(stereo::time_coefficient(values[kDeqReleaseMs], rate));
  if (changed(kDeqRmsTimeMs)) eq.rms_coef = stereo::time_coefficient(values[kDeqRmsTimeMs], rate);
  if (changed(kDeqThresholdDbfs) || changed(kDeqKneeDb)) {
    const double corner_db = values[kDeqThresholdDbfs] - std::max(values[kDeqKneeDb], 0.0) / 2.0;
    eq.quiet_level = 0.999 * std::pow(10.0, corner_db / 20.0);
  }
  std::copy_n(values.begin(), kDynamicEqParamCount, eq.params.begin());
}

stereo::StereoFrame dynamic_eq_process(DynamicEq& eq, float left, float right) {
  const std::array<double, 2> x = {std::isfinite(left) ? left : 0.0, std::isfinite(right) ? right : 0.0};
  const double range = eq.params[kDeqDynamicRangeDb];
  const double range_abs = std::fabs(range);
  const double q = eq.ratio_factor;
  const double blend = eq.params[kDeqPeakRmsBlend];
  const double threshold = eq.params[kDeqThresholdDbfs];
  const double knee = eq.params[kDeqKneeDb];
  // The same sample into two channels in the same state (a mono signal)
  // gives the same result twice: run the left channel and copy it.
  const bool shared = std::bit_cast<std::uint64_t>(x[0]) == std::bit_cast<std::uint64_t>(x[1]) &&
                      eq.channels[0] == eq.channels[1];
  const std::size_t count = shared ? 1 : 2;
  std::array<double, 2> side{};
  for (std::size_t i = 0; i < count; ++i) {
    DynamicEqChannel& c = eq.channels[i];
    const fd::SvfOutputs o = fd::svf_step(c.detector, x[i]);
    const double s = c.detector.k * o.band;
    side[i] = s;
    c.mean_square = flush_below_normal(c.mean_square + (s * s - c.mean_square) * eq.rms_coef);
    double r = 0.0;
    if (range != 0.0 && q != 0.0) {
      const double peak = std::fabs(s);
      double level = blend == 0.0 ? peak : peak + blend * (std::sqrt(c.mean_square) - peak);
      level = std::max(level, 1e-6);
      if (!(level < eq.quiet_level)) {
        const double over = 20.0 * std::log10(level) - threshold;
        r = std::min(dynamic_eq_knee_gain_db(over, q, knee), range_abs);
      }
    }
    const float rf = static_cast<float>(r);
    const float coef = rf > c.gain_db ? eq.attack_coef : eq.release_coef;
    c.gain_db = flush_below_normal(c.gain_db + (rf - c.gain_db) * coef);
    if (x[i] == 0.0) fd::svf_flush_subnormal(c.detector);
  }

  const double g_max =
      shared ? eq.channels[0].gain_db : std::max(eq.channels[0].gain_db, eq.channels[1].gain_db);
  const double link = eq.params[kDeqStereoLink];
  const double listen = eq.params[kDeqListen];
  std::array<float, 2> out{};
  for (std::size_t i = 0; i < count; ++i) {
    DynamicEqChannel& c = eq.channels[i];
    const double g = c.gain_db;
    const double dynamic = std::copysign(std::min(g + link * (g_max - g), range_abs), range);
    const double gain_db = eq.params[kDeqStaticGainDb] + dynamic;
    // The bell design caches frequency and Q; the gain is cached here so an
    // unchanged band costs no power function, and a gliding one a redesign
    // only per step of kDeqBellStepDb (the settled gain is always exact).
    const bool settled = gain_db == c.last_gain_db;
    c.last_gain_db = gain_db;
    if (!c.bell_designed ||
        (gain_db != c.bell_gain_db && (settled || !(std::fabs(gain_db - c.bell_gain_db) < kDeqBellStepDb)))) {
      c.bell_mix = fd::svf_set_bell(c.bell, eq.params[kDeqFrequencyHz], eq.params[kDeqQ], gain_db);
      c.bell_gain_db = gain_db;
      c.bell_designed = true;
    }
    const fd::SvfOutputs o = fd::svf_step(c.bell, x[i]);
    const double y = x[i] + c.bell_mix * c.bell.k * o.band;
    if (x[i] == 0.0) fd::svf_flush_subnormal(c.bell);
    out[i] = static_cast<float>(y + listen * (side[i] - y));
  }
  if (shared) {
    eq.channels[1] = eq.channels[0];
    out[1] = out[0];
  }
  return {out[0], out[1]};
}

void dynamic_eq_reset(DynamicEq& eq) {
  for (auto& c : eq.channels) {
    fd::svf_reset(c.detector);
    fd::svf_reset(c.bell);
    c.mean_square = 0.0;
    c.gain_db = 0.0f;
  }
}

DynamicEqCurvePoint dynamic_eq_curve_points(const DynamicEqBand& band, float sample_rate_hz, double freq_hz) {
  const float rate = stereo::processor_rate_hz(sample_rate_hz);
  const double stat = band.static_gain_db;
  const double full = stat + static_cast<double>(band.dynamic_range_db);
  return {static_cast<float>(fd::svf_bell_response_db(rate, band.frequency_hz, band.q, stat, freq_hz)),
          static_cast<float>(fd::svf_bell_response_db(rate, band.frequency_hz, band.q, full, freq_hz))};
}

}  // namespace fx_core::envelope
