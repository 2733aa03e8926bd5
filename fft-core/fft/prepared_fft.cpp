#include "fft-core/fft/prepared_fft.hpp"

// Sections of this file, in order:
//   checks and the scalar butterfly .......... check_size, apply_swaps,
//                                              butterfly, stage_scalar
//   vector butterflies and passes ............ twiddle, combine, butterfly_v,
//                                              the multi-stage passes, later_stages
//   bit-reversal permutation in tiles ........ transpose*, column_stages,
//                                              reverse_first_stages
//   two tiles at once (sixteen-float) ........ move_two_tiles, reverse_tiles,
//                                              first_stages_in_rows
//   whole transforms by vector width ......... with_fixed_size, transform_v,
//                                              transform_avx, transform_avx512
//   transforms of values stored as pairs ..... forward_from_pairs, copy_*_pairs,
//                                              pair_path
//   dispatch and scaling ..................... transform_sse, scale_*, transform
//   the public operations .................... prepared_fft_new, _forward,
//                                              _inverse, the pair forms, the
//                                              sliced forward step

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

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

using vec::broadcast;
using vec::I16;
using vec::I4;
using vec::kHasAvx;
using vec::kLanes;
using vec::load;
using vec::store;
using vec::V16;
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

// (lo, hi) <- (lo + t, lo - t).
template <class V>
RK_INLINE void combine(V tr, V ti, V& lr, V& li, V& hr, V& hi) {
  hr = lr - tr;
  hi = li - ti;
  lr = lr + tr;
  li = li + ti;
}

// One butterfly on registers.
template <bool Inverse, class V>
RK_INLINE void butterfly_v(V c, V s, V& lr, V& li, V& hr, V& hi) {
  V tr;
  V ti;
  twiddle<Inverse>(c, s, hr, hi, tr, ti);
  combine(tr, ti, lr, li, hr, hi);
}

// A butterfly on the first twiddle of a block, (cos 0, sin 0) = (1, 0):
// the products with the cosine are the values themselves, bit for bit
// (with no flushing, and with flush-to-zero and denormals-are-zero both on,
// as at the audio entry points), so only the sine's remain; a sine product
// still turns an infinite or NaN partner into NaN as the full form does.
template <bool Inverse, class V>
RK_INLINE void butterfly_first(V s, V& lr, V& li, V& hr, V& hi) {
  V tr;
  V ti;
  if constexpr (Inverse) {
    tr = hr - s * hi;
    ti = s * hr + hi;
  } else {
    tr = hr + s * hi;
    ti = hi - s * hr;
  }
  combine(tr, ti, lr, li, hr, hi);
}

// Twiddle block of the stage of half-span h.
const float* cos_block(const PreparedFft& fft, std::size_t h) { return fft.cos_table.data() + (fft.size - 2 * h); }
const float* sin_block(const PreparedFft& fft, std::size_t h) { return fft.sin_table.data() + (fft.size - 2 * h); }

// Sixteen floats from two runs of eight, and back.
RK_INLINE V16 join(V8 lo, V8 hi) {
  return __builtin_shufflevector(lo, hi, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
RK_INLINE V8 lower(V16 v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7); }
RK_INLINE V8 upper(V16 v) { return __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15); }

// The four floats at p in both halves of eight.
RK_INLINE V8 four_twice(const float* p) {
  const V4 v = load<V4>(p);
  return __builtin_shufflevector(v, v, 0, 1, 2, 3, 0, 1, 2, 3);
}

// Registers of a pass: whole vectors at p, or (Two) eight floats at p in
// the lower half and eight at p + second in the upper.
template <class V, bool Two>
RK_INLINE V load_run(const float* p, std::size_t second) {
  if constexpr (Two) {
    return join(load<V8>(p), load<V8>(p + second));
  } else {
    return load<V>(p);
  }
}

template <bool Two, class V>
RK_INLINE void store_run(float* p, std::size_t second, V v) {
  if constexpr (Two) {
    store(p, lower(v));
    store(p + second, upper(v));
  } else {
    store(p, v);
  }
}

// M radix-2 stages, half-spans h, 2h, ... 2^(M-1) h, in one pass over the
// first n elements: each group of 2^M elements h apart is loaded once, goes through all
// M stages in registers and is stored once. Every element meets the same
// butterflies with the same twiddles in the same order as in M separate
// passes, so the bits are the same. h >= lanes of V; with Two (V16, h = 8)
// the groups of two neighbouring blocks share registers, half each, and
// n holds an even number of blocks.
// An empty barrier that makes the compiler hold two values in registers
// rather than reloading them at each use. clang checks the operands' width
// against the enclosing function's own target, which these templates don't
// carry (they inherit it by inlining), so it goes without the barrier.
template <class V>
RK_INLINE void keep_in_registers([[maybe_unused]] V& a, [[maybe_unused]] V& b) {
#if !defined(__clang__)
  __asm__("" : "+v"(a), "+v"(b));
#endif
}

// Where a pass leaves its results: back in the arrays, or (an inverse's
// last pass) as pairs of real and imaginary parts from `pairs`: all of
// them, or with Tail the second half alone, the last stage then computing
// only its upper outputs.
struct InPlace {};
template <bool Tail>
struct ToPairs {
  float* pairs;
};
template <class Out>
inline constexpr bool kTail = false;
template <>
inline constexpr bool kTail<ToPairs<true>> = true;

// w values of two registers stored as pairs from p, and the reverse.
template <class V>
RK_INLINE void store_pairs(float* p, V re, V im) {
  if constexpr (kLanes<V> == 8) {
    store(p, RK_SHUFFLE(re, im, vec::I8{0, 8, 1, 9, 2, 10, 3, 11}));
    store(p + 8, RK_SHUFFLE(re, im, vec::I8{4, 12, 5, 13, 6, 14, 7, 15}));
  } else {
    store(p, RK_SHUFFLE(re, im, I4{0, 4, 1, 5}));
    store(p + 4, RK_SHUFFLE(re, im, I4{2, 6, 3, 7}));
  }
}

