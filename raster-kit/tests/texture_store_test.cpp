/*
 * Exercises the texture store through apply_texture_sets and free_textures: byte order, partial
 * updates, generation numbers and refused changes. Store keeps the images, the generations and the
 * output order together, so consecutive apply calls in a test build on each other. The changes are
 * made with whole_texture, or with partial, which adds a position to one.
 */
#include <gtest/gtest.h>

#include <limits>

#include "raster-kit/programming_error.hpp"
#include "raster-kit/renderer/textures.hpp"
#include "raster_fixture.hpp"

namespace {

using namespace raster_kit::renderer;
using raster_kit::surface::PixelOrder;
using raster_test::whole_texture;

constexpr TextureId kFont{1, 42};

// Here w and h are the size of the patch, and x and y its first texel in the existing texture.
TextureChange partial(TextureId id, std::uint64_t x, std::uint64_t y, std::uint64_t w, std::uint64_t h,
                      std::vector<std::uint32_t> px, std::uint32_t options = 0) {
  TextureChange c = whole_texture(id, w, h, std::move(px), options);
  c.position = std::pair{x, y};
  return c;
}

struct Store {
  TextureStore images;
  TextureGenerations gens;
  PixelOrder order = PixelOrder::kRgba;
  void apply(std::initializer_list<TextureChange> changes) {
    // The span points into the array behind the initializer list, which lasts only until the call
    // is over.
    apply_texture_sets(images, gens, order, std::span(changes.begin(), changes.size()));
  }
};

TEST(TextureStore, whole_texture_is_stored_in_the_output_order) {
  // The input bytes in memory are 10 20 30 40. BGRA output exchanges the first and third, giving
  // 30 20 10 40, which reads as 0x40102030.
  struct Case {
    PixelOrder order;
    std::uint32_t stored;
  } cases[] = {{PixelOrder::kBgra, 0x40102030u}, {PixelOrder::kRgba, 0x40302010u}};
  for (const Case& c : cases) {
    Store s;
    s.order = c.order;
    s.apply({whole_texture(kFont, 2, 1, {0x40302010u, 0xFF0000FFu},
                           texture_options(TextureFilter::kLinear, TextureWrap::kRepeat))});
    const TextureImage& img = s.images.at(kFont);
    EXPECT_EQ(img.texels[0], c.stored);  // memory bytes 10 20 30 40
    EXPECT_EQ(img.texel_at_origin, c.stored);
    EXPECT_EQ(img.texel_count, 2u);
    EXPECT_EQ(img.last_column, 1);
    EXPECT_EQ(img.last_row, 0);
    EXPECT_EQ(img.size_x, 2.0f);
    // Linear filtering is the 1 in the low byte, and repeat the 1 in bits 16 to 23.
    EXPECT_EQ(img.options, 0x010001u);
  }
}

TEST(TextureStore, partial_update_refreshes_the_origin_texel_and_options) {
  Store s;
  s.order = PixelOrder::kBgra;
  s.apply({whole_texture(kFont, 3, 2, std::vector<std::uint32_t>(6, 0xFF000000u), 0)});
  s.apply({partial(kFont, 0, 0, 2, 1, {0xFF0000FFu, 0xFF00FF00u},
                   texture_options(TextureFilter::kLinear, TextureWrap::kClampToEdge))});
  const TextureImage& img = s.images.at(kFont);
  EXPECT_EQ(img.texel_at_origin, 0xFFFF0000u);  // red, in BGRA
  // Green looks the same in both orders, and the third texel of the row lies outside the patch of
  // two.
  EXPECT_EQ(img.texels[1], 0xFF00FF00u);
  EXPECT_EQ(img.texels[2], 0xFF000000u);
  EXPECT_EQ(img.options, 1u);
  // Column 2 of row 1 in a texture 3 wide is index 5. The patch misses texel 0, so the origin
  // texel must keep its red.
  s.apply({partial(kFont, 2, 1, 1, 1, {0x80808080u})});
  EXPECT_EQ(img.texels[5], 0x80808080u);
  EXPECT_EQ(img.texel_at_origin, 0xFFFF0000u);
}

TEST(TextureStore, generations_grow_once_per_applied_change) {
  Store s;
  s.apply({whole_texture(kFont, 1, 1, {1}, 0), partial(kFont, 0, 0, 1, 1, {2})});
  EXPECT_EQ(s.gens.of(kFont), 2u);
  EXPECT_EQ(s.gens.counter, 2u);
  // A partial update of an unknown id changes nothing and takes no generation.
  s.apply({partial(TextureId{0, 9}, 0, 0, 1, 1, {3})});
  EXPECT_EQ(s.gens.counter, 2u);
  EXPECT_FALSE(s.images.contains(TextureId{0, 9}));
  EXPECT_EQ(s.gens.of(TextureId{0, 9}), 0u);
  // Freed and made again: a fresh, larger generation.
  const TextureId ids[] = {kFont, TextureId{7, 7}};
  free_textures(s.images, s.gens, ids);
  EXPECT_TRUE(s.images.empty());
  EXPECT_EQ(s.gens.of(kFont), 0u);
  s.apply({whole_texture(kFont, 1, 1, {1}, 0)});
  // Freeing forgets the generation of the id but leaves the counter at 2, so the new texture gets
  // 3 and cannot be taken for the old one.
  EXPECT_EQ(s.gens.of(kFont), 3u);
}

TEST(TextureStore, broken_preconditions_are_programming_errors) {
  struct Case {
    const char* what;
    TextureChange change;
    std::uint64_t counter;
    const char* text;
  } cases[] = {
      {"pixel count", whole_texture(kFont, 2, 2, {1, 2, 3}, 0), 0,
       "assertion failed: image.pixels.len() == width * height"},
      {"empty image", whole_texture(kFont, 0, 0, {}, 0), 0, "assertion failed: !image.pixels.is_empty()"},
      {"outside", partial(kFont, 1, 1, 2, 1, {1, 2}), 0, "assertion failed: partial texture update inside the texture"},
      {"exhausted", whole_texture(kFont, 1, 1, {1}, 0), std::numeric_limits<std::uint64_t>::max(),
       "texture generations exhausted"},
  };
  for (const Case& c : cases) {
    Store s;
    s.apply({whole_texture(kFont, 2, 2, {1, 2, 3, 4}, 0)});
    // Raises the counter only for the exhausted case, as the others give 0 and keep the 1 from the
    // first apply.
    s.gens.counter = std::max(s.gens.counter, c.counter);
    try {
      s.apply({c.change});
      // Records the failure without leaving the function, so the remaining cases still run.
      ADD_FAILURE() << c.what << ": no programming error";
    } catch (const raster_kit::ProgrammingError& e) {
      EXPECT_STREQ(e.what(), c.text) << c.what;
    }
  }
}

}  // namespace
