/*
 * Supplies the images, textures, meshes and pixel values that the tests share. A test fills a
 * TestMesh, takes a store from test_textures and passes both to draw, which rasterizes into an
 * Image whose pixels can then be read with at. The random helpers draw from a caller's generator
 * or a fixed seed, so a failing case comes back the same on the next run.
 */
#pragma once
// Small fixtures shared by the renderer tests: images, textures, meshes.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "raster-kit/mesh/render.hpp"
#include "raster-kit/renderer/textures.hpp"
#include "raster-kit/surface/buffer.hpp"

namespace raster_test {

using raster_kit::mesh::RasterVertex;
using raster_kit::renderer::TextureId;
using raster_kit::surface::SimdLevel;

// Loops over these levels must ask simd_level_supported before using one.
inline constexpr SimdLevel kLevels[] = {SimdLevel::kScalar, SimdLevel::kSse41, SimdLevel::kAvx2};

// Any level other than the first two is reported as avx2, so a new level needs its own branch
// here.
inline const char* level_name(SimdLevel l) {
  return l == SimdLevel::kScalar ? "scalar" : l == SimdLevel::kSse41 ? "sse4.1" : "avx2";
}

struct Image {
  std::uint64_t width, height;
  std::vector<std::uint32_t> pixels;
  Image(std::uint64_t w, std::uint64_t h, std::uint32_t fill = 0) : width(w), height(h), pixels(w * h, fill) {}
  // Hands over a raw pointer into pixels, which stays valid only while the vector is neither
  // resized nor destroyed.
  raster_kit::surface::PixelBuffer buffer() {
    return raster_kit::surface::create_pixel_buffer(pixels.data(), pixels.size(), width, height);
  }
  // Rows are stored without padding: in an image 16 wide, (3, 2) is index 35. The position is not
  // checked.
  std::uint32_t at(std::uint64_t x, std::uint64_t y) const { return pixels[y * width + x]; }
};

// Colour (1, 1, 1, 0) in bytes: adds 1 per cover under the alpha-0 rule.
inline constexpr std::uint32_t kCountColour = 0x00010101u;

inline constexpr TextureId kWhite{0, 1};
inline constexpr TextureId kPattern{0, 2};

// The pixel count is not compared with w * h here, so tests can build a broken change and see it
// refused when applied. Position keeps its default; a partial update sets it afterwards.
inline raster_kit::renderer::TextureChange whole_texture(TextureId id, std::uint64_t w, std::uint64_t h,
                                                         std::vector<std::uint32_t> pixels, std::uint32_t options) {
  raster_kit::renderer::TextureChange c;
  c.id = id;
  c.width = w;
  c.height = h;
  c.pixels = std::move(pixels);
  c.options = options;
  return c;
}

// A premultiplied random pixel (channels at most alpha).
inline std::uint32_t random_premultiplied(std::mt19937& rng) {
  const std::uint32_t a = rng() % 256;
  std::uint32_t p = a << 24;
  // The remainder by a + 1 keeps a channel in 0 to a. At alpha 0 nothing is drawn from rng, so
  // changing this test would shift the later values of a seeded sequence.
  for (int c = 0; c < 3; ++c) p |= (a == 0 ? 0 : rng() % (a + 1)) << (8 * c);
  return p;
}

// A store holding a 1 x 1 white texture and a random 16 x 12 pattern.
inline raster_kit::renderer::TextureStore test_textures(raster_kit::surface::PixelOrder order, std::uint32_t options,
                                                        unsigned seed = 7) {
  raster_kit::renderer::TextureStore store;
  raster_kit::renderer::TextureGenerations gens;
  std::mt19937 rng(seed);
  std::vector<std::uint32_t> pattern(16 * 12);
  for (auto& p : pattern) p = random_premultiplied(rng);
  const raster_kit::renderer::TextureChange changes[] = {whole_texture(kWhite, 1, 1, {0xFFFFFFFFu}, options),
                                                         whole_texture(kPattern, 16, 12, pattern, options)};
  // The generations are local and dropped on return; only the store survives.
  raster_kit::renderer::apply_texture_sets(store, gens, order, changes);
  return store;
}

// Colour comes before u and v in the arguments but last in the vertex.
inline RasterVertex vtx(float x, float y, std::uint32_t colour = kCountColour, float u = 0.0f, float v = 0.0f) {
  return RasterVertex{x, y, u, v, colour};
}

struct TestMesh {
  TextureId texture = kWhite;
  std::vector<std::uint32_t> indices;
  std::vector<RasterVertex> vertices;

  // Adds a triangle, ordered as the renderer's mesh preparation orders it.
  void triangle(RasterVertex a, RasterVertex b, RasterVertex c) {
    const auto base = static_cast<std::uint32_t>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c});
    // With a (0, 0), b (0, 4), c (4, 0) the test is 16 > 0 and the indices become 0, 2, 1; with b
    // and c exchanged it is 0 > 16 and they stay. A flat triangle gives equal products and keeps
    // its order. The vertices are stored as given in either case.
    if ((c.x - a.x) * (b.y - a.y) > (c.y - a.y) * (b.x - a.x)) {
      indices.insert(indices.end(), {base, base + 2, base + 1});
    } else {
      indices.insert(indices.end(), {base, base + 1, base + 2});
    }
  }
  raster_kit::mesh::MeshView view() const { return {texture, indices, vertices}; }
};

struct DrawArgs {
  SimdLevel level = SimdLevel::kScalar;
  bool coarse = false;
  raster_kit::mesh::RasterOptions options{};
  float ox = 0.0f, oy = 0.0f;
};

// The default clip reaches far beyond a test image, so by default the image bounds are what limits
// drawing. The grid is a template argument, which is why the run-time flag has to choose between
// two calls.
inline void draw(Image& img, const raster_kit::renderer::TextureStore& store, const TestMesh& mesh,
                 const DrawArgs& args = {}, raster_kit::mesh::ClipRect clip = {0, 0, 1e9f, 1e9f}) {
  if (args.coarse) {
    raster_kit::mesh::rasterize_mesh<raster_kit::mesh::CoarseGrid>(args.level, store, img.buffer(), clip, mesh.view(),
                                                                   args.options, args.ox, args.oy);
  } else {
    raster_kit::mesh::rasterize_mesh<raster_kit::mesh::FineGrid>(args.level, store, img.buffer(), clip, mesh.view(),
                                                                 args.options, args.ox, args.oy);
  }
}

}  // namespace raster_test
