/*
 * Builds small triangle meshes for soft-edged strokes, area fills, glow discs and edge sheens, and
 * paints them along with dots and a lamp. The build functions only fill a mesh; the matching oled
 * functions run them on one scratch mesh per thread and hand the result to the painter. Soft edges
 * come from vertices that fade to transparent, not from blurring. Each builder clears the mesh
 * first and leaves it empty for input it rejects, and an empty mesh is not painted.
 */
#include "orvix-studio-kit/components/oled_screen/paint.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orvix-studio-kit/components/colour_terms.hpp"

namespace orvix_studio_kit::components {
namespace {

using orvix_kit::primitives::kTransparent;
using orvix_kit::primitives::rgb;
using orvix_kit::runtime::CornerRadiusF;
using orvix_kit::runtime::Stroke;
using orvix_kit::runtime::StrokeKind;

constexpr float kMitreLimit = 1.65f;
constexpr float kOpacityFloor = 0.002f;

// Turns the direction by a quarter: a segment running right gives (0, 1), which points down on
// screen. Points that nearly coincide have no usable direction and get a fixed normal, which
// avoids dividing by zero.
Vec2 segment_normal(Vec2 a, Vec2 b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float len = std::sqrt(dx * dx + dy * dy);
  if (len < 0.0001f) return {0.0f, -1.0f};
  return {-dy / len, dx / len};
}

void add_quad(Mesh& m, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  // a-b on one column, c-d on the next: triangles (a, b, d) and (a, d, c).
  m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
}

Vec2 add(Vec2 p, Vec2 n, float s) { return {p.x + n.x * s, p.y + n.y * s}; }

// Scratch buffers for the painters, reused from call to call on the GUI thread.
Mesh& scratch_mesh() {
  // All mesh painters on a thread share this buffer, so its contents last only until the next one
  // builds.
  thread_local Mesh mesh;
  return mesh;
}
std::vector<Vec2>& scratch_normals() {
  thread_local std::vector<Vec2> normals;
  return normals;
}

void paint_mesh(const KitPainter& painter, const Mesh& m) {
  if (m.indices.empty()) return;
  painter.mesh(m.vertices, m.indices);
}

}  // namespace

// End points take the normal of their single segment. Inner points take the averaged direction of
// both neighbours, lengthened so that the stroke keeps its width through the bend.
void polyline_normals(std::span<const Vec2> points, std::vector<Vec2>& out) {
  const std::size_t n = points.size();
  out.resize(n);
  if (n < 2) {
    std::fill(out.begin(), out.end(), Vec2{0.0f, -1.0f});
    return;
  }
  out[0] = segment_normal(points[0], points[1]);
  out[n - 1] = segment_normal(points[n - 2], points[n - 1]);
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const Vec2 prev = segment_normal(points[i - 1], points[i]);
    const Vec2 next = segment_normal(points[i], points[i + 1]);
    Vec2 sum{prev.x + next.x, prev.y + next.y};
    float len = std::sqrt(sum.x * sum.x + sum.y * sum.y);
    if (len < 1e-6f) {
      // An exact turn back: the mitre runs along the incoming segment.
      sum = {prev.y, -prev.x};
      len = 1.0f;
    }
    const Vec2 unit{sum.x / len, sum.y / len};
    const float dot = std::abs(prev.x * unit.x + prev.y * unit.y);
    // For a right-angle turn dot is 0.707 and the stretch 1.414, the exact mitre. The cap takes
    // over once dot falls below about 0.61, a turn of roughly 105 degrees, and stops sharp peaks
    // from growing long spikes. The 0.45 floor prevents a division by zero on an exact turn back,
    // where dot is 0.
    const float stretch = std::min(1.0f / std::max(dot, 0.45f), kMitreLimit);
    out[i] = {unit.x * stretch, unit.y * stretch};
  }
}

