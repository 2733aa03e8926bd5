#include "fft-core/fft/real_fft.hpp"

#include <cmath>
#include <numbers>
#include <string>

#include "base/fatal.hpp"

namespace fft_core::fft {
namespace {

void check_lengths(const PreparedRealFft& fft, std::size_t signal, std::size_t re, std::size_t im) {
  const std::size_t bins = fft.size / 2 + 1;
  if (signal != fft.size || re != bins || im != bins) {
    rk::fatal("real FFT lengths " + std::to_string(signal) + "/" + std::to_string(re) + "/" + std::to_string(im) +
              " do not match the prepared size " + std::to_string(fft.size));
  }
}

struct BinPair {
  float kr, ki, jr, ji;
};

// Calls step(ar, ai, br, bi, c, s) for the bins k = 1..m/2 and their
// mirrors j = m - k, with (c, s) = cos/sin(2 pi k / N); step returns the new
// values of bin k and bin j as {kr, ki, jr, ji}.
template <class Step>
void for_each_bin_pair(const PreparedRealFft& fft, std::span<float> re, std::span<float> im, Step&& step) {
  const std::size_t m = fft.size / 2;
  const float* ct = fft.cos_table.data();
  const float* st = fft.sin_table.data();
  for (std::size_t k = 1, j = m - 1; k <= j; ++k, --j) {
    const auto [kr, ki, jr, ji] = step(re[k], im[k], re[j], im[j], ct[k], st[k]);
    re[k] = kr;
    im[k] = ki;
    re[j] = jr;
    im[j] = ji;
  }
}

}  // namespace

PreparedRealFft prepared_real_fft_new(std::size_t n) {
  if (n < 4) rk::fatal("real FFT size must be a power of two >= 4");
  PreparedRealFft fft;
  fft.half = prepared_fft_new(n / 2);
  fft.size = n;
  const std::size_t quarter = n / 4;
  fft.cos_table.resize(quarter + 1);
  fft.sin_table.resize(quarter + 1);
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
  for (std::size_t i = 0; i < m; ++i) {
    re[i] = signal[2 * i];
    im[i] = signal[2 * i + 1];
  }
  prepared_fft_forward(fft.half, re.first(m), im.first(m));
  // Z = E + iO, E and O the transforms of the even and odd samples:
  // E[k] = (Z[k] + conj Z[m-k]) / 2, O[k] = (Z[k] - conj Z[m-k]) / 2i,
  // X[k] = E[k] + W^k O[k] and X[m-k] = conj(E[k] - W^k O[k]).
  const float z0r = re[0];
  const float z0i = im[0];
  re[0] = z0r + z0i;
  im[0] = 0.0f;
  re[m] = z0r - z0i;
  im[m] = 0.0f;
  for_each_bin_pair(fft, re, im, [](float ar, float ai, float br, float bi, float c, float s) {
    const float er = 0.5f * (ar + br);
    const float ei = 0.5f * (ai - bi);
    const float orr = 0.5f * (ai + bi);
    const float oi = 0.5f * (br - ar);
    const float wr = c * orr + s * oi;
    const float wi = c * oi - s * orr;
    return BinPair{er + wr, ei + wi, er - wr, wi - ei};
  });
}

void real_fft_inverse(const PreparedRealFft& fft, std::span<float> re, std::span<float> im,
                      std::span<float> signal) {
  check_lengths(fft, signal.size(), re.size(), im.size());
  const std::size_t m = fft.size / 2;
  // The split pass undone: E[k] = (X[k] + conj X[m-k]) / 2,
  // O[k] = (X[k] - conj X[m-k]) conj(W^k) / 2, Z[k] = E[k] + iO[k].
  const float x0 = re[0];
  const float xm = re[m];
  re[0] = 0.5f * (x0 + xm);
  im[0] = 0.5f * (x0 - xm);
  for_each_bin_pair(fft, re, im, [](float ar, float ai, float br, float bi, float c, float s) {
    const float er = 0.5f * (ar + br);
    const float ei = 0.5f * (ai - bi);
    const float dr = 0.5f * (ar - br);
    const float di = 0.5f * (ai + bi);
    const float orr = dr * c - di * s;
    const float oi = dr * s + di * c;
    return BinPair{er - oi, ei + orr, er + oi, orr - ei};
  });
  prepared_fft_inverse(fft.half, re.first(m), im.first(m));
  for (std::size_t i = 0; i < m; ++i) {
    signal[2 * i] = re[i];
    signal[2 * i + 1] = im[i];
  }
}

}  // namespace fft_core::fft
