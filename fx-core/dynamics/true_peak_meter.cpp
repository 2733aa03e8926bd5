/*
 * Estimates the peak between samples by filtering the last 25 samples with four fractional-delay
 * phases and taking the largest absolute result. The table is built once and stays constant, while
 * the history and its position carry the stream from call to call. Samples can be pushed singly or
 * in blocks; both leave the same history behind, so the two kinds of call can be mixed.
 */
#include "fx-core/dynamics/true_peak_meter.hpp"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

#include "fft-core/fft/vector_ops.hpp"

namespace fx_core::dynamics {
namespace {

constexpr int kTaps = kTruePeakMeterTaps;
constexpr int kPhases = kTruePeakMeterPhases;
constexpr float kPi = 3.14159265358979323846f;

float sinc_f32(float x) {
  // Near zero the quotient would become 0 / 0, so its limit is returned.
  if (std::fabs(x) < 1e-8f) return 1.0f;
  const float px = kPi * x;
  return std::sin(px) / px;
}

using fft_core::vec::kLanes;
using fft_core::vec::load;

// Samples a block takes in one pass.
constexpr std::size_t kChunk = 64;

// The largest reading of outputs [0, count) and `peak`: output t's window
// is x[t .. t + 24]. Each vector holds one phase of kLanes<V> neighbouring
// outputs, and every phase sums its taps in order from 0, as the push
// does; a NaN phase never wins (the max takes the running peak then, as
// std::max from the peak does).
template <class V>
RK_INLINE float block_peak(const float* table, const float* x, std::size_t count, float peak) {
  constexpr std::size_t w = kLanes<V>;
  using I = std::conditional_t<w == 8, fft_core::vec::I8, fft_core::vec::I4>;
  I abs_mask;
  for (std::size_t k = 0; k < w; ++k) abs_mask[k] = 0x7fffffff;
  V top = fft_core::vec::splat<V>(peak);
  std::size_t t = 0;
  for (; t + w <= count; t += w) {
    V acc[kPhases] = {};
    for (int j = 0; j < kTaps; ++j) {
      const V v = load<V>(x + t + static_cast<std::size_t>(j));
#pragma GCC unroll 4
      for (int q = 0; q < kPhases; ++q) acc[q] = acc[q] + fft_core::vec::broadcast<V>(table + j * kPhases + q) * v;
    }
#pragma GCC unroll 4
    for (int q = 0; q < kPhases; ++q) {
      const V a = reinterpret_cast<V>(reinterpret_cast<I>(acc[q]) & abs_mask);
      // The comparison is false for a NaN, which leaves the running peak in place.
      top = a > top ? a : top;
    }
  }
  for (std::size_t k = 0; k < w; ++k) peak = std::max(peak, top[k]);
  // Takes the outputs that do not fill a vector: a count of 13 with 8 lanes leaves five. Full
  // chunks of 64 leave none.
  for (; t < count; ++t) {
    float s[kPhases] = {};
    for (int j = 0; j < kTaps; ++j) {
      for (int q = 0; q < kPhases; ++q) s[q] = s[q] + table[j * kPhases + q] * x[t + static_cast<std::size_t>(j)];
    }
    for (float v : s) peak = std::max(peak, std::fabs(v));
  }
  return peak;
}

RK_AVX float block_peak_avx(const float* table, const float* x, std::size_t count, float peak) {
  return block_peak<fft_core::vec::V8>(table, x, count, peak);
}

}  // namespace

TruePeakMeter true_peak_meter_new() {
  TruePeakMeter m;
  for (int q = 0; q < kPhases; ++q) {
    float sum = 0.0f;
    for (int j = 0; j < kTaps; ++j) {
      // Tap 12 is the centre and q shifts the sinc by quarters of a sample; at q = 2 the two
      // nearest taps, 11 and 12, sit at -0.5 and 0.5.
      const float x = static_cast<float>(j - 12) + static_cast<float>(q) / 4.0f;
      const float w = 0.5f - 0.5f * std::cos(2.0f * kPi * static_cast<float>(j) / 24.0f);
      const float c = w * sinc_f32(x);
      m.table[j * kPhases + q] = c;
      sum += c;
    }
    if (std::fabs(sum) > 1e-9f) {
      // Dividing by the sum gives each phase unit gain for a constant signal, so a steady level
      // reads as itself.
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
  // The second copy, 25 places on, lets any window be read as one run without wrapping. After the
  // position advances, it points at the oldest sample, so h[0] is the oldest and h[24] the newest.
  m.history[m.position + kTaps] = sample;
  m.position = m.position + 1 == kTaps ? 0 : m.position + 1;
  const float* h = m.history.data() + m.position;
  __m128 acc = _mm_setzero_ps();
  for (int j = 0; j < kTaps; ++j) {
    // One table row holds the four phases of a tap, so a single register sums all phases together.
    // The aligned load needs the table on a 16-byte boundary.
    acc = _mm_add_ps(acc, _mm_mul_ps(_mm_load_ps(m.table.data() + j * kPhases), _mm_set1_ps(h[j])));
  }
  alignas(16) float s[kPhases];
  _mm_store_ps(s, acc);
  float peak = 0.0f;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  return peak;
}

float true_peak_meter_push_block(TruePeakMeter& m, std::span<const float> samples) {
  // The 24 newest samples, then the chunk: every window one run.
  float x[kTaps - 1 + kChunk];
  float peak = 0.0f;
  for (std::size_t done = 0; done < samples.size(); done += kChunk) {
    const std::size_t count = std::min(kChunk, samples.size() - done);
    // The position marks the oldest sample, which the next output no longer needs, so copying
    // starts one later. The 24 samples kept plus the chunk give exactly count windows of 25.
    std::copy_n(m.history.data() + m.position + 1, kTaps - 1, x);
    std::copy_n(samples.data() + done, count, x + kTaps - 1);
    peak = fft_core::vec::kHasAvx ? block_peak_avx(m.table.data(), x, count, peak)
                                  : block_peak<fft_core::vec::V4>(m.table.data(), x, count, peak);
    // The history is updated only after the chunk is measured, and must be complete before the
    // next pass copies its 24 samples from it.
    for (std::size_t t = 0; t < count; ++t) {
      const float v = x[kTaps - 1 + t];
      m.history[static_cast<std::size_t>(m.position)] = v;
      m.history[static_cast<std::size_t>(m.position + kTaps)] = v;
      m.position = m.position + 1 == kTaps ? 0 : m.position + 1;
    }
  }
  return peak;
}

}  // namespace fx_core::dynamics
