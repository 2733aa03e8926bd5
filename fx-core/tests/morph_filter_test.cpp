/*
 * Checks the single-sample step that runs two state-variable filters and mixes their result with
 * the input and a reference sample. The caller owns both filters and passes them in with the
 * cutoff, the reference and the parameters, so filter state lives between calls outside the step.
 */
#include "fx-core/filters/morph_filter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tools/test-support/alloc_guard.hpp"

namespace fd = fft_core::design;
namespace fl = fx_core::filters;

namespace {

TEST(MorphFilter, zero_mixes_return_input_but_advance_both_filters) {
  auto a = fd::svf_new(48000.0f), b = fd::svf_new(48000.0f);
  fl::MorphFilterParams p;
  p.gain = 2.0;
  for (int i = 0; i < 10; ++i) {
    const double x = 0.1 * (i + 1);
    EXPECT_EQ(fl::morph_filter_step(a, b, x, 800.0, 0.0, p), static_cast<float>(x));
  }
  // The filters have to keep running while unheard, otherwise raising a mix later would start them
  // from stale state.
  EXPECT_NE(a.ic1, 0.0);
  EXPECT_NE(b.ic1, 0.0);
  EXPECT_EQ(a.cutoff_hz, 800.0);
}

TEST(MorphFilter, morph_selects_the_response) {
  // mix_a = 1, F = 0, mix_b = 0: the output is y + x, the shaped filter.
  fl::MorphFilterParams p;
  p.mix_a = 1.0;
  p.gain = 1.0;
  auto rms_at = [&](double morph, double freq) {
    // New filters per measurement keep one response from ringing into the next, while p is shared
    // and only its morph changes.
    auto a = fd::svf_new(48000.0f), b = fd::svf_new(48000.0f);
    p.morph = morph;
    double sum = 0.0;
    for (int i = 0; i < 48000; ++i) {
      const double x = std::sin(2.0 * std::numbers::pi * freq * i / 48000.0);
      const double y = fl::morph_filter_step(a, b, x, 1000.0, 0.0, p);
      if (i >= 24000) sum += y * y;
    }
    // The first half second is left out to let the filters settle. The rest holds whole cycles of
    // the frequencies used, so RMS times the square root of 2 is the sine's amplitude: 0.707
    // becomes 1.
    return std::sqrt(sum / 24000.0) * std::sqrt(2.0);
  };
  EXPECT_NEAR(rms_at(-1.0, 50.0), 1.0, 0.01);  // low-pass keeps lows
  EXPECT_LT(rms_at(-1.0, 15000.0), 0.01);
  EXPECT_NEAR(rms_at(1.0, 15000.0), 1.0, 0.01);  // high-pass keeps highs
  EXPECT_NEAR(rms_at(0.0, 1000.0), 1.0, 0.01);   // normalised band-pass at the centre
  EXPECT_LT(rms_at(0.0, 50.0), 0.06);
}

TEST(MorphFilter, reference_mix_and_no_allocation) {
  auto a = fd::svf_new(48000.0f), b = fd::svf_new(48000.0f);
  fl::MorphFilterParams p;
  p.mix_a = 0.5;
  p.mix_b = 1.0;  // the result is the reference
  float out = 0.0f;
  EXPECT_REALTIME_SAFE(out = fl::morph_filter_step(a, b, 0.3, 500.0, -0.25, p));
  // A full mix_b overrides the 0.5 of mix_a, and -0.25 is exact in float.
  EXPECT_EQ(out, -0.25f);
}

}  // namespace
