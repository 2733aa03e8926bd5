/*
 * Checks colour arithmetic on four 8-bit channels: blending, tinting, contrast stepping,
 * conversion to packed and hex forms, and compositing. Expected bytes are written out as literals,
 * so a change in rounding or clamping fails a row. The last test chains four of the functions
 * through one accumulator under an allocation guard.
 */
#include <gtest/gtest.h>

#include "orvix-kit/primitives/colour.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace orvix_kit::primitives {
namespace {

// Takes ints so that the tables can use plain literals without narrowing errors. The casts wrap
// silently, so 256 would become 0.
constexpr Colour c(int r, int g, int b, int a = 255) {
  return Colour{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b),
                static_cast<std::uint8_t>(a)};
}

TEST(ColourLerp, table) {
  struct Case {
    Colour a, b;
    float t;
    Colour want;
  } cases[] = {
      {c(10, 20, 30), c(200, 100, 0), -1.0f, c(10, 20, 30)},             // t clamps to 0
      {c(10, 20, 30), c(200, 100, 0), 2.0f, c(200, 100, 0)},             // t clamps to 1
      {c(200, 100, 0), c(0, 100, 200), 0.5f, c(100, 100, 100)},          // opaque: plain blend
      {c(10, 20, 30, 0), c(40, 50, 60, 0), 0.5f, c(0, 0, 0, 0)},         // alpha 0: transparent
      {c(0, 0, 0, 0), c(255, 255, 255, 255), 0.5f, c(64, 64, 64, 128)},  // 127.5 rounds up, then scaled
      // A translucent colour blended with itself is scaled once more.
      {c(100, 100, 100, 128), c(100, 100, 100, 128), 0.3f, c(50, 50, 50, 128)},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(colour_lerp(k.a, k.b, k.t), k.want) << colour_to_hex(k.a) << " " << colour_to_hex(k.b) << " " << k.t;
  }
}

TEST(ColourTintBlend, extrapolates_clamps_and_is_opaque) {
  // The tint runs past its target and then clamps: 100 + 1.5 * 150 = 325 gives 255, and 200 - 1.5
  // * 200 = -100 gives 0. The input alphas 40 and 7 have no effect on the result.
  EXPECT_EQ(color_tint_blend(c(100, 200, 50, 40), c(250, 0, 100, 7), 1.5f), c(255, 0, 125, 255));
  EXPECT_EQ(color_tint_blend(c(0x15, 0x17, 0x1e), c(0x4f, 0x5d, 0xf0), 0.14f), c(0x1d, 0x21, 0x3b));
}

TEST(ColourContrast, luminance_and_stepping) {
  EXPECT_FLOAT_EQ(color_relative_luminance(kOpaqueWhite), 1.0f);
  EXPECT_FLOAT_EQ(color_relative_luminance(kOpaqueBlack), 0.0f);
  // Contrast is symmetric, so the last row also starts at 3.95, yet white comes back as it is.
  struct Case {
    Colour text, background, want;
  } cases[] = {
      {kOpaqueBlack, kOpaqueWhite, kOpaqueBlack},          // ratio 21: unchanged
      {c(128, 128, 128), kOpaqueWhite, c(109, 109, 109)},  // 3.95 -> one step, 5.17
      {kOpaqueWhite, c(128, 128, 128), kOpaqueWhite},      // target white, no change possible
  };
  for (const Case& k : cases) EXPECT_EQ(ensure_text_contrast(k.text, k.background), k.want);
}

TEST(ColourConversion, premultiplied_to_straight_and_hex) {
  // Dividing by alpha undoes the premultiplication: 64 * 255 / 128 = 127.5, which rounds to 0x80.
  // Red sits in the lowest byte.
  EXPECT_EQ(to_imgui_u32(c(64, 64, 64, 128)), 0x80808080u);
  EXPECT_EQ(to_imgui_u32(c(1, 2, 3, 0)), 0u);
  EXPECT_EQ(to_imgui_u32(c(1, 2, 3)), 0xff030201u);
  EXPECT_EQ(colour_from_hex("#0b7872"), c(0x0b, 0x78, 0x72));
  EXPECT_EQ(colour_from_hex("0b787280"), c(0x0b, 0x78, 0x72, 0x80));
  EXPECT_FALSE(colour_from_hex("0b78"));
  EXPECT_FALSE(colour_from_hex("zz787280"));
  EXPECT_EQ(colour_to_hex(c(0xde, 0xe8, 0xec)), "#dee8ecff");
  // The top colour is added whole and the bottom is scaled by what alpha leaves: 100 + 200 * 127 /
  // 255 rounds to 200. With alpha 0 the sum is 5 + 27 = 32.
  EXPECT_EQ(colour_over(c(5, 5, 5, 0), c(27, 27, 27)), c(32, 32, 32));
  EXPECT_EQ(colour_over(c(100, 0, 0, 128), c(200, 200, 200)), c(200, 100, 100, 255));
}

TEST(ColourRealtime, colour_functions_allocate_nothing) {
  Colour acc = kOpaqueBlack;
  EXPECT_REALTIME_SAFE({
    for (int i = 0; i < 1000; ++i) {
      acc = colour_lerp(acc, c(i % 256, 3, 4, 200), 0.3f);
      acc = color_tint_blend(acc, kOpaqueWhite, 0.1f);
      acc = ensure_text_contrast(acc, c(128, 128, 128));
      acc = colour_over(acc, c(9, 9, 9));
    }
  });
  EXPECT_NE(acc, kTransparent);
}

}  // namespace
}  // namespace orvix_kit::primitives
