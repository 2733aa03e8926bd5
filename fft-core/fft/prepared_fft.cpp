#include "fft-core/fft/prepared_fft.hpp"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "base/fatal.hpp"
#include "fft-core/fft/vector_ops.hpp"

namespace fft_core::fft {
namespace {

// Every butterfly, whatever the code path, computes exactly
//   forward  t = (c*xr + s*xi, c*xi - s*xr)
//   inverse  t = (c*xr - s*xi, s*xr + c*xi)
//   upper = lower - t, lower = lower + t
// with separate multiplies and adds, so the vector paths, the scalar path
// and the sliced transform give bit-identical results.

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

using vec::kHasAvx;
using vec::load;
using vec::store;
using vec::V4;
using vec::V8;

// t = twiddle x (xr, xi), in the fixed operation order of the header note.
template <bool Inverse, class V>
RK_INLINE void twiddle(V c, V s, V xr, V xi, V& tr, V& ti) {
  if constexpr (Inverse) {
    tr = c * xr - s * xi;
    ti = s * xr + c * xi;
  } else {
    tr = c * xr + s * xi;
    ti = c * xi - s * xr;
  }
}

// One butterfly on registers: (lo, hi) <- (lo + t, lo - t).
template <bool Inverse, class V>
RK_INLINE void butterfly_v(V c, V s, V& lr, V& li, V& hr, V& hi) {
  V tr;
  V ti;
  twiddle<Inverse>(c, s, hr, hi, tr, ti);
  hr = lr - tr;
  hi = li - ti;
  lr = lr + tr;
  li = li + ti;
}

// One radix-2 stage of half-span h >= lanes of V.
template <bool Inverse, class V>
RK_INLINE void stage_v(float* re, float* im, std::size_t n, std::size_t h, const float* ct, const float* st) {
  constexpr std::size_t w = sizeof(V) / sizeof(float);
  for (std::size_t block = 0; block < n; block += 2 * h) {
    float* lr = re + block;
    float* li = im + block;
    float* ur = lr + h;
    float* ui = li + h;
    for (std::size_t k = 0; k < h; k += w) {
      V a = load<V>(lr + k), b = load<V>(li + k), c = load<V>(ur + k), d = load<V>(ui + k);
      butterfly_v<Inverse>(load<V>(ct + k), load<V>(st + k), a, b, c, d);
      store(lr + k, a);
      store(li + k, b);
      store(ur + k, c);
      store(ui + k, d);
    }
  }
}

// Two radix-2 stages, half-spans h and 2h, in one pass over the data: each
// block of 4h is loaded once, goes through both stages in registers (the
// same butterflies with the same twiddles, so the same bits as two passes)
// and is stored once. h >= lanes of V.
template <bool Inverse, class V>
RK_INLINE void stage_pair_v(float* re, float* im, std::size_t n, std::size_t h, const float* ct1, const float* st1,
                            const float* ct2, const float* st2) {
  constexpr std::size_t w = sizeof(V) / sizeof(float);
  for (std::size_t block = 0; block < n; block += 4 * h) {
    float* r0 = re + block;
    float* i0 = im + block;
    for (std::size_t k = 0; k < h; k += w) {
      V ar = load<V>(r0 + k), ai = load<V>(i0 + k);
      V br = load<V>(r0 + h + k), bi = load<V>(i0 + h + k);
      V cr = load<V>(r0 + 2 * h + k), ci = load<V>(i0 + 2 * h + k);
      V dr = load<V>(r0 + 3 * h + k), di = load<V>(i0 + 3 * h + k);
      const V c1 = load<V>(ct1 + k);
      const V s1 = load<V>(st1 + k);
      butterfly_v<Inverse>(c1, s1, ar, ai, br, bi);
      butterfly_v<Inverse>(c1, s1, cr, ci, dr, di);
      butterfly_v<Inverse>(load<V>(ct2 + k), load<V>(st2 + k), ar, ai, cr, ci);
      butterfly_v<Inverse>(load<V>(ct2 + h + k), load<V>(st2 + h + k), br, bi, dr, di);
      store(r0 + k, ar);
      store(i0 + k, ai);
      store(r0 + h + k, br);
      store(i0 + h + k, bi);
      store(r0 + 2 * h + k, cr);
      store(i0 + 2 * h + k, ci);
      store(r0 + 3 * h + k, dr);
      store(i0 + 3 * h + k, di);
    }
  }
}

// Twiddle block of the stage of half-span h.
const float* cos_block(const PreparedFft& fft, std::size_t h) { return fft.cos_table.data() + (fft.size - 2 * h); }
const float* sin_block(const PreparedFft& fft, std::size_t h) { return fft.sin_table.data() + (fft.size - 2 * h); }

// Stages from half-span h up: pairs of stages while two remain, then a last
// single stage.
template <bool Inverse, class V>
RK_INLINE void stages_from(const PreparedFft& fft, float* re, float* im, std::size_t h) {
  const std::size_t n = fft.size;
  for (; 4 * h <= n; h *= 4) {
    stage_pair_v<Inverse, V>(re, im, n, h, cos_block(fft, h), sin_block(fft, h), cos_block(fft, 2 * h),
                             sin_block(fft, 2 * h));
  }
  if (2 * h <= n) stage_v<Inverse, V>(re, im, n, h, cos_block(fft, h), sin_block(fft, h));
}

// AVX, the stages h = 1, 2, 4 and 8 together: sixteen elements at a time
// stay in registers through all four, lower and upper halves gathered by
// shuffles, the same arithmetic as every other path.
template <bool Inverse>
RK_AVX void first_stages_avx(const PreparedFft& fft, float* re, float* im) {
  const std::size_t n = fft.size;
  const float* ct2 = cos_block(fft, 2);
  const float* st2 = sin_block(fft, 2);
  const __m256 c1 = _mm256_set1_ps(cos_block(fft, 1)[0]);
  const __m256 s1 = _mm256_set1_ps(sin_block(fft, 1)[0]);
  const __m256 c2 = _mm256_setr_ps(ct2[0], ct2[1], ct2[0], ct2[1], ct2[0], ct2[1], ct2[0], ct2[1]);
  const __m256 s2 = _mm256_setr_ps(st2[0], st2[1], st2[0], st2[1], st2[0], st2[1], st2[0], st2[1]);
  const __m256 c4 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(cos_block(fft, 4)));
  const __m256 s4 = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(sin_block(fft, 4)));
  const __m256 c8 = _mm256_loadu_ps(cos_block(fft, 8));
  const __m256 s8 = _mm256_loadu_ps(sin_block(fft, 8));
  for (std::size_t i = 0; i < n; i += 16) {
    __m256 ar = _mm256_loadu_ps(re + i);
    __m256 br = _mm256_loadu_ps(re + i + 8);
    __m256 ai = _mm256_loadu_ps(im + i);
    __m256 bi = _mm256_loadu_ps(im + i + 8);
    // h = 1: even and odd elements.
    V8 lr = _mm256_shuffle_ps(ar, br, _MM_SHUFFLE(2, 0, 2, 0));
    V8 ur = _mm256_shuffle_ps(ar, br, _MM_SHUFFLE(3, 1, 3, 1));
    V8 li = _mm256_shuffle_ps(ai, bi, _MM_SHUFFLE(2, 0, 2, 0));
    V8 ui = _mm256_shuffle_ps(ai, bi, _MM_SHUFFLE(3, 1, 3, 1));
    butterfly_v<Inverse, V8>(c1, s1, lr, li, ur, ui);
    ar = _mm256_unpacklo_ps(lr, ur);
    br = _mm256_unpackhi_ps(lr, ur);
    ai = _mm256_unpacklo_ps(li, ui);
    bi = _mm256_unpackhi_ps(li, ui);
    // h = 2: element pairs.
    lr = _mm256_shuffle_ps(ar, br, _MM_SHUFFLE(1, 0, 1, 0));
    ur = _mm256_shuffle_ps(ar, br, _MM_SHUFFLE(3, 2, 3, 2));
    li = _mm256_shuffle_ps(ai, bi, _MM_SHUFFLE(1, 0, 1, 0));
    ui = _mm256_shuffle_ps(ai, bi, _MM_SHUFFLE(3, 2, 3, 2));
    butterfly_v<Inverse, V8>(c2, s2, lr, li, ur, ui);
    ar = _mm256_shuffle_ps(lr, ur, _MM_SHUFFLE(1, 0, 1, 0));
    br = _mm256_shuffle_ps(lr, ur, _MM_SHUFFLE(3, 2, 3, 2));
    ai = _mm256_shuffle_ps(li, ui, _MM_SHUFFLE(1, 0, 1, 0));
    bi = _mm256_shuffle_ps(li, ui, _MM_SHUFFLE(3, 2, 3, 2));
    // h = 4: 128-bit halves.
    lr = _mm256_permute2f128_ps(ar, br, 0x20);
    ur = _mm256_permute2f128_ps(ar, br, 0x31);
    li = _mm256_permute2f128_ps(ai, bi, 0x20);
    ui = _mm256_permute2f128_ps(ai, bi, 0x31);
    butterfly_v<Inverse, V8>(c4, s4, lr, li, ur, ui);
    V8 xr = _mm256_permute2f128_ps(lr, ur, 0x20);
    V8 yr = _mm256_permute2f128_ps(lr, ur, 0x31);
    V8 xi = _mm256_permute2f128_ps(li, ui, 0x20);
    V8 yi = _mm256_permute2f128_ps(li, ui, 0x31);
    // h = 8: the two registers.
    butterfly_v<Inverse, V8>(c8, s8, xr, xi, yr, yi);
    _mm256_storeu_ps(re + i, xr);
    _mm256_storeu_ps(re + i + 8, yr);
    _mm256_storeu_ps(im + i, xi);
    _mm256_storeu_ps(im + i + 8, yi);
  }
}

