/*
 * Drives the renderer through whole frames and checks both the pixels and the work counters it
 * reports. A helper keeps a renderer and a target together across frames, so a second call shows
 * what was reused from the first. The first frame brings the textures and later frames usually
 * pass an empty delta, relying on the renderer to keep them. The last test replays one random
 * sequence under different thread counts, SIMD levels, cache use and channel orders and expects
 * the same pictures.
 */
#include <gtest/gtest.h>

#include <random>

#include "raster-kit/programming_error.hpp"
#include "raster-kit/renderer/pipeline.hpp"
#include "raster_fixture.hpp"

namespace {

using namespace raster_kit::renderer;
using raster_kit::surface::PixelOrder;
using raster_test::Image;
using raster_test::kLevels;
using raster_test::kWhite;
using raster_test::SimdLevel;

// A rectangle of one colour (straight RGBA bytes in memory order, already
// premultiplied) in points, drawn with the white texel.
ClippedPrimitive rect(float x0, float y0, float x1, float y1, std::uint32_t colour,
                      PixelRect clip = {0, 0, 1e6f, 1e6f}) {
  // The two triangles share the diagonal between vertices 0 and 2. The default clip reaches far
  // beyond the targets used here, so it never cuts anything.
  GuiMesh m;
  m.texture = kWhite;
  m.vertices = {{x0, y0, 0, 0, colour}, {x1, y0, 0, 0, colour}, {x1, y1, 0, 0, colour}, {x0, y1, 0, 0, colour}};
  m.indices = {0, 1, 2, 0, 2, 3};
  return ClippedPrimitive{clip, std::move(m)};
}

TexturesDelta white_texture() {
  TexturesDelta d;
  d.set.push_back(raster_test::whole_texture(kWhite, 1, 1, {0xFFFFFFFFu}, 0));
  return d;
}

// The target lives as long as the renderer, so pixels that a frame leaves alone are still there
// after the next one. Tests that look at several counters copy the returned stats into a value of
// their own.
struct Rig {
  CpuRenderer renderer;
  Image target;
  explicit Rig(std::uint64_t w = 300, std::uint64_t h = 200, PixelOrder order = PixelOrder::kRgba, unsigned threads = 2,
               SimdLevel level = SimdLevel::kScalar)
      : renderer(order, threads, level), target(w, h) {}
  const FrameStats& frame(const std::vector<ClippedPrimitive>& prims, const TexturesDelta& tex = {}, float ppp = 1.0f) {
    renderer.render_frame(target.buffer(), prims, tex, ppp);
    return renderer.stats();
  }
};

// An opaque background, an opaque square and a translucent widget whose height is the parameter.
// Two calls with different arguments differ in the last primitive alone.
std::vector<ClippedPrimitive> scene(float widget_y) {
  return {rect(0, 0, 300, 200, 0xFF202020u), rect(10, 10, 20, 20, 0xFF00FF00u),
          rect(200, widget_y, 212, widget_y + 8, 0xC0004080u)};
}

TEST(Pipeline, an_identical_frame_composites_nothing_and_keeps_the_target) {
  Rig rig;
  const FrameStats first = rig.frame(scene(10), white_texture());
  EXPECT_EQ(first.layers_made, 3u);
  // Tiles are 64 pixels wide and high, so 300 by 200 needs five columns and four rows, and the
  // background touches them all.
  EXPECT_EQ(first.tiles_composited, 5u * 4u);
  const std::vector<std::uint32_t> picture = rig.target.pixels;
  EXPECT_EQ(rig.target.at(15, 15), 0xFF00FF00u);
  const FrameStats second = rig.frame(scene(10));
  EXPECT_EQ(second.layers_made, 0u);
  EXPECT_EQ(second.layers_reused, 3u);
  EXPECT_EQ(second.tiles_composited, 0u);
  EXPECT_EQ(second.tiles_copied, 20u);  // copy-out still blends every touched tile
  // The second frame is blended over the first one's pixels. The opaque background hides them, so
  // the picture stays the same.
  EXPECT_EQ(rig.target.pixels, picture);
}

TEST(Pipeline, moving_a_widget_recomposites_its_old_and_new_tiles_only) {
  Rig rig;
  rig.frame(scene(10), white_texture());
  const FrameStats moved = rig.frame(scene(140));
  EXPECT_EQ(moved.layers_made, 1u);
  EXPECT_EQ(moved.tiles_composited, 2u);  // tile (3, 0) it left, tile (3, 2) it reached
  // A renderer without history draws the final scene from scratch. Equal bytes prove that the
  // partial update left no trace of the widget at its old place.
  Rig fresh;
  fresh.frame(scene(140), white_texture());
  EXPECT_EQ(rig.target.pixels, fresh.target.pixels);
}

TEST(Pipeline, paint_order_and_insertions_remake_the_layers_from_there_on) {
  Rig rig;
  const auto a = rect(10, 10, 40, 40, 0xFF0000FFu), b = rect(30, 30, 60, 60, 0xFF00FF00u);
  const auto c = rect(100, 100, 120, 120, 0xFFFF0000u), d = rect(150, 10, 160, 20, 0xFFFFFFFFu);
  rig.frame({a, b, c}, white_texture());
  // The first two primitives change places and are remade, while c keeps both its content and its
  // place in the list and is reused.
  EXPECT_EQ(rig.frame({b, a, c}).layers_made, 2u);
  EXPECT_EQ(rig.target.at(35, 35), 0xFF0000FFu);  // a now paints over b
  EXPECT_EQ(rig.frame({b, a, c}).layers_made, 0u);
  // Inserting d at the front moves the other three one place back, so all four layers are remade
  // although three of the meshes are unchanged.
  EXPECT_EQ(rig.frame({d, b, a, c}).layers_made, 4u);
  EXPECT_EQ(rig.renderer.cached_layers(), 4u);
}

TEST(Pipeline, a_texture_update_redraws_every_mesh_using_it) {
  Rig rig;
  std::vector<ClippedPrimitive> prims = scene(10);
  // White vertices let the texture's own colour through, which makes the update visible in the
  // pixel.
  ClippedPrimitive other = rect(50, 50, 60, 60, 0xFFFFFFFFu);
  other.mesh->texture = TextureId{0, 5};
  prims.push_back(other);
  TexturesDelta tex = white_texture();
  tex.set.push_back(raster_test::whole_texture(TextureId{0, 5}, 1, 1, {0xFF0000FFu}, 0));
  rig.frame(prims, tex);
  EXPECT_EQ(rig.target.at(55, 55), 0xFF0000FFu);
  TexturesDelta update;
  update.set.push_back(raster_test::whole_texture(TextureId{0, 5}, 1, 1, {0xFF00FF00u}, 0));
  update.set.back().position = std::pair{0, 0};
  // The mesh itself hasn't changed, so the texture update alone causes the new layer. The three
  // primitives of the scene use the white texture and stay cached.
  EXPECT_EQ(rig.frame(prims, update).layers_made, 1u);
  EXPECT_EQ(rig.target.at(55, 55), 0xFF00FF00u);
  // Without a further update the cache holds again, so the change counts for one frame only.
  EXPECT_EQ(rig.frame(prims).layers_made, 0u);
}

TEST(Pipeline, a_window_of_100_by_70_has_two_by_two_tiles) {
  Rig rig(100, 70);
  const FrameStats s = rig.frame({rect(0, 0, 100, 70, 0xFF336699u)}, white_texture());
  EXPECT_EQ(rig.renderer.tiles_across(), 2u);
  EXPECT_EQ(rig.renderer.tiles_down(), 2u);
  EXPECT_EQ(s.tiles_composited, 4u);
  // The last column of tiles is 36 pixels wide, the last row 6 high: all of
  // their pixels are drawn, and nothing beyond them exists.
  for (std::uint64_t y = 64; y < 70; ++y) {
    for (std::uint64_t x = 64; x < 100; ++x) ASSERT_EQ(rig.target.at(x, y), 0xFF336699u) << x << "," << y;
  }
}

TEST(Pipeline, a_resize_empties_the_cache_and_untouched_areas_keep_the_callers_pixels) {
  Rig rig(200, 100);
  std::fill(rig.target.pixels.begin(), rig.target.pixels.end(), 0xDEADBEEFu);
  rig.frame({rect(2, 2, 30, 30, 0xFF102030u)}, white_texture());
  EXPECT_EQ(rig.target.at(10, 10), 0xFF102030u);
  EXPECT_EQ(rig.target.at(100, 10), 0xDEADBEEFu);
  EXPECT_EQ(rig.target.at(1, 1), 0xDEADBEEFu);  // a transparent canvas pixel leaves the target
  // Narrower than before with the same rectangle, so a layer made anew can only be due to the
  // resize. The delta is empty too: textures have to survive when the cached layers go.
  rig.target = Image(180, 100, 0x11111111u);
  const FrameStats s = rig.frame({rect(2, 2, 30, 30, 0xFF102030u)});
  EXPECT_EQ(s.layers_made, 1u);
  EXPECT_EQ(rig.target.at(10, 10), 0xFF102030u);
  EXPECT_EQ(rig.target.at(150, 90), 0x11111111u);
}

TEST(Pipeline, empty_and_outside_meshes_form_no_layer) {
  // In order, the primitives lie right of the target, have a clip that misses the mesh, have no
  // mesh at all, have a clip of zero width (20 to 20), and name an unknown texture.
  Rig rig(100, 100);
  ClippedPrimitive callback{{0, 0, 100, 100}, std::nullopt};
  ClippedPrimitive missing = rect(10, 10, 50, 50, 0xFFFFFFFFu);
  missing.mesh->texture = TextureId{9, 9};
  const FrameStats s =
      rig.frame({rect(120, 10, 150, 50, 0xFFFFFFFFu), rect(10, 10, 50, 50, 0xFFFFFFFFu, {60, 60, 90, 90}), callback,
                 rect(10, 10, 50, 50, 0xFFFFFFFFu, {20, 20, 20, 40}), missing},
                white_texture());
  EXPECT_EQ(s.tiles_composited, 0u);
  // The missing texture's layer is made but, with no pixel drawn, takes no tile.
  EXPECT_EQ(s.layers_made, 1u);
  EXPECT_EQ(s.tiles_copied, 0u);
}

TEST(Pipeline, bgra_swaps_red_and_blue_of_vertices) {
  for (PixelOrder order : {PixelOrder::kBgra, PixelOrder::kRgba}) {
    Rig rig(16, 16, order);
    rig.frame({rect(0, 0, 16, 16, 0xFF0000FFu)}, white_texture());  // bytes FF 00 00 FF
    // Read as a little-endian word, red is 0xFF0000FF in RGBA order and 0xFFFF0000 in BGRA order.
    EXPECT_EQ(rig.target.at(3, 3), order == PixelOrder::kBgra ? 0xFFFF0000u : 0xFF0000FFu);
  }
}

TEST(Pipeline, pixels_per_point_scales_meshes_and_clips) {
  Rig rig(64, 64);
  // At two pixels per point the rectangle from 2 to 10 spans pixels 4 to 19, and the clip at 6
  // points ends at pixel 12. So (11, 19) is the last pixel drawn.
  rig.frame({rect(2, 2, 10, 10, 0xFFFFFFFFu, {0, 0, 6, 100})}, white_texture(), 2.0f);
  EXPECT_EQ(rig.target.at(4, 4), 0xFFFFFFFFu);
  EXPECT_EQ(rig.target.at(11, 19), 0xFFFFFFFFu);
  EXPECT_EQ(rig.target.at(12, 4), 0u);  // clipped at 6 points
  EXPECT_EQ(rig.target.at(4, 20), 0u);
}

TEST(Pipeline, broken_frames_are_programming_errors) {
  Rig rig(8, 8);
  std::vector<std::uint32_t> short_buffer(8 * 8);
  auto buffer = rig.target.buffer();
  // NaN fails the first check because it compares false with everything. The last case has a valid
  // scale, so it gets as far as the size check, where 65 pixels don't match 8 * 8.
  struct Case {
    const char* text;
    float ppp;
    std::uint64_t count;
  } cases[] = {{"assertion failed: pixels_per_point > 0.0", 0.0f, 64},
               {"assertion failed: pixels_per_point > 0.0", NAN, 64},
               {"assertion failed: canvas.len() == width * height && target.len() == width * height", 1.0f, 65}};
  for (const Case& c : cases) {
    buffer.pixel_count = c.count;
    try {
      rig.renderer.render_frame(buffer, {}, {}, c.ppp);
      ADD_FAILURE() << c.text;
    } catch (const raster_kit::ProgrammingError& e) {
      EXPECT_STREQ(e.what(), c.text);
    }
  }
  // A size of 0 by 8 is refused when the buffer is described, before any frame is rendered.
  EXPECT_THROW(raster_kit::surface::create_pixel_buffer(short_buffer.data(), 64, 0, 8), raster_kit::ProgrammingError);
}

// A sequence of random frames renders the same bytes at every thread count
// and level, cached or not, and in BGRA with bytes 0 and 2 swapped.
std::vector<std::vector<ClippedPrimitive>> random_frames(int count) {
  // The fixed seed gives the same frames on each run, so a failure can be repeated.
  std::mt19937 rng(77);
  std::vector<ClippedPrimitive> base;
  base.push_back(rect(0, 0, 260, 190, 0xFF181818u));
  for (int i = 0; i < 40; ++i) {
    const float x = static_cast<float>(rng() % 240), y = static_cast<float>(rng() % 170);
    const float w = 2.0f + static_cast<float>(rng() % 60), h = 2.0f + static_cast<float>(rng() % 40);
    // Fractional edges and a clip narrower than the rectangle are mixed in. With w = 5 the clip
    // runs from x + 3 to x + 3 and is empty, so some primitives draw nothing.
    ClippedPrimitive p = rect(x + 0.25f, y + 0.5f, x + w, y + h, raster_test::random_premultiplied(rng),
                              {x + 3.0f, y, x + w - 2.0f, y + h + 1.0f});
    // Vertex 2 belongs to both triangles, so one new colour turns the whole rectangle into a
    // gradient.
    p.mesh->vertices[2].colour = raster_test::random_premultiplied(rng);
    base.push_back(std::move(p));
  }
  std::vector<std::vector<ClippedPrimitive>> frames;
  for (int f = 0; f < count; ++f) {
    std::vector<ClippedPrimitive> prims = base;
    // The result is never 0, so the background stays in place; the erase below spares it the same
    // way. Each frame starts from the base list, so changes don't pile up.
    const std::size_t moved = 1 + rng() % (prims.size() - 1);
    for (auto& v : prims[moved].mesh->vertices) v.x += static_cast<float>(f % 7);
    // Every fifth frame, from frame 0 on, loses one primitive, which shifts the places of those
    // after it and tests reuse under a changed order.
    if (f % 5 == 0) prims.erase(prims.begin() + static_cast<std::ptrdiff_t>(1 + rng() % (prims.size() - 1)));
    frames.push_back(std::move(prims));
  }
  return frames;
}

TEST(Pipeline, same_bytes_for_threads_levels_caching_and_order) {
  const auto frames = random_frames(24);
  const auto run = [&](unsigned threads, SimdLevel level, bool clear_every_frame, PixelOrder order) {
    // 261 pixels need five columns of tiles, the last just 5 pixels wide, so narrow edge tiles are
    // part of the comparison.
    Rig rig(261, 190, order, threads, level);
    std::vector<std::vector<std::uint32_t>> pictures;
    for (std::size_t f = 0; f < frames.size(); ++f) {
      // Forces the layers to be made anew; comparing with the cached reference shows that reuse
      // doesn't change the picture. Textures must outlive this call, as they are sent with frame 0
      // only.
      if (clear_every_frame) rig.renderer.clear_cache();
      // Clearing the target keeps pixels of earlier frames from hiding an area that this frame
      // failed to write.
      std::fill(rig.target.pixels.begin(), rig.target.pixels.end(), 0u);
      rig.frame(frames[f], f == 0 ? white_texture() : TexturesDelta{}, 1.0f);
      std::vector<std::uint32_t> px = rig.target.pixels;
      if (order == PixelOrder::kBgra) {
        for (auto& p : px) p = to_output_order(p, PixelOrder::kBgra);
      }
      pictures.push_back(std::move(px));
    }
    return pictures;
  };
  // One thread, scalar code and a kept cache form the baseline; the runs below depart from it in
  // threads, caching, order or level.
  const auto reference = run(1, SimdLevel::kScalar, false, PixelOrder::kRgba);
  EXPECT_EQ(run(2, SimdLevel::kScalar, false, PixelOrder::kRgba), reference);
  EXPECT_EQ(run(4, SimdLevel::kScalar, true, PixelOrder::kRgba), reference);
  EXPECT_EQ(run(3, SimdLevel::kScalar, false, PixelOrder::kBgra), reference);
  for (SimdLevel level : kLevels) {
    if (!raster_kit::surface::simd_level_supported(level)) continue;
    EXPECT_EQ(run(4, level, false, PixelOrder::kRgba), reference) << raster_test::level_name(level);
  }
}

}  // namespace