// With InLane the eight-lane form takes one in-lane shuffle per register
// and leaves the values in the order 0, 1, 4, 5, 2, 3, 6, 7 (kPairOrder).
template <class V, bool InLane = false>
RK_INLINE void split_pairs(const float* p, V& re, V& im) {
  const V a = load<V>(p);
  const V b = load<V>(p + kLanes<V>);
  if constexpr (kLanes<V> == 8 && InLane) {
    re = RK_SHUFFLE(a, b, vec::I8{0, 2, 8, 10, 4, 6, 12, 14});
    im = RK_SHUFFLE(a, b, vec::I8{1, 3, 9, 11, 5, 7, 13, 15});
  } else if constexpr (kLanes<V> == 8) {
    re = RK_SHUFFLE(a, b, vec::I8{0, 2, 4, 6, 8, 10, 12, 14});
    im = RK_SHUFFLE(a, b, vec::I8{1, 3, 5, 7, 9, 11, 13, 15});
  } else {
    re = RK_SHUFFLE(a, b, I4{0, 2, 4, 6});
    im = RK_SHUFFLE(a, b, I4{1, 3, 5, 7});
  }
}

// The upper outputs of butterfly_v alone.
template <bool Inverse, class V>
RK_INLINE void butterfly_upper(V c, V s, V lr, V li, V& hr, V& hi) {
  V tr;
  V ti;
  twiddle<Inverse>(c, s, hr, hi, tr, ti);
  hr = lr - tr;
  hi = li - ti;
}

// The pass reads from `from` when given (elements at the same places),
// else from the arrays it writes.
template <bool Inverse, class V, std::size_t M, bool Two = false, class Out = InPlace>
RK_INLINE void stages_pass(const PreparedFft& fft, float* re, float* im, std::size_t n, std::size_t h, Out out = {},
                           const float* from_re = nullptr, const float* from_im = nullptr) {
  constexpr std::size_t w = Two ? 8 : kLanes<V>;
  constexpr std::size_t g = std::size_t{1} << M;
  const std::size_t second = Two ? g * h : 0;
  const float* ct[M];
  const float* st[M];
#pragma GCC unroll 4
  for (std::size_t s = 0; s < M; ++s) {
    ct[s] = cos_block(fft, h << s);
    st[s] = sin_block(fft, h << s);
  }
  for (std::size_t block = 0; block < n; block += g * h + second) {
    float* r0 = re + block;
    float* i0 = im + block;
    const float* s0 = (from_re != nullptr ? from_re : re) + block;
    const float* s1 = (from_im != nullptr ? from_im : im) + block;
    for (std::size_t k = 0; k < h; k += w) {
      V xr[g];
      V xi[g];
#pragma GCC unroll 8
      for (std::size_t j = 0; j < g; ++j) {
        xr[j] = load_run<V, Two>(s0 + j * h + k, second);
        xi[j] = load_run<V, Two>(s1 + j * h + k, second);
      }
#pragma GCC unroll 4
      for (std::size_t s = 0; s < M; ++s) {
        const std::size_t span = std::size_t{1} << s;
        // The stage's twiddles, each loaded once into a register (the
        // compiler would rather read them from memory at every use).
        V c[g / 2];
        V sn[g / 2];
#pragma GCC unroll 8
        for (std::size_t q = 0; q < span; ++q) {
          c[q] = load_run<V, Two>(ct[s] + q * h + k, 0);
          sn[q] = load_run<V, Two>(st[s] + q * h + k, 0);
          keep_in_registers(c[q], sn[q]);
        }
#pragma GCC unroll 8
        for (std::size_t j = 0; j < g; ++j) {
          if ((j & span) != 0) continue;
          const std::size_t q = j & (span - 1);
          if (kTail<Out> && s == M - 1) {
            butterfly_upper<Inverse>(c[q], sn[q], xr[j], xi[j], xr[j + span], xi[j + span]);
          } else {
            butterfly_v<Inverse>(c[q], sn[q], xr[j], xi[j], xr[j + span], xi[j + span]);
          }
        }
      }
      if constexpr (std::is_same_v<Out, InPlace>) {
#pragma GCC unroll 8
        for (std::size_t j = 0; j < g; ++j) {
          store_run<Two>(r0 + j * h + k, second, xr[j]);
          store_run<Two>(i0 + j * h + k, second, xi[j]);
        }
      } else {
        // The last pass is one block, its last stage of half-span n/2: the
        // upper half of every group lies in the second half of the result.
        constexpr std::size_t first = kTail<Out> ? g / 2 : 0;
        const std::size_t skipped = kTail<Out> ? n / 2 : 0;
#pragma GCC unroll 8
        for (std::size_t j = first; j < g; ++j) store_pairs(out.pairs + 2 * (j * h + k - skipped), xr[j], xi[j]);
      }
    }
  }
}

// Where the first pass of stages_from reads its elements: the arrays
// themselves, or elsewhere.
struct PassSource {
  const float* re = nullptr;
  const float* im = nullptr;
};

// One pass of M stages from `from`, leaving its results as `out` says if
// it is the last.
template <bool Inverse, class V, std::size_t M, class Out>
RK_INLINE void pass_of(const PreparedFft& fft, float* re, float* im, std::size_t n, std::size_t h, bool last, Out out,
                       PassSource from) {
  if (std::is_same_v<Out, InPlace> || !last) {
    stages_pass<Inverse, V, M>(fft, re, im, n, h, InPlace{}, from.re, from.im);
  } else {
    stages_pass<Inverse, V, M, false, Out>(fft, re, im, n, h, out, from.re, from.im);
  }
}

// The stages the next pass takes when `left` are left, at most max_m a
// pass, the passes as even as the count allows.
constexpr std::size_t next_pass_stages(std::size_t left, std::size_t max_m) {
  const std::size_t passes = (left + max_m - 1) / max_m;
  return (left + passes - 1) / passes;
}

