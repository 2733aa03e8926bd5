#include "fx-core/envelope/dynamic_eq.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "base/fatal.hpp"
#include "fx-core/dsp_math.hpp"
#include "fx-core/envelope/defaults.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::envelope {
namespace fd = fft_core::design;

std::array<double, kDynamicEqParamCount> dynamic_eq_defaults() {
  return table_defaults<kDynamicEqParamCount>(graph::NodeCode::DynamicEq);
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
  if (values.size() < kDynamicEqParamCount) rk::fatal("dynamic EQ needs all its parameter values");
  const auto changed = [&](std::size_t i) { return !(values[i] == eq.params[i]); };
  const double rate = eq.sample_rate_hz;
  if (changed(kDeqFrequencyHz) || changed(kDeqQ)) {
    for (auto& c : eq.channels) {
      fd::svf_set_cutoff_q(c.detector, values[kDeqFrequencyHz], values[kDeqQ]);
      c.bell_designed = false;  // the bell follows even while its gain stands still
    }
  }
  if (changed(kDeqThresholdDbfs)) eq.threshold_f32 = static_cast<float>(values[kDeqThresholdDbfs]);
  if (changed(kDeqRatio)) eq.ratio_factor = static_cast<float>(1.0 - 1.0 / values[kDeqRatio]);
  if (changed(kDeqAttackMs)) eq.attack_coef = static_cast<float>(stereo::time_coefficient(values[kDeqAttackMs], rate));
  if (changed(kDeqReleaseMs))
    eq.release_coef = static_cast<float>(stereo::time_coefficient(values[kDeqReleaseMs], rate));
  if (changed(kDeqRmsTimeMs)) eq.rms_coef = stereo::time_coefficient(values[kDeqRmsTimeMs], rate);
  if (changed(kDeqThresholdDbfs) || changed(kDeqKneeDb) || changed(kDeqPeakRmsBlend)) {
    const double corner_db = values[kDeqThresholdDbfs] - std::max(values[kDeqKneeDb], 0.0) / 2.0;
    eq.quiet_level = 0.999 * db_to_gain_f64(corner_db);
    // Only a blend within 0..1 keeps the level between the peak and the RMS.
    const double blend = values[kDeqPeakRmsBlend];
    eq.quiet_mean_square = blend >= 0.0 && blend <= 1.0 ? eq.quiet_level * eq.quiet_level : 0.0;
  }
  std::copy_n(values.begin(), kDynamicEqParamCount, eq.params.begin());
}

namespace {

// The detector half of a channel's frame: one detector step, the mean
// square and the dynamic gain state. Returns the sidechain sample.
[[gnu::always_inline]] inline double detect(const DynamicEq& eq, DynamicEqChannel& c, double x) {
  const fd::SvfOutputs o = fd::svf_step(c.detector, x);
  const double s = c.detector.k * o.band;
  c.mean_square = flush_below_normal(c.mean_square + (s * s - c.mean_square) * eq.rms_coef);
  float r = 0.0f;
  const double range = eq.params[kDeqDynamicRangeDb];
  if (range != 0.0 && eq.ratio_factor != 0.0f) {
    const double peak = std::fabs(s);
    // The level lies between the peak and the RMS: when both are quiet, so
    // is the level, and the square root need not be taken.
    const bool quiet = peak < eq.quiet_level && c.mean_square < eq.quiet_mean_square;
    const double blend = eq.params[kDeqPeakRmsBlend];
    double level = quiet || blend == 0.0 ? peak : peak + blend * (std::sqrt(c.mean_square) - peak);
    level = std::max(level, 1e-6);
    if (!quiet && !(level < eq.quiet_level)) {
      // The gain state is single precision: the level's logarithm is taken
      // in single precision too.
      const float over = gain_to_db_f32(static_cast<float>(level)) - eq.threshold_f32;
      r = static_cast<float>(
          std::min(dynamic_eq_knee_gain_db(over, eq.ratio_factor, eq.params[kDeqKneeDb]), std::fabs(range)));
    }
  }
  const float coef = r > c.gain_db ? eq.attack_coef : eq.release_coef;
  c.gain_db = flush_below_normal(c.gain_db + (r - c.gain_db) * coef);
  if (x == 0.0) fd::svf_flush_subnormal(c.detector);
  return s;
}

// The bell half: the linked dynamic gain tunes the bell, which filters x;
// the listen control fades the result towards the sidechain s.
[[gnu::always_inline]] inline float shape(const DynamicEq& eq, DynamicEqChannel& c, double x, double s, double g_max) {
  const double range = eq.params[kDeqDynamicRangeDb];
  const double g = c.gain_db;
  const double dynamic = std::copysign(std::min(g + eq.params[kDeqStereoLink] * (g_max - g), std::fabs(range)), range);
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
  const fd::SvfOutputs o = fd::svf_step(c.bell, x);
  const double y = x + c.bell_mix * c.bell.k * o.band;
  if (x == 0.0) fd::svf_flush_subnormal(c.bell);
  return static_cast<float>(y + eq.params[kDeqListen] * (s - y));
}

inline double finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0; }

// The right channel stops mirroring the left and gets its own copy of the
// state they shared.
void unmirror(DynamicEq& eq) {
  if (!eq.mirrored) return;
  eq.channels[1] = eq.channels[0];
  eq.mirrored = false;
}

}  // namespace

float dynamic_eq_process_mono(DynamicEq& eq, float input) {
  if (!eq.mirrored) return dynamic_eq_process(eq, input, input).left;
  const double x = finite_or_zero(input);
  DynamicEqChannel& c = eq.channels[0];
  const double s = detect(eq, c, x);
  return shape(eq, c, x, s, c.gain_db);
}

stereo::StereoFrame dynamic_eq_process(DynamicEq& eq, float left, float right) {
  const double xl = finite_or_zero(left);
  const double xr = finite_or_zero(right);
  // The same sample into two channels in the same state (a mono signal)
  // gives the same result twice: the right channel mirrors the left until
  // the two inputs differ.
  if (std::bit_cast<std::uint64_t>(xl) == std::bit_cast<std::uint64_t>(xr)) {
    if (!eq.mirrored && eq.channels[0] == eq.channels[1]) eq.mirrored = true;
    if (eq.mirrored) {
      const float y = dynamic_eq_process_mono(eq, left);
      return {y, y};
    }
  } else {
    unmirror(eq);
  }
  DynamicEqChannel& cl = eq.channels[0];
  DynamicEqChannel& cr = eq.channels[1];
  const double sl = detect(eq, cl, xl);
  const double sr = detect(eq, cr, xr);
  const double g_max = std::max(cl.gain_db, cr.gain_db);
  return {shape(eq, cl, xl, sl, g_max), shape(eq, cr, xr, sr, g_max)};
}

void dynamic_eq_process_mono_block(DynamicEq& eq, std::span<float> samples) {
  for (float& x : samples) x = dynamic_eq_process_mono(eq, x);
}

void dynamic_eq_process_block(DynamicEq& eq, std::span<float> left, std::span<float> right) {
  stereo::process_frames(left, right, [&eq](float l, float r) { return dynamic_eq_process(eq, l, r); });
}

float dynamic_eq_gain_db(const DynamicEq& eq, std::size_t channel) {
  return eq.channels[eq.mirrored ? 0 : channel].gain_db;
}

void dynamic_eq_reset(DynamicEq& eq) {
  unmirror(eq);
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
