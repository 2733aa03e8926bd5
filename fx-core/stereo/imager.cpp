/*
 * Splits each stereo frame into mid and side, filters and scales the side, then recombines them
 * through monitor weights. Settings are sanitised first, and stereo_imager_set_params compares
 * them with the last set to update gains, coefficients and ramp targets.
 * stereo_imager_process_frame advances the ramps before reading them. The block form leaves that
 * path once the ramps have settled on neutral settings. The response function repeats the side
 * filters' maths without touching an imager.
 */
#include "fx-core/stereo/imager.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx-core/dsp_math.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::stereo {
namespace fd = fft_core::design;
namespace {

// Damping values (1/Q): sqrt 2 makes a second-order Butterworth section, and the next two, 2
// cos(pi/8) and 2 cos(3 pi/8), make a fourth-order one in cascade.
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kKB = 1.8477590650225735;
constexpr double kKC = 0.7653668647301795;
constexpr double kFlushBelow = 1.1754943508222875e-38;
constexpr double kF32Max = 3.4028234663852886e38;

// The value at index i when present and finite.
bool value_at(std::span<const double> values, std::size_t i, double& out) {
  if (i >= values.size() || !std::isfinite(values[i])) return false;
  out = values[i];
  return true;
}

double trim_db(std::span<const double> values, std::size_t i, double lo, double hi) {
  double v = 0.0;
  // Tiny trims snap to exactly 0 dB, because the shelf is switched off by an exact test against
  // zero.
  if (!value_at(values, i, v) || std::fabs(v) < 1e-9) return 0.0;
  return std::clamp(v, lo, hi);
}

// Round half away from zero, then clamp.
double stepped(std::span<const double> values, std::size_t i, double hi) {
  double v = 0.0;
  if (!value_at(values, i, v)) return 0.0;
  return std::clamp(std::round(v), 0.0, hi);
}

// u is tan(pi f / rate) and k the damping. Only coefficients are written, so a running filter
// keeps its state through a cutoff change.
void set_highpass(fd::StateVariableFilter& f, double u, double k) {
  f.k = k;
  f.a1 = 1.0 / ((k + u) * u + 1.0);
  f.a2 = u * f.a1;
  f.a3 = u * f.a2;
}

// Decaying states below the smallest normal float become zero, so a silent tail does not run on
// into slow subnormal arithmetic.
void flush(fd::StateVariableFilter& f) {
  if (std::fabs(f.ic1) < kFlushBelow) f.ic1 = 0.0;
  if (std::fabs(f.ic2) < kFlushBelow) f.ic2 = 0.0;
}

void ramp_to(LinearRamp& r, double target, std::uint32_t length) {
  r.target = target;
  r.remaining = length;
}

// Each step covers the remaining distance divided by the remaining steps: 0 to 1 in four goes
// 0.25, 0.5, 0.75, 1. The last step copies the target, since later code tests for exactly 0 and 1.
void ramp_step(LinearRamp& r) {
  if (r.remaining == 0) return;
  if (r.remaining == 1) {
    r.current = r.target;
  } else {
    r.current += (r.target - r.current) / static_cast<double>(r.remaining);
  }
  --r.remaining;
}

void ramp_settle(LinearRamp& r) {
  r.current = r.target;
  r.remaining = 0;
}

}  // namespace

ImagerSettings imager_settings_from_values(std::span<const double> values, float sample_rate_hz) {
  const double rate = processor_rate_hz(sample_rate_hz);
  ImagerSettings s;
  double v = 0.0;
  s.width = value_at(values, 0, v) ? std::clamp(v, 0.0, 2.0) : 1.0;
  s.bass_mono_cutoff_hz = value_at(values, 1, v) && v >= 1e-6 ? std::clamp(v, 0.25, 600.0) : 0.0;
  s.slope = stepped(values, 2, 1.0);
  s.mid_trim_db = trim_db(values, 3, -24.0, 12.0);
  // The 0.45 factor keeps the tangent below its pole at half the rate; at 8000 Hz the limit is
  // 3600 Hz.
  s.shelf_freq_hz = std::clamp(value_at(values, 4, v) ? v : 3500.0, 500.0, std::min(0.45 * rate, 12000.0));
  s.shelf_gain_db = trim_db(values, 5, -12.0, 12.0);
  const double monitor = stepped(values, 6, 2.0);
  // Monitor 0, 1 and 2 give the pairs (1, 0), (0, 0) and (0, 1).
  s.monitor_m0 = monitor == 0.0 ? 1.0 : 0.0;
  s.monitor_m1 = monitor == 2.0 ? 1.0 : 0.0;
  s.output_trim_db = trim_db(values, 7, -24.0, 12.0);
  return s;
}

