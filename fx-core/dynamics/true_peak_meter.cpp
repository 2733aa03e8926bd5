#include "fx-core/dynamics/true_peak_meter.hpp"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

namespace fx_core::dynamics {
namespace {

constexpr int kTaps = kTruePeakMeterTaps;
constexpr int kPhases = kTruePeakMeterPhases;
constexpr float kPi = 3.14159265358979323846f;

float sinc_f32(float x) {
  if (std::fabs(x) < 1e-8f) return 1.0f;
  const float px = kPi * x;
  return std::sin(px) / px;
}

}  // namespace

TruePeakMeter true_peak_meter_new() {
  TruePeakMeter m;
  for (int q = 0; q < kPhases; ++q) {
    float sum = 0.0f;
    for (int j = 0; j < kTaps; ++j) {
      const float x = static_cast<float>(j - 12) + static_cast<float>(q) / 4.0f;
      const float w = 0.5f - 0.5f * std::cos(2.0f * kPi * static_cast<float>(j) / 24.0f);
      const float c = w * sinc_f32(x);
      m.table[j * kPhases + q] = c;
      sum += c;
    }
    if (std::fabs(sum) > 1e-9f) {
      for (int j = 0; j < kTaps; ++j) m.table[j * kPhases + q] /= sum;
    }
  }
  return m;
}

void true_peak_meter_clear(TruePeakMeter& m) {
  m.history.fill(0.0f);
  m.position = 0;
}

float true_peak_meter_push(TruePeakMeter& m, float sample) {
  m.history[m.position] = sample;
  m.history[m.position + kTaps] = sample;
  m.position = m.position + 1 == kTaps ? 0 : m.position + 1;
  const float* h = m.history.data() + m.position;
  __m128 acc = _mm_setzero_ps();
  for (int j = 0; j < kTaps; ++j) {
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(m.table.data() + j * kPhases), _mm_set1_ps(h[j])));
  }
  alignas(16) float s[kPhases];
  _mm_store_ps(s, acc);
  float peak = 0.0f;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  return peak;
}

}  // namespace fx_core::dynamics