// Lays four vertices across the line at each point: transparent, colour, colour, transparent. The
// solid core reaches k to each side and the feather fades out over a further w.
void build_stroke_polyline(Mesh& m, std::span<const Vec2> points, Colour start, Colour end, float k, float w, float q) {
  m.clear();
  if (points.size() < 2 || !(q > kOpacityFloor)) return;
  // Points past the limit are dropped, not resampled. Indices are 16 bits wide and each point uses
  // four vertices, so the limit must keep four times the point count within 65536.
  if (points.size() > kMaxPolylinePoints) points = points.first(kMaxPolylinePoints);
  q = std::min(q, 1.0f);
  std::vector<Vec2>& normals = scratch_normals();
  polyline_normals(points, normals);
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The gradient advances by point index, not by distance, so unevenly spaced points shift the
    // colours. The size check above keeps n - 1 from being zero.
    const float t = static_cast<float>(i) / static_cast<float>(n - 1);
    const Colour c = fade(lerp_color_premultiplied(start, end, t), q);
    const Vec2 p = points[i];
    const Vec2 nn = normals[i];
    m.vertices.push_back({add(p, nn, k + w), kTransparent});
    m.vertices.push_back({add(p, nn, k), c});
    m.vertices.push_back({add(p, nn, -k), c});
    m.vertices.push_back({add(p, nn, -(k + w)), kTransparent});
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const auto a = static_cast<std::uint16_t>(4 * i);
    const auto b = static_cast<std::uint16_t>(4 * (i + 1));
    // The three bands are feather, core and feather. Between points 1 and 2, a is 4 and b is 8,
    // and band 0 joins vertices 4, 5, 8 and 9.
    for (std::uint16_t band = 0; band < 3; ++band) {
      add_quad(m, static_cast<std::uint16_t>(a + band), static_cast<std::uint16_t>(a + band + 1),
               static_cast<std::uint16_t>(b + band), static_cast<std::uint16_t>(b + band + 1));
    }
  }
}

// Pairs each point with one straight below or above it on the baseline. Opacity runs from a at the
// line to b at the baseline, while the colour runs from start to end along the points.
void build_area_fill(Mesh& m, std::span<const Vec2> points, Colour start, Colour end, float baseline_y, float a,
                     float b) {
  m.clear();
  if (points.size() < 2) return;
  // Two vertices per point instead of the stroke's four allow twice as many points for the same
  // index range.
  if (points.size() > 2 * kMaxPolylinePoints) points = points.first(2 * kMaxPolylinePoints);
  a = std::clamp(a, 0.0f, 1.0f);
  b = std::clamp(b, 0.0f, 1.0f);
  const std::size_t n = points.size();
  for (std::size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n - 1);
    const Colour c = lerp_color_premultiplied(start, end, t);
    m.vertices.push_back({points[i], fade(c, a)});
    m.vertices.push_back({{points[i].x, baseline_y}, fade(c, b)});
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const auto s = static_cast<std::uint16_t>(2 * i);
    add_quad(m, s, static_cast<std::uint16_t>(s + 1), static_cast<std::uint16_t>(s + 2),
             static_cast<std::uint16_t>(s + 3));
  }
}

// A centre vertex and two rings of 28 give 57 vertices. Opacity drops from 0.44q to 0.16q at 52%
// of the radius and then to nothing at the rim, so the glow is denser near the middle.
void build_glow_disc(Mesh& m, Colour colour, Vec2 centre, float r, float q) {
  m.clear();
  if (!(r > 1.0f) || !(q > kOpacityFloor)) return;
  q = std::min(q, 1.0f);
  constexpr int kDirections = 28;
  const Colour inner = fade(colour, 0.16f * q);
  m.vertices.push_back({centre, fade(colour, 0.44f * q)});
  for (int i = 0; i < kDirections; ++i) {
    const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / kDirections;
    const Vec2 dir{std::cos(angle), std::sin(angle)};
    m.vertices.push_back({add(centre, dir, 0.52f * r), inner});
    m.vertices.push_back({add(centre, dir, r), kTransparent});
  }
  for (int i = 0; i < kDirections; ++i) {
    // The wrap closes the ring: direction 27, with vertices 55 and 56, joins direction 0, with
    // vertices 1 and 2.
    const int j = (i + 1) % kDirections;
    const auto in_i = static_cast<std::uint16_t>(1 + 2 * i);
    const auto in_j = static_cast<std::uint16_t>(1 + 2 * j);
    m.indices.insert(m.indices.end(), {0, in_i, in_j});
    add_quad(m, in_i, static_cast<std::uint16_t>(in_i + 1), in_j, static_cast<std::uint16_t>(in_j + 1));
  }
}

