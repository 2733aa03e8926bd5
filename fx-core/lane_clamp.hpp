#pragma once
// Four settings fields clamped at once, for the settings paths that sanitize
// a record of floats on every change.
#include <limits>

#include <xmmintrin.h>

namespace fx_core {

// Per lane: a non-finite value takes `fallback`, a finite one is clamped to
// [lo, hi] as std::clamp (and std::min(std::max(v, lo), hi)) clamp it,
// signed zeros included. SSE2, the x86-64 baseline: no CPU check.
inline __m128 clamp_finite_lanes(__m128 v, __m128 fallback, __m128 lo, __m128 hi) {
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
  const __m128 finite = _mm_cmple_ps(magnitude, _mm_set1_ps(std::numeric_limits<float>::max()));
  const __m128 clamped = _mm_min_ps(hi, _mm_max_ps(lo, v));
  return _mm_or_ps(_mm_and_ps(finite, clamped), _mm_andnot_ps(finite, fallback));
}

}  // namespace fx_core
