#include "fx-core/pitch/pitch_shifter.hpp"

#include <algorithm>
#include <cmath>

#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::pitch {
namespace {

constexpr float kTwoPi = 6.2831855f;

// x mod 1 in [0, 1): a negative remainder gets 1 added; a non-finite result
// or one that rounds up to 1 becomes 0. The phases stay below 1.5, where the
// remainder is x or the exact x - 1.
float wrap_unit(float x) {
  if (x >= 0.0f && x < 2.0f) return x >= 1.0f ? x - 1.0f : x;
  float r = std::fmod(x, 1.0f);
  if (r < 0.0f) r += 1.0f;
  if (!std::isfinite(r) || r >= 1.0f) return 0.0f;
  return r;
}

// p is a wrapped phase: below 1 it is its own remainder.
float hann_weight(float p) {
  if (!std::isfinite(p) || p >= 1.0f) return 0.0f;
  return 0.5f - 0.5f * std::cos(kTwoPi * (p >= 0.0f ? p : std::fmod(p, 1.0f)));
}

float read_tap(const PitchShifter& s, float p) {
  const std::uint32_t n = static_cast<std::uint32_t>(s.buffer.size());
  const float d = s.ratio >= 1.0f ? 1.0f - p : p;
  const float product = d * static_cast<float>(s.frame_length);
  const double delay = std::isfinite(product) ? std::clamp(static_cast<double>(product), 0.0, n - 2.0) : 0.0;
  // The read position lies within one buffer length of the write position,
  // where it is its own remainder, and after wrapping it is not negative,
  // so truncation is its floor, below n.
  double r = static_cast<double>(s.write_position) - delay - 1.0;
  if (!(std::fabs(r) < n)) r = std::fmod(r, static_cast<double>(n));
  if (r < 0.0) r += n;
  if (!std::isfinite(r) || r >= n) r = 0.0;
  const std::uint32_t i = static_cast<std::uint32_t>(r);
  const double fl = static_cast<double>(i);
  const float f = std::clamp(static_cast<float>(r - fl), 0.0f, 1.0f);
  const std::uint32_t j = i + 1 == n ? 0 : i + 1;
  return (1.0f - f) * s.buffer[i] + f * s.buffer[j];
}

}  // namespace

PitchShifter pitch_shifter_new(float sample_rate_hz) {
  PitchShifter s;
  s.sample_rate_hz = stereo::processor_rate_hz(sample_rate_hz);
  const float l = std::clamp(std::round(0.06f * s.sample_rate_hz), 256.0f, 4096.0f);
  s.frame_length = static_cast<std::uint32_t>(l);
  s.buffer.assign(4 * static_cast<std::size_t>(s.frame_length), 0.0f);
  return s;
}

void pitch_shifter_set_semitones(PitchShifter& s, float semitones) {
  const float st = std::isfinite(semitones) ? std::clamp(semitones, -24.0f, 24.0f) : 0.0f;
  if (std::fabs(st - s.semitones) < 0.001f) return;
  s.semitones = st;
  s.ratio = std::exp2(st / 12.0f);
  s.step = std::min(std::fabs(s.ratio - 1.0f) / static_cast<float>(s.frame_length), 0.25f);
  if (s.step == 0.0f) s.phase = 0.0f;
}

float pitch_shifter_process(PitchShifter& s, float input) {
  const float x = std::isfinite(input) ? std::clamp(input, -1.0f, 1.0f) : 0.0f;
  s.buffer[s.write_position] = x;
  s.write_position = s.write_position + 1 == s.buffer.size() ? 0 : s.write_position + 1;
  if (s.step == 0.0f) return x;
  const float pa = s.phase;
  const float pb = wrap_unit(s.phase + 0.5f);
  const float tap_a = read_tap(s, pa);
  const float tap_b = read_tap(s, pb);
  const float wa = hann_weight(pa);
  const float wb = hann_weight(pb);
  const float y = (tap_a * wa + tap_b * wb) / std::max(wa + wb, 1e-6f);
  s.phase = wrap_unit(s.phase + s.step);
  return std::clamp(y, -1.0f, 1.0f);
}

void pitch_shifter_reset(PitchShifter& s) {
  std::fill(s.buffer.begin(), s.buffer.end(), 0.0f);
  s.write_position = 0;
  s.phase = 0.0f;
}

}  // namespace fx_core::pitch
