/*
 * Checks the triangle meshes and colour arithmetic behind the OLED style drawing on plain data,
 * with no window or frame. Stroke, disc, sheen and area builders write into a mesh the caller
 * passes in, and the tests reuse one mesh across calls to show that old content does not survive.
 * Vertex order is part of what is checked, since colours and positions are read by index. The last
 * cases tie the colour functions to the kit's own scaling.
 */
#include <gtest/gtest.h>

#include "orvix-kit/components/button.hpp"

#include <cmath>
#include <vector>

#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/oled_screen/paint.hpp"

namespace orvix_studio_kit::components {
namespace {

using orvix_kit::primitives::rgb;

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

TEST(OledStroke, VertexAndIndexCountsFollowThePointCount) {
  Mesh m;
  const Colour c = rgb(0x2dd4bf);
  for (std::size_t n : {2u, 3u, 128u}) {
    std::vector<Vec2> pts;
    for (std::size_t i = 0; i < n; ++i) pts.push_back({static_cast<float>(i) * 3.0f, std::sin(i * 0.3f) * 5.0f});
    build_stroke_polyline(m, pts, c, c, 1.0f, 1.0f, 1.0f);
    // Each point gives four vertices across the line, and each segment three quads of 6 indices
    // between them: 3 points make 12 vertices and 36 indices.
    EXPECT_EQ(m.vertices.size(), 4 * n) << n;
    EXPECT_EQ(m.indices.size(), 18 * (n - 1)) << n;
    for (std::uint16_t i : m.indices) EXPECT_LT(i, m.vertices.size());
  }
  const Vec2 one[1] = {{1.0f, 1.0f}};
  // The mesh still holds the 128-point stroke, so an empty result shows that the builder clears it
  // before giving up on a single point.
  build_stroke_polyline(m, one, c, c, 1.0f, 1.0f, 1.0f);
  EXPECT_TRUE(m.vertices.empty());
  const Vec2 two[2] = {{0, 0}, {10, 0}};
  // An opacity this close to zero builds nothing, even with enough points.
  build_stroke_polyline(m, two, c, c, 1.0f, 1.0f, 0.002f);
  EXPECT_TRUE(m.indices.empty());
}

TEST(OledStroke, EdgesAreTransparentAndTheCoreCarriesTheFadedColour) {
  Mesh m;
  const Vec2 two[2] = {{0, 0}, {10, 0}};
  build_stroke_polyline(m, two, rgb(0xff0000), rgb(0x0000ff), 2.0f, 1.0f, 3.0f);  // opacity capped at 1
  ASSERT_EQ(m.vertices.size(), 8u);
  // A point's four vertices run from one side to the other: 0 and 3 are the outer edges, 1 and 2
  // the core. Index 6 is therefore a core vertex of the second point, and carries the end colour.
  // The outer edges sit at 2.0 + 1.0 = 3 from the line.
  EXPECT_EQ(m.vertices[0].colour.a, 0);
  EXPECT_EQ(m.vertices[1].colour, rgb(0xff0000));
  EXPECT_EQ(m.vertices[6].colour, rgb(0x0000ff));
  EXPECT_NEAR(m.vertices[0].pos.y, 3.0f, 1e-5f);  // normal (0, 1) for a segment along +x
  EXPECT_NEAR(m.vertices[3].pos.y, -3.0f, 1e-5f);
}

TEST(OledStroke, CornersAreMitredAndHairpinsCapped) {
  std::vector<Vec2> normals;
  const Vec2 right_angle[3] = {{0, 0}, {10, 0}, {10, 10}};
  polyline_normals(right_angle, normals);
  // The segment normals (0, 1) and (-1, 0) meet at 90 degrees, so the joint is lengthened to 1 /
  // cos(45°), about 1.414, to keep the stroke's width through the corner. End points keep length
  // 1.
  EXPECT_NEAR(length(normals[1]), 1.414f, 0.002f);
  EXPECT_NEAR(length(normals[0]), 1.0f, 1e-5f);
  const Vec2 hairpin[3] = {{0, 0}, {10, 0}, {0, 0.01f}};
  polyline_normals(hairpin, normals);
  EXPECT_NEAR(length(normals[1]), 1.65f, 1e-4f);
  // Here the two normals cancel exactly and their sum has no direction, yet the joint must still
  // come out at the cap and not as a division by zero.
  const Vec2 exact_hairpin[3] = {{0, 0}, {10, 0}, {0, 0}};
  polyline_normals(exact_hairpin, normals);
  EXPECT_NEAR(length(normals[1]), 1.65f, 1e-4f);
  const Vec2 repeated[2] = {{5, 5}, {5, 5}};
  polyline_normals(repeated, normals);
  // Two equal points have no direction either, so a fixed unit normal stands in.
  EXPECT_EQ(normals[0], (Vec2{0.0f, -1.0f}));
}

TEST(OledShapes, GlowDiscSheenAndAreaCounts) {
  Mesh m;
  const Colour c = rgb(0xf97316);
  build_glow_disc(m, c, {50, 50}, 20.0f, 1.0f);
  // A centre and two rings of 28 make 57 vertices; the inner fan has 28 triangles and the band
  // between the rings 56, together 84. Vertex 2 lies on the transparent rim.
  EXPECT_EQ(m.vertices.size(), 57u);
  EXPECT_EQ(m.triangles(), 84u);
  EXPECT_EQ(m.vertices[0].colour, fade(c, 0.44f));
  EXPECT_EQ(m.vertices[2].colour.a, 0);
  // The mesh is full from the call before, so a disc that is too small, or below too faint, must
  // also empty it.
  build_glow_disc(m, c, {50, 50}, 1.0f, 1.0f);
  EXPECT_TRUE(m.vertices.empty());
  build_glow_disc(m, c, {50, 50}, 20.0f, 0.001f);
  EXPECT_TRUE(m.vertices.empty());

  build_edge_sheen(m, {{0, 0}, {20, 30}}, c, 1.0f);
  // A width of 20 gets no sheen and 21 does.
  EXPECT_EQ(m.triangles(), 0u);
  build_edge_sheen(m, {{0, 0}, {21, 30}}, c, 1.0f);
  EXPECT_EQ(m.triangles(), 4u);
  EXPECT_EQ(m.vertices.size(), 6u);

  const Vec2 curve[4] = {{0, 5}, {5, 2}, {10, 4}, {15, 1}};
  build_area_fill(m, curve, c, c, 20.0f, 2.0f, -1.0f);  // opacities clamped to 1 and 0
  // Each curve point is paired with one on the base line at y 20, giving 4 x 2 vertices and two
  // triangles for each of the 3 spans.
  EXPECT_EQ(m.vertices.size(), 8u);
  EXPECT_EQ(m.triangles(), 6u);
  EXPECT_EQ(m.vertices[0].colour, c);
  EXPECT_EQ(m.vertices[1].colour.a, 0);
  EXPECT_EQ(m.vertices[1].pos.y, 20.0f);
}

TEST(OledShapes, SameCallBuildsTheSameTriangles) {
  Mesh a;
  Mesh b;
  std::vector<Vec2> pts;
  for (int i = 0; i < 40; ++i) pts.push_back({i * 2.0f, std::cos(i * 0.5f) * 8.0f});
  build_stroke_polyline(a, pts, rgb(0x112233), rgb(0x445566), 1.2f, 2.0f, 0.7f);
  // The second mesh starts with a disc in it, so equality also proves that a stroke replaces
  // earlier content and that its indices start again from 0.
  build_glow_disc(b, rgb(0xffffff), {1, 1}, 9.0f, 0.5f);
  build_stroke_polyline(b, pts, rgb(0x112233), rgb(0x445566), 1.2f, 2.0f, 0.7f);
  ASSERT_EQ(a.vertices.size(), b.vertices.size());
  EXPECT_EQ(a.indices, b.indices);
  for (std::size_t i = 0; i < a.vertices.size(); ++i) {
    EXPECT_EQ(a.vertices[i].pos, b.vertices[i].pos);
    EXPECT_EQ(a.vertices[i].colour, b.vertices[i].colour);
  }
}

TEST(OledLamp, UnlitLampHasNoGlowNorFilament) {
  const LampLayers off = lamp_layers(false, 20.0f, 40.0f, 12.0f, 24.0f, 0.7f);
  EXPECT_FALSE(off.glow.has_value());
  EXPECT_FALSE(off.filament.has_value());
  EXPECT_EQ(off.outline.a, 32);
  EXPECT_EQ(off.reflection.a, 26);
  // The glass is centred on x 20 with half the width 12 on each side, and its top is 40 - 24 = 16.
  // It reaches 0.5 into the socket, which starts at 36.
  EXPECT_EQ(off.glass, (Rect{{14.0f, 16.0f}, {26.0f, 36.5f}}));
  EXPECT_EQ(off.socket, (Rect{{20.0f - 0.42f * 12.0f, 36.0f}, {20.0f + 0.42f * 12.0f, 40.0f}}));
  EXPECT_EQ(off.glass_radius, 6.0f);
  const LampLayers on = lamp_layers(true, 20.0f, 40.0f, 12.0f, 24.0f, 2.0f);  // level clamped to 1
  ASSERT_TRUE(on.glow && on.filament);
  EXPECT_NEAR(on.glow->radius, 2.0f * 12.0f, 1e-4f);
  EXPECT_NEAR(on.glow->opacity, 0.97f, 1e-5f);
  EXPECT_EQ(on.filament->colour, rgb(0xFEF08A));
  EXPECT_EQ(on.outline.a, 70);
}

TEST(ColourTerms, FadeIsTheKitsLinearMultiply) {
  // The exact comparison runs over each byte value with factors inside and outside 0 to 1. The
  // channels get different values, so a swapped channel would show.
  for (const float f : {0.0f, 0.001f, 0.06f, 0.16f, 0.28f, 0.45f, 0.5f, 0.55f, 0.72f, 0.96f, 1.0f, 1.3f, -0.2f}) {
    for (int v = 0; v < 256; ++v) {
      const auto b = static_cast<std::uint8_t>(v);
      const Colour c{b, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2), b};
      ASSERT_EQ(fade(c, f), orvix_kit::components::colour_linear_scaled(c, f)) << v << " at " << f;
    }
  }
}

TEST(ColourTerms, FadeMultipliesInLinearLight) {
  EXPECT_EQ(fade(rgb(0x808080), 0.5f).a, 128);
  // Half of linear white is sRGB 188, not the stored byte halved.
  EXPECT_EQ(fade(rgb(0xffffff), 0.5f), (Colour{188, 188, 188, 128}));
  EXPECT_EQ(fade(rgb(0x123456), 0.0f), orvix_kit::primitives::kTransparent);
  EXPECT_EQ(fade(rgb(0x123456), 1.0f), rgb(0x123456));
  // Unlike fade, mix works on the stored bytes: 0.24 x 255 = 61.2 gives 61.
  EXPECT_EQ(mix(Colour{0, 0, 0, 255}, Colour{255, 255, 255, 255}, 0.24f), (Colour{61, 61, 61, 255}));
}

}  // namespace
}  // namespace orvix_studio_kit::components