// --- bit-reversal permutation in tiles ---------------------------------------
//
// With an index split into bits (a, b, c), a and c of q bits each, the
// bit reversal maps (a, b, c) to (rev c, rev b, rev a). For one middle value
// b the 2^q x 2^q elements (a, c) form a tile of 2^q rows of 2^q contiguous
// elements, row stride 2^(bits - q); the permutation sends it, transposed,
// to the tile of rev b. With source rows loaded in bit-reversed order, row
// r of the destination is row rev r of the plain transpose. The result is
// the same permutation the swap table holds, element for element.

RK_INLINE void transpose(V4* r) {
  __m128 a = r[0], b = r[1], c = r[2], d = r[3];
  _MM_TRANSPOSE4_PS(a, b, c, d);
  r[0] = a;
  r[1] = b;
  r[2] = c;
  r[3] = d;
}

// Written with generic shuffles (unpack, shuffle and 128-bit permute
// patterns) so it compiles inside the AVX wrapper it is inlined into.
RK_INLINE void transpose(V8* r) {
  using I8 = int __attribute__((vector_size(32)));
  constexpr I8 kLo = {0, 8, 1, 9, 4, 12, 5, 13};
  constexpr I8 kHi = {2, 10, 3, 11, 6, 14, 7, 15};
  constexpr I8 kEven = {0, 1, 8, 9, 4, 5, 12, 13};
  constexpr I8 kOdd = {2, 3, 10, 11, 6, 7, 14, 15};
  constexpr I8 kLow = {0, 1, 2, 3, 8, 9, 10, 11};
  constexpr I8 kHigh = {4, 5, 6, 7, 12, 13, 14, 15};
  V8 t[8];
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    t[2 * i] = RK_SHUFFLE(r[2 * i], r[2 * i + 1], kLo);
    t[2 * i + 1] = RK_SHUFFLE(r[2 * i], r[2 * i + 1], kHi);
  }
  V8 u[8];
