#pragma once
// Single-precision biquad section in Direct Form I that never lets a
// non-finite value spread: a non-finite input is read as 0, and a
// non-finite output is replaced by 0 and clears the history. Used by the
// cabinet responses and the eq and preamp tone stacks. Real-time safe.
#include <cmath>

#include "fft-core/design/biquad.hpp"

namespace fx_core::cabinet {

struct BiquadSectionF32 {
  fft_core::design::BiquadCoefficientsF32 coefficients;  // identity until designed
  float x1 = 0.0f;
  float x2 = 0.0f;
  float y1 = 0.0f;
  float y2 = 0.0f;

  float process(float x) {
    if (!std::isfinite(x)) {
      x = 0.0f;
    }
    return process_finite(x);
  }

  // One sample of an input known to be finite (another section's output).
  float process_finite(float x) {
    const auto& c = coefficients;
    const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
    if (!std::isfinite(y)) {
      clear();
      return 0.0f;
    }
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  void clear() { x1 = x2 = y1 = y2 = 0.0f; }

  // True when the section passes its input through (b = a, as a 0 dB
  // shelf or peak is designed): its recursion only adds rounding.
  bool passes_through() const {
    const auto& c = coefficients;
    return c.b0 == 1.0f && c.b1 == c.a1 && c.b2 == c.a2;
  }

  // One sample of an exact pass-through: the history moves on as if the
  // section had returned its input.
  float pass(float x) {
    if (!std::isfinite(x)) {
      x = 0.0f;
    }
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = x;
    return x;
  }
};

}  // namespace fx_core::cabinet
