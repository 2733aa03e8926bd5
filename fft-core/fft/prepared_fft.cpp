#include "fft-core/fft/prepared_fft.hpp"

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "base/fatal.hpp"

namespace fft_core::fft {
namespace {

// Every butterfly, whatever the code path, computes exactly
//   forward  t = (c*xr + s*xi, c*xi - s*xr)
//   inverse  t = (c*xr - s*xi, s*xr + c*xi)
//   upper = lower - t, lower = lower + t
// with separate multiplies and adds, so the vector paths, the scalar path
// and the sliced transform give bit-identical results.

const bool kHasAvx = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx") != 0;
}();

std::size_t log2_of(std::size_t n) { return static_cast<std::size_t>(std::countr_zero(n)); }

void check_size(std::size_t n) {
  if (n < 2 || !std::has_single_bit(n)) {
    rk::fatal("FFT size must be a power of two >= 2");
  }
  if (log2_of(n) > 32) {
    rk::fatal("FFT size must fit the bit-reversal table");
  }
}

void check_lengths(const PreparedFft& fft, std::span<float> re, std::span<float> im) {
  if (re.size() != fft.size || im.size() != fft.size) {
    rk::fatal("FFT array length " + std::to_string(re.size() != fft.size ? re.size() : im.size()) +
          " does not match the prepared size " + std::to_string(fft.size));
  }
}

void apply_swaps(const FftSwapPair* pairs, std::size_t count, float* re, float* im) {
  for (std::size_t p = 0; p < count; ++p) {
    const std::uint32_t a = pairs[p].first;
    const std::uint32_t b = pairs[p].second;
    std::swap(re[a], re[b]);
    std::swap(im[a], im[b]);
  }
}

template <bool Inverse>
inline void butterfly(float* re, float* im, std::size_t lo, std::size_t hi, float c, float s) {
  const float xr = re[hi];
  const float xi = im[hi];
  float tr;
  float ti;
  if constexpr (Inverse) {
    tr = c * xr - s * xi;
    ti = s * xr + c * xi;
  } else {
    tr = c * xr + s * xi;
    ti = c * xi - s * xr;
  }
  re[hi] = re[lo] - tr;
  im[hi] = im[lo] - ti;
  re[lo] = re[lo] + tr;
  im[lo] = im[lo] + ti;
}

template <bool Inverse>
void stage_scalar(float* re, float* im, std::size_t n, std::size_t h, const float* ct, const float* st) {
  for (std::size_t block = 0; block < n; block += 2 * h) {
    for (std::size_t k = 0; k < h; ++k) {
      butterfly<Inverse>(re, im, block + k, block + k + h, ct[k], st[k]);
    }
  }
}

// SSE (baseline on x86-64): stages with h >= 4.
template <bool Inverse>
void stage_sse(float* re, float* im, std::size_t n, std::size_t h, const float* ct, const float* st) {
  for (std::size_t block = 0; block < n; block += 2 * h) {
    float* lr = re + block;
    float* li = im + block;
    float* ur = lr + h;
    float* ui = li + h;
    for (std::size_t k = 0; k < h; k += 4) {
      const __m128 c = _mm_loadu_ps(ct + k);
      const __m128 s = _mm_loadu_ps(st + k);
      const __m128 xr = _mm_loadu_ps(ur + k);
      const __m128 xi = _mm_loadu_ps(ui + k);
      __m128 tr;
      __m128 ti;
      if constexpr (Inverse) {
        tr = _mm_sub_ps(_mm_mul_ps(c, xr), _mm_mul_ps(s, xi));
        ti = _mm_add_ps(_mm_mul_ps(s, xr), _mm_mul_ps(c, xi));
      } else {
        tr = _mm_add_ps(_mm_mul_ps(c, xr), _mm_mul_ps(s, xi));
        ti = _mm_sub_ps(_mm_mul_ps(c, xi), _mm_mul_ps(s, xr));
      }
      const __m128 ar = _mm_loadu_ps(lr + k);
      const __m128 ai = _mm_loadu_ps(li + k);
      _mm_storeu_ps(ur + k, _mm_sub_ps(ar, tr));
      _mm_storeu_ps(ui + k, _mm_sub_ps(ai, ti));
      _mm_storeu_ps(lr + k, _mm_add_ps(ar, tr));
      _mm_storeu_ps(li + k, _mm_add_ps(ai, ti));
    }
  }
}

#define RK_AVX __attribute__((target("avx")))

template <bool Inverse>
RK_AVX inline void twiddle_avx(__m256 c, __m256 s, __m256 xr, __m256 xi, __m256& tr, __m256& ti) {
  if constexpr (Inverse) {
    tr = _mm256_sub_ps(_mm256_mul_ps(c, xr), _mm256_mul_ps(s, xi));
    ti = _mm256_add_ps(_mm256_mul_ps(s, xr), _mm256_mul_ps(c, xi));
  } else {
    tr = _mm256_add_ps(_mm256_mul_ps(c, xr), _mm256_mul_ps(s, xi));
    ti = _mm256_sub_ps(_mm256_mul_ps(c, xi), _mm256_mul_ps(s, xr));
  }
}

// AVX: stages with h >= 8, twiddles read in order from the stage's block.
template <bool Inverse>
RK_AVX void stage_avx(float* re, float* im, std::size_t n, std::size_t h, const float* ct, const float* st) {
  for (std::size_t block = 0; block < n; block += 2 * h) {
    float* lr = re + block;
    float* li = im + block;
    float* ur = lr + h;
    float* ui = li + h;
    for (std::size_t k = 0; k < h; k += 8) {
      __m256 tr;
      __m256 ti;
      twiddle_avx<Inverse>(_mm256_loadu_ps(ct + k), _mm256_loadu_ps(st + k), _mm256_loadu_ps(ur + k),
                           _mm256_loadu_ps(ui + k), tr, ti);
      const __m256 ar = _mm256_loadu_ps(lr + k);
      const __m256 ai = _mm256_loadu_ps(li + k);
      _mm256_storeu_ps(ur + k, _mm256_sub_ps(ar, tr));
      _mm256_storeu_ps(ui + k, _mm256_sub_ps(ai, ti));
      _mm256_storeu_ps(lr + k, _mm256_add_ps(ar, tr));
      _mm256_storeu_ps(li + k, _mm256_add_ps(ai, ti));
    }
  }
}

// AVX, h = 1 and h = 2: sixteen elements at a time, lower and upper halves
// gathered by shuffles, the same arithmetic as every other path.
template <bool Inverse, int H>
RK_AVX void stage_small_avx(float* re, float* im, std::size_t n, const float* ct, const float* st) {
  __m256 c;
  __m256 s;
  if constexpr (H == 1) {
    c = _mm256_set1_ps(ct[0]);
    s = _mm256_set1_ps(st[0]);
  } else {
    c = _mm256_setr_ps(ct[0], ct[1], ct[0], ct[1], ct[0], ct[1], ct[0], ct[1]);
    s = _mm256_setr_ps(st[0], st[1], st[0], st[1], st[0], st[1], st[0], st[1]);
  }
  for (std::size_t i = 0; i < n; i += 16) {
    const __m256 ar = _mm256_loadu_ps(re + i);
    const __m256 br = _mm256_loadu_ps(re + i + 8);
    const __m256 ai = _mm256_loadu_ps(im + i);
    const __m256 bi = _mm256_loadu_ps(im + i + 8);
    __m256 lr;
    __m256 ur;
    __m256 li;
    __m256 ui;
    if constexpr (H == 1) {
      lr = _mm256_shuffle_ps(ar, br, _MM_SHUFFLE(2, 0, 2, 0));
      ur = _mm256_shuffle_ps(ar, br, _MM_SHUFFLE(3, 1, 3, 1));
      li = _mm256_shuffle_ps(ai, bi, _MM_SHUFFLE(2, 0, 2, 0));
      ui = _mm256_shuffle_ps(ai, bi, _MM_SHUFFLE(3, 1, 3, 1));
    } else {
      lr = _mm256_shuffle_ps(ar, br, _MM_SHUFFLE(1, 0, 1, 0));
      ur = _mm256_shuffle_ps(ar, br, _MM_SHUFFLE(3, 2, 3, 2));
      li = _mm256_shuffle_ps(ai, bi, _MM_SHUFFLE(1, 0, 1, 0));
      ui = _mm256_shuffle_ps(ai, bi, _MM_SHUFFLE(3, 2, 3, 2));
    }
    __m256 tr;
    __m256 ti;
    twiddle_avx<Inverse>(c, s, ur, ui, tr, ti);
    const __m256 nur = _mm256_sub_ps(lr, tr);
    const __m256 nui = _mm256_sub_ps(li, ti);
    const __m256 nlr = _mm256_add_ps(lr, tr);
    const __m256 nli = _mm256_add_ps(li, ti);
    if constexpr (H == 1) {
      _mm256_storeu_ps(re + i, _mm256_unpacklo_ps(nlr, nur));
      _mm256_storeu_ps(re + i + 8, _mm256_unpackhi_ps(nlr, nur));
      _mm256_storeu_ps(im + i, _mm256_unpacklo_ps(nli, nui));
      _mm256_storeu_ps(im + i + 8, _mm256_unpackhi_ps(nli, nui));
    } else {
      _mm256_storeu_ps(re + i, _mm256_shuffle_ps(nlr, nur, _MM_SHUFFLE(1, 0, 1, 0)));
      _mm256_storeu_ps(re + i + 8, _mm256_shuffle_ps(nlr, nur, _MM_SHUFFLE(3, 2, 3, 2)));
      _mm256_storeu_ps(im + i, _mm256_shuffle_ps(nli, nui, _MM_SHUFFLE(1, 0, 1, 0)));
      _mm256_storeu_ps(im + i + 8, _mm256_shuffle_ps(nli, nui, _MM_SHUFFLE(3, 2, 3, 2)));
    }
  }
}

template <bool Inverse>
void transform(const PreparedFft& fft, float* re, float* im) {
  const std::size_t n = fft.size;
  apply_swaps(fft.swaps.data(), fft.swaps.size(), re, im);
  for (std::size_t h = 1; h < n; h *= 2) {
    const float* ct = fft.cos_table.data() + (n - 2 * h);
    const float* st = fft.sin_table.data() + (n - 2 * h);
    if (kHasAvx && n >= 16 && h == 1) {
      stage_small_avx<Inverse, 1>(re, im, n, ct, st);
    } else if (kHasAvx && n >= 16 && h == 2) {
      stage_small_avx<Inverse, 2>(re, im, n, ct, st);
    } else if (kHasAvx && h >= 8) {
      stage_avx<Inverse>(re, im, n, h, ct, st);
    } else if (h >= 4) {
      stage_sse<Inverse>(re, im, n, h, ct, st);
    } else {
      stage_scalar<Inverse>(re, im, n, h, ct, st);
    }
  }
}

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

}  // namespace