// The stages of half-span h up to n/2 over the first n elements, in passes
// as next_pass_stages says; the first pass reads from `first`, the last
// leaves its results as `out` says.
template <bool Inverse, class V, std::size_t MaxM, class Out = InPlace>
RK_INLINE void stages_from(const PreparedFft& fft, float* re, float* im, std::size_t n, std::size_t h, Out out = {},
                           PassSource first = {}) {
  std::size_t left = log2_of(n) - log2_of(h);
  PassSource from = first;
  while (left > 0) {
    const std::size_t m = next_pass_stages(left, MaxM);
    if constexpr (MaxM >= 3) {
      if (m == 3) pass_of<Inverse, V, 3>(fft, re, im, n, h, m == left, out, from);
    }
    if (m == 2) pass_of<Inverse, V, 2>(fft, re, im, n, h, m == left, out, from);
    if (m == 1) pass_of<Inverse, V, 1>(fft, re, im, n, h, m == left, out, from);
    from = {};
    h <<= m;
    left -= m;
  }
}

// stages_from with n and h fixed at compile time where N is not 0 (as N
// and H), which every pass then addresses its rows and twiddles by: at
// fixed offsets from one pointer.
template <bool Inverse, class V, std::size_t MaxM, std::size_t N, std::size_t H, class Out = InPlace>
RK_INLINE void stages_from_sized(const PreparedFft& fft, float* re, float* im, std::size_t n, std::size_t h,
                                 Out out = {}, PassSource from = {}) {
  if constexpr (N == 0) {
    stages_from<Inverse, V, MaxM>(fft, re, im, n, h, out, from);
  } else {
    constexpr std::size_t left = std::countr_zero(N) - std::countr_zero(H);
    if constexpr (left > 0) {
      constexpr std::size_t m = next_pass_stages(left, MaxM);
      pass_of<Inverse, V, m>(fft, re, im, N, H, m == left, out, from);
      stages_from_sized<Inverse, V, MaxM, N, (H << m)>(fft, re, im, N, H << m, out);
    }
  }
}

enum class Isa { kSse, kAvx, kAvx512 };