#pragma GCC unroll 4
  for (int i = 0; i < 2; ++i) {
    u[4 * i] = RK_SHUFFLE(t[4 * i], t[4 * i + 2], kEven);
    u[4 * i + 1] = RK_SHUFFLE(t[4 * i], t[4 * i + 2], kOdd);
    u[4 * i + 2] = RK_SHUFFLE(t[4 * i + 1], t[4 * i + 3], kEven);
    u[4 * i + 3] = RK_SHUFFLE(t[4 * i + 1], t[4 * i + 3], kOdd);
  }
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) {
    r[i] = RK_SHUFFLE(u[i], u[i + 4], kLow);
    r[i + 4] = RK_SHUFFLE(u[i], u[i + 4], kHigh);
  }
}

std::size_t reverse_bits(std::size_t v, std::size_t bits) {
  std::size_t r = 0;
  for (std::size_t b = 0; b < bits; ++b) r |= ((v >> b) & 1u) << (bits - 1 - b);
  return r;
}

template <std::size_t Q>
constexpr std::array<std::size_t, (std::size_t{1} << Q)> kReversedRows = [] {
  std::array<std::size_t, (std::size_t{1} << Q)> rows{};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::size_t r = 0;
    for (std::size_t b = 0; b < Q; ++b) r |= ((i >> b) & 1u) << (Q - 1 - b);
    rows[i] = r;
  }
  return rows;
}();