StereoImager stereo_imager_new(std::span<const double> values, float sample_rate_hz, bool exact_bypass) {
  StereoImager im;
  im.sample_rate_hz = processor_rate_hz(sample_rate_hz);
  im.ramp_length = static_cast<std::uint32_t>(std::round(im.sample_rate_hz * 0.008));
  im.exact_bypass = exact_bypass;
  for (fd::StateVariableFilter* f : {&im.hp_a, &im.hp_b, &im.hp_c, &im.shelf}) *f = fd::StateVariableFilter{};
  im.hp_a.k = kSqrt2;
  im.hp_b.k = kKB;
  im.hp_c.k = kKC;
  im.shelf.k = kSqrt2;
  // Matches the default settings: set_params ramps only on a difference, so a zero here would stay
  // for a stereo monitor.
  im.monitor_m0 = {1.0, 1.0, 0};
  stereo_imager_set_params(im, values);
  stereo_imager_clear(im);
  // set_params may have just started ramps; settling them makes the first frame use the requested
  // state.
  for (LinearRamp* r : {&im.bass_mono, &im.slope, &im.monitor_m0, &im.monitor_m1}) ramp_settle(*r);
  return im;
}

void stereo_imager_set_params(StereoImager& im, std::span<const double> values) {
  const ImagerSettings n = imager_settings_from_values(values, im.sample_rate_hz);
  // A reference into im, so the settings must be replaced only after the last comparison.
  const ImagerSettings& o = im.settings;
  if (n == o) return;
  const double rate = im.sample_rate_hz;
  if (n.width != o.width) im.width_factor = static_cast<float>(std::clamp(n.width, 0.0, 2.0));
  if (n.bass_mono_cutoff_hz != o.bass_mono_cutoff_hz) {
    // Turning bass mono off leaves the old coefficients, so the filters keep running while the
    // ramp fades them out.
    double target = 0.0;
    if (n.bass_mono_cutoff_hz > 0.0) {
      const double u = std::tan(std::numbers::pi * n.bass_mono_cutoff_hz / rate);
      set_highpass(im.hp_a, u, kSqrt2);
      set_highpass(im.hp_b, u, kKB);
      set_highpass(im.hp_c, u, kKC);
      target = 1.0;
    }
    if (target != im.bass_mono.target) ramp_to(im.bass_mono, target, im.ramp_length);
  }
  if (n.shelf_freq_hz != o.shelf_freq_hz || n.shelf_gain_db != o.shelf_gain_db) {
    const double a = db_to_root_gain_mul_f64(n.shelf_gain_db);
    im.shelf_factor = a;
    if (n.shelf_gain_db != 0.0) {
      const double v = std::sqrt(a) * std::tan(std::numbers::pi * n.shelf_freq_hz / rate);
      set_highpass(im.shelf, v, kSqrt2);
    } else {
      fd::svf_reset(im.shelf);
    }
  }
  if (n.mid_trim_db != o.mid_trim_db) im.mid_gain = db_to_gain_mul_f64(n.mid_trim_db);
  if (n.output_trim_db != o.output_trim_db) im.output_gain = db_to_gain_mul_f64(n.output_trim_db);
  if (n.slope != o.slope) ramp_to(im.slope, n.slope, im.ramp_length);
  // Both restart even if only one changed, which keeps their remaining counts equal.
  if (n.monitor_m0 != o.monitor_m0 || n.monitor_m1 != o.monitor_m1) {
    ramp_to(im.monitor_m0, n.monitor_m0, im.ramp_length);
    ramp_to(im.monitor_m1, n.monitor_m1, im.ramp_length);
  }
  im.settings = n;
}

StereoFrame stereo_imager_process_frame(StereoImager& im, float left, float right) {
  const float xl = std::isfinite(left) ? left : 0.0f;
  const float xr = std::isfinite(right) ? right : 0.0f;
  const double e_before = im.bass_mono.current;
  ramp_step(im.bass_mono);
  ramp_step(im.slope);
  ramp_step(im.monitor_m0);
  ramp_step(im.monitor_m1);
  const double e = im.bass_mono.current;
  const double m0 = im.monitor_m0.current;
  const double m1 = im.monitor_m1.current;

  if (e == 0.0) {
    // The frame on which the ramp lands on zero clears the high-passes, so they start from silence
    // when switched on again.
    if (e_before != 0.0) {
      fd::svf_reset(im.hp_a);
      fd::svf_reset(im.hp_b);
      fd::svf_reset(im.hp_c);
    }
    if (im.shelf_factor == 1.0 && im.mid_gain == 1.0 && im.output_gain == 1.0 && m0 == 1.0 && m1 == 0.0) {
      // The split below can lose bits: left 1 and right 1e-8 sum to 1 in float, and right would
      // come back as 0.
      if (im.exact_bypass && im.width_factor == 1.0f) return {xl, xr};
      const float mid = (xl + xr) * 0.5f;
      const float side = (xl - xr) * 0.5f * im.width_factor;
      const float l = mid + side;
      const float r = mid - side;
      // Two samples of 3e38 overflow the float sum; they fall through to the double arithmetic and
      // clamp below.
      if (std::isfinite(l) && std::isfinite(r)) return {l, r};
    }
  }

  const double mid = (static_cast<double>(xl) + xr) * 0.5 * im.mid_gain;
  double side = (static_cast<double>(xl) - xr) * 0.5;
  if (e != 0.0) {
    // All three filters run whatever the slope, so either output is ready when the slope ramp
    // blends them.
    const double hp_a = fd::svf_step(im.hp_a, side).high;
    const double hp_b = fd::svf_step(im.hp_b, side).high;
    const double hp_c = fd::svf_step(im.hp_c, hp_b).high;
    flush(im.hp_a);
    flush(im.hp_b);
    flush(im.hp_c);
    const double s = im.slope.current;
    side = e * (s * hp_c + (1.0 - s) * hp_a) + (1.0 - e) * side;
  }
  const double a = im.shelf_factor;
  if (a != 1.0) {
    const fd::SvfOutputs o = fd::svf_step(im.shelf, side);
    flush(im.shelf);
    // With a = 2 the low end passes unchanged, since band and high vanish there, and the top gains
    // 1 + 3 = a^2.
    side += (a - 1.0) * im.shelf.k * o.band + (a * a - 1.0) * o.high;
  }
  side *= im.settings.width;
  const double x = m1 * side + (1.0 - m1) * mid;
  const double l = std::clamp((m0 * side + x) * im.output_gain, -kF32Max, kF32Max);
  const double r = std::clamp((x - m0 * side) * im.output_gain, -kF32Max, kF32Max);
  return {static_cast<float>(l), static_cast<float>(r)};
}