// The stages of half-span h up to n/2 over the first n elements, in the
// widest passes the instruction set holds in registers: SSE and AVX two
// stages a pass; AVX-512 three stages a pass on sixteen floats (its 32
// registers hold them without spilling), after a pass at h = 8 that takes
// what is left over from threes, on runs of eight floats: two blocks at a
// time in sixteen-float registers where n holds two.
template <bool Inverse, Isa I>
RK_INLINE void later_stages(const PreparedFft& fft, float* re, float* im, std::size_t n, std::size_t h) {
  if constexpr (I == Isa::kSse) {
    stages_from<Inverse, V4, 2>(fft, re, im, n, h);
  } else if constexpr (I == Isa::kAvx) {
    stages_from<Inverse, V8, 2>(fft, re, im, n, h);
  } else {
    if (h == 8) {
      const std::size_t lead = (log2_of(n) - 3) % 3;
      const std::size_t m = lead == 0 ? 3 : lead;
      const bool two = n >= (std::size_t{16} << m);
      if (m == 3) {
        two ? stages_pass<Inverse, V16, 3, true>(fft, re, im, n, 8) : stages_pass<Inverse, V8, 3>(fft, re, im, n, 8);
      } else if (m == 1) {
        two ? stages_pass<Inverse, V16, 1, true>(fft, re, im, n, 8) : stages_pass<Inverse, V8, 1>(fft, re, im, n, 8);
      } else {
        two ? stages_pass<Inverse, V16, 2, true>(fft, re, im, n, 8) : stages_pass<Inverse, V8, 2>(fft, re, im, n, 8);
      }
      h <<= m;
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

// The first two steps of the transpose of eight rows of eight, on one
// group of four registers: rows interleaved in pairs, then pairs of pairs.
// Afterwards lane l of every register holds an element of row l % 4 of
// the group. Written with generic shuffles (unpack, shuffle and 128-bit
// permute patterns) so it compiles inside the AVX wrapper it is inlined
// into.
template <class V, class Masks>
RK_INLINE void transpose_four(V* r) {
  const V t0 = RK_SHUFFLE(r[0], r[1], Masks::kLo);
  const V t1 = RK_SHUFFLE(r[0], r[1], Masks::kHi);
  const V t2 = RK_SHUFFLE(r[2], r[3], Masks::kLo);
  const V t3 = RK_SHUFFLE(r[2], r[3], Masks::kHi);
  r[0] = RK_SHUFFLE(t0, t2, Masks::kEven);
  r[1] = RK_SHUFFLE(t0, t2, Masks::kOdd);
  r[2] = RK_SHUFFLE(t1, t3, Masks::kEven);
  r[3] = RK_SHUFFLE(t1, t3, Masks::kOdd);
}

// The last step: register i with register i + 4, 128-bit lanes.
template <class V, class Masks>
RK_INLINE void transpose_halves(V& a, V& b) {
  const V lo = RK_SHUFFLE(a, b, Masks::kLow);
  b = RK_SHUFFLE(a, b, Masks::kHigh);
  a = lo;
}

// Eight rows of eight in each 256-bit half of the registers (for V8 the
// whole register): pairs of rows interleaved, pairs of pairs, then 128-bit
// lanes.
template <class V, class Masks>
RK_INLINE void transpose_eights(V* r) {
  transpose_four<V, Masks>(r);
  transpose_four<V, Masks>(r + 4);
#pragma GCC unroll 4
  for (int i = 0; i < 4; ++i) transpose_halves<V, Masks>(r[i], r[i + 4]);
}

struct EightMasks {
  static constexpr vec::I8 kLo = {0, 8, 1, 9, 4, 12, 5, 13};
  static constexpr vec::I8 kHi = {2, 10, 3, 11, 6, 14, 7, 15};
  static constexpr vec::I8 kEven = {0, 1, 8, 9, 4, 5, 12, 13};
  static constexpr vec::I8 kOdd = {2, 3, 10, 11, 6, 7, 14, 15};
  static constexpr vec::I8 kLow = {0, 1, 2, 3, 8, 9, 10, 11};
  static constexpr vec::I8 kHigh = {4, 5, 6, 7, 12, 13, 14, 15};
};

// The same shuffles widened half by half: two tiles, one per 256-bit half.
struct TwoEightMasks {
  static constexpr I16 kLo = {0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29};
  static constexpr I16 kHi = {2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31};
  static constexpr I16 kEven = {0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29};
  static constexpr I16 kOdd = {2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31};
  static constexpr I16 kLow = {0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27};
  static constexpr I16 kHigh = {4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31};
};

RK_INLINE void transpose(V8* r) { transpose_eights<V8, EightMasks>(r); }

// The transpose of one tile per register set, or (Two) of two tiles of
// eight, one per 256-bit half.
template <bool Two, class V>
RK_INLINE void transpose_tile(V* r) {
  if constexpr (Two) {
    transpose_eights<V16, TwoEightMasks>(r);
  } else {
    transpose(r);
  }
}

// A tile is lanes x lanes elements: q = log2(lanes) bits on either side.
template <class V>
inline constexpr std::size_t tile_bits = static_cast<std::size_t>(std::countr_zero(kLanes<V>));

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
template <bool Inverse, class V, std::size_t W = kLanes<V>>
RK_INLINE void column_stages(const PreparedFft& fft, V* r, V* i) {
  constexpr std::size_t w = W;
#pragma GCC unroll 4
  for (std::size_t h = 1; h < w; h *= 2) {
    const float* ct = cos_block(fft, h);
    const float* st = sin_block(fft, h);
#pragma GCC unroll 8
    for (std::size_t lo = 0; lo < w; ++lo) {
      if ((lo & h) != 0) continue;
      const std::size_t k = lo & (h - 1);
      // Four-float tiles keep to the full form: there the shorter one
      // costs more in spilled registers than it saves.
      if (k == 0 && kLanes<V> >= 8) {
        butterfly_first<Inverse>(broadcast<V>(st), r[lo], i[lo], r[lo + h], i[lo + h]);
      } else {
        butterfly_v<Inverse>(broadcast<V>(ct + k), broadcast<V>(st + k), r[lo], i[lo], r[lo + h], i[lo + h]);
      }
    }
  }
}

// The rest of a tile's move once its rows are loaded (register j holding
// source row rev j, lane l its column order[l]): the first stages, the
// transpose, and the stores to `to`. After the transpose register l holds
// destination row rev order[l], so row j is register order[rev j] (order
// is its own inverse).
template <bool Inverse, class V>
RK_INLINE void finish_tile(const PreparedFft& fft, V* r, V* i, float* to_re, float* to_im, std::size_t to_stride,
                           const std::array<std::size_t, kLanes<V>>& order) {
  constexpr std::size_t w = kLanes<V>;
  const auto& rev = kReversedRows<tile_bits<V>>;
  column_stages<Inverse>(fft, r, i);
  transpose(r);
  transpose(i);
#pragma GCC unroll 8
  for (std::size_t j = 0; j < w; ++j) {
    store(to_re + j * to_stride, r[order[rev[j]]]);
    store(to_im + j * to_stride, i[order[rev[j]]]);
  }
}

template <class V>
inline constexpr std::array<std::size_t, kLanes<V>> kPlainOrder = [] {
  std::array<std::size_t, kLanes<V>> order{};
  for (std::size_t l = 0; l < order.size(); ++l) order[l] = l;
  return order;
}();

// One destination row of an eight-float tile: stored, or with Fused first
// met at the stage of half-span 8 by the finished row eight elements below
// it, which holds the lower element of each butterfly (lane k on twiddle
// k), both rows then stored.
template <bool Inverse, bool Fused>
RK_INLINE void put_row(float* re, float* im, V8 vr, V8 vi, V8 c8, V8 s8) {
  if constexpr (Fused) {
    V8 lr = load<V8>(re - 8);
    V8 li = load<V8>(im - 8);
    butterfly_v<Inverse>(c8, s8, lr, li, vr, vi);
    store(re - 8, lr);
    store(im - 8, li);
  }
  store(re, vr);
  store(im, vi);
}

// A tile's move with its rows loaded by load_row(j, re, im) (source row
// rev j, lane l its column order[l]). Eight-float tiles run as two groups
// of four rows: each group's loads, its first two stages and the first two
// steps of its transpose, then the third stage and the last step, one pair
// of registers at a time, straight into the stores (with Fused, as
// put_row says). The transpose steps only move lanes, the same way in both
// groups, so the third stage meets the same pairs; after them lane l pairs
// rows l % 4 and l % 4 + 4, so its twiddles are the four of the stage twice
// over. Only half the tile is in registers while a group starts, and every
// row of the tile is loaded before the first store.
template <bool Inverse, class V, bool Fused = false, class LoadRow>
RK_INLINE void move_tile_rows(const PreparedFft& fft, LoadRow load_row, float* to_re, float* to_im,
                              std::size_t to_stride, const std::array<std::size_t, kLanes<V>>& order) {
  constexpr std::size_t w = kLanes<V>;
  static_assert(w == 8 || !Fused);
  const auto& rev = kReversedRows<tile_bits<V>>;
  V r[w];
  V i[w];
  if constexpr (w == 8) {
    const V s1 = broadcast<V>(sin_block(fft, 1));
    const float* c2 = cos_block(fft, 2);
    const float* s2 = sin_block(fft, 2);
#pragma GCC unroll 2
    for (std::size_t g = 0; g < 8; g += 4) {
      load_row(rev[g], r[g], i[g]);
      load_row(rev[g + 1], r[g + 1], i[g + 1]);
      butterfly_first<Inverse>(s1, r[g], i[g], r[g + 1], i[g + 1]);
      load_row(rev[g + 2], r[g + 2], i[g + 2]);
      load_row(rev[g + 3], r[g + 3], i[g + 3]);
      butterfly_first<Inverse>(s1, r[g + 2], i[g + 2], r[g + 3], i[g + 3]);
      butterfly_first<Inverse>(broadcast<V>(s2), r[g], i[g], r[g + 2], i[g + 2]);
      butterfly_v<Inverse>(broadcast<V>(c2 + 1), broadcast<V>(s2 + 1), r[g + 1], i[g + 1], r[g + 3], i[g + 3]);
      transpose_four<V, EightMasks>(r + g);
      transpose_four<V, EightMasks>(i + g);
    }
    const V c = four_twice(cos_block(fft, 4));
    const V s = four_twice(sin_block(fft, 4));
    V c8{};
    V s8{};
    if constexpr (Fused) {
      c8 = load<V>(cos_block(fft, 8));
      s8 = load<V>(sin_block(fft, 8));
    }
#pragma GCC unroll 4
    for (std::size_t m = 0; m < 4; ++m) {
      butterfly_v<Inverse>(c, s, r[m], i[m], r[m + 4], i[m + 4]);
      transpose_halves<V, EightMasks>(r[m], r[m + 4]);
      transpose_halves<V, EightMasks>(i[m], i[m + 4]);
      const std::size_t lo = rev[order[m]] * to_stride;
      const std::size_t hi = rev[order[m + 4]] * to_stride;
      put_row<Inverse, Fused>(to_re + lo, to_im + lo, r[m], i[m], c8, s8);
      put_row<Inverse, Fused>(to_re + hi, to_im + hi, r[m + 4], i[m + 4], c8, s8);
    }
  } else {
#pragma GCC unroll 8
    for (std::size_t j = 0; j < w; ++j) load_row(rev[j], r[j], i[j]);
    finish_tile<Inverse>(fft, r, i, to_re, to_im, to_stride, order);
  }
}

// Rows of a tile of split arrays.
template <class V>
struct SplitRows {
  const float* re;
  const float* im;
  std::size_t stride;
  RK_INLINE void operator()(std::size_t row, V& r, V& i) const {
    r = load<V>(re + row * stride);
    i = load<V>(im + row * stride);
  }
};

// Loads the tile at `from` of both arrays, runs the first stages, permutes
// it and stores it at `to` (which may be `from`: every load comes before
// the first store).
template <bool Inverse, class V, bool Fused = false>
RK_INLINE void move_tile(const PreparedFft& fft, const float* from_re, const float* from_im, std::size_t from_stride,
                         float* to_re, float* to_im, std::size_t to_stride) {
  move_tile_rows<Inverse, V, Fused>(fft, SplitRows<V>{from_re, from_im, from_stride}, to_re, to_im, to_stride,
                                    kPlainOrder<V>);
}

// The order split_pairs<V, true> leaves the values in, which the tile's
// stores undo for free.
template <class V>
inline constexpr std::array<std::size_t, kLanes<V>> kPairOrder = [] {
  if constexpr (kLanes<V> == 8) {
    return std::array<std::size_t, 8>{0, 1, 4, 5, 2, 3, 6, 7};
  } else {
    return kPlainOrder<V>;
  }
}();

// Rows of a tile of complex values stored as pairs, row stride `stride`
// values, in the lane order split_pairs<V, true> leaves.
template <class V>
struct PairRows {
  const float* pairs;
  std::size_t stride;
  RK_INLINE void operator()(std::size_t row, V& r, V& i) const { split_pairs<V, true>(pairs + 2 * row * stride, r, i); }
};

// move_tile with the tile read from complex values stored as pairs (row
// stride `from_stride` values), out of place.
template <class V, bool Fused = false>
RK_INLINE void move_tile_from_pairs(const PreparedFft& fft, const float* from, std::size_t from_stride, float* to_re,
                                    float* to_im, std::size_t to_stride) {
  move_tile_rows<false, V, Fused>(fft, PairRows<V>{from, from_stride}, to_re, to_im, to_stride, kPairOrder<V>);
}

// The permutation and the first log2(lanes) stages, n >= lanes^2.
template <bool Inverse, class V>
RK_INLINE void reverse_first_stages(const PreparedFft& fft, std::size_t n, float* re, float* im) {
  constexpr std::size_t w = kLanes<V>;
  constexpr std::size_t q = tile_bits<V>;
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

// --- two tiles of eight at once in sixteen-float registers -------------------
//
// The lanes of a tile's registers never mix in the first stages, so two
// tiles of eight can share registers: the lower eight floats of every
// register hold one tile, the upper eight another, and each step runs on
// both at once.

// Where one tile of eight comes from (rows `stride` apart) and goes.
struct TileSpot {
  const float* from_re;
  const float* from_im;
  std::size_t from_stride;
  float* to_re;
  float* to_im;
  std::size_t to_stride;
};

// move_tile for two tiles, `a` in the lower halves and `b` in the upper.
// Every load comes before the first store.
template <bool Inverse>
RK_INLINE void move_two_tiles(const PreparedFft& fft, const TileSpot& a, const TileSpot& b) {
  const auto& rev = kReversedRows<3>;
  V16 r[8];
  V16 i[8];
#pragma GCC unroll 8
  for (std::size_t j = 0; j < 8; ++j) {
    r[j] = join(load<V8>(a.from_re + rev[j] * a.from_stride), load<V8>(b.from_re + rev[j] * b.from_stride));
    i[j] = join(load<V8>(a.from_im + rev[j] * a.from_stride), load<V8>(b.from_im + rev[j] * b.from_stride));
  }
  column_stages<Inverse, V16, 8>(fft, r, i);
  transpose_tile<true>(r);
  transpose_tile<true>(i);
#pragma GCC unroll 8
  for (std::size_t j = 0; j < 8; ++j) {
    store(a.to_re + j * a.to_stride, lower(r[rev[j]]));
    store(a.to_im + j * a.to_stride, lower(i[rev[j]]));
    store(b.to_re + j * b.to_stride, upper(r[rev[j]]));
    store(b.to_im + j * b.to_stride, upper(i[rev[j]]));
  }
}

// reverse_first_stages in tiles of eight, two at a time, n >= 256. The
// tiles of middle values b and b ^ m, m the lowest and highest middle bits,
// go together: their reversals rev b and rev b ^ m form such a pair again.
template <bool Inverse>
RK_INLINE void reverse_first_stages_two(const PreparedFft& fft, float* re, float* im) {
  const std::size_t n = fft.size;
  const std::size_t middle_bits = log2_of(n) - 6;
  const std::size_t stride = n >> 3;
  const std::size_t m = 1 | (std::size_t{1} << (middle_bits - 1));
  alignas(64) float held_re[2 * 64];
  alignas(64) float held_im[2 * 64];
  const auto spot = [&](std::size_t from, std::size_t to) {
    return TileSpot{re + (from << 3), im + (from << 3), stride, re + (to << 3), im + (to << 3), stride};
  };
  for (std::size_t b = 0; b < (std::size_t{1} << middle_bits); ++b) {
    const std::size_t b2 = b ^ m;
    const std::size_t rb = reverse_bits(b, middle_bits);
    const std::size_t rb2 = rb ^ m;
    if (b2 < b || std::min(rb, rb2) < b) continue;
    if (rb == b || rb == b2) {
      move_two_tiles<Inverse>(fft, spot(b, rb), spot(b2, rb2));
      continue;
    }
    // This pair into `held` (row stride 8), the reversed pair into this
    // one's place, then `held` into the reversed pair's.
    move_two_tiles<Inverse>(fft, {re + (b << 3), im + (b << 3), stride, held_re, held_im, 8},
                            {re + (b2 << 3), im + (b2 << 3), stride, held_re + 64, held_im + 64, 8});
    move_two_tiles<Inverse>(fft, spot(rb, b), spot(rb2, b2));
#pragma GCC unroll 8
    for (std::size_t j = 0; j < 8; ++j) {
      store(re + (rb << 3) + j * stride, load<V8>(held_re + j * 8));
      store(im + (rb << 3) + j * stride, load<V8>(held_im + j * 8));
      store(re + (rb2 << 3) + j * stride, load<V8>(held_re + 64 + j * 8));
      store(im + (rb2 << 3) + j * stride, load<V8>(held_im + 64 + j * 8));
    }
  }
}

// One array's permutation alone, tile by tile, n >= lanes^2.
template <class V>
RK_INLINE void move_rows(const float* from, std::size_t from_stride, float* to, std::size_t to_stride) {
  constexpr std::size_t w = kLanes<V>;
  constexpr std::size_t q = tile_bits<V>;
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
  constexpr std::size_t q = tile_bits<V>;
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
template <bool Inverse, class V, bool Two = false>
RK_INLINE void first_stages_in_rows(const PreparedFft& fft, float* re, float* im, std::size_t n) {
  constexpr std::size_t w = Two ? 8 : kLanes<V>;
  // With Two, the next run of w^2 elements in the upper halves.
  constexpr std::size_t second = Two ? w * w : 0;
  for (std::size_t base = 0; base < n; base += w * w + second) {
    V r[w];
    V i[w];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < w; ++j) {
      r[j] = load_run<V, Two>(re + base + j * w, second);
      i[j] = load_run<V, Two>(im + base + j * w, second);
    }
    transpose_tile<Two>(r);
    transpose_tile<Two>(i);
    column_stages<Inverse, V, w>(fft, r, i);
    transpose_tile<Two>(r);
    transpose_tile<Two>(i);
#pragma GCC unroll 8
    for (std::size_t j = 0; j < w; ++j) {
      store_run<Two>(re + base + j * w, second, r[j]);
      store_run<Two>(im + base + j * w, second, i[j]);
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

// The tile of middle value b moved out of place, with Fused as put_row
// says.
template <bool Inverse, class V, bool FromPairs, bool Fused>
RK_INLINE void tile_out_of_place(const PreparedFft& fft, std::size_t n, const float* from_re, const float* from_im,
                                 float* to_re, float* to_im, std::size_t b, std::size_t rb) {
  constexpr std::size_t q = tile_bits<V>;
  const std::size_t stride = n >> q;
  float* tile_re = to_re + (rb << q);
  float* tile_im = to_im + (rb << q);
  if constexpr (FromPairs) {
    move_tile_from_pairs<V, Fused>(fft, from_re + 2 * (b << q), stride, tile_re, tile_im, stride);
  } else {
    move_tile<Inverse, V, Fused>(fft, from_re + (b << q), from_im + (b << q), stride, tile_re, tile_im, stride);
  }
}

// The half-span of the first stage left after tiles_out_of_place.
template <class V>
constexpr std::size_t half_span_after_tiles(std::size_t n) {
  const bool middle_bit = n > kLanes<V> * kLanes<V>;
  return kLanes<V> == 8 && middle_bit ? 16 : kLanes<V>;
}

// Every tile of the n elements moved out of place, n >= lanes^2: from
// split arrays, or with FromPairs (forward only) from values stored as
// pairs at `from_re`. Eight-float tiles with a middle bit also take the
// stage of half-span 8: it pairs the destination tiles rb and rb + 1 of
// the middle values b and b with the top middle bit set, which go one
// after the other, the second meeting the first as put_row says. The
// stages left start at half_span_after_tiles.
template <bool Inverse, class V, bool FromPairs = false>
RK_INLINE void tiles_out_of_place(const PreparedFft& fft, std::size_t n, const float* from_re, const float* from_im,
                                  float* to_re, float* to_im) {
  constexpr std::size_t q = tile_bits<V>;
  const std::size_t middle_bits = log2_of(n) - 2 * q;
  if constexpr (kLanes<V> == 8) {
    if (half_span_after_tiles<V>(n) == 16) {
      const std::size_t top = std::size_t{1} << (middle_bits - 1);
      for (std::size_t b = 0; b < top; ++b) {
        const std::size_t rb = reverse_bits(b, middle_bits);
        tile_out_of_place<Inverse, V, FromPairs, false>(fft, n, from_re, from_im, to_re, to_im, b, rb);
        tile_out_of_place<Inverse, V, FromPairs, true>(fft, n, from_re, from_im, to_re, to_im, b | top, rb | 1);
      }
      return;
    }
  }
  for (std::size_t b = 0; b < (std::size_t{1} << middle_bits); ++b) {
    tile_out_of_place<Inverse, V, FromPairs, false>(fft, n, from_re, from_im, to_re, to_im, b,
                                                    reverse_bits(b, middle_bits));
  }
}

// Up to this size, where tiles swap with partners (two middle bits and
// more), the tiles go out of place into a scratch on the stack, so that no
// tile waits in a holding buffer for its partner to move, and the first
// pass brings them back; larger scratches would crowd the first-level cache.
constexpr std::size_t kScratchTiles = 1024;

// The scratch's imaginary parts start this many floats past the end of its
// real parts, so that the two parts of one element never lie a multiple of
// 4 KB apart, where a load from one would wait on a store to the other.
constexpr std::size_t kScratchGap = 16;

// Op::run<N> for one size in AVX width, in a function of its own.
template <class Op, std::size_t N, class... Args>
[[gnu::noinline]] RK_AVX void run_sized_avx(const PreparedFft& fft, Args... args) {
  Op::template run<N>(fft, N, args...);
}

// Whether the tiles of n elements go through the scratch: where they swap
// with partners, up to the scratch's size.
template <class V>
constexpr bool uses_scratch(std::size_t n) {
  return n >= 4 * kLanes<V> * kLanes<V> && n <= kScratchTiles;
}

// Runs Op::run<N>(fft, N, args...) with N the transform's size fixed at
// compile time: in AVX width every size from 64 below the separate
// permutation, which the callers keep to, each in a function of its own;
// in SSE width N is 0 and the size is left to run time,
// run<0>(fft, fft.size, args...).
template <class V, class Op, std::size_t N = 64, class... Args>
RK_INLINE void with_fixed_size(const PreparedFft& fft, Args... args) {
  if constexpr (kLanes<V> != 8) {
    Op::template run<0>(fft, fft.size, args...);
  } else if constexpr (2 * N < kSeparatePermutation) {
    if (fft.size == N) {
      run_sized_avx<Op, N>(fft, args...);
    } else {
      with_fixed_size<V, Op, 2 * N>(fft, args...);
    }
  } else {
    run_sized_avx<Op, N>(fft, args...);
  }
}

// The whole transform of the n elements in SSE or AVX width below the
// separate permutation: the permutation with the first stages, then every
// later stage in one chunk; the last pass leaves its results as `out`
// says. With N not 0 the size is N, fixed at compile time, and the tiles
// and passes address their rows at fixed offsets from one pointer.
template <bool Inverse, class V, class Out>
struct TilesAndPasses {
  template <std::size_t N>
  RK_INLINE static void run(const PreparedFft& fft, std::size_t n, float* re, float* im, Out out) {
    constexpr std::size_t w = kLanes<V>;
    constexpr bool scratch_size = N != 0 && uses_scratch<V>(N);
    if (N != 0 ? scratch_size : uses_scratch<V>(n)) {
      alignas(64) float scratch[2 * kScratchTiles + kScratchGap];
      float* scratch_re = scratch;
      float* scratch_im = scratch + n + kScratchGap;
      tiles_out_of_place<Inverse, V>(fft, n, re, im, scratch_re, scratch_im);
      if constexpr (N == 0 || scratch_size) {
        stages_from_sized<Inverse, V, 2, N, half_span_after_tiles<V>(N)>(fft, re, im, n, half_span_after_tiles<V>(n),
                                                                         out, {scratch_re, scratch_im});
      }
    } else {
      reverse_first_stages<Inverse, V>(fft, n, re, im);
      if constexpr (!scratch_size) stages_from_sized<Inverse, V, 2, N, w>(fft, re, im, n, w, out);
    }
  }
};

// TilesAndPasses with the size fixed as with_fixed_size says.
template <bool Inverse, class V, class Out>
RK_INLINE void tiles_and_passes(const PreparedFft& fft, float* re, float* im, Out out) {
  with_fixed_size<V, TilesAndPasses<Inverse, V, Out>>(fft, re, im, out);
}

// The whole transform for n >= lanes^2: the permutation, then the stages
// that stay within a chunk chunk by chunk (the same butterflies, in the
// same order for every element), then the rest over the whole array (in
// SSE and AVX width below the separate permutation, one chunk: as
// tiles_and_passes). On AVX-512 the steps on eight-float tiles and runs
// take two at a time, one in each half of sixteen-float registers.
template <bool Inverse, class V, Isa I>
RK_INLINE void transform_v(const PreparedFft& fft, float* re, float* im) {
  constexpr std::size_t w = kLanes<V>;
  const std::size_t n = fft.size;
  const bool separate = n >= kSeparatePermutation;
  if constexpr (I != Isa::kAvx512) {
    if (!separate) {
      tiles_and_passes<Inverse, V>(fft, re, im, InPlace{});
      return;
    }
  }
  if (separate) {
    reverse_tiles<V>(re, n);
    reverse_tiles<V>(im, n);
  } else if constexpr (I == Isa::kAvx512) {
    static_assert(kLanes<V> == 8);
    if (n >= 256) {
      reverse_first_stages_two<Inverse>(fft, re, im);
    } else {
      reverse_first_stages<Inverse, V>(fft, n, re, im);
    }
  }
  const std::size_t chunk = std::min(n, kChunk);
  for (std::size_t base = 0; base < n; base += chunk) {
    if (separate) {
      if constexpr (I == Isa::kAvx512) {
        first_stages_in_rows<Inverse, V16, true>(fft, re + base, im + base, chunk);
      } else {
        first_stages_in_rows<Inverse, V>(fft, re + base, im + base, chunk);
      }
    }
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

// --- transforms of values stored as pairs ------------------------------------
//
// A real transform works on complex values stored as pairs of real and
// imaginary parts. Where the tiles and passes run in AVX or SSE width the
// forward transform reads its tiles from the pairs (out of place, so no
// tile waits for its partner) and the inverse's last pass stores them, with
// the same butterflies as the split arrays' transforms; elsewhere the values
// are copied between the two forms.

// The forward transform from pairs: the tiles straight into the split
// arrays, then the passes there.
template <class V>
struct ForwardFromPairs {
  template <std::size_t N>
  RK_INLINE static void run(const PreparedFft& fft, std::size_t n, const float* pairs, float* re, float* im) {
    tiles_out_of_place<false, V, true>(fft, n, pairs, nullptr, re, im);
    stages_from_sized<false, V, 2, N, half_span_after_tiles<V>(N)>(fft, re, im, n, half_span_after_tiles<V>(n));
  }
};

template <class V>
RK_INLINE void forward_from_pairs(const PreparedFft& fft, const float* pairs, float* re, float* im) {
  with_fixed_size<V, ForwardFromPairs<V>>(fft, pairs, re, im);
}

template <class V, bool Tail>
RK_INLINE void inverse_to_pairs(const PreparedFft& fft, float* re, float* im, float* pairs) {
  tiles_and_passes<true, V>(fft, re, im, ToPairs<Tail>{pairs});
}

RK_AVX void forward_from_pairs_avx(const PreparedFft& fft, const float* pairs, float* re, float* im) {
  forward_from_pairs<V8>(fft, pairs, re, im);
}
void forward_from_pairs_sse(const PreparedFft& fft, const float* pairs, float* re, float* im) {
  forward_from_pairs<V4>(fft, pairs, re, im);
}
template <bool Tail>
RK_AVX void inverse_to_pairs_avx(const PreparedFft& fft, float* re, float* im, float* pairs) {
  inverse_to_pairs<V8, Tail>(fft, re, im, pairs);
}
template <bool Tail>
void inverse_to_pairs_sse(const PreparedFft& fft, float* re, float* im, float* pairs) {
  inverse_to_pairs<V4, Tail>(fft, re, im, pairs);
}

// `count` values between pairs and split arrays, whole vectors first.
template <class V>
RK_INLINE void copy_from_pairs_v(const float* pairs, float* re, float* im, std::size_t count) {
  constexpr std::size_t w = kLanes<V>;
  std::size_t i = 0;
  for (; i + w <= count; i += w) {
    V r;
    V m;
    split_pairs(pairs + 2 * i, r, m);
    store(re + i, r);
    store(im + i, m);
  }
  for (; i < count; ++i) {
    re[i] = pairs[2 * i];
    im[i] = pairs[2 * i + 1];
  }
}

template <class V>
RK_INLINE void copy_to_pairs_v(const float* re, const float* im, float* pairs, std::size_t count) {
  constexpr std::size_t w = kLanes<V>;
  std::size_t i = 0;
  for (; i + w <= count; i += w) store_pairs(pairs + 2 * i, load<V>(re + i), load<V>(im + i));
  for (; i < count; ++i) {
    pairs[2 * i] = re[i];
    pairs[2 * i + 1] = im[i];
  }
}

RK_AVX void copy_from_pairs_avx(const float* pairs, float* re, float* im, std::size_t count) {
  copy_from_pairs_v<V8>(pairs, re, im, count);
}
void copy_from_pairs_sse(const float* pairs, float* re, float* im, std::size_t count) {
  copy_from_pairs_v<V4>(pairs, re, im, count);
}
RK_AVX void copy_to_pairs_avx(const float* re, const float* im, float* pairs, std::size_t count) {
  copy_to_pairs_v<V8>(re, im, pairs, count);
}
void copy_to_pairs_sse(const float* re, const float* im, float* pairs, std::size_t count) {
  copy_to_pairs_v<V4>(re, im, pairs, count);
}

// The path of the pair transforms: fused into the AVX passes, into the SSE
// ones (which also take the sizes below the AVX tiles), or the copies
// around the transform (AVX-512, the separate permutation of the largest
// sizes, and sizes below the SSE tiles).
enum class PairPath { kCopy, kSse, kAvx };

PairPath pair_path(std::size_t n) {
  if (n < 16 || n >= kSeparatePermutation) return PairPath::kCopy;
  if (n >= 64 && vec::kHasAvx512) return PairPath::kCopy;
  if (n >= 64 && kHasAvx) return PairPath::kAvx;
  return PairPath::kSse;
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

void prepared_fft_inverse_unscaled(const PreparedFft& fft, std::span<float> re, std::span<float> im) {
  check_lengths(fft, re, im);
  transform<true>(fft, re.data(), im.data());
}

void prepared_fft_inverse(const PreparedFft& fft, std::span<float> re, std::span<float> im) {
  prepared_fft_inverse_unscaled(fft, re, im);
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

void prepared_fft_forward_pairs(const PreparedFft& fft, std::span<const float> pairs, std::span<float> re,
                                std::span<float> im) {
  check_lengths(fft, re, im);
  const std::size_t n = fft.size;
  if (pairs.size() != 2 * n) {
    rk::fatal("FFT pairs length " + std::to_string(pairs.size()) + " is not twice the prepared size " +
              std::to_string(n));
  }
  switch (pair_path(n)) {
    case PairPath::kAvx: forward_from_pairs_avx(fft, pairs.data(), re.data(), im.data()); return;
    case PairPath::kSse: forward_from_pairs_sse(fft, pairs.data(), re.data(), im.data()); return;
    case PairPath::kCopy: break;
  }
  if (kHasAvx) {
    copy_from_pairs_avx(pairs.data(), re.data(), im.data(), n);
  } else {
    copy_from_pairs_sse(pairs.data(), re.data(), im.data(), n);
  }
  transform<false>(fft, re.data(), im.data());
}

void prepared_fft_inverse_unscaled_pairs(const PreparedFft& fft, std::span<float> re, std::span<float> im,
                                         std::span<float> pairs) {
  check_lengths(fft, re, im);
  const std::size_t n = fft.size;
  const bool tail = pairs.size() == n;
  if (!tail && pairs.size() != 2 * n) {
    rk::fatal("FFT pairs length " + std::to_string(pairs.size()) + " is neither the prepared size " +
              std::to_string(n) + " nor twice it");
  }
  switch (pair_path(n)) {
    case PairPath::kAvx:
      tail ? inverse_to_pairs_avx<true>(fft, re.data(), im.data(), pairs.data())
           : inverse_to_pairs_avx<false>(fft, re.data(), im.data(), pairs.data());
      return;
    case PairPath::kSse:
      tail ? inverse_to_pairs_sse<true>(fft, re.data(), im.data(), pairs.data())
           : inverse_to_pairs_sse<false>(fft, re.data(), im.data(), pairs.data());
      return;
    case PairPath::kCopy: break;
  }
  transform<true>(fft, re.data(), im.data());
  const std::size_t from = tail ? n / 2 : 0;
  if (kHasAvx) {
    copy_to_pairs_avx(re.data() + from, im.data() + from, pairs.data(), n - from);
  } else {
    copy_to_pairs_sse(re.data() + from, im.data() + from, pairs.data(), n - from);
  }
}

bool prepared_fft_forward_step(const PreparedFft& fft, std::span<float> re, std::span<float> im, FftProgress& progress,
                               std::size_t budget) {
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
