/*
 * Paints a rotary knob and a three-band decay display. paint_knob works out geometry and value
 * range once, then draws from back to front, so later shapes cover parts of earlier ones; ticks,
 * value arc and pointer agree because they share knob_angle. paint_band_decay_bars measures its
 * texts first, since their widths decide where the bars start and end. Nothing is kept between
 * calls: hover, focus and values come in with the arguments.
 */
#include "orvix-studio-kit/components/knob.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/primitives/paint.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "orvix-studio-kit/i18n/value_format.hpp"

namespace orvix_studio_kit::components {
namespace {

using orvix_kit::primitives::colour_lerp;
using orvix_kit::primitives::kOpaqueWhite;
using orvix_kit::primitives::premultiply;
using orvix_kit::primitives::rgb;
using orvix_kit::runtime::CornerRadius;
using orvix_kit::runtime::StrokeKind;

// Slack in radians, so that a tick lying exactly on an end of the range stays lit despite float
// rounding.
constexpr float kRangeSlack = 0.02f;
// Also sizes the point buffer in paint_arc_stroke, so arc_segment_count must not return more than
// this.
constexpr int kMaxArcSegments = 42;

Colour black(std::uint8_t a) { return premultiply(0, 0, 0, a); }
Colour white(std::uint8_t a) { return premultiply(255, 255, 255, a); }

Vec2 polar(Vec2 c, float radius, float angle) {
  return {c.x + radius * std::cos(angle), c.y + radius * std::sin(angle)};
}

}  // namespace

// Segments grow with arc length, between 6 and 42: radius 20 over 2.5 radians gives 27.5, so 28.
// Spans under 0.01 give 0, which callers take as nothing to draw. The negated comparisons steer
// NaN to 0 or 6 before the cast to int.
int arc_segment_count(float radius, float from, float to) {
  const float span = std::abs(to - from);
  if (!(span >= 0.01f)) return 0;
  const float n = std::ceil(radius * span * 0.55f);
  if (!(n >= 7.0f)) return 6;
  return static_cast<int>(std::min(n, static_cast<float>(kMaxArcSegments)));
}

void paint_arc_stroke(const KitPainter& painter, Stroke stroke, float cx, float cy, float radius, float from,
                      float to) {
  const int n = arc_segment_count(radius, from, to);
  if (n == 0 || !(stroke.width > 0.0f) || stroke.colour.a == 0) return;
  // n segments need n + 1 points, both ends included. The signed step lets an arc run in either
  // direction.
  std::array<Vec2, kMaxArcSegments + 1> points;
  for (int i = 0; i <= n; ++i) {
    points[static_cast<std::size_t>(i)] =
        polar({cx, cy}, radius, from + (to - from) * static_cast<float>(i) / static_cast<float>(n));
  }
  painter.polyline(std::span<const Vec2>(points.data(), static_cast<std::size_t>(n) + 1), false, stroke);
}

// The knob's top edge sits 2 below the caption band. Diameter 44 gives radius 22, track 20 and cap
// 14.6, with an inner ring; diameter 30 gives track 13, and the cap is held at 9, too small for
// the ring.
KnobGeometry knob_geometry(Rect cell, float band, float diameter) {
  KnobGeometry g;
  g.radius = diameter / 2.0f;
  g.centre = {cell.centre().x, cell.min.y + band + g.radius + 2.0f};
  g.track_radius = g.radius - 2.0f;
  g.cap_radius = std::max(g.track_radius - 5.4f, 9.0f);
  g.inner_ring = g.cap_radius >= 11.5f;
  return g;
}

// With an origin the arc joins origin and value, sorted so that from is not above to, and vanishes
// when they almost meet. Without one it grows from the start angle, and values up to 0.003 or NaN
// give no arc.
std::optional<AngleRange> knob_value_range(float v, float o, bool has_origin) {
  if (has_origin) {
    const float a = knob_angle(v);
    const float b = knob_angle(o);
    if (std::abs(a - b) <= 0.02f) return std::nullopt;
    return AngleRange{std::min(a, b), std::max(a, b)};
  }
  if (!(v > 0.003f)) return std::nullopt;
  return AngleRange{kKnobStartAngle, knob_angle(v)};
}

// Ticks 0 to 10 stand for the values 0.0 to 1.0 in tenths.
bool knob_tick_lit(int tick, std::optional<AngleRange> range) {
  if (!range) return false;
  const float a = knob_angle(static_cast<float>(tick) / 10.0f);
  return a >= range->from - kRangeSlack && a <= range->to + kRangeSlack;
}

// in.tokens must not be null. Sizes are fixed units except those derived from the track radius R
// and the cap radius B.
void paint_knob(const KitPainter& painter, const KnobInputs& in) {
  const ThemeTokens& t = *in.tokens;
  const bool dark = t.dark;
  const Rect cell = in.cell;
  // 1. Caption.
  if (!in.caption.empty()) {
    const float limit = std::max(in.caption_width_limit, 0.0f);
    const CutText cut = truncate_text_to_width(in.caption, limit, {11.0f});
    const Vec2 c = cell.centre();
    const Rect clip{{c.x - limit / 2.0f, c.y - cell.height() / 2.0f}, {c.x + limit / 2.0f, c.y + cell.height() / 2.0f}};
    draw_text(painter, {c.x, cell.min.y + in.caption_band / 2.0f - 1.0f}, 0.5f, 0.5f, cut.text, {11.0f},
              in.caption_colour, &clip);
    // Written just when the caption was cut, so the caller can offer the whole text elsewhere;
    // otherwise the string is left as it was.
    if (cut.truncated && in.full_caption != nullptr) in.full_caption->assign(in.caption);
  }
  // 2-3. Geometry and value range.
  const KnobGeometry g = knob_geometry(cell, in.caption_band, in.diameter);
  const float R = g.track_radius;
  const float B = g.cap_radius;
  const auto range = knob_value_range(in.value, in.origin, in.has_origin);
  // 4. Ticks.
  const Colour lit = colour_lerp(t.accent_strong, t.accent, 0.35f);
  for (int i = 0; i <= 10; ++i) {
    // Ticks 0, 5 and 10 are longer and thicker.
    const bool major = i % 5 == 0;
    const float a = knob_angle(static_cast<float>(i) / 10.0f);
    const float inner = major ? 2.2f : 2.6f;
    const float outer = major ? 5.0f : 4.1f;
    const Colour colour = knob_tick_lit(i, range) ? lit : fade(t.muted, major ? 0.65f : 0.38f);
    painter.line_segment(polar(g.centre, R + inner, a), polar(g.centre, R + outer, a),
                         Stroke{major ? 1.3f : 1.0f, colour});
  }
  // 5. Track.
  paint_arc_stroke(painter, Stroke{2.2f, colour_lerp(t.background, t.border, dark ? 0.58f : 0.72f)}, g.centre.x,
                   g.centre.y, R, kKnobStartAngle, kKnobEndAngle);
  // 6. Value arc.
  const bool lifted = in.hovered || in.active;
  const Colour value_colour = lifted ? colour_lerp(t.accent, kOpaqueWhite, dark ? 0.16f : 0.08f) : t.accent;
  // A wide faint arc goes down first as a glow, then the narrow solid one on top of it.
  if (range) {
    paint_arc_stroke(painter, Stroke{4.8f, fade(value_colour, (dark ? 44.0f : 24.0f) / 255.0f)}, g.centre.x, g.centre.y,
                     R, range->from, range->to);
    paint_arc_stroke(painter, Stroke{2.35f, value_colour}, g.centre.x, g.centre.y, R, range->from, range->to);
  }
  // 7. Cap shadow.
  painter.fill_circle(g.centre, B + 1.8f, dark ? black(125) : colour_lerp(t.surface, t.border, 0.62f));
  // Shifted down by 1.8 and 0.3 larger, this disc shows 2.1 below the cap once the face covers the
  // rest.
  painter.fill_circle({g.centre.x, g.centre.y + 1.8f}, B + 0.3f, black(dark ? 105 : 34));
  // 8. Cap face.
  Colour face = colour_lerp(t.raised, dark ? rgb(0x2e3442) : rgb(0xe4e8ee), 0.55f);
  if (lifted) face = colour_lerp(face, t.accent_tint, 0.35f);
  const Rect cap{{g.centre.x - B, g.centre.y - B}, {g.centre.x + B, g.centre.y + B}};
  // The highlight takes a rectangle with byte-sized corners; a corner radius equal to half its
  // side makes it follow the round cap.
  const auto cap_corner = CornerRadius::same(static_cast<std::uint8_t>(std::clamp(std::round(B), 0.0f, 255.0f)));
  painter.fill_circle(g.centre, B, face);
  orvix_kit::primitives::paint_inner_top_highlight(painter, cap, cap_corner, white(dark ? 36 : 155));
  // 9. Rim.
  const Colour rim = in.active    ? t.accent
                     : in.hovered ? colour_lerp(face, t.accent, 0.45f)
                                  : colour_lerp(face, t.border, dark ? 0.78f : 0.82f);
  painter.stroke_circle(g.centre, B, Stroke{1.1f, rim});
  // 10. Inner ring.
  if (g.inner_ring) {
    painter.stroke_circle(g.centre, 0.68f * B, Stroke{0.85f, dark ? white(16) : colour_lerp(face, t.border, 0.55f)});
  }
  // 11. Pointer.
  const float pa = knob_angle(in.value);
  const Colour pointer = lifted ? t.accent : (dark ? rgb(0xecf0f6) : rgb(0x1c222c));
  const Vec2 tip = polar(g.centre, B - 2.0f, pa);
  painter.line_segment(polar(g.centre, 0.24f * B, pa), tip, Stroke{2.1f, pointer});
  // The dot's radius of 1.45 exceeds half the line width, 1.05, and gives the pointer a round tip.
  painter.fill_circle(tip, 1.45f, pointer);
  // 12. Value text.
  if (!in.value_text.empty()) {
    // The value may be wider than the cell, so the clip takes the larger of cell width and caption
    // limit. The text is clipped here, not shortened.
    const float w = std::max(cell.width(), in.caption_width_limit);
    const float cx = cell.centre().x;
    const Rect clip{{cx - w / 2.0f, cell.min.y}, {cx + w / 2.0f, cell.max.y}};
    draw_text(painter, {cx, cell.max.y - 7.0f}, 0.5f, 0.5f, in.value_text, {10.5f, true},
              in.active ? t.accent_strong : t.text, &clip);
  }
  // 13. Focus ring.
  if (in.focused) {
    // Drawn last, so that nothing covers it.
    painter.stroke_rect(cell.expanded(-1.0f), {6, 6, 6, 6}, Stroke{1.5f, t.accent}, StrokeKind::inside);
  }
}

// Logarithmic scale from 0.03 to 32 seconds; the divisor is ln(32 / 0.03). About 0.98 seconds
// lands at one half. NaN counts as the minimum and gives 0.
float band_decay_fraction(double seconds) {
  const double t = std::isnan(seconds) ? 0.03 : std::clamp(seconds, 0.03, 32.0);
  return static_cast<float>(std::log(t / 0.03) / 6.972293800119708);
}

// Below a height of 52 the text widths are ignored and the bars run from 8 to 8 inside the edges.
// With texts, a rect from 0 to 200 with widths 30 and 25 gives bars from 44 to 161.
BandBarsLayout band_decay_layout(Rect rect, float widest_name, float widest_value) {
  BandBarsLayout l;
  l.texts = rect.height() >= 52.0f;
  if (l.texts) {
    l.bar_left = rect.min.x + 8.0f + widest_name + 6.0f;
    l.bar_right = rect.max.x - 8.0f - widest_value - 6.0f;
  } else {
    l.bar_left = rect.min.x + 8.0f;
    l.bar_right = rect.max.x - 8.0f;
  }
  return l;
}

std::array<std::string, 3> band_caption_texts(const i18n::Catalog& catalog,
                                              const std::array<std::string_view, 3>& english) {
  return {i18n::catalog_text_owned(catalog, english[0]), i18n::catalog_text_owned(catalog, english[1]),
          i18n::catalog_text_owned(catalog, english[2])};
}

std::array<std::string, 3> band_value_texts(const i18n::Catalog& catalog, const std::array<double, 3>& seconds) {
  return {i18n::format_value_text(catalog, seconds[0]), i18n::format_value_text(catalog, seconds[1]),
          i18n::format_value_text(catalog, seconds[2])};
}

void paint_band_decay_bars(const KitPainter& painter, const i18n::Catalog& catalog, Rect rect, Colour colour_a,
                           Colour colour_b, bool active, const std::array<double, 3>& seconds) {
  const float h = rect.height();
  // Must use the same limit as band_decay_layout, or the layout would reserve room for texts that
  // are not measured or drawn.
  const bool texts = h >= 52.0f;
  std::array<std::string, 3> names;
  std::array<std::string, 3> values;
  float widest_name = 0.0f;
  float widest_value = 0.0f;
  const TextStyle small{9.0f};
  if (texts) {
    names = band_caption_texts(catalog, {"Bass", "Mid", "Treble"});
    values = band_value_texts(catalog, seconds);
    for (int i = 0; i < 3; ++i) {
      widest_name = std::max(widest_name, text_width(names[static_cast<std::size_t>(i)], small));
      widest_value = std::max(widest_value, text_width(values[static_cast<std::size_t>(i)], small));
    }
  }
  const BandBarsLayout l = band_decay_layout(rect, widest_name, widest_value);
  const float dim = active ? 0.94f : 0.52f;
  // Ordered like names and seconds: bass takes colour_b, mid colour_a, treble a weaker colour_a.
  // scale also lowers alpha, so an inactive display turns more transparent.
  const Colour bands[3] = {scale(colour_b, dim), scale(colour_a, dim), scale(scale(colour_a, 0.72f), dim)};
  const float width = l.bar_right - l.bar_left;
  const float dot = std::clamp(0.046f * h, 1.6f, 3.7f);
  for (int i = 0; i < 3; ++i) {
    const Colour j = bands[i];
    // Rows sit in the middle of equal thirds: a height of 60 puts them at 10, 30 and 50.
    const float y = rect.min.y + (static_cast<float>(i) + 0.5f) / 3.0f * h;
    const float end = l.bar_left + band_decay_fraction(seconds[static_cast<std::size_t>(i)]) * width;
    painter.line_segment({l.bar_left, y}, {l.bar_right, y}, Stroke{0.75f, scale(j, 0.28f)});
    // Covers the faint rail from the left up to the value, where the dot then marks the end.
    painter.line_segment({l.bar_left, y}, {end, y}, Stroke{1.8f, j});
    painter.fill_circle({end, y}, dot, j);
    if (texts) {
      const Colour text = active ? mix(j, kOpaqueWhite, 0.24f) : rgb(0xa6a6a6);
      draw_text(painter, {rect.min.x + 8.0f, y}, 0.0f, 0.5f, names[static_cast<std::size_t>(i)], small, text);
      draw_text(painter, {rect.max.x - 8.0f, y}, 1.0f, 0.5f, values[static_cast<std::size_t>(i)], small, text);
    }
  }
}

}  // namespace orvix_studio_kit::components