void build_edge_sheen(Mesh& m, Rect rect, Colour colour, float q) {
  m.clear();
  if (!(q > kOpacityFloor)) return;
  const float width = rect.width();
  const float inset = std::clamp(0.08f * width, 8.0f, 18.0f);
  // Skips rects with 4 points or less between the insets. A width of 20 has insets of 8 and is
  // skipped; a width of 200 has insets of 16 and leaves 168.
  if (width <= 2.0f * inset + 4.0f) return;
  const float y = rect.min.y + 1.0f;
  const float xs[3] = {rect.min.x + inset, rect.centre().x, rect.max.x - inset};
  const Colour cs[3] = {kTransparent, fade(colour, std::min(q, 1.0f)), kTransparent};
  for (int i = 0; i < 3; ++i) {
    m.vertices.push_back({{xs[i], y - 0.55f}, cs[i]});
    m.vertices.push_back({{xs[i], y + 0.55f}, cs[i]});
  }
  add_quad(m, 0, 1, 2, 3);
  add_quad(m, 2, 3, 4, 5);
}

void oled_stroke_polyline(const KitPainter& painter, std::span<const Vec2> points, Colour start, Colour end,
                          float core_half_width, float feather, float opacity) {
  Mesh& m = scratch_mesh();
  build_stroke_polyline(m, points, start, end, core_half_width, feather, opacity);
  paint_mesh(painter, m);
}

void oled_glow_polyline(const ScreenContext& screen, std::span<const Vec2> points, Colour start, Colour end, float d,
                        float q) {
  if (points.size() < 2) return;
  // The floor keeps thin lines visible: d = 1 would give 0.42 and is raised to 0.45, while d = 2
  // gives 0.84.
  const float e = std::max(0.42f * d, 0.45f);
  // The wide, faint halo is painted first so that the crisp line lies on top of it.
  oled_stroke_polyline(screen.painter, points, start, end, 0.7f * e, 2.2f * d, 0.24f * q);
  oled_stroke_polyline(screen.painter, points, start, end, e, 0.9f, q);
}

void oled_glow_dot(const ScreenContext& screen, Colour c, Vec2 centre, float r) {
  if (screen.active) {
    // Discs go from largest to smallest, since each covers the middle of the one before. An
    // inactive screen gets one smaller, half-strength disc without the white centre.
    screen.painter.fill_circle(centre, 2.4f * r, fade(c, 0.16f));
    screen.painter.fill_circle(centre, 1.4f * r, fade(c, 0.42f));
    screen.painter.fill_circle(centre, r, orvix_kit::primitives::kOpaqueWhite);
  } else {
    screen.painter.fill_circle(centre, 0.8f * r, fade(c, 0.5f));
  }
}

void oled_area_fill(const KitPainter& painter, std::span<const Vec2> points, Colour start, Colour end, float baseline_y,
                    float top_opacity, float bottom_opacity) {
  Mesh& m = scratch_mesh();
  build_area_fill(m, points, start, end, baseline_y, top_opacity, bottom_opacity);
  paint_mesh(painter, m);
}

void oled_glow_disc(const KitPainter& painter, Colour colour, Vec2 centre, float radius, float opacity) {
  Mesh& m = scratch_mesh();
  build_glow_disc(m, colour, centre, radius, opacity);
  paint_mesh(painter, m);
}

void oled_edge_sheen(const KitPainter& painter, Rect rect, Colour colour, float opacity) {
  Mesh& m = scratch_mesh();
  build_edge_sheen(m, rect, colour, opacity);
  paint_mesh(painter, m);
}

