/*
 * Pins down what the mesh rasterizer draws: which pixel centres a triangle owns, what bad vertices
 * and clip rectangles do, how positions snap to the grid, when two triangles count as one
 * rectangle, and what texels such a rectangle shows. Many tests draw in a colour whose low byte
 * adds up under blending, so a pixel's low byte tells how many times it was covered. Those tests
 * share one constant texture store, while the sampling test builds its own for each filter.
 * Expected values come from geometry or from a second draw, not from stored pictures.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "raster-kit/programming_error.hpp"
#include "raster_fixture.hpp"

namespace {

using namespace raster_test;
using raster_kit::mesh::ClipRect;
using raster_kit::mesh::is_axis_aligned_quad;
using raster_kit::renderer::texture_options;
using raster_kit::renderer::TextureFilter;
using raster_kit::renderer::TextureWrap;
using raster_kit::surface::PixelOrder;

// Built once at namespace scope and const, so the tests can share it in any order.
const auto kStore = test_textures(PixelOrder::kRgba, 0);
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// How many times the count colour covered pixel (x, y).
std::uint32_t covers(const Image& img, std::uint64_t x, std::uint64_t y) { return img.at(x, y) & 0xFF; }

// A lattice of (n + 1)^2 vertices over [lo, hi]^2 whose inner vertices are
// jittered (some onto pixel centres), cut into triangles along random
// diagonals: its union is exactly the outer square.
TestMesh jittered_grid(std::mt19937& rng, int n, float lo, float hi) {
  // Offsets are fractions of the lattice step: with n = 4 over 40 pixels the step is 10 and a
  // vertex moves by up to 4 pixels along x and y.
  std::uniform_real_distribution<float> jitter(-0.4f, 0.4f);
  const float step = (hi - lo) / static_cast<float>(n);
  std::vector<std::vector<RasterVertex>> p(n + 1, std::vector<RasterVertex>(n + 1));
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      float x = lo + step * static_cast<float>(i), y = lo + step * static_cast<float>(j);
      // Border vertices stay put. Moving one would bend the outline, and the expected set of
      // covered pixels would no longer be a plain square.
      if (i > 0 && i < n && j > 0 && j < n) {
        switch (rng() % 3) {
          case 0: x += jitter(rng) * step, y += jitter(rng) * step; break;
          // Snapping to a pixel centre, as 17.3 to 17.5, makes several triangles meet exactly on a
          // sample point, where only the tie rule decides who draws it.
          case 1: x = std::floor(x) + 0.5f, y = std::floor(y) + 0.5f; break;
          default: break;
        }
      }
      p[j][i] = vtx(x, y);
    }
  }
  TestMesh m;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const RasterVertex a = p[j][i], b = p[j][i + 1], c = p[j + 1][i + 1], d = p[j + 1][i];
      // Either diagonal splits the cell into two triangles that share it, so centres on it must go
      // to exactly one of them.
      if (rng() & 1) {
        m.triangle(a, b, c), m.triangle(a, c, d);
      } else {
        m.triangle(a, b, d), m.triangle(b, c, d);
      }
    }
  }
  return m;
}

// Each pixel centre inside the square's union is covered exactly once: the
// left and top sides belong outside, the right and bottom inside.
TEST(MeshRender, jittered_grids_cover_every_centre_exactly_once) {
  std::mt19937 rng(21);
  for (bool coarse : {false, true}) {
    for (bool classify : {true, false}) {
      for (int trial = 0; trial < 6; ++trial) {
        const TestMesh m = jittered_grid(rng, 3 + trial, 3.5f, 43.5f);
        Image img(48, 48);
        draw(img, kStore, m, DrawArgs{SimdLevel::kScalar, coarse, {classify, true}});
        for (std::uint64_t y = 0; y < 48; ++y) {
          for (std::uint64_t x = 0; x < 48; ++x) {
            // The outline runs from 3.5 to 43.5, through pixel centres on all four sides. Pixel 3
            // has its centre on the left or top side and stays empty; pixel 43 has its centre on
            // the right or bottom side and is covered. That leaves 40 by 40 pixels.
            const bool inside = x >= 4 && x <= 43 && y >= 4 && y <= 43;
            ASSERT_EQ(covers(img, x, y), inside ? 1u : 0u)
                << "pixel " << x << "," << y << " coarse " << coarse << " classify " << classify;
          }
        }
      }
    }
  }
}

// A fan around a pixel centre whose spokes run through pixel centres: every
// spoke's centres are covered once, and no centre twice.
TEST(MeshRender, fans_cover_shared_spokes_once) {
  // 20.5 is the centre of pixel 20, so all eight triangles meet on one sample point.
  const float c = 20.5f;
  const std::array<std::pair<float, float>, 8> rim{
      {{15, 0}, {10, 10}, {0, 15}, {-10, 10}, {-15, 0}, {-10, -10}, {0, -15}, {10, -10}}};
  for (bool coarse : {false, true}) {
    TestMesh m;
    for (std::size_t i = 0; i < rim.size(); ++i) {
      const auto [ax, ay] = rim[i];
      // The modulo closes the fan: the last triangle uses the first rim point again.
      const auto [bx, by] = rim[(i + 1) % rim.size()];
      m.triangle(vtx(c, c), vtx(c + ax, c + ay), vtx(c + bx, c + by));
    }
    Image img(42, 42);
    draw(img, kStore, m, DrawArgs{SimdLevel::kScalar, coarse});
    for (std::uint64_t y = 0; y < 42; ++y) {
      // Pixels outside the fan hold 0, so this pass can only reject double covering; the loop
      // below rejects gaps on the spokes.
      for (std::uint64_t x = 0; x < 42; ++x) ASSERT_LE(covers(img, x, y), 1u) << x << "," << y;
    }
    // Offsets stop at 9 because the diagonal spokes end at 10, where a centre would lie on the rim
    // and follow the outer edge's rule instead.
    for (int d = -9; d <= 9; ++d) {  // the centre, the axis spokes and the diagonals
      EXPECT_EQ(covers(img, 20 + d, 20), 1u) << d;
      EXPECT_EQ(covers(img, 20, 20 + d), 1u) << d;
      EXPECT_EQ(covers(img, 20 + d, 20 + d), 1u) << d;
      EXPECT_EQ(covers(img, 20 + d, 20 - d), 1u) << d;
    }
  }
}

// The table uses two triangles that share the diagonal from (20.5, 10.5) to (10.5, 20.5). Pixel
// (15, 15) has its centre on it, as 15.5 + 15.5 = 31. It belongs to the triangle for which the
// diagonal is a right edge and not to the other, so the pair covers it once.
TEST(MeshRender, tie_rule_table) {
  struct Case {
    const char* what;
    RasterVertex a, b, c;
    std::uint64_t x, y;
    std::uint32_t covered;
  } cases[] = {
      {"on a left edge", vtx(10.5f, 10.5f), vtx(20.5f, 10.5f), vtx(10.5f, 20.5f), 10, 15, 0},
      {"on a top edge", vtx(10.5f, 10.5f), vtx(20.5f, 10.5f), vtx(10.5f, 20.5f), 15, 10, 0},
      {"on a falling right edge", vtx(10.5f, 10.5f), vtx(20.5f, 10.5f), vtx(10.5f, 20.5f), 15, 15, 1},
      {"inside", vtx(10.5f, 10.5f), vtx(20.5f, 10.5f), vtx(10.5f, 20.5f), 11, 11, 1},
      {"on a right edge", vtx(20.5f, 10.5f), vtx(20.5f, 20.5f), vtx(10.5f, 20.5f), 20, 15, 1},
      {"on a bottom edge", vtx(20.5f, 10.5f), vtx(20.5f, 20.5f), vtx(10.5f, 20.5f), 15, 20, 1},
      {"on a rising left edge", vtx(20.5f, 10.5f), vtx(20.5f, 20.5f), vtx(10.5f, 20.5f), 15, 15, 0},
  };
  for (const Case& k : cases) {
    for (bool coarse : {false, true}) {
      TestMesh m;
      m.triangle(k.a, k.b, k.c);
      Image img(32, 32);
      draw(img, kStore, m, DrawArgs{SimdLevel::kScalar, coarse});
      EXPECT_EQ(covers(img, k.x, k.y), k.covered) << k.what << (coarse ? " (coarse)" : " (fine)");
    }
  }
}

// Equals the number of covered pixels as long as none is covered twice.
std::uint32_t total_covers(const Image& img) {
  std::uint32_t n = 0;
  for (std::uint32_t p : img.pixels) n += p & 0xFF;
  return n;
}

// Each bad triangle is followed by a good one, and the picture must equal that of the good one
// alone. This shows both that the bad one leaves no pixel and that it doesn't stop the rest of the
// mesh.
TEST(MeshRender, degenerate_input_draws_nothing_but_the_rest) {
  const RasterVertex ok_a = vtx(1, 1), ok_b = vtx(9, 1), ok_c = vtx(1, 9);
  struct Case {
    const char* what;
    RasterVertex a, b, c;
    bool keep_order;
  } cases[] = {
      {"collinear", vtx(20, 20), vtx(25, 25), vtx(30, 30), false},
      {"quantised to zero area", vtx(20, 20), vtx(25, 20.001f), vtx(30, 20), true},
      {"negative area", vtx(20, 20), vtx(20, 28), vtx(28, 20), true},
      {"flat box", vtx(20, 24), vtx(26, 24), vtx(30, 24), false},
      {"non-finite vertex", vtx(20, 20), vtx(kNaN, 20), vtx(20, 28), false},
      {"infinite vertex", vtx(20, 20), vtx(std::numeric_limits<float>::infinity(), 20), vtx(20, 28), false},
  };
  Image reference(32, 32);
  TestMesh alone;
  alone.triangle(ok_a, ok_b, ok_c);
  draw(reference, kStore, alone);
  for (const Case& k : cases) {
    TestMesh m;
    if (k.keep_order) {
      // These cases depend on the vertex order as written, so they fill the lists directly instead
      // of going through TestMesh::triangle. The negative case has the cross product 0 * 0 - 8 * 8
      // = -64, against +64 for the good triangle. In the quantised case 20.001 truncates to 20 on
      // the grid, which puts the three points on one line.
      m.vertices = {k.a, k.b, k.c};
      m.indices = {0, 1, 2};
    } else {
      m.triangle(k.a, k.b, k.c);
    }
    m.triangle(ok_a, ok_b, ok_c);
    Image img(32, 32);
    draw(img, kStore, m);
    EXPECT_EQ(img.pixels, reference.pixels) << k.what;
  }
  // Ensures that the pictures compared above aren't blank.
  EXPECT_GT(total_covers(reference), 20u);
}

TEST(MeshRender, missing_texture_and_clip_rectangles) {
  TestMesh m;
  // The long side is x + y = 35 and the farthest pixel centre sums to 15.5 + 15.5 = 31, so the
  // triangle covers the whole 16 by 16 target, 256 pixels. Any smaller count below is the work of
  // the clip or of a missing texture.
  m.triangle(vtx(-5, -5), vtx(40, -5), vtx(-5, 40));
  Image full(16, 16);
  draw(full, kStore, m);
  EXPECT_EQ(total_covers(full), 256u);

  TestMesh missing = m;
  missing.texture = TextureId{3, 99};
  Image none(16, 16);
  draw(none, kStore, missing);
  EXPECT_EQ(total_covers(none), 0u);
  // An empty store lacks the texture of the unchanged mesh too, and again nothing may be drawn.
  draw(none, raster_kit::renderer::TextureStore{}, m);
  EXPECT_EQ(total_covers(none), 0u);

  // The counts are width times height after rounding and clamping. The fractional case widens 0.5
  // to 3.2 into columns 0 to 3 and 0.5 to 1.1 into rows 0 and 1, giving 4 * 2 = 8. The one beyond
  // the buffer keeps rows 14 and 15 of 16 pixels, giving 32.
  struct Case {
    const char* what;
    ClipRect clip;
    std::uint32_t covered;
  } cases[] = {
      {"negative minimum clamps to 0", {-7.0f, -7.0f, 4.0f, 2.0f}, 8},
      {"NaN minimum clamps to 0", {kNaN, kNaN, 4.0f, 2.0f}, 8},
      {"fractional edges widen to whole pixels", {0.5f, 0.5f, 3.2f, 1.1f}, 8},
      {"beyond the buffer clamps to it", {-1.0f, 14.0f, 1e30f, 1e30f}, 32},
      {"NaN maximum is empty", {0.0f, 0.0f, kNaN, kNaN}, 0},
      {"empty after clamping", {20.0f, 0.0f, 30.0f, 16.0f}, 0},
  };
  for (const Case& k : cases) {
    Image img(16, 16);
    draw(img, kStore, m, {}, k.clip);
    EXPECT_EQ(total_covers(img), k.covered) << k.what;
  }
}

// Positions go onto the grid by truncation toward zero: a quarter pixel on
// the coarse grid, 1/256 on the fine one.
TEST(MeshRender, grids_truncate_positions) {
  const std::array<float, 6> p{-0.3f, 0.1f, 30.9f, 3.37f, 2.2f, 20.71f};
  // Applies the expected snapping by hand. On the quarter grid -0.3 becomes -0.25, where rounding
  // down would give -0.5; the negative coordinate is there to tell the two apart.
  const auto truncated = [&](float step) {
    std::array<float, 6> q{};
    for (int i = 0; i < 6; ++i) q[i] = std::trunc(p[i] / step) * step;
    return q;
  };
  const auto picture = [&](const std::array<float, 6>& q, bool coarse) {
    TestMesh m;
    // Three different vertex colours make the comparison cover interpolation as well as the
    // outline.
    m.triangle(vtx(q[0], q[1], 0xFF0000FFu), vtx(q[2], q[3], 0xFF00FF00u), vtx(q[4], q[5], 0xFFFF0000u));
    Image img(40, 40);
    draw(img, kStore, m, DrawArgs{SimdLevel::kScalar, coarse});
    return img.pixels;
  };
  EXPECT_EQ(picture(p, true), picture(truncated(0.25f), true));
  EXPECT_EQ(picture(p, false), picture(truncated(1.0f / 256.0f), false));
  // If both grids gave the same picture, the two checks above couldn't show which grid was used.
  EXPECT_NE(picture(p, true), picture(p, false));
}

TEST(MeshRender, axis_aligned_quad_table) {
  const auto v = [](float x, float y, float u, float w, std::uint32_t c = 0xFF808080u) {
    return RasterVertex{x, y, u, w, c};
  };
  using Tri = std::array<RasterVertex, 3>;
  // The box is minimum x, minimum y, maximum x, maximum y. Corners in the case names count along
  // the top, then the bottom: 0 is (2, 3), 1 is (10, 3), 2 is (2, 7) and 3 is (10, 7).
  const std::array<float, 4> box{2, 3, 10, 7};
  // A pair passes when its triangles use box corners, share a diagonal, have one colour and let u
  // grow with x. The rejected rows each break one such condition; the pair sharing the top side,
  // for example, overlaps and leaves part of the box uncovered.
  struct Case {
    const char* what;
    Tri a, b;
    bool quad;
  } cases[] = {
      {"diagonal 0-3",
       {v(2, 3, 0, 0), v(10, 3, 1, 0), v(10, 7, 1, 1)},
       {v(2, 3, 0, 0), v(10, 7, 1, 1), v(2, 7, 0, 1)},
       true},
      {"diagonal 1-2",
       {v(2, 3, 0, 0), v(10, 3, 1, 0), v(2, 7, 0, 1)},
       {v(10, 3, 1, 0), v(10, 7, 1, 1), v(2, 7, 0, 1)},
       true},
      {"u running backwards",
       {v(2, 3, 1, 0), v(10, 3, 0, 0), v(10, 7, 0, 1)},
       {v(2, 3, 1, 0), v(10, 7, 0, 1), v(2, 7, 1, 1)},
       false},
      {"sharing a side",
       {v(2, 3, 0, 0), v(10, 3, 1, 0), v(10, 7, 1, 1)},
       {v(2, 3, 0, 0), v(10, 3, 1, 0), v(2, 7, 0, 1)},
       false},
      {"second colour differs",
       {v(2, 3, 0, 0), v(10, 3, 1, 0), v(10, 7, 1, 1)},
       {v(2, 3, 0, 0), v(10, 7, 1, 1), v(2, 7, 0, 1, 0xFF000000u)},
       false},
      {"vertex off the box",
       {v(2, 3, 0, 0), v(10, 3, 1, 0), v(10, 7, 1, 1)},
       {v(2, 3, 0, 0), v(10, 7, 1, 1), v(2, 6, 0, 1)},
       false},
      {"corner twice",
       {v(2, 3, 0, 0), v(10, 3, 1, 0), v(10, 7, 1, 1)},
       {v(2, 3, 0, 0), v(2, 3, 0, 0), v(2, 7, 0, 1)},
       false},
  };
  for (const Case& k : cases) EXPECT_EQ(is_axis_aligned_quad(k.a, k.b, box), k.quad) << k.what;
}

// Rectangles of one colour as a merged pair, as two triangles, and a mesh's
// last triangle on its own.
TEST(MeshRender, rectangles_cover_centres_inside_their_box) {
  // Merging must not change coverage. Centres 10.5 lie on the left or top side and are left out,
  // and 12.5 on the right or bottom side is kept, so pixels 11 and 12 are covered on both axes.
  for (bool merge : {true, false}) {
    TestMesh m;
    m.triangle(vtx(10.5f, 10.5f), vtx(12.5f, 10.5f), vtx(12.5f, 12.5f));
    m.triangle(vtx(10.5f, 10.5f), vtx(12.5f, 12.5f), vtx(10.5f, 12.5f));
    m.triangle(vtx(1, 1), vtx(5, 1), vtx(1, 5));  // last, alone
    Image img(16, 16);
    draw(img, kStore, m, DrawArgs{SimdLevel::kScalar, false, {true, merge}});
    for (std::uint64_t y = 9; y < 14; ++y) {
      for (std::uint64_t x = 9; x < 14; ++x) {
        const bool in = x >= 11 && x <= 12 && y >= 11 && y <= 12;
        EXPECT_EQ(covers(img, x, y), in ? 1u : 0u) << x << "," << y << " merge " << merge;
      }
    }
    EXPECT_EQ(covers(img, 1, 1), 1u);
    // The centre (3.5, 2.5) lies exactly on this triangle's slanted side x + y = 6, a right edge,
    // so it counts as covered.
    EXPECT_EQ(covers(img, 3, 2), 1u);
  }
}

// A textured rectangle of one colour: one to one on texel centres it copies
// texel rows (here through a linear filter that would blend a sample 0.004
// texel off centre); shifted by half a texel it blends neighbours; scaled
// twice with nearest sampling every texel covers 2 x 2 pixels.
TEST(MeshRender, textured_rectangles_copy_or_sample) {
  std::mt19937 rng(4);
  std::vector<std::uint32_t> pattern(16 * 12);
  // Opaque texels under a white vertex colour replace the target, so pixels can be compared with
  // texels directly.
  for (auto& p : pattern) p = 0xFF000000u | (rng() & 0xFFFFFFu);
  const auto store_with = [&](TextureFilter f) {
    raster_kit::renderer::TextureStore store;
    raster_kit::renderer::TextureGenerations gens;
    const auto change = whole_texture(kPattern, 16, 12, pattern, texture_options(f, TextureWrap::kClampToEdge));
    raster_kit::renderer::apply_texture_sets(store, gens, PixelOrder::kRgba, std::span(&change, 1));
    return store;
  };
  const auto quad = [](float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1) {
    TestMesh m;
    m.texture = kPattern;
    const std::uint32_t white = 0xFFFFFFFFu;
    m.triangle(vtx(x0, y0, white, u0, v0), vtx(x1, y0, white, u1, v0), vtx(x1, y1, white, u1, v1));
    m.triangle(vtx(x0, y0, white, u0, v0), vtx(x1, y1, white, u1, v1), vtx(x0, y1, white, u0, v1));
    return m;
  };
  // Texels are stored row by row, 16 to a row.
  const auto texel = [&](int tx, int ty) { return pattern[ty * 16 + tx]; };
  const auto linear = store_with(TextureFilter::kLinear);
  // Eight pixels span u from 4/16 to 12/16, one texel per pixel, so pixel (x, y) shows texel (x +
  // 2, y - 1). A shift of 0.004 texel must still give exact copies and not a slight blend.
  for (float shift : {0.0f, 0.004f}) {
    Image img(20, 20);
    const float s = shift / 16.0f;
    draw(img, linear, quad(2, 3, 10, 9, 4.0f / 16 + s, 2.0f / 12 + s, 12.0f / 16 + s, 8.0f / 12 + s));
    for (int y = 3; y < 9; ++y) {
      for (int x = 2; x < 10; ++x) ASSERT_EQ(img.at(x, y), texel(x + 2, y - 1)) << x << "," << y << " shift " << shift;
    }
  }
  {
    Image img(20, 20);
    // Moving u by half a texel puts the centre of pixel 2 at 4.5 + 0.5 = 5.0 texels, the border
    // between texels 4 and 5, so the two weigh the same.
    draw(img, linear, quad(2, 3, 10, 9, 4.5f / 16, 2.0f / 12, 12.5f / 16, 8.0f / 12));
    for (int x = 2; x < 10; ++x) {
      const std::uint32_t a = texel(x + 2, 2), b = texel(x + 3, 2), got = img.at(x, 3);
      for (int c = 0; c < 3; ++c) {
        const int mid =
            (static_cast<int>(raster_kit::color::channel(a, c)) + static_cast<int>(raster_kit::color::channel(b, c)));
        // Comparing twice the result with the sum avoids halving an odd number. The tolerance of 2
        // is one channel step: for 10 and 13 the sum is 23, so 11 and 12 pass and 13 fails.
        EXPECT_NEAR(2 * static_cast<int>(raster_kit::color::channel(got, c)), mid, 2) << x;
      }
    }
  }
  {
    Image img(40, 40);
    // 32 by 24 pixels over a 16 by 12 texture give each texel a 2 by 2 block, hence the integer
    // halving below.
    draw(img, store_with(TextureFilter::kNearest), quad(0, 0, 32, 24, 0, 0, 1, 1));
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 32; ++x) ASSERT_EQ(img.at(x, y), texel(x / 2, y / 2)) << x << "," << y;
    }
  }
}

TEST(MeshRender, broken_meshes_are_programming_errors) {
  TestMesh m;
  m.triangle(vtx(1, 1), vtx(5, 1), vtx(1, 5));
  TestMesh short_list = m, bad_index = m;
  short_list.indices.pop_back();
  // The mesh has three vertices, so 3 is the smallest index out of range.
  bad_index.indices[1] = 3;
  struct Case {
    const TestMesh* mesh;
    const char* text;
  } cases[] = {{&short_list, "assertion failed: indices.len() % 3 == 0"},
               {&bad_index, "assertion failed: index < vertices.len()"}};
  for (const Case& k : cases) {
    Image img(8, 8);
    try {
      draw(img, kStore, *k.mesh);
      // Reached only when draw returns without throwing. The message is compared in full, so
      // rewording an assertion means updating this table.
      ADD_FAILURE() << k.text;
    } catch (const raster_kit::ProgrammingError& e) {
      EXPECT_STREQ(e.what(), k.text);
    }
  }
}

}  // namespace
