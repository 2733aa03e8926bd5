#pragma once
// Four-lane single-precision dB conversions for the compressor's gain
// computer: 20 log10(x) of positive levels and e^x of gains in nepers, both
// within a few units in the last place of the libm results. The scalar forms
// run the same lane arithmetic on lane 0, so a value gets the same bits
// whether it is converted alone or in a block. SSE2, the x86-64 baseline;
// nothing is chosen at run time.
#include <cstdint>
#include <cstring>

namespace fx_core::dynamics {

using F4 = float __attribute__((vector_size(16)));
using I4 = std::int32_t __attribute__((vector_size(16)));

inline F4 f4_load(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void f4_store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

inline F4 f4_splat(float x) { return F4{x, x, x, x}; }

// 20 log10(x) for positive, finite, normal x (other lanes give values to be
// selected away). The exponent is split off with the mantissa in
// [sqrt(1/2), sqrt(2)); ln m = 2 atanh((m - 1) / (m + 1)) to r^9.
inline F4 db_of_positive(F4 x) {
  constexpr std::int32_t kSqrtHalf = 0x3f3504f3;
  const I4 shifted = reinterpret_cast<I4>(x) - kSqrtHalf;
  const F4 e = __builtin_convertvector(shifted >> 23, F4);
  const F4 m = reinterpret_cast<F4>((shifted & 0x007fffff) + kSqrtHalf);
  const F4 r = (m - 1.0f) / (m + 1.0f);
  const F4 r2 = r * r;
  const F4 p = 2.0f + r2 * (0.666666667f + r2 * (0.4f + r2 * (0.285714286f + r2 * 0.222222222f)));
  const F4 ln = e * 0.693147181f + r * p;
  return ln * 8.68588964f;  // 20 / ln 10
}

// e^x, with x clamped to [-87, 88] (a NaN stays a NaN). x = n ln 2 + r with
// |r| <= ln 2 / 2; e^r to r^7, scaled by 2^n in the exponent bits.
inline F4 exp_of(F4 x) {
  x = x < -87.0f ? -87.0f : x;
  x = x > 88.0f ? 88.0f : x;
  constexpr float kRound = 12582912.0f;  // 1.5 * 2^23: adding it rounds to an integer
  const F4 n = (x * 1.44269504f + kRound) - kRound;
  const F4 r = (x - n * 0.693145752f) - n * 1.42860677e-6f;  // ln 2 in two parts
  const F4 p =
      1.0f +
      r * (1.0f +
           r * (0.5f + r * (0.166666672f +
                            r * (0.0416666679f + r * (0.00833333377f + r * (0.00138888892f + r * 0.000198412701f))))));
  const I4 scale = (__builtin_convertvector(n, I4) + 127) << 23;
  return p * reinterpret_cast<F4>(scale);
}

inline float db_of_positive(float x) { return db_of_positive(f4_splat(x))[0]; }
inline float exp_of(float x) { return exp_of(f4_splat(x))[0]; }

}  // namespace fx_core::dynamics
