#include "fx-core/dynamics/true_peak_reconstructor.hpp"

#include <immintrin.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace fx_core::dynamics {
namespace {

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

__attribute__((target("sse4.1"))) void sums_sse41(const float* table, const float* entries, int split, Sums& s) {
  for (int run = 0; run < 2; ++run) {
    const int begin = run == 0 ? 0 : split;
    const int end = run == 0 ? split : kTaps;
    __m128 al0 = _mm_setzero_ps(), al1 = _mm_setzero_ps(), ar0 = _mm_setzero_ps(), ar1 = _mm_setzero_ps();
    __m128 cl0 = _mm_setzero_ps(), cl1 = _mm_setzero_ps(), cr0 = _mm_setzero_ps(), cr1 = _mm_setzero_ps();
    for (int j = begin; j < end; ++j) {
      const __m128 t0 = _mm_loadu_ps(table + j * kPhases);
      const __m128 t1 = _mm_loadu_ps(table + j * kPhases + 4);
      const float* e = entries + 4 * j;
      const __m128 xal = _mm_set1_ps(e[0]);
      const __m128 xar = _mm_set1_ps(e[1]);
      const __m128 xcl = _mm_set1_ps(e[2]);
      const __m128 xcr = _mm_set1_ps(e[3]);
      al0 = _mm_add_ps(al0, _mm_mul_ps(t0, xal));
      al1 = _mm_add_ps(al1, _mm_mul_ps(t1, xal));
      ar0 = _mm_add_ps(ar0, _mm_mul_ps(t0, xar));
      ar1 = _mm_add_ps(ar1, _mm_mul_ps(t1, xar));
      cl0 = _mm_add_ps(cl0, _mm_mul_ps(t0, xcl));
      cl1 = _mm_add_ps(cl1, _mm_mul_ps(t1, xcl));
      cr0 = _mm_add_ps(cr0, _mm_mul_ps(t0, xcr));
      cr1 = _mm_add_ps(cr1, _mm_mul_ps(t1, xcr));
    }
    _mm_store_ps(s.a_left[run], al0);
    _mm_store_ps(s.a_left[run] + 4, al1);
    _mm_store_ps(s.a_right[run], ar0);
    _mm_store_ps(s.a_right[run] + 4, ar1);
    _mm_store_ps(s.c_left[run], cl0);
    _mm_store_ps(s.c_left[run] + 4, cl1);
    _mm_store_ps(s.c_right[run], cr0);
    _mm_store_ps(s.c_right[run] + 4, cr1);
  }
}

__attribute__((target("avx2"))) void sums_avx2(const float* table, const float* entries, int split, Sums& s) {
  for (int run = 0; run < 2; ++run) {
    const int begin = run == 0 ? 0 : split;
    const int end = run == 0 ? split : kTaps;
    __m256 al = _mm256_setzero_ps(), ar = _mm256_setzero_ps();
    __m256 cl = _mm256_setzero_ps(), cr = _mm256_setzero_ps();
    for (int j = begin; j < end; ++j) {
      const __m256 t = _mm256_loadu_ps(table + j * kPhases);
      const float* e = entries + 4 * j;
      al = _mm256_add_ps(al, _mm256_mul_ps(t, _mm256_broadcast_ss(e + 0)));
      ar = _mm256_add_ps(ar, _mm256_mul_ps(t, _mm256_broadcast_ss(e + 1)));
      cl = _mm256_add_ps(cl, _mm256_mul_ps(t, _mm256_broadcast_ss(e + 2)));
      cr = _mm256_add_ps(cr, _mm256_mul_ps(t, _mm256_broadcast_ss(e + 3)));
    }
    _mm256_store_ps(s.a_left[run], al);
    _mm256_store_ps(s.a_right[run], ar);
    _mm256_store_ps(s.c_left[run], cl);
    _mm256_store_ps(s.c_right[run], cr);
  }
}

}  // namespace

const InterpolationTable& interpolation_table() {
  static const InterpolationTable table = build_interpolation_table();
  return table;
}

bool simd_path_supported(SimdPath path) {
  switch (path) {
    case SimdPath::kAvx2:
      return __builtin_cpu_supports("avx2");
    case SimdPath::kSse41:
      return __builtin_cpu_supports("sse4.1");
    default:
      return true;
  }
}

SimdPath best_simd_path() {
  if (simd_path_supported(SimdPath::kAvx2)) return SimdPath::kAvx2;
  if (simd_path_supported(SimdPath::kSse41)) return SimdPath::kSse41;
  return SimdPath::kScalar;
}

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

  TruePeakBounds out{0.0f, 0.0f, false, false, false};
  if (r.non_silent_count == 0) return out;

  Sums s;
  const float* entries = r.ring.data() + 4 * r.position;
  switch (r.path) {
    case SimdPath::kAvx2:
      sums_avx2(r.table->data(), entries, split, s);
      break;
    case SimdPath::kSse41:
      sums_sse41(r.table->data(), entries, split, s);
      break;
    default:
      sums_scalar(r.table->data(), entries, split, s);
      break;
  }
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

}  // namespace fx_core::dynamics
