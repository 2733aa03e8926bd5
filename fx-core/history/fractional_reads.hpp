#pragma once
// Fractional reads of a HistoryBuffer at delays measured in samples, as the
// delay-based effects use them. All reads happen before the frame's write
// (delay 1 is the newest sample). Every function is real-time safe.
//
// Valid ranges (a read outside them is a programming error and aborts):
//   linear:  1 <= floor(d), floor(d) + 1 <= length
//   cubic:   1 <= floor(d), floor(d) + 2 <= length
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "base/fatal.hpp"
#include "fx-core/history/buffer.hpp"

namespace fx_core::history {

// floor(d) as an unsigned count, saturating: negative or NaN gives 0, values
// beyond the range give the largest count.
inline std::uint64_t saturating_floor_u64(double d) {
  if (!(d > 0.0)) return 0;
  // Below 2^63 truncation through a signed count is the floor of a
  // positive value, in one conversion.
  if (d < 9223372036854775808.0) return static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
  if (d >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(d);  // whole numbers from 2^52 on
}

// A delay split into its whole samples and fraction, computed once for a
// read position that stays put over many frames.
struct CubicTap {
  std::uint64_t whole = 1;
  float fraction = 0.0f;
};

inline CubicTap cubic_tap(double d) {
  const std::uint64_t n = saturating_floor_u64(d);
  return {n, static_cast<float>(d - static_cast<double>(n))};
}

// The linear read at a tap placed beforehand (the same result as the read
// at the delay the tap was placed for).
inline float history_read_linear(const HistoryBuffer& h, CubicTap tap) {
  const std::uint64_t n = tap.whole;
  if (n == 0 || n >= h.length) [[unlikely]]
    rk::fatal("linear history read outside the valid delay range");
  const float t = tap.fraction;
  const std::uint64_t i = h.index_at(n);
  const float a = h.samples[i];
  const float b = h.samples[i != 0 ? i - 1 : h.length - 1];
  return a + (b - a) * t;
}

// a + (b - a) * t with a, b the samples at delays floor(d) and floor(d) + 1.
inline float history_read_linear(const HistoryBuffer& h, double d) { return history_read_linear(h, cubic_tap(d)); }

// For delays that may fall below one sample. `x` is the value about to be
// written this frame (delay 0).
inline float history_read_subsample(const HistoryBuffer& h, double d, float x) {
  if (d < 1.0) {
    const float newest = h.samples[h.index_at(1)];
    return x + (newest - x) * static_cast<float>(d);
  }
  return history_read_linear(h, d);
}

// 4-point Catmull-Rom between the samples at delays floor(d) and floor(d)+1,
// with neighbours at delays floor(d) - 1 (newer) and floor(d) + 2 (older).
// Single precision throughout; at t = 0 it returns the sample at floor(d).
inline float history_read_cubic(const HistoryBuffer& h, CubicTap tap) {
  const std::uint64_t n = tap.whole;
  if (n == 0 || n + 2 > h.length) [[unlikely]]
    rk::fatal("cubic history read outside the valid delay range");
  const float t = tap.fraction;
  // Older samples sit at lower indices: the four taps are contiguous unless
  // they straddle the ring's start.
  const std::uint64_t newest = h.index_at(n - 1);
  float ym, y0, y1, y2;
  if (newest >= 3) {
    const float* p = h.samples.data() + (newest - 3);
    y2 = p[0];
    y1 = p[1];
    y0 = p[2];
    ym = p[3];
  } else {
    ym = h.samples[newest];
    y0 = h.samples[h.index_at(n)];
    y1 = h.samples[h.index_at(n + 1)];
    y2 = h.samples[h.index_at(n + 2)];
  }
  const float m0 = (y1 - ym) * 0.5f;
  const float m1 = (y2 - y0) * 0.5f;
  const float s = y1 - y0;
  return ((((m1 + m0) - 2.0f * s) * t + (3.0f * s - 2.0f * m0 - m1)) * t + m0) * t + y0;
}

inline float history_read_cubic(const HistoryBuffer& h, double d) { return history_read_cubic(h, cubic_tap(d)); }

struct ModulatedRead {
  float cubic;
  float linear;
};

// Reads at base + clamp(offset, 2 - base, base - 2): never below 2 samples,
// never beyond 2 * base - 2. `base` must be at least 2 samples.
inline ModulatedRead history_read_modulated(const HistoryBuffer& h, double base, double offset) {
  if (!(base >= 2.0)) [[unlikely]]
    rk::fatal("modulated history read needs a base delay of at least 2 samples");
  const double lo = 2.0 - base;
  const double hi = base - 2.0;
  const double clamped = offset < lo ? lo : (offset > hi ? hi : offset);
  const double d = base + clamped;
  return {history_read_cubic(h, d), history_read_linear(h, d)};
}

// Cubic reads at two delays blended by w (the caller's crossfade weight);
// w == 1 exactly reads only the new delay.
inline float history_read_crossfaded(const HistoryBuffer& h, double old_delay, double new_delay, float w) {
  if (w == 1.0f) return history_read_cubic(h, new_delay);
  const float c = history_read_cubic(h, old_delay);
  const float n = history_read_cubic(h, new_delay);
  return c + (n - c) * w;
}

// Smoothstep crossfade between a previous and a current delay (or a pair of
// delays compared as one value), shared by the effects that change delays
// without zipper noise. While `counter` is below `length` the output blends
// previous -> current by w = (3 - 2p) p^2 with p = counter / length (single
// precision); requests made meanwhile wait until it ends. The first frame of
// a crossfade sounds entirely at the previous delay.
template <class Delay = double>
struct DelayCrossfade {
  Delay previous{};
  Delay current{};
  std::uint64_t counter = 0;
  std::uint64_t length = 1;

  // Sits at `delay` with no crossfade running.
  void snap(Delay delay) {
    previous = current = delay;
    counter = length;
  }
  bool running() const { return counter < length; }
  // Takes a new delay request unless a crossfade is still running.
  void request(Delay delay) {
    if (running() || delay == current) return;
    previous = current;
    current = delay;
    counter = 0;
  }
  // Weight of the current delay for this frame (1 when no crossfade runs);
  // advances the counter.
  float step_weight() {
    if (!running()) return 1.0f;
    const float p = static_cast<float>(counter) / static_cast<float>(length);
    ++counter;
    return (3.0f - 2.0f * p) * p * p;
  }
};

}  // namespace fx_core::history
