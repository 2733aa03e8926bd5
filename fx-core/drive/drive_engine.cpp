#include "fx-core/drive/drive_engine.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "fft-core/design/biquad.hpp"
#include "fx-core/dsp_math.hpp"

namespace fx_core::drive {
namespace {

namespace design = fft_core::design;

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

float sanitize(float v, float fallback, float lo, float hi) { return std::clamp(finite_or(v, fallback), lo, hi); }

float engine_rate(float rate) { return std::isfinite(rate) ? std::max(rate, 8000.0f) : 48000.0f; }

// 1 - exp(-1 / (seconds x rate)), or 1 when seconds x rate <= 2^-23.
float ramp_coefficient(double seconds, double rate) {
  const double n = seconds * rate;
  if (n <= 0x1p-23) return 1.0f;
  return static_cast<float>(1.0 - std::exp(-1.0 / n));
}

inline void ramp_step(DriveEngine::Ramp& r) { r.current += (r.target - r.current) * r.coefficient; }

void ramp_snap(DriveEngine::Ramp& r) {
  if (std::isfinite(r.target)) r.current = r.target;
}

// ln cosh v, the integral of tanh, in a form that cannot overflow.
inline double tanh_integral(double v) {
  const double a = std::fabs(v);
  return std::log1p(std::exp(-2.0 * a)) + a - std::numbers::ln2;
}

// Mode 5's asymmetric exponential.
inline float asymmetric_exp(float u) { return u >= 0.0f ? 1.0f - std::exp(-2.0f * u) : std::exp(1.4f * u) - 1.0f; }

constexpr float kE = 2.7182817f;

}  // namespace

DriveEngine::DriveEngine(const DriveSettings& settings, float sample_rate_hz, std::size_t reserve_block)
    : oversampler_(static_cast<OversamplingFactor>(std::min<std::uint8_t>(settings.oversampling, 2)), reserve_block),
      sample_rate_hz_(engine_rate(sample_rate_hz)),
      dc_coefficient_(1.0f - 62.831856f / sample_rate_hz_),
      shelf_gain_db_(std::numeric_limits<float>::quiet_NaN()) {
  const double rate = sample_rate_hz_;
  drive_.coefficient = ramp_coefficient(0.008, rate);
  level_.coefficient = ramp_coefficient(0.008, rate);
  tone_.coefficient = ramp_coefficient(0.020, rate);
  DriveSettings s = settings;
  set_params(s);
  clear_curve_states(settings_.bias);
  ramp_snap(drive_);
  ramp_snap(level_);
  ramp_snap(tone_);
}

void DriveEngine::set_params(DriveSettings& s) {
  const float rate = sample_rate_hz_;
  const DriveSettings d;
  s.drive_db = sanitize(s.drive_db, d.drive_db, -24.0f, 60.0f);
  s.bias = sanitize(s.bias, d.bias, -0.5f, 0.5f);
  s.tone = sanitize(s.tone, d.tone, 0.0f, 1.0f);
  s.tone_hz = sanitize(s.tone_hz, d.tone_hz, 200.0f, 0.45f * rate);
  s.tone_range_db = sanitize(s.tone_range_db, d.tone_range_db, 0.0f, 24.0f);
  s.level = sanitize(s.level, d.level, 0.0f, 4.0f);
  s.voicing_gain_db = sanitize(s.voicing_gain_db, d.voicing_gain_db, -24.0f, 12.0f);
  s.oversampling = std::min<std::uint8_t>(s.oversampling, 2);
  const auto factor = static_cast<OversamplingFactor>(s.oversampling);
  const auto multiplier = static_cast<float>(saturation::oversampling_multiplier(factor));
  s.voicing_hz = sanitize(s.voicing_hz, d.voicing_hz, 100.0f, std::min(0.45f * rate * multiplier, 8000.0f));

  // The bias constants and the voicing are pure functions of their inputs:
  // made again only when those moved (a NaN last input always remakes).
  if (!(s.bias == constants_bias_)) {
    constants_bias_ = s.bias;
    tanh_bias_ = static_cast<float>(std::tanh(static_cast<double>(s.bias)));
    exp_bias_ = asymmetric_exp(s.bias);
  }
  if (s.mode != settings_.mode) clear_curve_states(s.bias);
  if (factor != oversampler_.factor()) oversampler_.set_factor(factor);

  const double voicing_rate = static_cast<double>(rate) * multiplier;
  if (!(s.voicing_hz == voicing_hz_ && s.voicing_gain_db == voicing_gain_db_ && voicing_rate == voicing_rate_)) {
    voicing_hz_ = s.voicing_hz;
    voicing_gain_db_ = s.voicing_gain_db;
    voicing_rate_ = voicing_rate;
    voicing_.coefficients = design::narrow(design::design_peak(s.voicing_hz, s.voicing_gain_db, voicing_rate, 0.9));
  }

  const float drive_gain = db_to_gain_f32(s.drive_db);
  if (std::isfinite(drive_gain)) drive_.target = drive_gain;
  level_.target = s.level;
  tone_.target = s.tone;
  settings_ = s;
}

void DriveEngine::clear_curve_states(float bias) {
  // Mode 1 restarts from the input of silence (the bias alone), so that a
  // cleared engine fed silence outputs exact silence from the first sample.
  prev_u_ = bias;
  prev_integral_ = tanh_integral(bias);
  prev_g_ = 0.0f;
  voicing_.clear();
}

void DriveEngine::shape(std::span<float> samples) {
  const float b = settings_.bias;
  switch (settings_.mode) {
    case 1: {
      // First-order anti-derivative form of tanh: the mean of tanh over the
      // step from the previous input, which suppresses the images of the
      // curve's harmonics.
      float p = prev_u_;
      double fp = prev_integral_;
      for (float& x : samples) {
        const float u = x + b;
        const double fu = tanh_integral(u);
        const double du = static_cast<double>(u) - static_cast<double>(p);
        const double y = std::fabs(du) > 1e-4 ? (fu - fp) / du : std::tanh(0.5 * (static_cast<double>(u) + p));
        x = static_cast<float>(y) - tanh_bias_;
        p = u;
        fp = fu;
      }
      prev_u_ = p;
      prev_integral_ = fp;
      break;
    }
    case 2: {
      float prev = prev_g_;
      for (float& x : samples) {
        float f = x + b;
        f *= f > 0.0f ? 0.8f : 1.2f;
        float g;
        if (f > 2.0f) {
          g = 2.0f - std::exp(-(f - 2.0f)) / kE;
        } else if (f < -2.0f) {
          g = std::exp(f + 2.0f) / kE - 2.0f;
        } else {
          const float f2 = f * f;
          g = f - f * f2 / 12.0f + f * f2 * f2 / 120.0f;
        }
        x = g + 0.1f * prev;
        prev = g;
      }
      prev_g_ = prev;
      break;
    }
    case 3:
      for (float& x : samples) {
        float v = std::tanh(x);
        if (!std::isfinite(v)) v = 0.0f;
        x = 0.85f * std::tanh(3.2f * voicing_.process(v));
      }
      break;
    case 5:
      for (float& x : samples) x = asymmetric_exp(x + b) - exp_bias_;
      break;
    default: break;  // undefined mode bytes leave the signal unshaped
  }
}

void DriveEngine::design_shelf() {
  const float gain_db = (tone_.current - 0.5f) * 2.0f * settings_.tone_range_db;
  if (gain_db == shelf_gain_db_ && settings_.tone_hz == shelf_hz_) return;
  shelf_gain_db_ = gain_db;
  shelf_hz_ = settings_.tone_hz;
  shelf_.coefficients = design::narrow(design::design_high_shelf(settings_.tone_hz, gain_db, sample_rate_hz_, 0.707));
}

void DriveEngine::process(std::span<float> samples) {
  for (float& x : samples) {
    ramp_step(drive_);
    x *= drive_.current;
  }
  oversampler_.process_block(samples, [this](std::span<float> high) { shape(high); });

  // The tone moves by n one-pole steps at once; the shelf follows per block.
  const double n = static_cast<double>(std::min<std::size_t>(samples.size(), 0x7fffffff));
  tone_.current = tone_.target + (tone_.current - tone_.target) *
                                     static_cast<float>(std::pow(1.0 - static_cast<double>(tone_.coefficient), n));
  design_shelf();

  for (float& x : samples) {
    float d = x - dc_x_ + dc_coefficient_ * dc_y_;
    dc_x_ = x;
    dc_y_ = std::fabs(d) < 1e-30f ? 0.0f : d;  // no subnormal tail in silence
    if (!std::isfinite(d)) {
      // A non-finite sample must not stay in the blocker's memory.
      d = 0.0f;
      dc_x_ = 0.0f;
      dc_y_ = 0.0f;
    }
    const float y = shelf_.process(d);
    ramp_step(level_);
    x = level_.current * y;
  }
}

void DriveEngine::reset() {
  oversampler_.reset();
  clear_curve_states(settings_.bias);
  dc_x_ = 0.0f;
  dc_y_ = 0.0f;
  shelf_.clear();
  ramp_snap(drive_);
  ramp_snap(level_);
  ramp_snap(tone_);
}

}  // namespace fx_core::drive