FftTableSizes prepared_fft_table_sizes(std::size_t n) {
  check_size(n);
  const std::size_t bits = log2_of(n);
  const std::size_t palindromes = std::size_t{1} << ((bits + 1) / 2);
  return {n - 1, n - 1, (n - palindromes) / 2};
}

PreparedFft prepared_fft_new(std::size_t n) {
  check_size(n);
  PreparedFft fft;
  fft.size = n;
  fft.cos_table.reserve(n - 1);
  fft.sin_table.reserve(n - 1);
  const std::size_t half = n / 2;
  for (std::size_t k = 0; k < half; ++k) {
    const float angle = static_cast<float>(k) * 6.2831855f / static_cast<float>(n);
    fft.cos_table.push_back(std::cos(angle));
    fft.sin_table.push_back(std::sin(angle));
  }
  const std::size_t bits = log2_of(n);
  for (std::size_t j = 1; j < bits; ++j) {
    const std::size_t stride = std::size_t{1} << j;
    for (std::size_t k = 0; k < (n >> (j + 1)); ++k) {
      fft.cos_table.push_back(fft.cos_table[k * stride]);
      fft.sin_table.push_back(fft.sin_table[k * stride]);
    }
  }
  fft.swaps.reserve(prepared_fft_table_sizes(n).swap_pairs);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t r = 0;
    for (std::size_t b = 0; b < bits; ++b) {
      r |= ((i >> b) & 1u) << (bits - 1 - b);
    }
    if (r > i) {
      fft.swaps.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(r)});
    }
  }
  return fft;
}

