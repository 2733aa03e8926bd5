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
using vec::kLanes;
using vec::load;
using vec::store;
using vec::V4;
using vec::V8;
using vec::V16;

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

// Twiddle block of the stage of half-span h.
const float* cos_block(const PreparedFft& fft, std::size_t h) { return fft.cos_table.data() + (fft.size - 2 * h); }
const float* sin_block(const PreparedFft& fft, std::size_t h) { return fft.sin_table.data() + (fft.size - 2 * h); }

template <class V>
RK_INLINE V splat(float x) {
  V v;
#pragma GCC unroll 16
  for (std::size_t j = 0; j < kLanes<V>; ++j) v[j] = x;
  return v;
}

// M radix-2 stages, half-spans h, 2h, ... 2^(M-1) h, in one pass over the
// first n elements: each group of 2^M elements h apart is loaded once, goes through all
// M stages in registers and is stored once. Every element meets the same
// butterflies with the same twiddles in the same order as in M separate
// passes, so the bits are the same. h >= lanes of V.
template <bool Inverse, class V, std::size_t M>
RK_INLINE void stages_pass(const PreparedFft& fft, float* re, float* im, std::size_t n, std::size_t h) {
  constexpr std::size_t w = kLanes<V>;
  constexpr std::size_t g = std::size_t{1} << M;
  const float* ct[M];
  const float* st[M];
#pragma GCC unroll 4
  for (std::size_t s = 0; s < M; ++s) {
    ct[s] = cos_block(fft, h << s);
    st[s] = sin_block(fft, h << s);
  }
  for (std::size_t block = 0; block < n; block += g * h) {
    float* r0 = re + block;
    float* i0 = im + block;
    for (std::size_t k = 0; k < h; k += w) {
      V xr[g];
      V xi[g];
#pragma GCC unroll 8
      for (std::size_t j = 0; j < g; ++j) {
        xr[j] = load<V>(r0 + j * h + k);
        xi[j] = load<V>(i0 + j * h + k);
      }
#pragma GCC unroll 4
      for (std::size_t s = 0; s < M; ++s) {
        const std::size_t span = std::size_t{1} << s;
#pragma GCC unroll 8
        for (std::size_t j = 0; j < g; ++j) {
          if ((j & span) != 0) continue;
          const std::size_t t = (j & (span - 1)) * h + k;
          butterfly_v<Inverse>(load<V>(ct[s] + t), load<V>(st[s] + t), xr[j], xi[j], xr[j + span], xi[j + span]);
        }
      }
#pragma GCC unroll 8
      for (std::size_t j = 0; j < g; ++j) {
        store(r0 + j * h + k, xr[j]);
        store(i0 + j * h + k, xi[j]);
      }
    }
  }
}

// The stages of half-span h up to n/2 over the first n elements, at most
// MaxM per pass, the passes as even as the count allows.
template <bool Inverse, class V, std::size_t MaxM>
RK_INLINE void stages_from(const PreparedFft& fft, float* re, float* im, std::size_t n, std::size_t h) {
  std::size_t left = log2_of(n) - log2_of(h);
  while (left > 0) {
    const std::size_t passes = (left + MaxM - 1) / MaxM;
    const std::size_t m = (left + passes - 1) / passes;
    if constexpr (MaxM >= 3) {
      if (m == 3) stages_pass<Inverse, V, 3>(fft, re, im, n, h);
    }
    if (m == 2) stages_pass<Inverse, V, 2>(fft, re, im, n, h);
    if (m == 1) stages_pass<Inverse, V, 1>(fft, re, im, n, h);
    h <<= m;
    left -= m;
  }
}

enum class Isa { kSse, kAvx, kAvx512 };

