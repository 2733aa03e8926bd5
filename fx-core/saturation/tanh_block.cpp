#include "fx-core/saturation/tanh_block.hpp"

#include <cstdint>
#include <cstring>

#include "fft-core/fft/vector_ops.hpp"

namespace fx_core::saturation {
namespace {

using fft_core::vec::I4;
using fft_core::vec::V4;

using U4 = unsigned __attribute__((vector_size(16)));

RK_INLINE I4 bits(V4 v) { return (I4)v; }
RK_INLINE V4 from_bits(I4 v) { return (V4)v; }
// x with k added to its exponent field, wrapping in lanes whose result is
// not the one picked.
RK_INLINE V4 scaled(V4 x, U4 k_exponent) { return (V4)((U4)x + k_exponent); }
RK_INLINE V4 pick(I4 mask, V4 a, V4 b) { return from_bits((bits(a) & mask) | (bits(b) & ~mask)); }
RK_INLINE V4 splat(float f) { return V4{} + f; }
RK_INLINE V4 splat_bits(std::uint32_t b) { return from_bits(I4{} + static_cast<int>(b)); }

// exp(x) - 1 for x in (-2, 0) and [2, 44), the two ranges tanh asks for, as
// the library computes it: x = k ln 2 + r with r and its rounding error c,
// a rational approximation on r, then the scaling by 2^k, whose form
// depends on k.
RK_INLINE V4 expm1_lanes(V4 x) {
  const V4 one = splat(1.0f);
  const V4 ln2_hi = splat_bits(0x3f317180);  // 6.9313812256e-01, exact in k ln2_hi
  const V4 ln2_lo = splat_bits(0x3717f7d1);  // 9.0580006145e-06
  const V4 inv_ln2 = splat_bits(0x3fb8aa3b);
  const V4 q1 = splat_bits(0xbd088889), q2 = splat_bits(0x3ad00d01), q3 = splat_bits(0xb8a670cd),
           q4 = splat_bits(0x36867e54), q5 = splat_bits(0xb457edbb);
  const I4 hx = bits(x) & 0x7fffffff;
  const I4 negative = bits(x) < 0;
  const I4 tiny = hx < 0x33000000;     // |x| < 2^-25: the result is x
  const I4 reduced = hx > 0x3eb17218;  // |x| > ln 2 / 2
  const I4 near = hx < 0x3f851592;     // and |x| < 1.5 ln 2: k = +-1
  const I4 k_rounded = __builtin_convertvector(inv_ln2 * x + pick(negative, splat(-0.5f), splat(0.5f)), I4);
  const I4 k = reduced & (near ? (negative ? I4{} - 1 : I4{} + 1) : k_rounded);
  const V4 kf = __builtin_convertvector(k, V4);
  const V4 hi = pick(near, pick(negative, x + ln2_hi, x - ln2_hi), x - kf * ln2_hi);
  const V4 lo = pick(near, pick(negative, -ln2_lo, ln2_lo), kf * ln2_lo);
  const V4 r_reduced = hi - lo;
  const V4 r = pick(reduced, r_reduced, x);
  const V4 c = pick(reduced, (hi - r_reduced) - lo, V4{});
  const V4 half_r = 0.5f * r;
  const V4 hrr = r * half_r;
  const V4 r1 = one + hrr * (q1 + hrr * (q2 + hrr * (q3 + hrr * (q4 + hrr * q5))));
  const V4 t = 3.0f - r1 * half_r;
  const V4 e = hrr * ((r1 - t) / (6.0f - r * t));
  const V4 when_k0 = r - (r * e - hrr);
  const V4 ek = (r * (e - c) - c) - hrr;
  const V4 when_k_minus1 = 0.5f * (r - ek) - 0.5f;
  const U4 exponent_k = (U4)k << 23;
  const V4 two_to_minus_k = from_bits((127 - k) << 23);
  const V4 when_k_far = scaled(one - (ek - r), exponent_k) - one;                // k <= -2, k > 56
  const V4 when_k_low = scaled((one - two_to_minus_k) - (ek - r), exponent_k);   // 2 <= k < 23
  const V4 when_k_high = scaled((r - (ek + two_to_minus_k)) + one, exponent_k);  // 23 <= k <= 56
  V4 y = when_k_far;
  y = pick((k >= 2) & (k < 23), when_k_low, y);
  y = pick((k >= 23) & (k <= 56), when_k_high, y);
  y = pick(k == -1, when_k_minus1, y);
  y = pick(k == 0, when_k0, y);
  return pick(tiny, x, y);
}

RK_INLINE V4 tanh_lanes(V4 x) {
  const V4 one = splat(1.0f), two = splat(2.0f);
  const I4 jx = bits(x);
  const I4 ix = jx & 0x7fffffff;
  const V4 ax = from_bits(ix);
  const I4 big = ix >= 0x3f800000;        // |x| >= 1: 1 - 2 / (e^2|x| + 1), else -m / (m + 2) with m = e^-2|x| - 1
  const I4 saturated = ix >= 0x41b00000;  // |x| >= 22 (and not a number): no exponential is needed
  const V4 m = expm1_lanes(pick(saturated, V4{}, pick(big, two * ax, -two * ax)));
  V4 z = pick(big, one - two / (m + two), -m / (m + two));
  z = pick(saturated, one - splat(1.0e-30f), z);  // |x| >= 22: 1
  z = from_bits(bits(z) ^ (jx & static_cast<int>(0x80000000u)));
  z = pick(ix < 0x24000000, x * (one + x), z);                                    // |x| < 2^-55, zeros included
  return pick(ix >= 0x7f800000, pick(jx >= 0, one / x + one, one / x - one), z);  // infinities and NaNs
}

}  // namespace

void tanh_block(const float* in, float* out, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) fft_core::vec::store(out + i, tanh_lanes(fft_core::vec::load<V4>(in + i)));
  if (i < n) {
    float tail[4] = {};
    std::memcpy(tail, in + i, (n - i) * sizeof(float));
    fft_core::vec::store(tail, tanh_lanes(fft_core::vec::load<V4>(tail)));
    std::memcpy(out + i, tail, (n - i) * sizeof(float));
  }
}

}  // namespace fx_core::saturation
