#include "fft-core/fft/real_fft.hpp"

#include <cmath>
#include <numbers>
#include <string>
#include <type_traits>

#include "base/fatal.hpp"
#include "fft-core/fft/vector_ops.hpp"

namespace fft_core::fft {
namespace {

// The passes are written once on the shared vector types (and plain floats
// for the ends) and inlined into an AVX and an SSE wrapper.
using vec::I4;
using vec::I8;
using vec::kHasAvx;
using vec::load;
using vec::store;
using vec::V4;
using vec::V8;

void check_lengths(const PreparedRealFft& fft, std::size_t signal, std::size_t re, std::size_t im) {
  const std::size_t bins = fft.size / 2 + 1;
  if (signal != fft.size || re != bins || im != bins) {
    rk::fatal("real FFT lengths " + std::to_string(signal) + "/" + std::to_string(re) + "/" + std::to_string(im) +
              " do not match the prepared size " + std::to_string(fft.size));
  }
}

RK_INLINE V4 reversed(V4 v) { return RK_SHUFFLE(v, I4{3, 2, 1, 0}); }
RK_INLINE V8 reversed(V8 v) { return RK_SHUFFLE(v, I8{7, 6, 5, 4, 3, 2, 1, 0}); }

template <class T>
struct BinPair {
  T kr, ki, jr, ji;
};

// Z = E + iO, E and O the transforms of the even and odd samples:
// E[k] = (Z[k] + conj Z[m-k]) / 2, O[k] = (Z[k] - conj Z[m-k]) / 2i,
// X[k] = E[k] + W^k O[k] and X[m-k] = conj(E[k] - W^k O[k]).
template <class T>
RK_INLINE BinPair<T> split_pair(T ar, T ai, T br, T bi, T c, T s) {
  const T er = 0.5f * (ar + br);
  const T ei = 0.5f * (ai - bi);
  const T orr = 0.5f * (ai + bi);
  const T oi = 0.5f * (br - ar);
  const T wr = c * orr + s * oi;
  const T wi = c * oi - s * orr;
  return {er + wr, ei + wi, er - wr, wi - ei};
}

// The split pass undone: E[k] = (X[k] + conj X[m-k]) / 2,
// O[k] = (X[k] - conj X[m-k]) conj(W^k) / 2, Z[k] = E[k] + iO[k], all
// times `scale`: 1/N in place of the halves folds the inverse's 1/m in.
// Both are powers of two, so away from the subnormal range the scaled
// values round exactly as the unscaled ones would.
template <class T>
RK_INLINE BinPair<T> merge_pair(T ar, T ai, T br, T bi, T c, T s, float scale) {
  const T er = scale * (ar + br);
  const T ei = scale * (ai - bi);
  const T dr = scale * (ar - br);
  const T di = scale * (ai + bi);
  const T orr = dr * c - di * s;
  const T oi = dr * s + di * c;
  return {er - oi, ei + orr, er + oi, orr - ei};
}

// `pair` on the runs of w bins from k on while a run and its mirror share
// no bin but the middle one, m/2, which pairs with itself: both of its
// results are the same value (cos = 0 and sin = 1 there exactly), stored
// twice; returns the first bin left.
template <class V, class Pair>
RK_INLINE std::size_t bin_pair_runs(const PreparedRealFft& fft, float* re, float* im, std::size_t k, Pair& pair) {
  constexpr std::size_t w = sizeof(V) / sizeof(float);
  const std::size_t m = fft.size / 2;
  const float* ct = fft.cos_table.data();
  const float* st = fft.sin_table.data();
  for (; 2 * (k + w - 1) <= m; k += w) {
    const std::size_t j = m - k - (w - 1);  // the lowest mirror of the run
    const auto p = pair(load<V>(re + k), load<V>(im + k), reversed(load<V>(re + j)), reversed(load<V>(im + j)),
                        load<V>(ct + k), load<V>(st + k));
    store(re + k, p.kr);
    store(im + k, p.ki);
    store(re + j, reversed(p.jr));
    store(im + j, reversed(p.ji));
  }
  return k;
}

// Applies `pair` to the bins k = 1..m/2 and their mirrors j = m - k, with
// (c, s) = cos/sin(2 pi k / N): whole vectors while the k and j runs of one
// vector meet at most in the middle bin (then runs of four on the
// eight-lane path), single bins after.
template <class V, class Pair>
RK_INLINE void for_each_bin_pair(const PreparedRealFft& fft, float* re, float* im, Pair&& pair) {
  const std::size_t m = fft.size / 2;
  const float* ct = fft.cos_table.data();
  const float* st = fft.sin_table.data();
  std::size_t k = bin_pair_runs<V>(fft, re, im, 1, pair);
  if constexpr (!std::is_same_v<V, V4>) k = bin_pair_runs<V4>(fft, re, im, k, pair);
  for (; 2 * k <= m; ++k) {
    const std::size_t j = m - k;
    const auto p = pair(re[k], im[k], re[j], im[j], ct[k], st[k]);
    re[k] = p.kr;
    im[k] = p.ki;
    re[j] = p.jr;
    im[j] = p.ji;
  }
}

template <class V>
RK_INLINE void split(const PreparedRealFft& fft, float* re, float* im) {
  const std::size_t m = fft.size / 2;
  const float z0r = re[0];
  const float z0i = im[0];
  re[0] = z0r + z0i;
  im[0] = 0.0f;
  re[m] = z0r - z0i;
  im[m] = 0.0f;
  for_each_bin_pair<V>(fft, re, im, [](auto... v) { return split_pair(v...); });
}

template <class V>
RK_INLINE void merge(const PreparedRealFft& fft, float* re, float* im) {
  const std::size_t m = fft.size / 2;
  const float scale = 1.0f / static_cast<float>(fft.size);
  const float x0 = re[0];
  const float xm = re[m];
  re[0] = scale * (x0 + xm);
  im[0] = scale * (x0 - xm);
  for_each_bin_pair<V>(fft, re, im, [scale](auto... v) { return merge_pair(v..., scale); });
}

RK_AVX void split_avx(const PreparedRealFft& fft, float* re, float* im) { split<V8>(fft, re, im); }
void split_sse(const PreparedRealFft& fft, float* re, float* im) { split<V4>(fft, re, im); }
RK_AVX void merge_avx(const PreparedRealFft& fft, float* re, float* im) { merge<V8>(fft, re, im); }
void merge_sse(const PreparedRealFft& fft, float* re, float* im) { merge<V4>(fft, re, im); }

}  // namespace

PreparedRealFft prepared_real_fft_new(std::size_t n) {
  if (n < 4) rk::fatal("real FFT size must be a power of two >= 4");
  PreparedRealFft fft;
  fft.half = prepared_fft_new(n / 2);
  fft.size = n;
  const std::size_t quarter = n / 4;
  // Zero padding past N/4 keeps any whole-vector load inside the tables.
  fft.cos_table.assign(quarter + 1 + 8, 0.0f);
  fft.sin_table.assign(quarter + 1 + 8, 0.0f);
  for (std::size_t k = 0; k <= quarter; ++k) {
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    fft.cos_table[k] = static_cast<float>(std::cos(angle));
    fft.sin_table[k] = static_cast<float>(std::sin(angle));
  }
  // A quarter turn exactly, so bin N/4 pairs with itself without residue.
  fft.cos_table[quarter] = 0.0f;
  fft.sin_table[quarter] = 1.0f;
  return fft;
}

void real_fft_forward(const PreparedRealFft& fft, std::span<const float> signal, std::span<float> re,
                      std::span<float> im) {
  check_lengths(fft, signal.size(), re.size(), im.size());
  const std::size_t m = fft.size / 2;
  // The even samples are the real parts, the odd ones the imaginary parts.
  prepared_fft_forward_pairs(fft.half, signal, re.first(m), im.first(m));
  if (kHasAvx) {
    split_avx(fft, re.data(), im.data());
  } else {
    split_sse(fft, re.data(), im.data());
  }
}

void real_fft_inverse(const PreparedRealFft& fft, std::span<float> re, std::span<float> im, std::span<float> signal) {
  const std::size_t m = fft.size / 2;
  // A half-length signal takes the second half of the samples, which are
  // z[m/2 .. m).
  const bool tail = signal.size() == m;
  check_lengths(fft, tail ? fft.size : signal.size(), re.size(), im.size());
  if (kHasAvx) {
    merge_avx(fft, re.data(), im.data());
  } else {
    merge_sse(fft, re.data(), im.data());
  }
  prepared_fft_inverse_unscaled_pairs(fft.half, re.first(m), im.first(m), signal);
}

}  // namespace fft_core::fft