// Works out the lamp's shapes and colours without painting: b is the centre x, c the base y, d the
// width, e the height and f the level. With c = 100, d = 20 and e = 40 the glass spans y 60 to
// 96.5 and the socket 96 to 100, so they overlap by half a point.
LampLayers lamp_layers(bool lit, float b, float c, float d, float e, float f) {
  f = std::clamp(f, 0.0f, 1.0f);
  LampLayers l;
  l.glass = {{b - d / 2.0f, c - e}, {b + d / 2.0f, c - 3.5f}};
  l.socket = {{b - 0.42f * d, c - 4.0f}, {b + 0.42f * d, c}};
  l.glass_radius = std::clamp(std::round(0.46f * d), 0.0f, 255.0f);
  l.panel = {{l.glass.min.x + 0.25f * d, l.glass.min.y + 0.22f * e},
             {l.glass.max.x - 0.25f * d, l.glass.max.y - 0.22f * e}};
  // Glow and filament exist only for a lit lamp. Level 0 still shines: the glow radius runs from
  // 1.35d to 2d and its opacity from 0.42 to 0.97.
  if (lit) {
    l.glow = LampGlow{lerp_color_premultiplied(rgb(0xea580c), rgb(0xfde047), 0.65f * f),
                      {b, l.glass.centre().y + 0.06f * e},
                      (0.65f * f + 1.35f) * d,
                      0.55f * f + 0.42f};
    const Colour filament = lerp_color_premultiplied(rgb(0xF97316), rgb(0xFEF08A), f);
    l.filament = LampFilament{{b, l.panel.min.y + 1.5f},
                              {b, l.panel.max.y - 1.5f},
                              2.0f * f + 3.2f,
                              fade(filament, 0.32f * f + 0.28f),
                              0.34f * l.panel.width(),
                              0.6f * f + 1.6f,
                              filament,
                              fade(orvix_kit::primitives::kOpaqueWhite, 0.38f * f + 0.55f),
                              fade(filament, 0.4f * f + 0.42f)};
  }
  const auto white = [](std::uint8_t a) { return orvix_kit::primitives::premultiply(255, 255, 255, a); };
  l.outline = white(lit ? 70 : 32);
  l.reflection_top = {l.panel.min.x, l.glass.min.y + 0.16f * e};
  l.reflection_bottom = {l.panel.min.x, l.glass.max.y - 0.24f * e};
  l.reflection = white(lit ? 64 : 26);
  return l;
}

void oled_glowing_lamp(const KitPainter& painter, bool lit, float centre_x, float base_y, float width, float height,
                       float level) {
  // The layers are painted from back to front: glow, socket, glass, panel, filament, then outline
  // and reflection. The glass must follow the socket because it covers the socket's upper edge.
  const LampLayers l = lamp_layers(lit, centre_x, base_y, width, height, level);
  if (l.glow) oled_glow_disc(painter, l.glow->colour, l.glow->centre, l.glow->radius, l.glow->opacity);
  painter.fill_rect(l.socket, {2, 2, 2, 2}, rgb(0x2c303c));
  painter.stroke_rect(l.socket, {2, 2, 2, 2}, Stroke{0.7f, orvix_kit::primitives::premultiply(255, 255, 255, 36)},
                      StrokeKind::inside);
  const float gr = l.glass_radius;
  painter.fill_rect(l.glass, {gr, gr, gr, gr}, orvix_kit::primitives::premultiply(0x0f, 0x11, 0x1a, 220));
  painter.fill_rect(l.panel, {2, 2, 2, 2}, rgb(0x1e222e));
  if (l.filament) {
    const LampFilament& fl = *l.filament;
    // Each end of the filament gets a round glow, a coloured bar and a shorter pale core over it.
    // The stem drawn after the loop joins the two ends.
    for (Vec2 p : {fl.top, fl.bottom}) {
      painter.fill_circle(p, fl.glow_radius, fl.glow);
      painter.line_segment({p.x - fl.half_length, p.y}, {p.x + fl.half_length, p.y}, Stroke{fl.line_width, fl.colour});
      painter.line_segment({p.x - 0.48f * fl.half_length, p.y}, {p.x + 0.48f * fl.half_length, p.y},
                           Stroke{0.9f, fl.core});
    }
    painter.line_segment(fl.top, fl.bottom, Stroke{0.9f, fl.stem});
  }
  painter.stroke_rect(l.glass, {gr, gr, gr, gr}, Stroke{0.85f, l.outline}, StrokeKind::inside);
  painter.line_segment(l.reflection_top, l.reflection_bottom, Stroke{1.0f, l.reflection});
}

}  // namespace orvix_studio_kit::components
