#pragma once
// A module screen as a list of paint items: every picture is built here as
// pure points and colours (tested as data), then painted in one pass by
// paint_screen_picture with the OLED painters of the studio kit. A picture
// holds at most a few hundred points and lives for one frame.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/painter.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"

namespace rumble_kiln::views::screens {

using orvix_kit::primitives::Colour;
using orvix_kit::runtime::KitPainter;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Vec2;

enum class ItemKind : std::uint8_t {
  glow_trace,   // OLED glow polyline: colour → colour2, width, opacity
  area_fill,    // faded area to baseline: colour → colour2, opacity (top), opacity2 (bottom)
  path,         // plain open polyline, width
  line,         // one segment points[0]–points[1], width
  disc,         // filled circle at points[0], radius
  ring,         // stroked circle at points[0], radius, width
  glow_dot,     // OLED glow dot at points[0], radius
  glow_disc,    // radial glow disc at points[0], radius, opacity; clipped to clip
  rect_fill,    // rounded rectangle fill: rect, radius
  rect_stroke,  // rounded rectangle outline (inside): rect, radius, width
  edge_sheen,   // top-edge sheen over rect, opacity
  band,         // the area between points (upper) and points2 (lower) as one mesh
  text,         // text at points[0], anchored by align_x/align_y, size
  lamp,         // valve lamp: points[0] = (centre x, base y), width, height (radius), opacity = level, lit
  decay_bars,   // band decay bars in rect; values = seconds low, mid, high
};

// What an item stands for, so that tests can find the parts of a picture.
enum class ItemRole : std::uint8_t {
  none,
  frame,
  glow,
  grid,   // the frame's grid
  guide,  // a picture's own axis and reference lines
  curve,
  reference,
  moving_input,
  particle,
  spark,
  tap,
  lamp,
  label,
  knee,
  needle,
  marker,
};

struct ScreenItem {
  ItemKind kind = ItemKind::path;
  ItemRole role = ItemRole::none;
  std::vector<Vec2> points;
  std::vector<Vec2> points2;
  Colour colour;
  Colour colour2;
  float width = 1.0f;
  float radius = 0.0f;
  float opacity = 1.0f;
  float opacity2 = 0.0f;
  float baseline = 0.0f;
  Rect rect;
  Rect clip;
  bool lit = false;
  float align_x = 0.0f;
  float align_y = 0.0f;
  float size = 10.0f;
  std::string text;
  float values[3] = {0.0f, 0.0f, 0.0f};
  const orvix_studio_kit::i18n::Catalog* catalog = nullptr;
};

// What a picture receives: the content rectangle, the two colours and the lit
// flag. Disabled modules come with kDisabledPrimary / kDisabledSecondary.
struct ScreenCanvas {
  Rect rect;
  Colour primary;
  Colour secondary;
  bool lit = false;
  // Texts are looked up and readouts localized in this catalog; none keeps
  // the English text.
  const orvix_studio_kit::i18n::Catalog* catalog = nullptr;

  float left() const { return rect.min.x; }
  float top() const { return rect.min.y; }
  float right() const { return rect.max.x; }
  float bottom() const { return rect.max.y; }
  float width() const { return rect.max.x - rect.min.x; }
  float height() const { return rect.max.y - rect.min.y; }
};

inline constexpr Colour kDisabledPrimary = orvix_kit::primitives::rgb(0x6c7280);
inline constexpr Colour kDisabledSecondary = orvix_kit::primitives::rgb(0x5a606e);

// Live motion of the moving pictures: phase in radians, cycle 0..1, level
// and gain reduction 0..1.
struct ScreenMotion {
  float phase = 0.0f;
  float cycle = 0.0f;
  float level = 0.0f;
  float gain_reduction = 0.0f;
};

struct ScreenPicture {
  std::vector<ScreenItem> items;
  // The leading items that make the frame (painted outside the content clip).
  std::size_t frame_items = 0;

  ScreenItem& add(ItemKind kind, ItemRole role = ItemRole::none) {
    ScreenItem& it = items.emplace_back();
    it.kind = kind;
    it.role = role;
    return it;
  }
  std::size_t count(ItemRole role) const;
  std::size_t count(ItemKind kind) const;
  const ScreenItem* first(ItemRole role) const;
  bool has_text(std::string_view text) const;
};

// Premultiplied grey: all four bytes v.
constexpr Colour grey(std::uint8_t v) { return Colour{v, v, v, v}; }
// The colour at an opacity (every byte scaled).
Colour faded(Colour c, float opacity);

// The glowing trace of the screens: from the colour to the canvas's
// secondary colour when the canvas is lit and the colour is its primary
// colour, else the colour throughout.
void screen_glow_trace(ScreenPicture& pic, const ScreenCanvas& canvas, std::vector<Vec2> points, Colour colour,
                       float width, float opacity, ItemRole role = ItemRole::curve);
inline void screen_draw_trace(ScreenPicture& pic, const ScreenCanvas& canvas, std::vector<Vec2> points, Colour colour,
                              float width, float opacity) {
  screen_glow_trace(pic, canvas, std::move(points), colour, width, opacity);
}
// A glow band toward the baseline under a polyline, the colour running from
// start to end: glow opacity at the curve, the line factor at the baseline.
void oled_gradient_polyline(ScreenPicture& pic, std::span<const Vec2> points, Colour start, Colour end,
                            float baseline_y, float glow_opacity, float line_factor);

void add_path(ScreenPicture& pic, std::vector<Vec2> points, Colour colour, float width, ItemRole role = ItemRole::none);
void add_line(ScreenPicture& pic, Vec2 a, Vec2 b, Colour colour, float width, ItemRole role = ItemRole::none);
void add_disc(ScreenPicture& pic, Vec2 centre, float radius, Colour colour, ItemRole role = ItemRole::none);
void add_ring(ScreenPicture& pic, Vec2 centre, float radius, float width, Colour colour,
              ItemRole role = ItemRole::none);
void add_text(ScreenPicture& pic, Vec2 anchor, float align_x, float align_y, std::string text, float size,
              Colour colour);

// A catalog text, and a readout such as "120 Hz" in the canvas's language.
std::string screen_text(const ScreenCanvas& canvas, std::string_view english);
std::string screen_value_text(const ScreenCanvas& canvas, std::string value);

// Paints the items in order with the painter (clipped by the caller).
void paint_screen_picture(const KitPainter& painter, const ScreenPicture& pic);
// Paints items [first, last).
void paint_screen_picture(const KitPainter& painter, const ScreenPicture& pic, std::size_t first, std::size_t last);

}  // namespace rumble_kiln::views::screens
