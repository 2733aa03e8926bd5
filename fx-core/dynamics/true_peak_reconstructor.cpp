#include "fx-core/dynamics/true_peak_reconstructor.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <type_traits>

#include "fft-core/fft/vector_ops.hpp"

namespace fx_core::dynamics {
namespace {

using fft_core::vec::kLanes;
using fft_core::vec::load;
using fft_core::vec::store;
using fft_core::vec::V4;
using fft_core::vec::V8;

constexpr int kTaps = kTruePeakTaps;
constexpr int kPhases = kTruePeakPhases;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

InterpolationTable build_interpolation_table() {
  InterpolationTable t{};
  t[64 * kPhases + 0] = 1.0f;  // phase 0: the pure delay
  for (int p = 1; p < kPhases; ++p) {
    double c[kTaps];
    double sum = 0.0;
    for (int j = 0; j < kTaps; ++j) {
      const int n = j - 64;
      c[j] = sinc(n + p / 8.0) * sinc(n / 64.0);
      sum += c[j];
    }
    for (int j = 0; j < kTaps; ++j) t[j * kPhases + p] = static_cast<float>(c[j] / sum);
  }
  return t;
}

// Per-phase sums of one window: for each run (0: taps [0, split), 1: taps
// [split, 129)) the sums of table * A and table * C per channel.
struct Sums {
  alignas(32) float a_left[2][kPhases];
  alignas(32) float a_right[2][kPhases];
  alignas(32) float c_left[2][kPhases];
  alignas(32) float c_right[2][kPhases];
};

// Entry layout in the ring: A_left, A_right, C_left, C_right.
void sums_scalar(const float* table, const float* entries, int split, Sums& s) {
  for (int run = 0; run < 2; ++run) {
    const int begin = run == 0 ? 0 : split;
    const int end = run == 0 ? split : kTaps;
    for (int k = 0; k < kPhases; ++k) {
      float al = 0.0f, ar = 0.0f, cl = 0.0f, cr = 0.0f;
      for (int j = begin; j < end; ++j) {
        const float t = table[j * kPhases + k];
        const float* e = entries + 4 * j;
        al = al + t * e[0];
        ar = ar + t * e[1];
        cl = cl + t * e[2];
        cr = cr + t * e[3];
      }
      s.a_left[run][k] = al;
      s.a_right[run][k] = ar;
      s.c_left[run][k] = cl;
      s.c_right[run][k] = cr;
    }
  }
}

// The same sums with the eight phases in vectors of V (two of four or one
// of eight): each phase's lane takes the taps in the scalar loop's order,
// so every width gives the scalar path's bits.
template <class V>
RK_INLINE void sums_lanes(const float* table, const float* entries, int split, Sums& s) {
  constexpr int w = static_cast<int>(kLanes<V>);
  constexpr int kVectors = kPhases / w;
  for (int run = 0; run < 2; ++run) {
    const int begin = run == 0 ? 0 : split;
    const int end = run == 0 ? split : kTaps;
    V al[kVectors] = {}, ar[kVectors] = {}, cl[kVectors] = {}, cr[kVectors] = {};
    for (int j = begin; j < end; ++j) {
      const float* e = entries + 4 * j;
#pragma GCC unroll 2
      for (int v = 0; v < kVectors; ++v) {
        const V t = load<V>(table + j * kPhases + v * w);
        al[v] = al[v] + t * e[0];
        ar[v] = ar[v] + t * e[1];
        cl[v] = cl[v] + t * e[2];
        cr[v] = cr[v] + t * e[3];
      }
    }
#pragma GCC unroll 2
    for (int v = 0; v < kVectors; ++v) {
      store(s.a_left[run] + v * w, al[v]);
      store(s.a_right[run] + v * w, ar[v]);
      store(s.c_left[run] + v * w, cl[v]);
      store(s.c_right[run] + v * w, cr[v]);
    }
  }
}

// The bound of each channel over the phases: per phase |prev| + |mid| +
// |next|, the largest of them (a NaN never wins, as with std::max from 0),
// and which parts hold anything.
TruePeakBounds bounds_scalar(const Sums& s) {
  TruePeakBounds out{0.0f, 0.0f, false, false, false};
  for (int k = 0; k < kPhases; ++k) {
    const float prev_l = s.a_left[0][k], prev_r = s.a_right[0][k];
    const float mid_l = s.c_left[0][k] + s.a_left[1][k], mid_r = s.c_right[0][k] + s.a_right[1][k];
    const float next_l = s.c_left[1][k], next_r = s.c_right[1][k];
    out.left = std::max(out.left, std::fabs(prev_l) + std::fabs(mid_l) + std::fabs(next_l));
    out.right = std::max(out.right, std::fabs(prev_r) + std::fabs(mid_r) + std::fabs(next_r));
    out.prev_part = out.prev_part || prev_l != 0.0f || prev_r != 0.0f;
    out.mid_part = out.mid_part || mid_l != 0.0f || mid_r != 0.0f;
    out.next_part = out.next_part || next_l != 0.0f || next_r != 0.0f;
  }
  return out;
}

// bounds_scalar with the phases in vectors of V: the same sums per phase,
// and the largest taken lane by lane, then across the lanes.
template <class V>
RK_INLINE TruePeakBounds bounds_lanes(const Sums& s) {
  using I = std::conditional_t<kLanes<V> == 8, fft_core::vec::I8, fft_core::vec::I4>;
  constexpr int w = static_cast<int>(kLanes<V>);
  I abs_mask;
  for (int k = 0; k < w; ++k) abs_mask[k] = 0x7fffffff;
  const auto magnitude = [&](V x) { return reinterpret_cast<V>(reinterpret_cast<I>(x) & abs_mask); };
  V top_l = {}, top_r = {};
  I prev = {}, mid = {}, next = {};
  for (int v = 0; v < kPhases / w; ++v) {
    const V prev_l = load<V>(s.a_left[0] + v * w), prev_r = load<V>(s.a_right[0] + v * w);
    const V mid_l = load<V>(s.c_left[0] + v * w) + load<V>(s.a_left[1] + v * w);
    const V mid_r = load<V>(s.c_right[0] + v * w) + load<V>(s.a_right[1] + v * w);
    const V next_l = load<V>(s.c_left[1] + v * w), next_r = load<V>(s.c_right[1] + v * w);
    const V sum_l = magnitude(prev_l) + magnitude(mid_l) + magnitude(next_l);
    const V sum_r = magnitude(prev_r) + magnitude(mid_r) + magnitude(next_r);
    top_l = sum_l > top_l ? sum_l : top_l;
    top_r = sum_r > top_r ? sum_r : top_r;
    prev |= (prev_l != 0.0f) | (prev_r != 0.0f);
    mid |= (mid_l != 0.0f) | (mid_r != 0.0f);
    next |= (next_l != 0.0f) | (next_r != 0.0f);
  }
  TruePeakBounds out{0.0f, 0.0f, false, false, false};
  for (int k = 0; k < w; ++k) {
    out.left = std::max(out.left, top_l[k]);
    out.right = std::max(out.right, top_r[k]);
    out.prev_part = out.prev_part || prev[k] != 0;
    out.mid_part = out.mid_part || mid[k] != 0;
    out.next_part = out.next_part || next[k] != 0;
  }
  return out;
}

TruePeakBounds bounds_sse(const float* table, const float* entries, int split) {
  Sums s;
  sums_lanes<V4>(table, entries, split, s);
  return bounds_lanes<V4>(s);
}

RK_AVX TruePeakBounds bounds_avx(const float* table, const float* entries, int split) {
  Sums s;
  sums_lanes<V8>(table, entries, split, s);
  return bounds_lanes<V8>(s);
}

constexpr int kGroup = kTruePeakGroup;

// A frame's sums over entries [begin, end) of a group's span into acc, for
// the frames of the group that lie in `frames` (bit i for frame i). Frame
// i's window starts at entry i, so its tap for entry e is e - i; each
// frame's accumulators take their taps in increasing order, as sums_lanes
// does.
template <class V, bool AllFrames>
RK_INLINE void group_run(const float* table, const float* entries, int begin, int end, V (&acc)[kGroup][4]) {
  for (int e = begin; e < end; ++e) {
    const float* en = entries + 4 * e;
    const V b0 = fft_core::vec::broadcast<V>(en + 0);
    const V b1 = fft_core::vec::broadcast<V>(en + 1);
    const V b2 = fft_core::vec::broadcast<V>(en + 2);
    const V b3 = fft_core::vec::broadcast<V>(en + 3);
#pragma GCC unroll 4
    for (int i = 0; i < kGroup; ++i) {
      if (!AllFrames && (e < i || e > i + kTaps - 1)) continue;
      const V t = load<V>(table + (e - i) * kPhases);
      acc[i][0] = acc[i][0] + t * b0;
      acc[i][1] = acc[i][1] + t * b1;
      acc[i][2] = acc[i][2] + t * b2;
      acc[i][3] = acc[i][3] + t * b3;
    }
  }
}

template <class V>
RK_INLINE void group_store(const V (&acc)[kGroup][4], int run, Sums* s) {
#pragma GCC unroll 4
  for (int i = 0; i < kGroup; ++i) {
    store(s[i].a_left[run], acc[i][0]);
    store(s[i].a_right[run], acc[i][1]);
    store(s[i].c_left[run], acc[i][2]);
    store(s[i].c_right[run], acc[i][3]);
  }
}

// The sums of a group's frames in eight-phase vectors. `entries` is frame
// 0's oldest; frame i's first run takes entries [i, split) and its second
// [split, 129 + i), so the runs of all frames change at the same entry.
template <class V>
RK_INLINE void group_sums(const float* table, const float* entries, int split, Sums* s) {
  static_assert(kLanes<V> == kPhases);
  V acc[kGroup][4] = {};
  group_run<V, false>(table, entries, 0, kGroup - 1, acc);
  group_run<V, true>(table, entries, kGroup - 1, split, acc);
  group_store(acc, 0, s);
  V acc1[kGroup][4] = {};
  group_run<V, true>(table, entries, split, kTaps, acc1);
  group_run<V, false>(table, entries, kTaps, kTaps + kGroup - 1, acc1);
  group_store(acc1, 1, s);
}

template <class V>
RK_INLINE void group_bounds(const float* table, const float* entries, int split, const bool* live,
                            TruePeakBounds* out) {
  Sums s[kGroup];
  group_sums<V>(table, entries, split, s);
  for (int i = 0; i < kGroup; ++i) {
    out[i] = live[i] ? bounds_lanes<V>(s[i]) : TruePeakBounds{0.0f, 0.0f, false, false, false};
  }
}

// With AVX-512's 32 registers the sixteen accumulators and their operands
// stay in registers.
RK_AVX512 void group_bounds_avx512(const float* table, const float* entries, int split, const bool* live,
                                   TruePeakBounds* out) {
  group_bounds<V8>(table, entries, split, live, out);
}

RK_AVX void group_bounds_avx(const float* table, const float* entries, int split, const bool* live,
                             TruePeakBounds* out) {
  group_bounds<V8>(table, entries, split, live, out);
}

}  // namespace

const InterpolationTable& interpolation_table() {
  static const InterpolationTable table = build_interpolation_table();
  return table;
}

bool simd_path_supported(SimdPath path) { return path != SimdPath::kAvx || fft_core::vec::kHasAvx; }

SimdPath best_simd_path() { return fft_core::vec::kHasAvx ? SimdPath::kAvx : SimdPath::kSse; }

TruePeakReconstructor true_peak_reconstructor_new() { return true_peak_reconstructor_new(best_simd_path()); }

TruePeakReconstructor true_peak_reconstructor_new(SimdPath path) {
  TruePeakReconstructor r;
  r.table = &interpolation_table();
  r.path = simd_path_supported(path) ? path : SimdPath::kScalar;
  return r;
}

void true_peak_reconstructor_reset(TruePeakReconstructor& r) {
  r.ring.fill(0.0f);
  r.non_silent.fill(0);
  r.position = 0;
  r.non_silent_count = 0;
}

TruePeakBounds true_peak_reconstruct(TruePeakReconstructor& r, const TruePeakEntry& e, int split) {
  assert(split >= 1 && split <= kTaps);
  const std::uint8_t now = (e.a_left != 0.0f || e.a_right != 0.0f) ? 1 : 0;
  r.non_silent_count += static_cast<int>(now) - static_cast<int>(r.non_silent[r.position]);
  r.non_silent[r.position] = now;
  const float stored[4] = {e.a_left - e.c_left, e.a_right - e.c_right, e.c_left, e.c_right};
  std::copy(stored, stored + 4, r.ring.data() + 4 * r.position);
  std::copy(stored, stored + 4, r.ring.data() + 4 * (r.position + kTaps));
  r.position = r.position + 1 == kTaps ? 0 : r.position + 1;

  if (r.non_silent_count == 0) return TruePeakBounds{0.0f, 0.0f, false, false, false};

  const float* entries = r.ring.data() + 4 * r.position;
  switch (r.path) {
    case SimdPath::kAvx: return bounds_avx(r.table->data(), entries, split);
    case SimdPath::kSse: return bounds_sse(r.table->data(), entries, split);
    default: {
      Sums s;
      sums_scalar(r.table->data(), entries, split, s);
      return bounds_scalar(s);
    }
  }
}

void true_peak_reconstruct_group(TruePeakReconstructor& r, const TruePeakEntry* entries, int split,
                                 TruePeakBounds* out) {
  assert(split >= kGroup && split <= kTaps);
  const int pos = r.position;
  // Without AVX, or where the group's writes wrap around the ring, one by
  // one.
  if (r.path != SimdPath::kAvx || pos + kGroup > kTaps) {
    for (int i = 0; i < kGroup; ++i) out[i] = true_peak_reconstruct(r, entries[i], split - i);
    return;
  }
  bool live[kGroup];
  bool any = false;
  float stored[kGroup][4];
  for (int i = 0; i < kGroup; ++i) {
    const TruePeakEntry& e = entries[i];
    const std::uint8_t now = (e.a_left != 0.0f || e.a_right != 0.0f) ? 1 : 0;
    r.non_silent_count += static_cast<int>(now) - static_cast<int>(r.non_silent[pos + i]);
    r.non_silent[pos + i] = now;
    live[i] = r.non_silent_count != 0;
    any = any || live[i];
    const float v[4] = {e.a_left - e.c_left, e.a_right - e.c_right, e.c_left, e.c_right};
    std::copy(v, v + 4, stored[i]);
    // The second copies first: frame i reads the first copies of the
    // entries from pos + 1 + i on, which the newer entries overwrite.
    std::copy(v, v + 4, r.ring.data() + 4 * (pos + i + kTaps));
  }
  if (any) {
    const float* window = r.ring.data() + 4 * (pos + 1);
    if (fft_core::vec::kHasAvx512) {
      group_bounds_avx512(r.table->data(), window, split, live, out);
    } else {
      group_bounds_avx(r.table->data(), window, split, live, out);
    }
  } else {
    for (int i = 0; i < kGroup; ++i) out[i] = TruePeakBounds{0.0f, 0.0f, false, false, false};
  }
  for (int i = 0; i < kGroup; ++i) std::copy(stored[i], stored[i] + 4, r.ring.data() + 4 * (pos + i));
  r.position = pos + kGroup == kTaps ? 0 : pos + kGroup;
}

}  // namespace fx_core::dynamics
