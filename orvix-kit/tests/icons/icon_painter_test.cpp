/*
 * Checks the icons by recording the shapes that painting adds, without drawing pixels. shapes_of
 * paints one icon into a fresh ShapeRecorder, and the tests compare the recorded kinds, points,
 * radii and strokes, in drawing order, with numbers in a 20 by 20 design square or with a second
 * recording made straight from the primitives. The default cell is that square itself, so recorded
 * coordinates are design units unless a test passes another cell. Corner rounding is first tested
 * alone and then used to compute expected outlines. The last tests cover the whole set of ids,
 * heap use, names and the icon chosen for a file name.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/icons/primitives.hpp"
#include "orvix-kit/runtime/shape_recorder.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace orvix_kit::icons {
namespace {

using primitives::Colour;
using runtime::RecordedShape;
using runtime::Rect;
using runtime::ShapeKind;
using runtime::ShapeRecorder;
using runtime::Vec2;

constexpr Colour kOpaque{200, 210, 220, 255};
constexpr Rect kUnit{{0.0f, 0.0f}, {20.0f, 20.0f}};  // design units map 1:1
constexpr float kTol = 1e-4f;
constexpr float kPi = std::numbers::pi_v<float>;

// Each call has its own recorder, so index 0 is the icon's first shape.
std::vector<RecordedShape> shapes_of(IconId id, Rect rect = kUnit, Colour colour = kOpaque) {
  ShapeRecorder rec;
  paint_icon(id, rec.painter(), rect, colour);
  return rec.shapes();
}

void expect_point(Vec2 got, Vec2 want, float tol = kTol) {
  EXPECT_NEAR(got.x, want.x, tol);
  EXPECT_NEAR(got.y, want.y, tol);
}

float distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Kind, closedness, point count, stroke and fill must match exactly, and coordinates within kTol.
// The point counts are compared first because the loop indexes both lists with one counter.
bool same_shape(const RecordedShape& a, const RecordedShape& b) {
  if (a.kind != b.kind || a.closed != b.closed || a.points.size() != b.points.size() || a.stroke != b.stroke ||
      a.fill != b.fill || a.stroke_kind != b.stroke_kind) {
    return false;
  }
  for (std::size_t i = 0; i < a.points.size(); ++i) {
    if (distance(a.points[i], b.points[i]) > kTol) return false;
  }
  return distance(a.centre, b.centre) <= kTol && std::fabs(a.radius - b.radius) <= kTol && a.rect == b.rect &&
         a.corners == b.corners;
}

TEST(IconCanvas, SquareOfTheSmallerSideCentredInTheRectangle) {
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    Rect rect;
    bool paints;
    float scale;
    Vec2 origin;
  };
  // The scale is the smaller side over 20, and the spare length is split evenly. A 30 by 20 cell
  // gives scale 1 and origin x (30 - 20) / 2 = 5; the cell from (10, 10) to (30, 40) gives origin
  // y 10 + 5 = 15. A NaN side gives way to the other one, so NaN by 10 has scale 0.5, but an
  // infinite side paints nothing even beside a finite one.
  const Case cases[] = {
      {{{0, 0}, {30, 20}}, true, 1.0f, {5, 0}},   {{{10, 10}, {30, 40}}, true, 1.0f, {10, 15}},
      {{{0, 0}, {0, 20}}, false, 0, {}},          {{{0, 0}, {-1, 20}}, false, 0, {}},
      {{{0, 0}, {20, -1}}, false, 0, {}},         {{{0, 0}, {kInf, kInf}}, false, 0, {}},
      {{{0, 0}, {kNan, 10}}, true, 0.5f, {0, 0}}, {{{0, 0}, {10, kNan}}, true, 0.5f, {0, 0}},
      {{{0, 0}, {kNan, kNan}}, false, 0, {}},     {{{0, 0}, {30, kInf}}, false, 0, {}},
      {{{0, 0}, {kNan, kInf}}, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.max.x << " x " << c.rect.max.y);
    // Record: a dot of radius 4.6 and the ring of radius 7.2 at (10, 10).
    const auto shapes = shapes_of(107, c.rect);
    ASSERT_EQ(shapes.empty(), !c.paints);
    // The checks below index the second shape, which exists only when the cell paints.
    if (!c.paints) continue;
    EXPECT_NEAR(shapes[1].radius, 7.2f * c.scale, kTol);
    // The ring's centre is (10, 10) in design units, so scale and origin both show in where it
    // lands.
    expect_point(shapes[1].centre, {c.origin.x + 10 * c.scale, c.origin.y + 10 * c.scale});
    EXPECT_NEAR(shapes[1].stroke.width, 1.42f * c.scale, kTol);
  }
}

TEST(IconCanvas, TinySidesKeepDotsAndLinesVisibleWhileOutlinesScale) {
  // A 2 by 2 cell has scale 0.1. The dot has a smallest radius and the ring has none.
  const auto record = shapes_of(107, {{0, 0}, {2, 2}});
  ASSERT_EQ(record.size(), 2u);
  EXPECT_FLOAT_EQ(record[0].radius, 0.75f);           // dot r 4.6 would be 0.46
  EXPECT_NEAR(record[1].radius, 0.72f, kTol);         // ring r × 0.1
  EXPECT_NEAR(record[1].stroke.width, 0.142f, kTol);  // outline width
  // Search's handle: a capsule whose ends are half circles of radius 0.45.
  const auto search = shapes_of(1, {{0, 0}, {2, 2}});
  ASSERT_EQ(search.size(), 2u);
  const RecordedShape& line = search[1];
  ASSERT_EQ(line.points.size(), 14u);
  // The handle runs from (12.3, 12.3) to (17, 17) in design units. The first seven points lie
  // around its far end, 17 × 0.1 = 1.7, and the other seven around its near end, 1.23. By scale
  // alone the half-width would be 1.42 × 0.1 / 2 = 0.071, so 0.45 is the minimum at work.
  for (std::size_t k = 0; k < 7; ++k) EXPECT_NEAR(distance(line.points[k], {1.7f, 1.7f}), 0.45f, kTol);
  for (std::size_t k = 7; k < 14; ++k) EXPECT_NEAR(distance(line.points[k], {1.23f, 1.23f}), 0.45f, kTol);
}

TEST(IconCanvas, OpaqueStrokesGetRoundEndCapsTranslucentOnesNone) {
  const auto opaque = shapes_of(131, kUnit, {10, 20, 30, 255});
  ASSERT_EQ(opaque.size(), 3u);
  EXPECT_EQ(opaque[0].kind, ShapeKind::path);
  EXPECT_FALSE(opaque[0].closed);
  for (int i : {1, 2}) {
    EXPECT_EQ(opaque[static_cast<std::size_t>(i)].kind, ShapeKind::circle);
    // A cap's radius is half the stroke width, 1.42 / 2 = 0.71.
    EXPECT_NEAR(opaque[static_cast<std::size_t>(i)].radius, 0.71f, kTol);
  }
  expect_point(opaque[1].centre, {4, 10.2f});
  expect_point(opaque[2].centre, {16, 6});
  // Alpha 254 is already translucent. Caps laid over the end of such a stroke would blend twice
  // and show as darker spots.
  EXPECT_EQ(shapes_of(131, kUnit, {10, 20, 30, 254}).size(), 1u);
  // A transparent colour still adds the path, with an invisible stroke.
  const auto clear = shapes_of(131, kUnit, primitives::kTransparent);
  ASSERT_EQ(clear.size(), 1u);
  EXPECT_EQ(clear[0].stroke.width, 0.0f);
}

TEST(CornerRounding, RulesOfTheCorner) {
  std::array<Pt, 64> out;
  struct Case {
    const char* what;
    std::vector<Pt> in;
    float radius;
    std::size_t points;
  };
  // A rounded corner turns one point into six, and the two ends of an open list stay as they are:
  // three points with one rounded corner give 2 + 6 = 8, and with a sharp one 3. A repeated point
  // makes an edge of no length, which has no direction to round along.
  const Case cases[] = {
      {"two points stay", {{0, 0}, {5, 0}}, 1.0f, 2},
      {"radius 0.02 stays sharp", {{0, 0}, {5, 0}, {5, 5}}, 0.02f, 3},
      {"almost straight stays sharp", {{0, 0}, {10, 0.05f}, {20, 0}}, 1.0f, 3},
      {"folding back stays sharp", {{0, 0}, {10, 0}, {0, 0.05f}}, 1.0f, 3},
      {"repeated point stays", {{0, 0}, {0, 0}, {5, 5}}, 1.0f, 3},
      {"effective radius under 0.03 stays sharp", {{0, 0}, {5, 0}, {5, 5}}, 0.025f, 3},
      {"a right angle becomes six points", {{0, 0}, {5, 0}, {5, 5}}, 1.0f, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(round_corners(c.in, false, c.radius, out), c.points);
  }
  // Closed lists round every corner.
  const std::vector<Pt> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  // A closed list has no ends, so all four corners turn: 4 × 6 = 24.
  EXPECT_EQ(round_corners(square, true, 1.0f, out), 24u);
}

TEST(CornerRounding, ArcMeetsBothEdgesAndShortEdgesLimitTheCut) {
  std::array<Pt, 64> out;
  // Radius 1 at a right angle: tangent points 1 unit along each edge.
  const std::vector<Pt> corner{{0, 0}, {5, 0}, {5, 5}};
  ASSERT_EQ(round_corners(corner, false, 1.0f, out), 8u);
  // Points 0 and 7 are the untouched ends, and 1 to 6 form the arc.
  expect_point(out[1], {4, 0});
  expect_point(out[6], {5, 1});
  // The arc's centre (4, 1) lies one radius from both edges, so each of its points must be 1 away
  // from it.
  for (std::size_t k = 1; k <= 6; ++k) EXPECT_NEAR(distance(out[k], {4, 1}), 1.0f, kTol);
  // Edges of 1 unit: the cut is 45 % of the shorter edge, whatever the radius.
  const std::vector<Pt> short_edges{{0, 0}, {1, 0}, {1, 1}};
  ASSERT_EQ(round_corners(short_edges, false, 5.0f, out), 8u);
  expect_point(out[1], {0.55f, 0});
  expect_point(out[6], {1, 0.45f});
  // At a right angle the radius equals the cut, so it shrinks from 5 to 0.45 × 1 = 0.45, with the
  // centre 0.45 from each edge at (0.55, 0.45).
  for (std::size_t k = 1; k <= 6; ++k) EXPECT_NEAR(distance(out[k], {0.55f, 0.45f}), 0.45f, kTol);
}

TEST(GivenGlyphs, ShapesInDrawingOrder) {
  // kind letter per shape: o open path, c closed path, f filled path, r
  // ring, d dot, F filled rect; with point counts for paths.
  struct Case {
    IconId id;
    std::vector<std::pair<char, std::size_t>> shapes;
  };
  // A line is recorded as a filled outline with seven points around each end, not as a stroke, so
  // it has no separate caps.
  const auto line = std::pair<char, std::size_t>{'f', 14};
  // A count of 0 means that no points are compared, as circles and rectangles are checked by kind
  // alone.
  const auto cap = std::pair<char, std::size_t>{'d', 0};
  // The counts follow from the point lists. An open polyline of n points gives 2 + 6 × (n - 2), so
  // the eight-point one of id 0 gives 38. A rounded polygon gives 6 × n, so five corners give 30.
  // An arc or curve has one point more than its segments, and a closed ellipse has as many points
  // as segments. Each open path is followed by its two caps, since the default colour is opaque.
  const Case cases[] = {
      {0, {{'o', 8}, cap, cap, {'o', 38}, cap, cap}},
      {1, {{'r', 0}, line}},
      {131, {{'o', 8}, cap, cap}},
      {53, {{'c', 30}, {'o', 8}, cap, cap}},
      {57, {{'c', 30}, {'o', 8}, cap, cap, {'o', 8}, cap, cap, {'d', 0}}},
      {50, {{'c', 36}}},
      {145, {{'c', 48}}},
      {133, {{'c', 18}, line, {'d', 0}}},
      {71, {{'o', 11}, cap, cap, line, line, {'o', 11}, cap, cap, line, line, line}},
      {104, {{'f', 18}}},
      {105, {{'F', 0}, {'F', 0}}},
      {106, {{'F', 0}}},
      {107, {{'d', 0}, {'r', 0}}},
      {116, {{'c', 36}, {'o', 9}, cap, cap, {'o', 11}, cap, cap}},
      {126, {line, line, {'o', 11}, cap, cap, line, {'d', 0}}},
      {196, {{'r', 0}, line, {'c', 18}}},
      {219, {{'o', 15}, cap, cap, {'o', 13}, cap, cap, {'o', 15}, cap, cap, {'o', 13}, cap, cap}},
      {207, {{'c', 37 * 6}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << int(c.id));
    const auto got = shapes_of(c.id);
    // This has to stop the test on a mismatch, because the loop below indexes `c.shapes` by the
    // recorded shapes.
    ASSERT_EQ(got.size(), c.shapes.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      const RecordedShape& s = got[i];
      const auto [kind, n] = c.shapes[i];
      switch (kind) {
        case 'o': EXPECT_TRUE(s.kind == ShapeKind::path && !s.closed && !s.filled()); break;
        case 'c': EXPECT_TRUE(s.kind == ShapeKind::path && s.closed && !s.filled()); break;
        case 'f': EXPECT_TRUE(s.kind == ShapeKind::path && s.closed && s.filled()); break;
        case 'r': EXPECT_TRUE(s.kind == ShapeKind::circle && !s.filled()); break;
        case 'd': EXPECT_TRUE(s.kind == ShapeKind::circle && s.filled()); break;
        case 'F': EXPECT_TRUE(s.kind == ShapeKind::rect && s.filled()); break;
      }
      if (n != 0) {
        EXPECT_EQ(s.points.size(), n);
      }
    }
  }
}

TEST(GivenGlyphs, Coordinates) {
  const auto home = shapes_of(0);
  expect_point(home[0].points.front(), {3, 9.2f});
  expect_point(home[0].points.back(), {17, 9.2f});
  expect_point(home[3].points.front(), {5, 8});
  expect_point(home[3].points.back(), {15, 8});

  const auto stop = shapes_of(106, {{0, 0}, {40, 40}});
  // The 40 by 40 cell doubles everything: the design square from 5 to 15 lands on 10 to 30.
  EXPECT_EQ(stop[0].rect, (Rect{{10, 10}, {30, 30}}));
  EXPECT_EQ(stop[0].corners.nw, 4.0f);  // round(2.2 × 2)
  const auto pause = shapes_of(105);
  EXPECT_EQ(pause[1].rect, (Rect{{11.5f, 4.5f}, {14.5f, 15.5f}}));
  // The design radius is 1.2, and corner radii are rounded to whole numbers: round(1.2 × 1) = 1.
  EXPECT_EQ(pause[1].corners.se, 1.0f);

  const auto warning = shapes_of(133);
  expect_point(warning[2].centre, {10, 14.3f});
  EXPECT_NEAR(warning[2].radius, 0.85f, kTol);

  const auto globe = shapes_of(196);
  // The ellipse starts at angle 0, its rightmost point 10 + 3.4. Point 9 of 18 is half a turn on,
  // at 10 - 3.4.
  expect_point(globe[2].points[0], {13.4f, 10});
  expect_point(globe[2].points[9], {6.6f, 10});
  expect_point(globe[0].centre, {10, 10});
  EXPECT_NEAR(globe[0].radius, 7.2f, kTol);

  const auto link = shapes_of(71);
  // Y grows downwards, so angle π/2 is the lowest point of the circle around (6.6, 10). Point 5 of
  // the ten segments is at angle π, the leftmost point.
  expect_point(link[0].points.front(), {6.6f, 13.4f});  // angle π/2
  expect_point(link[0].points.back(), {6.6f, 6.6f});    // angle 3π/2
  expect_point(link[0].points[5], {3.2f, 10});

  const auto heart = shapes_of(219);
  expect_point(heart[0].points.front(), {10, 6.3f});
  expect_point(heart[0].points.back(), {3.4f, 9.2f});
  // t = 1/2 of the first curve.
  expect_point(heart[0].points[7], {0.125f * 10 + 0.375f * 7.6f + 0.375f * 2.4f + 0.125f * 3.4f,
                                    0.125f * 6.3f + 0.375f * 2.8f + 0.375f * 4.4f + 0.125f * 9.2f});

  const auto fork = shapes_of(126);
  // The arc runs from angle 0 to π around (10, 8.6): it starts on the right, passes below the
  // centre and ends on the left.
  expect_point(fork[2].points.front(), {12.8f, 8.6f});
  expect_point(fork[2].points.back(), {7.2f, 8.6f});
  expect_point(fork[6].centre, {10, 16.4f});

  const auto volume = shapes_of(116);
  // Shape 0 is the polygon, so index 1 is the inner arc: radius 3 around (11.5, 10), starting 0.8
  // radians above the horizontal.
  expect_point(volume[1].points.front(), {11.5f + 3 * std::cos(-0.8f), 10 + 3 * std::sin(-0.8f)});

  const auto upload = shapes_of(208);
  // The ends of an open path are not rounded, so they are the first and last cloud points: y = 11
  // + 3.2 = 14.2.
  expect_point(upload[0].points.front(), {6.6f, 14.2f});
  expect_point(upload[0].points.back(), {13.4f, 14.2f});
}

// The cloud outline from its three circles, in design units.
std::vector<Pt> cloud_points(bool open, float y0) {
  // A closed outline has 12 + 14 + 11 = 37 points, and an open one 39. The arcs are joined end to
  // end, so the angles of one circle depend on the centre and radius of its neighbours; changing
  // one number moves a joint.
  std::vector<Pt> p;
  // The two extra points leave the base line open between x = 6.6 and x = 13.4, which is where the
  // arrow shaft of ids 208 and 209 passes at x = 10.
  if (open) p.push_back({6.6f, y0 + 3.2f});
  for (int j = 0; j <= 11; ++j) {
    const float a = kPi / 2 + j / 11.0f * 3.2170033f;
    p.push_back({5.8f + 3.2f * std::cos(a), y0 + 3.2f * std::sin(a)});
  }
  // This loop and the next start at 1 because j = 0 would repeat the last point of the arc before,
  // and a repeated point leaves an edge of no length.
  for (int j = 1; j <= 14; ++j) {
    const float a = 3.2795f + j / 14.0f * 3.0036855f;
    p.push_back({10.3f + 4.3f * std::cos(a), y0 - 2.6f + 4.3f * std::sin(a)});
  }
  for (int j = 1; j <= 11; ++j) {
    const float a = -1.5363f + j / 11.0f * 3.1070962f;
    p.push_back({14.5f + 2.9f * std::cos(a), y0 + 0.3f + 2.9f * std::sin(a)});
  }
  if (open) p.push_back({13.4f, y0 + 3.2f});
  return p;
}

// Shared by ids 53 and 57, which both begin with this outline and fold.
void draw_page(const IconCanvas& c) {
  icon_polygon(c, {{4.5f, 2.8f}, {11.8f, 2.8f}, {15.5f, 6.5f}, {15.5f, 17.2f}, {4.5f, 17.2f}}, 1.3f);
  icon_polyline(c, {{11.6f, 3}, {11.6f, 6.7f}, {15.3f, 6.7f}}, 0.8f);
}

// The glyphs whose drawing is fixed, written out again from their published
// coordinates with the primitives: paint_icon must add exactly these shapes.
TEST(GivenGlyphs, MatchTheirPublishedDrawing) {
  using Draw = void (*)(const IconCanvas&);
  // The lambdas capture nothing, so they convert to plain function pointers and can stand in one
  // table with draw_page.
  const std::pair<IconId, Draw> cases[] = {
      {0,
       [](const IconCanvas& c) {
         icon_polyline(c, {{3, 9.2f}, {10, 3}, {17, 9.2f}}, 0.38f);
         icon_polyline(
             c, {{5, 8}, {5, 16.8f}, {8.6f, 16.8f}, {8.6f, 12}, {11.4f, 12}, {11.4f, 16.8f}, {15, 16.8f}, {15, 8}},
             0.38f);
       }},
      {1,
       [](const IconCanvas& c) {
         icon_ring(c, 8.6f, 8.6f, 5.1f);
         icon_line(c, 12.3f, 12.3f, 17, 17, 1.42f);
       }},
      {131,
       [](const IconCanvas& c) {
         icon_polyline(c, {{4, 10.2f}, {8, 14.2f}, {16, 6}}, 0.38f);
       }},
      {53, draw_page},
      {57,
       [](const IconCanvas& c) {
         draw_page(c);
         icon_polyline(c, {{9.8f, 14}, {9.8f, 9}, {12.5f, 9.9f}}, 0.38f);
         icon_dot(c, 8.5f, 14.1f, 1.35f);
       }},
      {50,
       [](const IconCanvas& c) {
         icon_polygon(c, {{2.8f, 4.2f}, {8, 4.2f}, {9.8f, 6.2f}, {17.2f, 6.2f}, {17.2f, 16.2f}, {2.8f, 16.2f}}, 1.4f);
       }},
      {145,
       [](const IconCanvas& c) {
         icon_polygon(c,
                      {{10, 2.8f},
                       {16.2f, 5},
                       {16.2f, 10.2f},
                       {14.4f, 14.4f},
                       {10, 17.2f},
                       {5.6f, 14.4f},
                       {3.8f, 10.2f},
                       {3.8f, 5}},
                      1.2f);
       }},
      {133,
       [](const IconCanvas& c) {
         icon_polygon(c, {{10, 2.9f}, {17.5f, 16.3f}, {2.5f, 16.3f}}, 1.45f);
         icon_line(c, 10, 8.2f, 10, 12.1f, 1.42f);
         icon_dot(c, 10, 14.3f, 0.85f);
       }},
      {71,
       [](const IconCanvas& c) {
         icon_arc(c, 10, 6.6f, 10, 3.4f, kPi / 2, 3 * kPi / 2);
         icon_line(c, 6.6f, 6.6f, 9.2f, 6.6f, 1.42f);
         icon_line(c, 6.6f, 13.4f, 9.2f, 13.4f, 1.42f);
         icon_arc(c, 10, 13.4f, 10, 3.4f, -kPi / 2, kPi / 2);
         icon_line(c, 10.8f, 6.6f, 13.4f, 6.6f, 1.42f);
         icon_line(c, 10.8f, 13.4f, 13.4f, 13.4f, 1.42f);
         icon_line(c, 7.4f, 10, 12.6f, 10, 1.42f);
       }},
      {104,
       [](const IconCanvas& c) {
         icon_polygon_fill(c, {{6, 3.9f}, {16.2f, 10}, {6, 16.1f}}, 1.15f);
       }},
      {105,
       [](const IconCanvas& c) {
         icon_rect_fill(c, 5.5f, 4.5f, 8.5f, 15.5f, 1.2f);
         icon_rect_fill(c, 11.5f, 4.5f, 14.5f, 15.5f, 1.2f);
       }},
      {106, [](const IconCanvas& c) { icon_rect_fill(c, 5, 5, 15, 15, 2.2f); }},
      {107,
       [](const IconCanvas& c) {
         icon_dot(c, 10, 10, 4.6f);
         icon_ring(c, 10, 10, 7.2f);
       }},
      {116,
       [](const IconCanvas& c) {
         icon_polygon(c, {{3.5f, 8}, {6.8f, 8}, {11, 4.5f}, {11, 15.5f}, {6.8f, 12}, {3.5f, 12}}, 0.45f);
         icon_arc(c, 8, 11.5f, 10, 3, -0.8f, 0.8f);
         icon_arc(c, 10, 11.5f, 10, 5.3f, -0.8f, 0.8f);
       }},
      {126,
       [](const IconCanvas& c) {
         icon_line(c, 7.2f, 3.2f, 7.2f, 8.6f, 1.42f);
         icon_line(c, 12.8f, 3.2f, 12.8f, 8.6f, 1.42f);
         icon_arc(c, 10, 10, 8.6f, 2.8f, 0, kPi);
         icon_line(c, 10, 11.4f, 10, 16.6f, 1.42f);
         icon_dot(c, 10, 16.4f, 1.05f);
       }},
      {196,
       [](const IconCanvas& c) {
         icon_ring(c, 10, 10, 7.2f);
         icon_line(c, 2.8f, 10, 17.2f, 10, 1.42f);
         icon_ellipse(c, 18, 10, 10, 3.4f, 7.2f);
       }},
      {219,
       [](const IconCanvas& c) {
         icon_bezier(c, 14, 10, 6.3f, 7.6f, 2.8f, 2.4f, 4.4f, 3.4f, 9.2f);
         icon_bezier(c, 12, 3.4f, 9.2f, 4.2f, 12.6f, 8.2f, 14.8f, 10, 16.3f);
         icon_bezier(c, 14, 10, 6.3f, 12.4f, 2.8f, 17.6f, 4.4f, 16.6f, 9.2f);
         icon_bezier(c, 12, 16.6f, 9.2f, 15.8f, 12.6f, 11.8f, 14.8f, 10, 16.3f);
       }},
      {207, [](const IconCanvas& c) { icon_polygon(c, cloud_points(false, 12), 0.35f); }},
      {208,
       [](const IconCanvas& c) {
         icon_polyline(c, cloud_points(true, 11), 0.35f);
         icon_line(c, 10, 17.2f, 10, 10.2f, 1.42f);
         icon_polyline(c, {{7.5f, 12.6f}, {10, 10}, {12.5f, 12.6f}}, 0.38f);
       }},
      {209,
       [](const IconCanvas& c) {
         icon_polyline(c, cloud_points(true, 11), 0.35f);
         icon_line(c, 10, 10, 10, 17, 1.42f);
         icon_polyline(c, {{7.5f, 14.6f}, {10, 17.2f}, {12.5f, 14.6f}}, 0.38f);
       }},
  };
  // An offset, scaled cell so that mapping is part of what is compared.
  const Rect cell{{3, 7}, {43, 47}};
  // The cell has scale 2 and its corner at (3, 7), so the design centre (10, 10) lands on (23,
  // 27). A glyph that ignored either the offset or the scale would fail here, though it might pass
  // in the unit cell.
  for (const auto& [id, draw] : cases) {
    SCOPED_TRACE(testing::Message() << "id " << int(id));
    ShapeRecorder want;
    draw(*icon_canvas(want.painter(), cell, kOpaque));
    const auto got = shapes_of(id, cell);
    // Equal counts are needed before the pairwise comparison, which also fixes the drawing order.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same_shape(got[i], want.shapes()[i])) << i;
  }
}

TEST(Primitives, SegmentMinimumsRectRadiiAndDegenerateLines) {
  ShapeRecorder rec;
  const IconCanvas c = *icon_canvas(rec.painter(), {{0, 0}, {40, 40}}, kOpaque);  // scale 2
  // The second argument is the number of segments. Counts below a shape's minimum are raised to
  // it, so one segment becomes four.
  icon_arc(c, 1, 10, 10, 5, 0, kPi);                                              // raised to 4 segments
  icon_ellipse_arc(c, 2, 10, 10, 5, 3, 0, kPi);                                   // 6
  icon_bezier(c, 3, 0, 0, 5, 5, 10, 5, 15, 0);                                    // 8
  icon_ellipse(c, 4, 10, 10, 5, 3);                                               // 12, closed
  icon_arc(c, 20, 10, 10, 5, 0, kPi);                                             // passed counts are kept
  // An open curve has one point more than its segments: 4, 6 and 8 give 5, 7 and 9.
  const std::size_t open_points[] = {5, 7, 9};
  // Three open curves give a path and two caps each, the closed ellipse a single path, and the
  // last arc three shapes again: 9 + 1 + 3 = 13.
  ASSERT_EQ(rec.size(), 3 * 3 + 1 + 3u);
  // The step of three passes over the two caps that follow each open path.
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(rec.shapes()[k * 3].points.size(), open_points[k]);
  EXPECT_TRUE(rec.shapes()[9].closed);
  EXPECT_EQ(rec.shapes()[9].points.size(), 12u);
  EXPECT_EQ(rec.shapes()[10].points.size(), 21u);

  // Rectangle corners: round(R × scale), halves away from zero, within 0..127.
  const std::pair<float, float> radii[] = {{1.25f, 3}, {1.2f, 2}, {0, 0}, {-3, 0}, {100, 127}};
  for (const auto& [r, points] : radii) {
    rec.clear();
    icon_rect_fill(c, 2, 2, 18, 18, r);
    icon_rect_inner_stroke(c, 2, 2, 18, 18, r);
    ASSERT_EQ(rec.size(), 2u);
    EXPECT_EQ(rec.shapes()[0].corners, (runtime::CornerRadiusF{points, points, points, points})) << r;
    EXPECT_EQ(rec.shapes()[1].stroke_kind, runtime::StrokeKind::inside);
    // The outline width is 1.42 × 2. Doubling a float is exact, so plain equality is enough.
    EXPECT_EQ(rec.shapes()[1].stroke.width, 2.84f);
  }
  rec.clear();
  icon_rect_stroke(c, 2, 2, 18, 18, 1);
  EXPECT_EQ(rec.shapes()[0].stroke_kind, runtime::StrokeKind::centred);

  // A line of no length is a disc of its half-width at its first end.
  rec.clear();
  icon_line(c, 5, 5, 5, 5, 1.8f);
  ASSERT_EQ(rec.size(), 1u);
  EXPECT_EQ(rec.shapes()[0].kind, ShapeKind::circle);
  expect_point(rec.shapes()[0].centre, {10, 10});
  // The width 1.8 at scale 2 is 3.6, and half of that is the radius.
  EXPECT_NEAR(rec.shapes()[0].radius, 1.8f, kTol);
  EXPECT_TRUE(rec.shapes()[0].filled());
}

TEST(ComputedGlyphs, GearIsOneRoundedOutlineOfThirtyTwoPoints) {
  std::array<Pt, 32> gear;
  // Eight teeth stand 45° apart, each with four points in order of angle: up from the inner radius
  // 5.45 to the outer 7.35, across the tip, and down again. The order matters, since the points
  // are joined as listed.
  for (std::size_t e = 0; e < 8; ++e) {
    const float phi = static_cast<float>(e) * kPi / 4;
    const std::array<std::pair<float, float>, 4> polar{
        {{phi - 0.215f, 5.45f}, {phi - 0.145f, 7.35f}, {phi + 0.145f, 7.35f}, {phi + 0.215f, 5.45f}}};
    for (std::size_t j = 0; j < 4; ++j) {
      gear[e * 4 + j] = {10 + polar[j].second * std::cos(polar[j].first),
                         10 + polar[j].second * std::sin(polar[j].first)};
    }
  }
  std::array<Pt, 192> rounded;
  // All 32 corners must be rounded, 32 × 6 = 192, which also fills the buffer exactly.
  ASSERT_EQ(round_corners(gear, true, 0.42f, rounded), 192u);
  const auto shapes = shapes_of(195);
  ASSERT_EQ(shapes.size(), 2u);
  ASSERT_TRUE(shapes[0].closed);
  ASSERT_EQ(shapes[0].points.size(), 192u);
  // Comparing point by point fixes the starting tooth and the direction too, not only the
  // outline's form.
  for (std::size_t i = 0; i < 192; ++i) expect_point(shapes[0].points[i], rounded[i]);
  EXPECT_NEAR(shapes[1].radius, 2.4f, kTol);
}

TEST(ComputedGlyphs, PaperClipPoints) {
  std::vector<Pt> clip{{5.3462677f, 10.4889088f}};
  // Half a turn in 12 steps, from -135° to 45°, which makes 13 points of the larger bend.
  for (int k = 0; k <= 12; ++k) {
    const float a = k * kPi / 12 - 3 * kPi / 4;
    clip.push_back({12.735534f + 2.45f * std::cos(a), 6.5644665f + 2.45f * std::sin(a)});
  }
  // The smaller bend goes on from 45° to 225° in 10 steps, adding 11 points. With the two single
  // ends the list has 1 + 13 + 11 + 1 = 26.
  for (int k = 0; k <= 10; ++k) {
    const float a = k * kPi / 10 + kPi / 4;
    clip.push_back({6.5306716f + 1.225f * std::cos(a), 14.5017395f + 1.225f * std::sin(a)});
  }
  clip.push_back({12.169848f, 7.1301517f});
  // Six places for each of the 26 points are always enough, because a corner becomes at most six.
  std::array<Pt, 26 * 6> rounded;
  const std::size_t n = round_corners(clip, false, 0.2f, rounded);
  const auto shapes = shapes_of(70);
  // One open path and its two caps.
  ASSERT_EQ(shapes.size(), 3u);
  ASSERT_EQ(shapes[0].points.size(), n);
  for (std::size_t i = 0; i < n; ++i) expect_point(shapes[0].points[i], rounded[i]);
}

TEST(GlyphSet, EveryGlyphPaintsAndNothingElseDoes) {
  for (int id = 0; id <= 255; ++id) {
    SCOPED_TRACE(id);
    const auto shapes = shapes_of(static_cast<IconId>(id));
    // Ids from 0 up to kGlyphCount - 1 are glyphs; the rest up to 255 must be accepted and add no
    // shape.
    if (id < kGlyphCount) {
      EXPECT_FALSE(shapes.empty());
      // Nothing strays outside the 20-unit square.
      for (const RecordedShape& s : shapes) {
        for (Vec2 p : s.points) {
          EXPECT_TRUE(p.x >= 0 && p.x <= 20 && p.y >= 0 && p.y <= 20);
        }
      }
    } else {
      EXPECT_TRUE(shapes.empty());
    }
  }
}

// Takes shapes and keeps only a count.
class CountingSink final : public runtime::ShapeSink {
 public:
  // The sink only adds to a number and allocates nothing. A ShapeRecorder would not do here, since
  // storing the shapes takes heap memory of its own.
  void path(std::span<const Vec2> points, bool, runtime::Stroke, Colour) override { n += points.size(); }
  void circle(Vec2, float, runtime::Stroke, Colour) override { ++n; }
  void rect(Rect, runtime::CornerRadiusF, runtime::Stroke, runtime::StrokeKind, Colour) override { ++n; }
  std::size_t n = 0;
};

TEST(GlyphSet, PaintingBuildsItsPointListsWithoutTheHeap) {
  CountingSink sink;
  const runtime::KitPainter painter(&sink);
  // Created last, right before the loop, so that it counts the allocations of the painting and not
  // of the setup.
  test_support::AllocGuard guard;
  for (int id = 0; id < kGlyphCount; ++id) paint_icon(static_cast<IconId>(id), painter, kUnit, kOpaque);
  EXPECT_EQ(guard.allocations(), 0u);
  // Without this a painter that drew nothing would pass the allocation check.
  EXPECT_GT(sink.n, 0u);
}

TEST(GlyphSet, SharedOutlines) {
  const auto file = shapes_of(53);
  // Every id from 54 to 60 must begin with the two paths of id 53, and its own marks come after
  // them.
  for (IconId id = 54; id <= 60; ++id) {
    SCOPED_TRACE(int(id));
    const auto page = shapes_of(id);
    ASSERT_GE(page.size(), 2u);
    EXPECT_TRUE(same_shape(page[0], file[0]));
    EXPECT_TRUE(same_shape(page[1], file[1]));
  }
  const auto pin = shapes_of(47);
  const auto pin_off = shapes_of(48);
  // The struck-through pin is the plain pin with one more shape, the diagonal, added at the end.
  ASSERT_EQ(pin_off.size(), pin.size() + 1);
  for (std::size_t i = 0; i < pin.size(); ++i) EXPECT_TRUE(same_shape(pin[i], pin_off[i]));
  ShapeRecorder diagonal;
  icon_line(*icon_canvas(diagonal.painter(), kUnit, kOpaque), 3.4f, 3.4f, 16.6f, 16.6f, 1.42f);
  EXPECT_TRUE(same_shape(pin_off.back(), diagonal.shapes()[0]));
}

// MicrophoneOff, EyeOff and BellOff break their base glyph where the
// diagonal crosses it: every other shape keeps to one side of the diagonal
// with a visible gap between its edge and the diagonal's.
TEST(GlyphSet, StruckThroughGlyphsLeaveAGapAroundTheDiagonal) {
  ShapeRecorder diagonal;
  icon_line(*icon_canvas(diagonal.painter(), kUnit, kOpaque), 3.4f, 3.4f, 16.6f, 16.6f, 1.42f);
  constexpr float kClear = 0.71f + 0.3f;  // the diagonal's half-width and a gap
  // Signed distance of a point from the line y = x: positive below it on screen, negative above.
  // For (4, 10) it is 6 / √2, about 4.24.
  const auto across = [](Vec2 p) { return (p.y - p.x) / std::sqrt(2.0f); };
  for (const IconId id : {IconId{120}, IconId{136}, IconId{214}}) {
    SCOPED_TRACE(int(id));
    auto shapes = shapes_of(id);
    ASSERT_GE(shapes.size(), 2u);
    EXPECT_TRUE(same_shape(shapes.back(), diagonal.shapes()[0]));
    // The diagonal itself is taken off first, because it lies at distance 0 and would fail the gap
    // check.
    shapes.pop_back();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      SCOPED_TRACE(i);
      const RecordedShape& s = shapes[i];
      // A stroke reaches half its width beyond its points, while a filled shape ends at them.
      const float half = s.filled() ? 0.0f : s.stroke.width * 0.5f;
      if (s.kind == ShapeKind::circle) {
        // The nearest edge of a circle is the centre's distance less the radius and the half
        // stroke.
        EXPECT_GE(std::fabs(across(s.centre)) - s.radius - half, kClear);
        continue;
      }
      ASSERT_EQ(s.kind, ShapeKind::path);
      // The first point sets the side. A later point gives a positive product only on the same
      // side, and a straight segment between two such points cannot cross the line.
      const float side = across(s.points.front());
      for (Vec2 p : s.points) {
        EXPECT_GT(across(p) * side, 0.0f);  // no segment crosses the diagonal
        EXPECT_GE(std::fabs(across(p)) - half, kClear);
      }
    }
  }
}

TEST(GlyphSet, SolidAndRingGlyphs) {
  const auto play = shapes_of(104);
  ASSERT_EQ(play.size(), 1u);
  EXPECT_TRUE(play[0].filled());
  // A solid glyph is fill alone; an outline would make it larger than its design.
  EXPECT_EQ(play[0].stroke.width, 0.0f);
  const auto record = shapes_of(107);
  ASSERT_EQ(record.size(), 2u);
  EXPECT_TRUE(record[0].filled());
  EXPECT_FALSE(record[1].filled());
  EXPECT_EQ(record[0].centre, record[1].centre);
}

TEST(GlyphSet, NamesInIdOrder) {
  std::ifstream in(RK_TEST_DATA_DIR "/icon_names.txt");
  ASSERT_TRUE(in);
  int id = 0;
  std::string name;
  int expected = 0;
  // Reading stops at the end of the list or at the first entry that doesn't parse, so the count
  // after the loop is what catches a list that is cut short.
  while (in >> id >> name) {
    // The ids must run from 0 without a gap or a repeat, which makes `expected` the number of
    // names read.
    ASSERT_EQ(id, expected++);
    EXPECT_EQ(icon_name(static_cast<IconId>(id)), name);
  }
  EXPECT_EQ(expected, kGlyphCount);
  EXPECT_TRUE(icon_name(kNoIcon).empty());
}

TEST(FileIcon, ByEndingWithoutCase) {
  // Only what follows the last dot counts, in either case: x.wav.bak ends in bak and gets 197, the
  // icon for unknown endings. A name without a dot, such as wav, has no ending, while .wav counts
  // as one even with nothing before the dot.
  const std::pair<const char*, IconId> cases[] = {
      {"Track.WAV", 57},  {"bass.mp3", 57},    {"x.FlAc", 57},    {"a.m4a", 57},      {"b.ogg", 57},  {"c.aiff", 57},
      {"notes.aif", 197}, {"a.musicxml", 115}, {"riff.MID", 115}, {"s.midi", 115},    {"s.mxl", 115}, {"DATA.JSON", 56},
      {"cap.pcapng", 56}, {"cap.pcap", 56},    {"x.md", 54},      {"m.PDF", 54},      {"t.txt", 54},  {"README", 197},
      {"", 197},          {".wav", 57},        {"wav", 197},      {"x.wav.bak", 197},
  };
  for (const auto& [name, id] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(file_icon_for_name(name), id);
  }
}

}  // namespace
}  // namespace orvix_kit::icons