// Loads the tile at `from`, permutes it and stores it at `to` (which may be
// `from`: every load comes before the first store).
template <class V>
RK_INLINE void move_tile(const float* from, std::size_t from_stride, float* to, std::size_t to_stride) {
  constexpr std::size_t w = sizeof(V) / sizeof(float);
  constexpr std::size_t q = w == 8 ? 3 : 2;
  const auto& rev = kReversedRows<q>;
  V rows[w];
#pragma GCC unroll 8
  for (std::size_t j = 0; j < w; ++j) rows[j] = load<V>(from + rev[j] * from_stride);
  transpose(rows);
#pragma GCC unroll 8
  for (std::size_t r = 0; r < w; ++r) store(to + r * to_stride, rows[rev[r]]);
}

// The whole permutation of one array, n >= lanes^2.
template <class V>
RK_INLINE void reverse_tiles(float* x, std::size_t n) {
  constexpr std::size_t w = sizeof(V) / sizeof(float);
  constexpr std::size_t q = w == 8 ? 3 : 2;
  const std::size_t bits = log2_of(n);
  const std::size_t middle_bits = bits - 2 * q;
  const std::size_t stride = n >> q;
  alignas(32) float held[w * w];
  for (std::size_t b = 0; b < (std::size_t{1} << middle_bits); ++b) {
    const std::size_t rb = reverse_bits(b, middle_bits);
    if (rb < b) continue;
    float* tile = x + (b << q);
    if (rb == b) {
      move_tile<V>(tile, stride, tile, stride);
      continue;
    }
    float* partner = x + (rb << q);
    move_tile<V>(tile, stride, held, w);
    // `held` is the permuted tile laid out with row stride w; put it in place
    // after the partner has moved into this tile.
    move_tile<V>(partner, stride, tile, stride);
#pragma GCC unroll 8
    for (std::size_t r = 0; r < w; ++r) store(partner + r * stride, load<V>(held + r * w));
  }
}

RK_AVX void reverse_avx(float* re, float* im, std::size_t n) {
  reverse_tiles<V8>(re, n);
  reverse_tiles<V8>(im, n);
}

void reverse_sse(float* re, float* im, std::size_t n) {
  reverse_tiles<V4>(re, n);
  reverse_tiles<V4>(im, n);
}

// The bit-reversal permutation of both arrays.
void permute(const PreparedFft& fft, float* re, float* im) {
  if (kHasAvx && fft.size >= 64) {
    reverse_avx(re, im, fft.size);
  } else if (fft.size >= 16) {
    reverse_sse(re, im, fft.size);
  } else {
    apply_swaps(fft.swaps.data(), fft.swaps.size(), re, im);
  }
}

// n >= 16: h = 1 to 8 in one pass of shuffles, the rest in pairs of stages.
template <bool Inverse>
RK_AVX void stages_avx(const PreparedFft& fft, float* re, float* im) {
  first_stages_avx<Inverse>(fft, re, im);
  stages_from<Inverse, V8>(fft, re, im, 16);
}

// Any n: h = 1 and 2 scalar, the rest in SSE width.
template <bool Inverse>
void stages_sse(const PreparedFft& fft, float* re, float* im) {
  const std::size_t n = fft.size;
  for (std::size_t h = 1; h < std::min<std::size_t>(n, 4); h *= 2) {
    stage_scalar<Inverse>(re, im, n, h, cos_block(fft, h), sin_block(fft, h));
  }
  if (n >= 8) stages_from<Inverse, V4>(fft, re, im, 4);
}

// x *= scale over n >= lanes elements, n a multiple of the lanes.
template <class V>
RK_INLINE void scale_v(float* x, std::size_t n, float scale) {
  constexpr std::size_t w = sizeof(V) / sizeof(float);
  for (std::size_t i = 0; i < n; i += w) store(x + i, load<V>(x + i) * scale);
}

RK_AVX void scale_avx(float* re, float* im, std::size_t n, float scale) {
  scale_v<V8>(re, n, scale);
  scale_v<V8>(im, n, scale);
}

void scale_sse(float* re, float* im, std::size_t n, float scale) {
  scale_v<V4>(re, n, scale);
  scale_v<V4>(im, n, scale);
}

template <bool Inverse>
void transform(const PreparedFft& fft, float* re, float* im) {
  permute(fft, re, im);
  if (kHasAvx && fft.size >= 16) {
    stages_avx<Inverse>(fft, re, im);
  } else {
    stages_sse<Inverse>(fft, re, im);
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
  if (kHasAvx && fft.size >= 8) {
    scale_avx(re.data(), im.data(), fft.size, scale);
  } else if (fft.size >= 4) {
    scale_sse(re.data(), im.data(), fft.size, scale);
  } else {
    for (std::size_t i = 0; i < fft.size; ++i) {
      re[i] *= scale;
      im[i] *= scale;
    }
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
