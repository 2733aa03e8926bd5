#pragma once
// The floating-point state of an audio entry point (the ALSA data callbacks,
// the plug-in's process call, offline render, the benchmarks): flush-to-zero
// and denormals-are-zero are set for the scope, so a decaying tail never
// costs more than music, and the caller's control state is put back exactly
// as it was when the scope ends. Real-time safe: two register accesses.
#include <xmmintrin.h>

namespace rk {

// The SSE control register's flush-to-zero (bit 15) and denormals-are-zero
// (bit 6) flags.
inline constexpr unsigned kFlushDenormalsBits = 0x8040u;

class FloatStateGuard {
 public:
  FloatStateGuard() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushDenormalsBits); }
  ~FloatStateGuard() { _mm_setcsr(saved_); }
  FloatStateGuard(const FloatStateGuard&) = delete;
  FloatStateGuard& operator=(const FloatStateGuard&) = delete;

 private:
  unsigned saved_;
};

}  // namespace rk
