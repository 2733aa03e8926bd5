#include <gtest/gtest.h>

#include "raster-kit/texture/sample.hpp"
#include "raster_fixture.hpp"

namespace {

using namespace raster_kit::renderer;
using raster_kit::texture::sample_texture;

// A 5 x 1 texture whose columns are 10, 20, 30, 40, 50 in every channel but
// alpha (opaque), so a blend of two columns is easy to read.
TextureImage row_texture(TextureFilter filter, TextureWrap wrap) {
  TextureStore store;
  TextureGenerations gens;
  std::vector<std::uint32_t> px;
  for (std::uint32_t c = 1; c <= 5; ++c) px.push_back(0xFF000000u | (10 * c) * 0x010101u);
  const TextureChange change = raster_test::whole_texture(TextureId{0, 1}, 5, 1, px, texture_options(filter, wrap));
  apply_texture_sets(store, gens, raster_kit::surface::PixelOrder::kRgba, std::span(&change, 1));
  return store.at(TextureId{0, 1});
}

std::uint32_t grey(std::uint32_t level) { return 0xFF000000u | level * 0x010101u; }

TEST(TextureSampling, wrap_and_filter_table) {
  using F = TextureFilter;
  using W = TextureWrap;
  struct Case {
    const char* what;
    F filter;
    W wrap;
    float u, v;
    std::uint32_t texel;
  } cases[] = {
      {"clamp nearest at u = 1: last column", F::kNearest, W::kClampToEdge, 1.0f, 0.5f, grey(50)},
      {"repeat nearest at u = 1: first column", F::kNearest, W::kRepeat, 1.0f, 0.5f, grey(10)},
      {"mirrored nearest at u = 1: last column", F::kNearest, W::kMirroredRepeat, 1.0f, 0.5f, grey(50)},
      {"mirrored nearest at u = 1.5: middle column", F::kNearest, W::kMirroredRepeat, 1.5f, 0.5f, grey(30)},
      {"repeat nearest below 0 wraps", F::kNearest, W::kRepeat, -0.1f, 0.5f, grey(50)},
      {"clamp linear at u = 0: column 0", F::kLinear, W::kClampToEdge, 0.0f, 0.5f, grey(10)},
      {"repeat linear at u = 0: half column 0, half the last", F::kLinear, W::kRepeat, 0.0f, 0.5f, grey(30)},
      {"linear at a texel centre: that texel", F::kLinear, W::kRepeat, 0.5f, 0.5f, grey(30)},
      {"linear three tenths of the way", F::kLinear, W::kClampToEdge, 0.36f, 0.5f, grey(23)},
      {"mirrored linear past the end folds back", F::kLinear, W::kMirroredRepeat, 1.0f, 0.5f, grey(50)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sample_texture(row_texture(c.filter, c.wrap), c.u, c.v), c.texel) << c.what;
  }
}

TEST(TextureSampling, linear_at_texel_centres_is_exact) {
  TextureStore store;
  TextureGenerations gens;
  std::mt19937 rng(3);
  std::vector<std::uint32_t> px(8 * 4);
  for (auto& p : px) p = raster_test::random_premultiplied(rng);
  for (TextureWrap wrap : {TextureWrap::kClampToEdge, TextureWrap::kRepeat, TextureWrap::kMirroredRepeat}) {
    const TextureChange change =
        raster_test::whole_texture(TextureId{0, 1}, 8, 4, px, texture_options(TextureFilter::kLinear, wrap));
    apply_texture_sets(store, gens, raster_kit::surface::PixelOrder::kRgba, std::span(&change, 1));
    const TextureImage& img = store.at(TextureId{0, 1});
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 8; ++x) {
        ASSERT_EQ(sample_texture(img, (x + 0.5f) / 8.0f, (y + 0.5f) / 4.0f), px[y * 8 + x]) << x << "," << y;
      }
    }
  }
}

// (0, 0) answers with the origin texel, except with repeat and linear,
// which blend the four corners.
TEST(TextureSampling, origin_shortcut) {
  for (TextureFilter f : {TextureFilter::kNearest, TextureFilter::kLinear}) {
    for (TextureWrap w : {TextureWrap::kClampToEdge, TextureWrap::kRepeat, TextureWrap::kMirroredRepeat}) {
      TextureImage img = row_texture(f, w);
      img.texel_at_origin = 0x12345678u;  // visible only through the shortcut
      const bool full_path = f == TextureFilter::kLinear && w == TextureWrap::kRepeat;
      EXPECT_EQ(sample_texture(img, 0.0f, -0.0f), full_path ? grey(30) : 0x12345678u)
          << static_cast<int>(f) << " " << static_cast<int>(w);
    }
  }
}

}  // namespace

