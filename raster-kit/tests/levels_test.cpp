/*
 * Checks that the mesh rasterizer writes the same bytes whichever route is taken: SIMD level,
 * coarse or fine grid, output channel order, or a draw split into row bands. Seeded generators
 * build a random mesh and a random background. One draw is then taken as the reference, and the
 * other routes start from a copy of that same background and are compared with it pixel for pixel.
 * No expected picture is stored, so a change that alters the scalar reference and the other levels
 * alike goes unnoticed here.
 */
#include <gtest/gtest.h>

#include <random>

#include "raster_fixture.hpp"

namespace {

using namespace raster_test;
using raster_kit::renderer::texture_options;
using raster_kit::renderer::TextureFilter;
using raster_kit::renderer::TextureWrap;
using raster_kit::renderer::to_output_order;
using raster_kit::surface::PixelOrder;

// A random mesh mixing every classification: uniform and varying colours and
// texture coordinates, rectangles (one to one on texels, shifted, scaled,
// translucent) and free triangles, coordinates past the texture's edges.
TestMesh random_mesh(std::mt19937& rng, int triangles) {
  // The targets are 96 by 80, so this range puts some vertices beyond the left, top, right and
  // bottom borders and makes the clipping work too.
  std::uniform_real_distribution<float> pos(-8.0f, 104.0f), uv(-0.6f, 1.6f);
  TestMesh m;
  m.texture = (rng() % 4 == 0) ? kWhite : kPattern;
  // Half the colours are forced opaque. Raising alpha to 255 keeps a premultiplied colour valid,
  // since no channel can exceed it.
  const auto colour = [&] { return random_premultiplied(rng) | ((rng() & 1) ? 0xFF000000u : 0u); };
  for (int t = 0; t < triangles; ++t) {
    const int kind = static_cast<int>(rng() % 5);
    if (kind == 0) {  // an axis-aligned rectangle
      const float x0 = std::floor(pos(rng)), y0 = std::floor(pos(rng));
      const float w = 1.0f + static_cast<float>(rng() % 40), h = 1.0f + static_cast<float>(rng() % 30);
      const float shift = (rng() & 1) ? 0.0f : 0.5f;
      // Texture coordinates start on multiples of 1/16 and 1/12 and, when su is 1, advance by that
      // much per pixel. With w = 8 and su = 0.5, u grows by 0.25, four steps of 1/16 over eight
      // pixels.
      const float u0 = static_cast<float>(rng() % 8) / 16.0f, v0 = static_cast<float>(rng() % 6) / 12.0f;
      const float su = (rng() & 1) ? 1.0f : 0.5f;
      const float u1 = u0 + w * su / 16.0f, v1 = v0 + h / 12.0f;
      const bool flat = rng() % 3 == 0;
      const std::uint32_t c = colour();
      const auto V = [&](float x, float y, float u, float v) {
        return vtx(x + shift, y, c, flat ? u0 : u, flat ? v0 : v);
      };
      // Both triangles contain the corners (x0, y0) and (x0 + w, y0 + h), so the pair shares a
      // diagonal and can be recognised as one rectangle.
      m.triangle(V(x0, y0, u0, v0), V(x0 + w, y0, u1, v0), V(x0 + w, y0 + h, u1, v1));
      m.triangle(V(x0, y0, u0, v0), V(x0 + w, y0 + h, u1, v1), V(x0, y0 + h, u0, v1));
      continue;
    }
    // Kind 1 varies only the texture coordinates, 2 only the colour, 3 neither and 4 both; kind 0
    // has already continued above.
    const bool same_colour = kind == 1 || kind == 3, same_uv = kind == 2 || kind == 3;
    const std::uint32_t c0 = colour();
    const float u0 = uv(rng), v0 = uv(rng);
    RasterVertex p[3];
    for (auto& q : p)
      q = vtx(pos(rng), pos(rng), same_colour ? c0 : colour(), same_uv ? u0 : uv(rng), same_uv ? v0 : uv(rng));
    m.triangle(p[0], p[1], p[2]);
  }
  return m;
}

// Random pixels under the mesh make a difference in blending visible, which a blank target could
// hide.
std::vector<std::uint32_t> background(std::mt19937& rng, std::size_t n) {
  std::vector<std::uint32_t> px(n);
  for (auto& p : px) p = random_premultiplied(rng);
  return px;
}

TEST(KernelLevels, random_meshes_give_the_same_bytes_at_every_level_and_order) {
  std::mt19937 rng(2024);
  int compared = 0;
  for (TextureFilter filter : {TextureFilter::kNearest, TextureFilter::kLinear}) {
    for (TextureWrap wrap : {TextureWrap::kClampToEdge, TextureWrap::kRepeat, TextureWrap::kMirroredRepeat}) {
      const auto rgba_store = test_textures(PixelOrder::kRgba, texture_options(filter, wrap));
      const auto bgra_store = test_textures(PixelOrder::kBgra, texture_options(filter, wrap));
      for (int trial = 0; trial < 12; ++trial) {
        const TestMesh mesh = random_mesh(rng, 40);
        TestMesh swapped = mesh;
        // The BGRA route swaps its inputs (vertex colours, textures and background) and swaps the
        // result back before comparing. This relies on to_output_order being its own inverse for
        // kBgra.
        for (auto& v : swapped.vertices) v.colour = to_output_order(v.colour, PixelOrder::kBgra);
        const std::vector<std::uint32_t> bg = background(rng, 96 * 80);
        for (bool coarse : {false, true}) {
          Image reference(96, 80);
          reference.pixels = bg;
          draw(reference, rgba_store, mesh, DrawArgs{SimdLevel::kScalar, coarse});
          // Without this check, draws that change nothing would pass the comparisons below.
          ASSERT_NE(reference.pixels, bg);
          for (SimdLevel level : kLevels) {
            if (!raster_kit::surface::simd_level_supported(level)) continue;
            Image img(96, 80);
            img.pixels = bg;
            draw(img, rgba_store, mesh, DrawArgs{level, coarse});
            ASSERT_EQ(img.pixels, reference.pixels) << level_name(level) << " trial " << trial;
            Image bgra(96, 80);
            for (std::size_t i = 0; i < bg.size(); ++i) bgra.pixels[i] = to_output_order(bg[i], PixelOrder::kBgra);
            draw(bgra, bgra_store, swapped, DrawArgs{level, coarse});
            for (auto& p : bgra.pixels) p = to_output_order(p, PixelOrder::kBgra);
            ASSERT_EQ(bgra.pixels, reference.pixels) << "BGRA at " << level_name(level) << " trial " << trial;
            ++compared;
          }
        }
      }
    }
  }
  // Each supported level adds 2 * 3 * 12 * 2 = 144 comparisons; zero would mean that every level
  // had been skipped.
  EXPECT_GT(compared, 0);
}

// A mesh drawn band of rows by band of rows into one buffer gives the bytes
// of one draw of every row: rows above a band still step the interpolated
// colours and texture coordinates, and triangle pairs are the same in every
// band. Bands of one row, of a few rows and of uneven heights, under a clip
// that does not start at the top.
TEST(KernelLevels, a_mesh_drawn_in_row_bands_gives_the_bytes_of_one_draw) {
  std::mt19937 rng(77);
  const raster_kit::mesh::ClipRect clip{3.0f, 5.5f, 90.0f, 77.0f};
  for (TextureWrap wrap : {TextureWrap::kClampToEdge, TextureWrap::kRepeat}) {
    const auto store = test_textures(PixelOrder::kRgba, texture_options(TextureFilter::kLinear, wrap));
    for (int trial = 0; trial < 16; ++trial) {
      const TestMesh mesh = random_mesh(rng, 40);
      const std::vector<std::uint32_t> bg = background(rng, 96 * 80);
      // Odd trials run the scalar code and even ones the detected level, so banding is tested on
      // both without doubling the work.
      const SimdLevel level = trial % 2 ? SimdLevel::kScalar : raster_kit::surface::detect_simd_level();
      for (bool coarse : {false, true}) {
        Image whole(96, 80);
        whole.pixels = bg;
        draw(whole, store, mesh, DrawArgs{level, coarse}, clip);
        // Guards against a comparison of two untouched backgrounds.
        ASSERT_NE(whole.pixels, bg);
        for (std::uint64_t height : {std::uint64_t{1}, std::uint64_t{7}, std::uint64_t{64}, std::uint64_t{0}}) {
          Image banded(96, 80);
          banded.pixels = bg;
          for (std::uint64_t y = 0; y < 80;) {
            const std::uint64_t h = height != 0 ? height : 1 + rng() % 20;  // 0: uneven heights
            // The last band is cut at row 80: with a height of 7, eleven bands reach row 77 and
            // the twelfth holds rows 77 to 79.
            const raster_kit::mesh::RowBand rows{y, std::min<std::uint64_t>(y + h, 80)};
            // The grid is a template argument, so the runtime flag has to choose between two
            // instantiations.
            if (coarse) {
              raster_kit::mesh::rasterize_mesh<raster_kit::mesh::CoarseGrid>(level, store, banded.buffer(), clip,
                                                                             mesh.view(), {}, 0.0f, 0.0f, rows);
            } else {
              raster_kit::mesh::rasterize_mesh<raster_kit::mesh::FineGrid>(level, store, banded.buffer(), clip,
                                                                           mesh.view(), {}, 0.0f, 0.0f, rows);
            }
            // The next band starts where this one ended. A gap would leave background showing, and
            // an overlap would blend translucent triangles twice.
            y = rows.end;
          }
          ASSERT_EQ(banded.pixels, whole.pixels) << "bands of " << height << " rows, trial " << trial;
        }
      }
    }
  }
}

// Levels the processor lacks are reported in the output and don't fail the test. The detected
// level must itself be supported, since the band test draws with it unchecked.
TEST(KernelLevels, every_level_this_processor_has_is_tested) {
  for (SimdLevel level : kLevels) {
    if (!raster_kit::surface::simd_level_supported(level)) {
      std::printf("processor lacks %s: its cases are skipped\n", level_name(level));
    }
  }
  const SimdLevel chosen = raster_kit::surface::detect_simd_level();
  EXPECT_TRUE(raster_kit::surface::simd_level_supported(chosen));
}

}  // namespace
