#include "fx-core/output/peak_guard.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include <xmmintrin.h>

#include "base/number_text.hpp"
#include "fft-core/fft/vector_ops.hpp"
#include "fx-core/lane_clamp.hpp"

namespace fx_core::output {
namespace {

// Positions of the defaults, as single-precision values.
constexpr float kCeilingDefaultPosition = 0.97524846f;  // (-0.445528 + 18) / 18
constexpr float kReleaseDefaultPosition = 0.4689992f;   // ln 12 / ln 200
// ln 200: the release time is 5 ms x 200^position.
constexpr double kLn200d = 5.298317366548036;
constexpr float kLn200 = static_cast<float>(kLn200d);
// Gain above this snaps to exactly 1 once the frame needs no reduction.
constexpr float kUnitySnap = 0.99999899f;

constexpr PeakGuardControlDescriptor kDescriptors[kPeakGuardControlCount] = {
    {"Ceiling", "dBFS", 2, -18.0f, 0.0f, kPeakGuardDefaultCeilingDb},
    {"Release", "ms", 0, 5.0f, 1000.0f, 60.0f},
    {"Hold", "ms", 0, 0.0f, 100.0f, 0.0f},
    {"Auto Release", "%", 0, 0.0f, 100.0f, 0.0f},
};

// A control's row; a number past the last control wraps around. Inline, so
// a constant control folds to its row's constants.
constexpr const PeakGuardControlDescriptor& descriptor_of(PeakGuardControl control) {
  return kDescriptors[static_cast<std::size_t>(control) % kPeakGuardControlCount];
}

// The settings field of each control, in control order.
constexpr float PeakGuardSettings::*kFields[kPeakGuardControlCount] = {
    &PeakGuardSettings::ceiling_db,
    &PeakGuardSettings::release_ms,
    &PeakGuardSettings::hold_ms,
    &PeakGuardSettings::adaptive_percent,
};

// Non-finite to the control's default, else clamped to its range.
float clamp_control(PeakGuardControl control, float plain) {
  const auto& descriptor = descriptor_of(control);
  if (!std::isfinite(plain)) return descriptor.default_value;
  // std::clamp(plain, lo, hi), on values.
  const float lo = descriptor.min;
  const float hi = descriptor.max;
  return plain < lo ? lo : hi < plain ? hi : plain;
}

// Whether two values differ in any bit (0 and -0 differ). A field whose bits
// are unchanged would derive the same state again.
bool bits_differ(float a, float b) { return std::bit_cast<std::uint32_t>(a) != std::bit_cast<std::uint32_t>(b); }

// 10^(dB / 20) and 200^p as exponentials, at a third of a power's cost:
// over the ceiling's range (-18..0 dB) and the release's (p in 0..1) they
// round to the same floats as the powers, every one of them.
constexpr double kLn10Over20 = 0.11512925464970229;

float ceiling_linear_from_db(float ceiling_db) {
  if (ceiling_db == kPeakGuardDefaultCeilingDb) {
    return kPeakGuardDefaultCeilingLinear;
  }
  float linear = static_cast<float>(std::exp(ceiling_db * kLn10Over20));
  if (!std::isfinite(linear)) linear = kPeakGuardDefaultCeilingLinear;
  return std::clamp(linear, 0.01f, 1.0f);
}

// 1 - exp(-1 / (time_ms * rate / 1000)).
float one_pole_coef(double time_ms, double rate) {
  return static_cast<float>(1.0 - std::exp(-1.0 / (time_ms * rate / 1000.0)));
}

void set_release(PeakGuard& guard, float release_ms) {
  double r = std::isfinite(release_ms) ? release_ms : 60.0;
  r = std::clamp(r, 1.0, 5000.0);
  guard.release_coef = one_pole_coef(r, guard.rate);
  guard.slow_release_coef = one_pole_coef(6.0 * r, guard.rate);
}

std::uint32_t hold_frames(float hold_ms, float rate) {
  const double frames = std::round(static_cast<double>(hold_ms) * rate / 1000.0);
  if (!(frames > 0.0)) return 0;
  if (frames >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(frames);
}

// Derives the guard's settings state from sanitised settings at the guard's
// rate: every field, or with `before` (the sanitised settings it was derived
// from last) only the fields whose bits differ from it.
void derive(PeakGuard& guard, const PeakGuardSettings& s, const PeakGuardSettings* before) {
  const bool all = before == nullptr;
  if (all || bits_differ(s.ceiling_db, before->ceiling_db)) {
    guard.ceiling = ceiling_linear_from_db(s.ceiling_db);
  }
  if (all || bits_differ(s.release_ms, before->release_ms)) {
    set_release(guard, s.release_ms);
  }
  if (all || bits_differ(s.hold_ms, before->hold_ms)) {
    guard.hold_samples = hold_frames(s.hold_ms, guard.rate);
  }
  if (all || bits_differ(s.adaptive_percent, before->adaptive_percent)) {
    guard.adaptive = 0.01f * s.adaptive_percent;
  }
}

// Steps shared by creating and updating a guard, at the guard's rate.
void apply_settings(PeakGuard& guard, PeakGuardSettings settings) {
  peak_guard_sanitize(settings);
  derive(guard, settings, nullptr);
}

// What an update does to the running state after the derivation.
void fit_running_state(PeakGuard& guard) {
  guard.hold_counter = std::min(guard.hold_counter, guard.hold_samples);
  if (guard.adaptive == 0.0f) guard.program_level = 0.0f;
}

}  // namespace

const PeakGuardControlDescriptor& peak_guard_control_spec(PeakGuardControl control) { return descriptor_of(control); }

void peak_guard_sanitize(PeakGuardSettings& settings) {
  // The four fields as the lanes of one vector, lane i the field of control
  // i; a non-finite lane takes the default.
  static_assert(offsetof(PeakGuardSettings, ceiling_db) == 0 && offsetof(PeakGuardSettings, release_ms) == 4 &&
                offsetof(PeakGuardSettings, hold_ms) == 8 && offsetof(PeakGuardSettings, adaptive_percent) == 12);
  const auto& d = kDescriptors;
  const __m128 lo = _mm_setr_ps(d[0].min, d[1].min, d[2].min, d[3].min);
  const __m128 hi = _mm_setr_ps(d[0].max, d[1].max, d[2].max, d[3].max);
  const __m128 fallback = _mm_setr_ps(d[0].default_value, d[1].default_value, d[2].default_value, d[3].default_value);
  __m128 v;
  std::memcpy(&v, &settings, sizeof v);
  v = clamp_finite_lanes(v, fallback, lo, hi);
  std::memcpy(static_cast<void*>(&settings), &v, sizeof v);
}

float peak_guard_denormalize(PeakGuardControl control, float normalized) {
  const auto& descriptor = descriptor_of(control);
  if (!std::isfinite(normalized)) return descriptor.default_value;
  const float p = std::clamp(normalized, 0.0f, 1.0f);
  switch (control) {
    case PeakGuardControl::kCeiling:
      if (p == kCeilingDefaultPosition) return kPeakGuardDefaultCeilingDb;
      return -18.0f + 18.0f * p;
    case PeakGuardControl::kRelease: {
      if (p == kReleaseDefaultPosition) return 60.0f;
      const float v = static_cast<float>(5.0 * std::exp(p * kLn200d));
      if (!std::isfinite(v)) return 60.0f;
      return std::clamp(v, 5.0f, 1000.0f);
    }
    case PeakGuardControl::kHold:
    case PeakGuardControl::kAutoRelease: return p == 0.0f ? 0.0f : 100.0f * p;
  }
  return descriptor.default_value;
}

float peak_guard_normalize(PeakGuardControl control, float plain) {
  const float v = clamp_control(control, plain);
  switch (control) {
    case PeakGuardControl::kCeiling: return (v + 18.0f) / 18.0f;
    case PeakGuardControl::kRelease: return std::log(v / 5.0f) / kLn200;
    case PeakGuardControl::kHold:
    case PeakGuardControl::kAutoRelease: return v / 100.0f;
  }
  return 0.0f;
}

void peak_guard_set_control(PeakGuardSettings& settings, PeakGuardControl control, float plain) {
  const auto index = static_cast<std::size_t>(control);
  if (index >= kPeakGuardControlCount) return;  // names no field
  settings.*kFields[index] = clamp_control(control, plain);
}

std::string peak_guard_format_value(PeakGuardControl control, bool true_peak, float plain) {
  const auto& descriptor = descriptor_of(control);
  const std::string_view unit = (control == PeakGuardControl::kCeiling && true_peak) ? "dBTP" : descriptor.unit;
  std::string text = base::format_fixed(clamp_control(control, plain), descriptor.decimals);
  if (!unit.starts_with("%")) text.push_back(' ');
  text += unit;
  return text;
}

std::optional<float> peak_guard_parse_text(PeakGuardControl control, std::string_view text) {
  const auto number = base::parse_leading_number(text);
  if (!number) return std::nullopt;
  const auto& descriptor = descriptor_of(control);
  return static_cast<float>(
      std::clamp(*number, static_cast<double>(descriptor.min), static_cast<double>(descriptor.max)));
}

PeakGuard peak_guard_new(const PeakGuardSettings& settings, float sample_rate) {
  PeakGuard guard;
  const float rate = std::isfinite(sample_rate) ? sample_rate : 48000.0f;
  guard.rate = std::clamp(rate, 1000.0f, 768000.0f);
  guard.program_coef = static_cast<float>(1.0 - std::exp(-1.0 / (0.12 * static_cast<double>(guard.rate))));
  apply_settings(guard, settings);
  peak_guard_reset(guard);
  return guard;
}

void peak_guard_update(PeakGuard& guard, const PeakGuardSettings& settings) {
  apply_settings(guard, settings);
  fit_running_state(guard);
}

void peak_guard_update_changed(PeakGuard& guard, const PeakGuardSettings& settings, const PeakGuardSettings& before) {
  derive(guard, settings, &before);
  fit_running_state(guard);
}

void peak_guard_set(PeakGuard& guard, float ceiling_linear, float release_ms) {
  const float ceiling = std::isfinite(ceiling_linear) ? ceiling_linear : kPeakGuardDefaultCeilingLinear;
  guard.ceiling = std::clamp(ceiling, 0.01f, 1.0f);
  set_release(guard, release_ms);
}

void peak_guard_reset(PeakGuard& guard) {
  guard.gain = 1.0f;
  guard.program_level = 0.0f;
  guard.hold_counter = 0;
}

namespace {

// One frame on the guard's state. Inline, so that a loop over a local copy
// of the state keeps it in registers.
inline stereo::StereoFrame guard_frame(PeakGuard& guard, float left, float right) {
  if (!std::isfinite(left)) left = 0.0f;
  if (!std::isfinite(right)) right = 0.0f;
  const float peak = std::max(std::abs(left), std::abs(right));
  const float target = guard.ceiling / std::max(guard.ceiling, peak);

  if (guard.adaptive > 0.0f) {
    const float depth = std::min(2.0f * (1.0f - target), 1.0f);
    guard.program_level += (depth - guard.program_level) * guard.program_coef;
  }

  if (target < 1.0f && guard.gain >= target) {
    guard.gain = target;
    guard.hold_counter = guard.hold_samples;
  } else if (guard.hold_counter > 0) {
    --guard.hold_counter;
  } else {
    const float k =
        guard.release_coef + (guard.slow_release_coef - guard.release_coef) * (guard.adaptive * guard.program_level);
    float released = guard.gain + (1.0f - guard.gain) * k;
    // Close to unity a slow release step falls below half a unit in the last
    // place and rounds away; without this the gain would stall short of the
    // unity snap for good (about 0.99991 at 60 ms and 48 kHz, 0.9885 at
    // 1000 ms and 192 kHz). Creep one unit in the last place instead.
    if (released == guard.gain && guard.gain < 1.0f) {
      released = std::nextafter(guard.gain, 1.0f);
    }
    guard.gain = std::isnan(released) ? target : std::min(target, released);
  }

  if (target == 1.0f && guard.gain > kUnitySnap) guard.gain = 1.0f;

  const float c = guard.ceiling;
  return {std::clamp(left * guard.gain, -c, c), std::clamp(right * guard.gain, -c, c)};
}

using fft_core::vec::I4;
using fft_core::vec::load;
using fft_core::vec::splat;
using fft_core::vec::store;
using fft_core::vec::V4;

constexpr std::size_t kRun = 64;  // frames of one run of the fast path

// peak_guard_process_block where no hold can run (no hold length, none
// left) and no adaptive mix moves the release. Then an attack gives what a
// release would: the released gain never falls below the current one, so
// the lower of it and a target at or below the gain is the target. Every
// frame takes min(target, released), the same bits as guard_frame, and the
// frames' targets, which do not depend on the gain, come from a vector pass
// ahead of the serial release, as do the products after it.
float release_only_block(PeakGuard& guard, float* left, float* right, std::size_t n) {
  const float c = guard.ceiling;
  const float k =
      guard.release_coef + (guard.slow_release_coef - guard.release_coef) * (guard.adaptive * guard.program_level);
  const V4 ceiling = splat<V4>(c);
  const V4 floor = splat<V4>(-c);
  const I4 magnitude_bits = I4{} + 0x7fffffff;
  const V4 largest = splat<V4>(std::numeric_limits<float>::max());
  float gain = guard.gain;
  V4 low = splat<V4>(1.0f);
  float low_tail = 1.0f;
  alignas(16) float target[kRun];
  alignas(16) float gains[kRun];
  for (std::size_t start = 0; start < n; start += kRun) {
    const std::size_t m = std::min(kRun, n - start);
    float* l = left + start;
    float* r = right + start;
    const std::size_t whole = m / 4 * 4;
    // Non-finite samples to 0, and each frame's target.
    for (std::size_t i = 0; i < whole; i += 4) {
      const V4 a = load<V4>(l + i);
      const V4 b = load<V4>(r + i);
      const V4 ma = (V4)((I4)a & magnitude_bits);
      const V4 mb = (V4)((I4)b & magnitude_bits);
      const I4 fa = ma <= largest;
      const I4 fb = mb <= largest;
      store(l + i, (V4)((I4)a & fa));
      store(r + i, (V4)((I4)b & fb));
      const V4 peak = __builtin_ia32_maxps((V4)((I4)ma & fa), (V4)((I4)mb & fb));
      store(target + i, ceiling / __builtin_ia32_maxps(ceiling, peak));
    }
    for (std::size_t i = whole; i < m; ++i) {
      if (!std::isfinite(l[i])) l[i] = 0.0f;
      if (!std::isfinite(r[i])) r[i] = 0.0f;
      target[i] = c / std::max(c, std::max(std::abs(l[i]), std::abs(r[i])));
    }
    // The release, frame by frame.
    for (std::size_t i = 0; i < m; ++i) {
      const float t = target[i];
      float released = gain + (1.0f - gain) * k;
      // As in guard_frame: creep one unit in the last place where a slow
      // release rounds away.
      if (released == gain && gain < 1.0f) [[unlikely]] {
        released = std::nextafter(gain, 1.0f);
      }
      gain = released < t ? released : t;  // a NaN release gives the target
      if (t == 1.0f && gain > kUnitySnap) gain = 1.0f;
      gains[i] = gain;
    }
    // The limited samples, clamped to the ceiling as std::clamp does.
    for (std::size_t i = 0; i < whole; i += 4) {
      const V4 g = load<V4>(gains + i);
      low = __builtin_ia32_minps(low, g);
      store(l + i, __builtin_ia32_minps(ceiling, __builtin_ia32_maxps(floor, load<V4>(l + i) * g)));
      store(r + i, __builtin_ia32_minps(ceiling, __builtin_ia32_maxps(floor, load<V4>(r + i) * g)));
    }
    for (std::size_t i = whole; i < m; ++i) {
      l[i] = std::clamp(l[i] * gains[i], -c, c);
      r[i] = std::clamp(r[i] * gains[i], -c, c);
      low_tail = std::min(low_tail, gains[i]);
    }
  }
  guard.gain = gain;
  return std::min({low[0], low[1], low[2], low[3], low_tail});
}

}  // namespace

stereo::StereoFrame peak_guard_process_frame(PeakGuard& guard, float left, float right) {
  return guard_frame(guard, left, right);
}

float peak_guard_process_block(PeakGuard& guard, std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  if (guard.hold_samples == 0 && guard.hold_counter == 0 && !(guard.adaptive > 0.0f)) {
    return release_only_block(guard, left.data(), right.data(), n);
  }
  PeakGuard state = guard;
  float low = 1.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const stereo::StereoFrame out = guard_frame(state, left[i], right[i]);
    left[i] = out.left;
    right[i] = out.right;
    low = std::min(low, state.gain);
  }
  guard = state;
  return low;
}

}  // namespace fx_core::output
