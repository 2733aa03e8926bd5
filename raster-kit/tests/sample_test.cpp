/*
 * Checks texture sampling, first for single samples and then for runs. Small textures are loaded
 * through apply_texture_sets, as a texture change carries the filter and wrap in its options, and
 * are then read back from the store. A literal table and exact texel centres pin down
 * sample_texture, which in turn is the reference for sample_texture_row and sample_texture_span.
 * The run test also checks the coordinates the runs leave behind.
 */
#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <random>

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
  // Multiplying by 0x010101 copies a byte into three channels: column 3 is 30, or 0x1E, giving
  // 0xFF1E1E1E.
  for (std::uint32_t c = 1; c <= 5; ++c) px.push_back(0xFF000000u | (10 * c) * 0x010101u);
  const TextureChange change = raster_test::whole_texture(TextureId{0, 1}, 5, 1, px, texture_options(filter, wrap));
  apply_texture_sets(store, gens, raster_kit::surface::PixelOrder::kRgba, std::span(&change, 1));
  // Returned as a copy, because the store that holds the image ends with this function.
  return store.at(TextureId{0, 1});
}

// The level must stay within 255, or it carries into the next channel.
std::uint32_t grey(std::uint32_t level) { return 0xFF000000u | level * 0x010101u; }

TEST(TextureSampling, wrap_and_filter_table) {
  using F = TextureFilter;
  using W = TextureWrap;
  // With v at 0.5 on a single row the vertical fraction is 0 and the origin shortcut is not taken,
  // so only u matters. For u = 0.36, 0.36 * 5 - 0.5 = 1.3, which mixes 0.7 of column 1 with 0.3 of
  // column 2: 14 + 9 = 23. For repeat at u = 0 the position is -0.5, so columns 4 and 0 share
  // equally: (50 + 10) / 2 = 30.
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
        // Sizes of 8 and 4 are powers of two, so the scaling is exact: x = 3 gives 3.5 / 8 * 8 -
        // 0.5 = 3 with no fraction, and the texel must come back untouched.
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
      // The second coordinate is negative zero, which compares equal to 0 and so must take the
      // shortcut too. On the full path columns 4 and 0 mix to 30.
      EXPECT_EQ(sample_texture(img, 0.0f, -0.0f), full_path ? grey(30) : 0x12345678u)
          << static_cast<int>(f) << " " << static_cast<int>(w);
    }
  }
}

// Runs of samples equal one sample_texture per pixel with the coordinates
// stepped in f32, for every filter and wrap: starts and steps that leave the
// texture, land on texel centres (no blend), stand still, hit (0, 0) (the
// origin texel) or are not numbers.
TEST(TextureSampling, sample_runs_equal_single_samples) {
  std::mt19937 rng(11);
  std::vector<std::uint32_t> px(16 * 12);
  for (auto& p : px) p = raster_test::random_premultiplied(rng);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Run {
    float u, v, du, dv;
  };
  std::vector<Run> runs = {{0.5f / 16, 0.5f / 12, 1.0f / 16, 0.0f},
                           {0.0f, 0.0f, 0.0f, 0.0f},
                           {-0.3f, 0.0f, 0.011f, 0.0f},
                           {-0.05f, 1.2f, 0.02f, -0.03f},
                           {nan, 0.5f, 0.01f, 0.0f},
                           {0.5f, nan, 0.01f, 0.01f},
                           {0.999f, 0.5f, 1e-7f, 0.0f},
                           {-2.0f, -1.0f, 0.05f, 0.04f}};
  // Starts reach well outside the texture on both sides, and the steps have either sign, so runs
  // also cross the edges backwards.
  std::uniform_real_distribution<float> start(-1.5f, 2.5f), step(-0.05f, 0.05f);
  for (int i = 0; i < 40; ++i) runs.push_back({start(rng), start(rng), step(rng), step(rng)});
  TextureStore store;
  TextureGenerations gens;
  for (TextureFilter f : {TextureFilter::kNearest, TextureFilter::kLinear}) {
    for (TextureWrap w : {TextureWrap::kClampToEdge, TextureWrap::kRepeat, TextureWrap::kMirroredRepeat}) {
      const TextureChange change = raster_test::whole_texture(TextureId{0, 1}, 16, 12, px, texture_options(f, w));
      apply_texture_sets(store, gens, raster_kit::surface::PixelOrder::kRgba, std::span(&change, 1));
      // Taken again after each apply, since the same id has just been given a new image.
      const TextureImage& img = store.at(TextureId{0, 1});
      for (const Run& r : runs) {
        constexpr std::size_t kLength = 70;
        std::uint32_t row[kLength], span[kLength];
        // Row and span each move their own copy of the coordinates; the row takes v by value
        // because it stays on one line.
        float u_row = r.u, u_span = r.u, v_span = r.v;
        raster_kit::texture::sample_texture_row(img, u_row, r.du, r.v, row, kLength);
        raster_kit::texture::sample_texture_span(img, u_span, v_span, r.du, r.dv, span, kLength);
        float u = r.u, v = r.v;
        for (std::size_t i = 0; i < kLength; ++i) {
          ASSERT_EQ(row[i], sample_texture(img, u, r.v)) << "row from " << r.u << ", " << r.v << " at " << i;
          ASSERT_EQ(span[i], sample_texture(img, u, v)) << "span from " << r.u << ", " << r.v << " at " << i;
          // The runs must add step by step like this. Near 0.999 neighbouring floats are about
          // 6e-8 apart, so adding 1e-7 really moves u by about 1.2e-7, and start + i * du would
          // drift away from these values.
          u += r.du;
          v += r.dv;
        }
        // Both leave the coordinates where the next pixel would sample.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(u_row), std::bit_cast<std::uint32_t>(u));
        // Compared as bits because a NaN is not equal to itself, and the runs that start at NaN
        // must pass as well.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(v_span), std::bit_cast<std::uint32_t>(v));
      }
    }
  }
}

}  // namespace