void stereo_imager_process_block(StereoImager& im, std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  const auto frame = [&](std::size_t i) {
    const StereoFrame f = stereo_imager_process_frame(im, left[i], right[i]);
    left[i] = f.left;
    right[i] = f.right;
  };
  std::size_t i = 0;
  const auto ramping = [&] {
    return im.bass_mono.remaining != 0 || im.slope.remaining != 0 || im.monitor_m0.remaining != 0 ||
           im.monitor_m1.remaining != 0;
  };
  // The frame that ends a bass mono ramp goes through here, so its filter reset is not missed by
  // the shorter loops.
  for (; i < n && ramping(); ++i) frame(i);
  // Settled ramps stay put for the rest of the block; outside the neutral
  // settings every frame takes the full path.
  const bool neutral = im.bass_mono.current == 0.0 && im.shelf_factor == 1.0 && im.mid_gain == 1.0 &&
                       im.output_gain == 1.0 && im.monitor_m0.current == 1.0 && im.monitor_m1.current == 0.0;
  if (!neutral) {
    for (; i < n; ++i) frame(i);
    return;
  }
  if (im.exact_bypass && im.width_factor == 1.0f) {
    for (; i < n; ++i) {
      left[i] = std::isfinite(left[i]) ? left[i] : 0.0f;
      right[i] = std::isfinite(right[i]) ? right[i] : 0.0f;
    }
    return;
  }
  const float width = im.width_factor;
  for (; i < n; ++i) {
    const float xl = std::isfinite(left[i]) ? left[i] : 0.0f;
    const float xr = std::isfinite(right[i]) ? right[i] : 0.0f;
    const float mid = (xl + xr) * 0.5f;
    const float side = (xl - xr) * 0.5f * width;
    const float l = mid + side;
    const float r = mid - side;
    if (std::isfinite(l) && std::isfinite(r)) {
      left[i] = l;
      right[i] = r;
    } else {
      frame(i);  // the overflow's clamped path
    }
  }
}

void stereo_imager_clear(StereoImager& im) {
  for (fd::StateVariableFilter* f : {&im.hp_a, &im.hp_b, &im.hp_c, &im.shelf}) fd::svf_reset(*f);
}

double stereo_image_response_db(int slope, float sample_rate_hz, double bass_mono_cutoff_hz, double shelf_freq_hz,
                                double shelf_gain_db, double freq_hz) {
  const float rate = processor_rate_hz(sample_rate_hz);
  const double values[6] = {1.0, bass_mono_cutoff_hz, static_cast<double>(slope), 0.0, shelf_freq_hz, shelf_gain_db};
  const ImagerSettings s = imager_settings_from_values(values, rate);
  const double r = rate;
  const double f = std::isfinite(freq_hz) ? std::clamp(freq_hz, 0.0, 0.5 * r) : 0.0;
  const double w = std::tan(std::numbers::pi * f / r);
  double bass = 0.0;
  if (s.bass_mono_cutoff_hz != 0.0) {
    const double m = std::tan(std::numbers::pi * s.bass_mono_cutoff_hz / r);
    // At the cutoff m / w is 1, so either exponent gives hypot(1, 1), about -3 dB.
    const double n = s.slope != 0.0 ? 4.0 : 2.0;
    bass = -gain_to_db_f64(std::hypot(1.0, std::pow(m / w, n)));
  }
  const double a = db_to_root_gain_mul_f64(s.shelf_gain_db);
  // At the shelf frequency g is 1 / a, which makes the gain a, half the shelf's decibels.
  const double ratio = w / (std::sqrt(a) * std::tan(std::numbers::pi * s.shelf_freq_hz / r));
  const double g = ratio * ratio;
  const double shelf = gain_to_db_f64(std::hypot(1.0, a * a * g) / std::hypot(1.0, g));
  return std::max(bass + shelf, -120.0);
}

}  // namespace fx_core::stereo
