/*
 * Drives the kit's painter and paint helpers inside an ImGui frame and judges them by the
 * vertices, colours and indices they leave in the draw list. A test passes a body to the fixture's
 * paint, which opens a frame and hands over a painter. The body wraps its drawing calls in
 * added_by, which measures only what that call appended, so a shape that must draw nothing shows
 * up as zero vertices. Geometry is compared through the bounding box of the new vertices.
 */
#include <imgui.h>

#include <gtest/gtest.h>

#include <cfloat>

#include "orvix-kit/primitives/paint.hpp"
#include "orvix-kit/runtime/painter.hpp"
#include "kit_fixture.hpp"

namespace orvix_kit::testing {
namespace {

using primitives::Colour;

void expect_near(Rect got, Rect want) {
  constexpr float kTolerance = 1e-3f;  // ImGui normalises with a fast inverse square root
  EXPECT_NEAR(got.min.x, want.min.x, kTolerance);
  EXPECT_NEAR(got.min.y, want.min.y, kTolerance);
  EXPECT_NEAR(got.max.x, want.max.x, kTolerance);
  EXPECT_NEAR(got.max.y, want.max.y, kTolerance);
}

// The bounding box of the vertices added to the window's draw list by paint.
struct Added {
  int vertices = 0;
  // The box starts inside out, so the first vertex sets both corners. With no vertices it stays
  // that way and matches no real rectangle.
  Rect bounds{{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
  std::vector<ImU32> colours;
};

template <class F>
Added added_by(const KitPainter& painter, F&& paint) {
  // New vertices are found by index from the size noted before the call, since the buffer may move
  // when it grows. The callback must draw to this same list, or nothing is counted.
  ImDrawList* list = painter.draw_list();
  const int before = list->VtxBuffer.Size;
  paint();
  Added a;
  for (int i = before; i < list->VtxBuffer.Size; ++i) {
    const ImDrawVert& v = list->VtxBuffer[i];
    a.bounds.min = {std::min(a.bounds.min.x, v.pos.x), std::min(a.bounds.min.y, v.pos.y)};
    a.bounds.max = {std::max(a.bounds.max.x, v.pos.x), std::max(a.bounds.max.y, v.pos.y)};
    a.colours.push_back(v.col);
  }
  a.vertices = list->VtxBuffer.Size - before;
  return a;
}

class PainterTest : public ::testing::Test {
 protected:
  // Runs body(painter) in a frame with anti-aliasing off.
  template <class F>
  void paint(F&& body) {
    kit.frame([&](Region& root) {
      KitPainter p = root.painter();
      // With anti-aliasing on, ImGui adds a fringe of extra vertices around shapes, which would
      // widen the boxes and raise the counts the tests expect.
      p.set_anti_aliased(false);
      body(p);
    });
  }
  KitFixture kit;
};

// The stroke is 2 points wide on a box from 10 to 30. Inside keeps the outer edge at 10, centred
// puts 1 point on each side and reaches 9, outside puts both points beyond the box and reaches 8.
TEST_F(PainterTest, stroke_kinds_place_a_two_point_stroke) {
  struct Case {
    StrokeKind kind;
    float lo, hi;
  } cases[] = {{StrokeKind::inside, 10, 30}, {StrokeKind::centred, 9, 31}, {StrokeKind::outside, 8, 32}};
  paint([&](KitPainter& p) {
    for (const Case& k : cases) {
      const Added a = added_by(p, [&] {
        p.stroke_rect({{10, 10}, {30, 30}}, {}, Stroke{2.0f, primitives::kOpaqueWhite}, k.kind);
      });
      SCOPED_TRACE(static_cast<int>(k.kind));
      expect_near(a.bounds, Rect{{k.lo, k.lo}, {k.hi, k.hi}});
    }
  });
}

TEST_F(PainterTest, premultiplied_colours_reach_imgui_straight) {
  paint([&](KitPainter& p) {
    // ImGui blends with straight alpha, so the painter has to divide alpha back out: 64 × 255 /
    // 128 = 127.5, which rounds to 128.
    const Added a = added_by(p, [&] { p.fill_rect({{0, 0}, {10, 10}}, {}, Colour{64, 64, 64, 128}); });
    // Without this check an empty draw would pass the loop below. A failed ASSERT leaves only the
    // lambda, not the whole test.
    ASSERT_GT(a.vertices, 0);
    for (ImU32 col : a.colours) EXPECT_EQ(col, IM_COL32(128, 128, 128, 128));
    // Group opacity scales the colour before it is emitted.
    const Added half = added_by(p, [&] {
      // Halving premultiplied white scales all four channels, so dividing by the new alpha
      // restores full white and only alpha drops to 128.
      p.with_opacity(0.5f).fill_rect({{0, 0}, {10, 10}}, {}, primitives::kOpaqueWhite);
    });
    for (ImU32 col : half.colours) EXPECT_EQ(col, IM_COL32(255, 255, 255, 128));
  });
}

TEST_F(PainterTest, slot_filled_late_draws_behind_the_content) {
  paint([&](KitPainter& p) {
    ImDrawList* list = p.draw_list();
    const int first_index = list->IdxBuffer.Size;
    // The slot takes its place in the draw order before the content is drawn. ImGui draws in index
    // order, so the later fill has to land in front of the content's indices.
    PaintSlot slot(list);
    p.fill_rect({{0, 0}, {10, 10}}, {}, Colour{255, 0, 0, 255});  // content
    slot.fill([&] { p.fill_rect({{0, 0}, {20, 20}}, {}, Colour{0, 0, 255, 255}); });
    slot.close();
    ASSERT_GT(list->IdxBuffer.Size, first_index);
    // The first triangle drawn after the reservation is the slot's.
    const ImDrawIdx i = list->IdxBuffer[first_index];
    EXPECT_EQ(list->VtxBuffer[i].col, IM_COL32(0, 0, 255, 255));
    const ImDrawIdx last = list->IdxBuffer[list->IdxBuffer.Size - 1];
    EXPECT_EQ(list->VtxBuffer[last].col, IM_COL32(255, 0, 0, 255));
  });
}

TEST(GradientRows, rows_follow_the_corners) {
  // Radius 8 adds 16 rows to the 33 of a rectangle with square corners. Both counts precede the
  // removal of near duplicates; the loop below checks that the rows left are at least 0.05 apart.
  EXPECT_EQ(primitives::gradient_rows({{0, 0}, {100, 40}}, CornerRadius::same(8)).before_dedup, 49u);
  EXPECT_EQ(primitives::gradient_rows({{0, 0}, {100, 40}}, CornerRadius::same(0)).before_dedup, 33u);
  const auto rows = primitives::gradient_rows({{0, 0}, {100, 40}}, CornerRadius::same(8));
  for (std::size_t i = 1; i < rows.count; ++i) EXPECT_GE(rows.y[i] - rows.y[i - 1], 0.05f);
}

TEST_F(PainterTest, gradient_and_highlight_edge_cases) {
  const Colour top{200, 0, 0, 255}, bottom{0, 0, 200, 255};
  paint([&](KitPainter& p) {
    EXPECT_EQ(added_by(p,
                       [&] {
                         primitives::paint_gradient_rounded_rect(p, {{0, 0}, {10, 0.5f}}, {}, top, bottom);
                       })
                  .vertices,
              0);
    // Equal end colours must cost no more than a plain fill, so fill_rect with the same corners
    // sets the expected count.
    const int plain = added_by(p, [&] {
                        p.fill_rect({{0, 0}, {100, 40}}, CornerRadiusF::from(CornerRadius::same(8)), top);
                      }).vertices;
    EXPECT_EQ(
        added_by(p,
                 [&] {
                   primitives::paint_gradient_rounded_rect(p, {{0, 0}, {100, 40}}, CornerRadius::same(8), top, top);
                 })
            .vertices,
        plain);
    const Added mesh = added_by(p, [&] {
      primitives::paint_gradient_rounded_rect(p, {{0, 0}, {100, 40}}, CornerRadius::same(8), top, bottom);
    });
    EXPECT_GT(mesh.vertices, 60);
    // Two vertices for each of the 49 rows give the limit of 98; rows dropped as near duplicates
    // lower the count.
    EXPECT_LE(mesh.vertices, 98);
    expect_near(mesh.bounds, Rect{{0, 0}, {100, 40}});

    const Colour white = primitives::kOpaqueWhite;
    // With no radius the line is inset 2 points on each side, as r0 shows with 2 to 38, so a width
    // of 4 leaves nothing to draw. Radius 6 moves the ends to 6 and 34, clear of the corners.
    EXPECT_EQ(added_by(p, [&] { primitives::paint_inner_top_highlight(p, {{0, 0}, {4, 20}}, {}, white); }).vertices, 0);
    const Added r6 = added_by(p, [&] {
      primitives::paint_inner_top_highlight(p, {{0, 0}, {40, 20}}, CornerRadius::same(6), white);
    });
    expect_near(r6.bounds, Rect{{6, 0.5f}, {34, 1.5f}});
    const Added r0 = added_by(p, [&] { primitives::paint_inner_top_highlight(p, {{0, 0}, {40, 20}}, {}, white); });
    expect_near(r0.bounds, Rect{{2, 0.5f}, {38, 1.5f}});
    EXPECT_EQ(primitives::inner_top_highlight_colour(white), (Colour{140, 140, 140, 140}));
  });
}

TEST_F(PainterTest, drop_shadow_is_guarded_and_feathered) {
  paint([&](KitPainter& p) {
    const Shadow shadow{0, 10, 20, 2, Colour{0, 0, 0, 150}};
    EXPECT_EQ(added_by(p, [&] { primitives::paint_rect_drop_shadow(p, {{0, 0}, {1, 50}}, {}, shadow); }).vertices, 0);
    EXPECT_EQ(added_by(p,
                       [&] {
                         primitives::paint_rect_drop_shadow(p, {{0, 0}, {50, 50}}, {}, Shadow{});
                       })
                  .vertices,
              0);
    // Half the blur falls outside the grown box. The bottom edge is 50 + 10 offset + 2 spread + 10
    // = 72; sideways there is no offset, so the right edge is 50 + 2 + 10 = 62.
    const Added a = added_by(p, [&] {
      primitives::paint_rect_drop_shadow(p, {{0, 0}, {50, 50}}, CornerRadius::same(6), shadow);
    });
    // Moved by the offset, grown by the spread, blurred over 20 points.
    expect_near(a.bounds, Rect{{-12, -2}, {62, 72}});
    // A vertex of colour 0 is fully transparent, which shows that the shadow fades out instead of
    // ending in a hard edge.
    EXPECT_NE(std::find(a.colours.begin(), a.colours.end(), 0u), a.colours.end());
  });
}

TEST_F(PainterTest, convex_fill_accepts_either_winding) {
  paint([&](KitPainter& p) {
    // The fringe is what this test measures, so anti-aliasing goes back on. ImGui's convex fill
    // places the fringe according to the order of the points, so one of the two orders would put
    // it inside the shape if the painter passed both on unchanged.
    p.set_anti_aliased(true);
    const Vec2 cw[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Vec2 ccw[] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    const Added a = added_by(p, [&] { p.fill_convex(cw, primitives::kOpaqueWhite); });
    const Added b = added_by(p, [&] { p.fill_convex(ccw, primitives::kOpaqueWhite); });
    // The anti-aliased fringe lies outside the polygon in both cases.
    EXPECT_EQ(a.bounds, b.bounds);
    EXPECT_LT(a.bounds.min.x, 0.0f);
  });
}

}  // namespace
}  // namespace orvix_kit::testing