void prepared_fft_forward(const PreparedFft& fft, std::span<float> re, std::span<float> im) {
  check_lengths(fft, re, im);
  transform<false>(fft, re.data(), im.data());
}

void prepared_fft_inverse(const PreparedFft& fft, std::span<float> re, std::span<float> im) {
  check_lengths(fft, re, im);
  transform<true>(fft, re.data(), im.data());
  const float scale = 1.0f / static_cast<float>(fft.size);
  for (std::size_t i = 0; i < fft.size; ++i) {
    re[i] *= scale;
    im[i] *= scale;
  }
}

bool prepared_fft_forward_step(const PreparedFft& fft, std::span<float> re, std::span<float> im,
                               FftProgress& progress, std::size_t budget) {
  check_lengths(fft, re, im);
  const std::size_t n = fft.size;
  const std::size_t pairs = fft.swaps.size();
  const std::size_t swap_limit = saturating_add(progress.swaps_done, budget);
  const std::size_t swap_end = std::min(swap_limit, pairs);
  if (swap_end > progress.swaps_done) {
    apply_swaps(fft.swaps.data() + progress.swaps_done, swap_end - progress.swaps_done, re.data(), im.data());
  }
  progress.swaps_done = swap_end;
  std::size_t h = progress.half_span == 0 ? 1 : progress.half_span;
  progress.half_span = h;
  if (swap_limit <= pairs || h >= n) {
    return h == n;
  }
  std::size_t remaining = swap_limit - swap_end;
  float* r = re.data();
  float* i = im.data();
  const std::size_t half = n / 2;
  for (;;) {
    const std::size_t until = saturating_add(progress.butterflies_done, remaining);
    const std::size_t stop = std::min(half, until);
    const float* ct = fft.cos_table.data() + (n - 2 * h);
    const float* st = fft.sin_table.data() + (n - 2 * h);
    for (std::size_t p = progress.butterflies_done; p < stop; ++p) {
      const std::size_t k = p % h;
      const std::size_t lo = 2 * p - k;
      butterfly<false>(r, i, lo, lo + h, ct[k], st[k]);
    }
    progress.butterflies_done = stop;
    if (until >= half) {
      h *= 2;
      progress.half_span = h;
      progress.butterflies_done = 0;
    }
    remaining = until - stop;
    if (until == stop || h >= n) {
      break;
    }
  }
  return h == n;
}

}  // namespace fft_core::fft