// The stages of half-span h up to n/2 over the first n elements, in the
// widest passes the instruction set holds in registers: SSE and AVX two
// stages a pass; AVX-512 three stages a pass on sixteen floats (its 32
// registers hold them without spilling), after a pass on eight floats for
// the stages sixteen-float passes cannot take (h = 8) and what is left
// over from threes.
template <bool Inverse, Isa I>
RK_INLINE void later_stages(const PreparedFft& fft, float* re, float* im, std::size_t n, std::size_t h) {
  if constexpr (I == Isa::kSse) {
    stages_from<Inverse, V4, 2>(fft, re, im, n, h);
  } else if constexpr (I == Isa::kAvx) {
    stages_from<Inverse, V8, 2>(fft, re, im, n, h);
  } else {
    if (h == 8) {
      const std::size_t lead = (log2_of(n) - 3) % 3;
      if (lead == 0) {
        stages_pass<Inverse, V8, 3>(fft, re, im, n, 8);
      } else if (lead == 1) {
        stages_pass<Inverse, V8, 1>(fft, re, im, n, 8);
      } else {
        stages_pass<Inverse, V8, 2>(fft, re, im, n, 8);
      }
      h <<= lead == 0 ? 3 : lead;
    }
    stages_from<Inverse, V16, 3>(fft, re, im, n, h);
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
//
// Before the transpose, register c holds column c of every destination row
// (lane rev r for row r). The first q stages (h = 1 .. 2^(q-1)) combine
// columns within a row, so they run there as butterflies between whole
// registers, on the way from the source tile to the destination.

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

// The first stages on a loaded tile: column c against column c + h.
template <bool Inverse, class V>
RK_INLINE void column_stages(const PreparedFft& fft, V* r, V* i) {
  constexpr std::size_t w = kLanes<V>;
#pragma GCC unroll 4
  for (std::size_t h = 1; h < w; h *= 2) {
    const float* ct = cos_block(fft, h);
    const float* st = sin_block(fft, h);
#pragma GCC unroll 8
    for (std::size_t lo = 0; lo < w; ++lo) {
      if ((lo & h) != 0) continue;
      const std::size_t k = lo & (h - 1);
      butterfly_v<Inverse>(splat<V>(ct[k]), splat<V>(st[k]), r[lo], i[lo], r[lo + h], i[lo + h]);
    }
  }
}

// Loads the tile at `from` of both arrays, runs the first stages, permutes
// it and stores it at `to` (which may be `from`: every load comes before
// the first store).
template <bool Inverse, class V>
RK_INLINE void move_tile(const PreparedFft& fft, const float* from_re, const float* from_im, std::size_t from_stride,
                         float* to_re, float* to_im, std::size_t to_stride) {
  constexpr std::size_t w = kLanes<V>;
  constexpr std::size_t q = w == 8 ? 3 : 2;
  const auto& rev = kReversedRows<q>;
  V r[w];
  V i[w];
#pragma GCC unroll 8
  for (std::size_t j = 0; j < w; ++j) {
    r[j] = load<V>(from_re + rev[j] * from_stride);
    i[j] = load<V>(from_im + rev[j] * from_stride);
  }
  column_stages<Inverse>(fft, r, i);
  transpose(r);
  transpose(i);
#pragma GCC unroll 8
  for (std::size_t j = 0; j < w; ++j) {
    store(to_re + j * to_stride, r[rev[j]]);
    store(to_im + j * to_stride, i[rev[j]]);
  }
}

// The permutation and the first log2(lanes) stages, n >= lanes^2.
template <bool Inverse, class V>
RK_INLINE void reverse_first_stages(const PreparedFft& fft, float* re, float* im) {
  constexpr std::size_t w = kLanes<V>;
  constexpr std::size_t q = w == 8 ? 3 : 2;
  const std::size_t n = fft.size;
  const std::size_t middle_bits = log2_of(n) - 2 * q;
  const std::size_t stride = n >> q;
  alignas(32) float held_re[w * w];
  alignas(32) float held_im[w * w];
  for (std::size_t b = 0; b < (std::size_t{1} << middle_bits); ++b) {
    const std::size_t rb = reverse_bits(b, middle_bits);
    if (rb < b) continue;
    float* tile_re = re + (b << q);
    float* tile_im = im + (b << q);
    if (rb == b) {
      move_tile<Inverse, V>(fft, tile_re, tile_im, stride, tile_re, tile_im, stride);
      continue;
    }
    float* partner_re = re + (rb << q);
    float* partner_im = im + (rb << q);
    move_tile<Inverse, V>(fft, tile_re, tile_im, stride, held_re, held_im, w);
    // `held` is the finished tile laid out with row stride w; put it in
    // place after the partner has moved into this tile.
    move_tile<Inverse, V>(fft, partner_re, partner_im, stride, tile_re, tile_im, stride);
#pragma GCC unroll 8
    for (std::size_t j = 0; j < w; ++j) {
      store(partner_re + j * stride, load<V>(held_re + j * w));
      store(partner_im + j * stride, load<V>(held_im + j * w));
    }
  }
}

// One array's permutation alone, tile by tile, n >= lanes^2.
template <class V>
RK_INLINE void move_rows(const float* from, std::size_t from_stride, float* to, std::size_t to_stride) {
  constexpr std::size_t w = kLanes<V>;
  constexpr std::size_t q = w == 8 ? 3 : 2;
  const auto& rev = kReversedRows<q>;
  V rows[w];
#pragma GCC unroll 8
  for (std::size_t j = 0; j < w; ++j) rows[j] = load<V>(from + rev[j] * from_stride);
  transpose(rows);
#pragma GCC unroll 8
  for (std::size_t j = 0; j < w; ++j) store(to + j * to_stride, rows[rev[j]]);
}

template <class V>
RK_INLINE void reverse_tiles(float* x, std::size_t n) {
  constexpr std::size_t w = kLanes<V>;
  constexpr std::size_t q = w == 8 ? 3 : 2;
  const std::size_t middle_bits = log2_of(n) - 2 * q;
  const std::size_t stride = n >> q;
  alignas(32) float held[w * w];
  for (std::size_t b = 0; b < (std::size_t{1} << middle_bits); ++b) {
    const std::size_t rb = reverse_bits(b, middle_bits);
    if (rb < b) continue;
    float* tile = x + (b << q);
    if (rb == b) {
      move_rows<V>(tile, stride, tile, stride);
      continue;
    }
    float* partner = x + (rb << q);
    move_rows<V>(tile, stride, held, w);
    move_rows<V>(partner, stride, tile, stride);
#pragma GCC unroll 8
    for (std::size_t j = 0; j < w; ++j) store(partner + j * stride, load<V>(held + j * w));
  }
}

// The first stages over n permuted elements: each run of lanes^2 elements
// is transposed so that its columns lie in registers, goes through the
// same butterflies as in the tiles, and is transposed back.
template <bool Inverse, class V>
RK_INLINE void first_stages_in_rows(const PreparedFft& fft, float* re, float* im, std::size_t n) {
  constexpr std::size_t w = kLanes<V>;
  for (std::size_t base = 0; base < n; base += w * w) {
    V r[w];
    V i[w];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < w; ++j) {
      r[j] = load<V>(re + base + j * w);
      i[j] = load<V>(im + base + j * w);
    }
    transpose(r);
    transpose(i);
    column_stages<Inverse>(fft, r, i);
    transpose(r);
    transpose(i);
#pragma GCC unroll 8
    for (std::size_t j = 0; j < w; ++j) {
      store(re + base + j * w, r[j]);
      store(im + base + j * w, i[j]);
    }
  }
}

// Elements per chunk whose stages run together while the chunk stays in
// the first-level cache.
constexpr std::size_t kChunk = 4096;

// From this size on the rows of one tile, n/lanes apart, share a set of
// the first-level cache, and the sixteen rows of a tile of both arrays
// would evict each other before the neighbouring tile reads the rest of
// their lines: the arrays are permuted one at a time and the first stages
// run afterwards, chunk by chunk.
constexpr std::size_t kSeparatePermutation = 8192;

// The whole transform for n >= lanes^2: the permutation, then the stages
// that stay within a chunk chunk by chunk (the same butterflies, in the
// same order for every element), then the rest over the whole array.
template <bool Inverse, class V, Isa I>
RK_INLINE void transform_v(const PreparedFft& fft, float* re, float* im) {
  constexpr std::size_t w = kLanes<V>;
  const std::size_t n = fft.size;
  const bool separate = n >= kSeparatePermutation;
  if (separate) {
    reverse_tiles<V>(re, n);
    reverse_tiles<V>(im, n);
  } else {
    reverse_first_stages<Inverse, V>(fft, re, im);
  }
  const std::size_t chunk = std::min(n, kChunk);
  for (std::size_t base = 0; base < n; base += chunk) {
    if (separate) first_stages_in_rows<Inverse, V>(fft, re + base, im + base, chunk);
    later_stages<Inverse, I>(fft, re + base, im + base, chunk, w);
  }
  if (chunk < n) later_stages<Inverse, I>(fft, re, im, n, chunk);
}

template <bool Inverse>
RK_AVX void transform_avx(const PreparedFft& fft, float* re, float* im) {
  transform_v<Inverse, V8, Isa::kAvx>(fft, re, im);
}

template <bool Inverse>
RK_AVX512 void transform_avx512(const PreparedFft& fft, float* re, float* im) {
  transform_v<Inverse, V8, Isa::kAvx512>(fft, re, im);
}

// Any n: n >= 16 in SSE width, smaller n by the swap table and scalar
// stages.
template <bool Inverse>
void transform_sse(const PreparedFft& fft, float* re, float* im) {
  const std::size_t n = fft.size;
  if (n >= 16) {
    transform_v<Inverse, V4, Isa::kSse>(fft, re, im);
    return;
  }
  apply_swaps(fft.swaps.data(), fft.swaps.size(), re, im);
  for (std::size_t h = 1; h < n; h *= 2) {
    stage_scalar<Inverse>(re, im, n, h, cos_block(fft, h), sin_block(fft, h));
  }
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
  if (vec::kHasAvx512 && fft.size >= 64) {
    transform_avx512<Inverse>(fft, re, im);
  } else if (kHasAvx && fft.size >= 64) {
    transform_avx<Inverse>(fft, re, im);
  } else {
    transform_sse<Inverse>(fft, re, im);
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
