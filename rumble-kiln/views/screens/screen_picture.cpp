/*
 * Collects the shapes of a screen as a flat list of items and later replays that list on a
 * painter. The add functions append one item each and set only the fields its kind needs, leaving
 * the rest at their defaults. Painting walks the list in order, so an item added later covers an
 * earlier one. The painter reads points[0] and points[1] without checking the size, so whoever
 * adds an item must fill the points its kind uses. Nothing is drawn until paint_screen_picture
 * runs.
 */
#include "rumble-kiln/views/screens/screen_picture.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "orvix-kit/components/button.hpp"
#include "orvix-studio-kit/components/knob.hpp"
#include "orvix-studio-kit/components/oled_screen/paint.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "orvix-studio-kit/i18n/value_format.hpp"

namespace rumble_kiln::views::screens {

namespace sk = orvix_studio_kit::components;
namespace rt = orvix_kit::runtime;

std::size_t ScreenPicture::count(ItemRole role) const {
  return static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [&](const ScreenItem& i) { return i.role == role; }));
}
std::size_t ScreenPicture::count(ItemKind kind) const {
  return static_cast<std::size_t>(
      std::count_if(items.begin(), items.end(), [&](const ScreenItem& i) { return i.kind == kind; }));
}
// Returns the earliest item of the role, or null when there is none. The pointer goes into the
// items vector, so a later add may leave it dangling.
const ScreenItem* ScreenPicture::first(ItemRole role) const {
  for (const ScreenItem& i : items) {
    if (i.role == role) return &i;
  }
  return nullptr;
}
// Matches the whole string of a text item exactly; a part of a label does not count.
bool ScreenPicture::has_text(std::string_view text) const {
  return std::any_of(items.begin(), items.end(),
                     [&](const ScreenItem& i) { return i.kind == ItemKind::text && i.text == text; });
}

// The clamp comes first, so a computed opacity of 1.2 acts as 1 and a negative one as 0.
Colour faded(Colour c, float opacity) {
  return orvix_kit::primitives::colour_scaled(c, std::clamp(opacity, 0.0f, 1.0f));
}

void screen_glow_trace(ScreenPicture& pic, const ScreenCanvas& canvas, std::vector<Vec2> points, Colour colour,
                       float width, float opacity, ItemRole role) {
  // A polyline needs two points; with fewer, no item is added and count and first see nothing of
  // it.
  if (points.size() < 2) return;
  ScreenItem& it = pic.add(ItemKind::glow_trace, role);
  it.points = std::move(points);
  it.colour = colour;
  it.colour2 = (canvas.lit && colour == canvas.primary) ? canvas.secondary : colour;
  it.width = width;
  it.opacity = opacity;
}

// The points are copied from the span, so a caller can still move the same vector into the trace
// that follows. The line factor travels in opacity2.
void oled_gradient_polyline(ScreenPicture& pic, std::span<const Vec2> points, Colour start, Colour end,
                            float baseline_y, float glow_opacity, float line_factor) {
  if (points.size() < 2) return;
  ScreenItem& it = pic.add(ItemKind::area_fill, ItemRole::glow);
  it.points.assign(points.begin(), points.end());
  it.colour = start;
  it.colour2 = end;
  it.baseline = baseline_y;
  it.opacity = glow_opacity;
  it.opacity2 = line_factor;
}

void add_path(ScreenPicture& pic, std::vector<Vec2> points, Colour colour, float width, ItemRole role) {
  if (points.size() < 2) return;
  ScreenItem& it = pic.add(ItemKind::path, role);
  it.points = std::move(points);
  it.colour = colour;
  it.width = width;
}
// Always stores both ends, which the line case of the painter relies on.
void add_line(ScreenPicture& pic, Vec2 a, Vec2 b, Colour colour, float width, ItemRole role) {
  ScreenItem& it = pic.add(ItemKind::line, role);
  it.points = {a, b};
  it.colour = colour;
  it.width = width;
}
void add_disc(ScreenPicture& pic, Vec2 centre, float radius, Colour colour, ItemRole role) {
  ScreenItem& it = pic.add(ItemKind::disc, role);
  it.points = {centre};
  it.radius = radius;
  it.colour = colour;
}
void add_ring(ScreenPicture& pic, Vec2 centre, float radius, float width, Colour colour, ItemRole role) {
  ScreenItem& it = pic.add(ItemKind::ring, role);
  it.points = {centre};
  it.radius = radius;
  it.width = width;
  it.colour = colour;
}
// The anchor is a point and the alignment says which part of the text sits there: align_x 0 puts
// the left edge on it, 1 the right edge. The role is fixed to label.
void add_text(ScreenPicture& pic, Vec2 anchor, float align_x, float align_y, std::string text, float size,
              Colour colour) {
  ScreenItem& it = pic.add(ItemKind::text, ItemRole::label);
  it.points = {anchor};
  it.align_x = align_x;
  it.align_y = align_y;
  it.text = std::move(text);
  it.size = size;
  it.colour = colour;
}

std::string screen_text(const ScreenCanvas& canvas, std::string_view english) {
  if (canvas.catalog == nullptr) return std::string(english);
  return orvix_studio_kit::i18n::catalog_text_owned(*canvas.catalog, english);
}
// Without a catalog the readout passes through unchanged, so the caller must already have
// formatted it in English.
std::string screen_value_text(const ScreenCanvas& canvas, std::string value) {
  if (canvas.catalog == nullptr) return value;
  return orvix_studio_kit::i18n::format_value_with_unit(*canvas.catalog, std::move(value));
}

namespace {

rt::CornerRadiusF radius_all(float r) { return {r, r, r, r}; }

// The area between an upper and a lower curve of equal length, as one mesh.
void paint_band(const KitPainter& painter, const ScreenItem& it) {
  // Curves of unequal length are cut to the shorter one; fewer than two columns enclose no area.
  const std::size_t n = std::min(it.points.size(), it.points2.size());
  if (n < 2) return;
  std::vector<rt::MeshVertex> vertices;
  std::vector<std::uint16_t> indices;
  // Two vertices for each column and two triangles for each gap: 3 columns make 6 vertices and 12
  // indices.
  vertices.reserve(2 * n);
  indices.reserve(6 * (n - 1));
  for (std::size_t i = 0; i < n; ++i) {
    // Upper and lower points alternate, so column i owns vertices 2i and 2i + 1. The index
    // arithmetic below depends on this order.
    vertices.push_back({it.points[i], it.colour});
    vertices.push_back({it.points2[i], it.colour});
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Splits the gap after column i into two triangles that share a diagonal: i = 1 gives 2, 3, 4
    // and 3, 5, 4. The highest index is 2n - 1, so 16 bits suffice up to 32768 columns.
    const auto a = static_cast<std::uint16_t>(2 * i);
    indices.insert(indices.end(), {a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 2),
                                   static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + 3),
                                   static_cast<std::uint16_t>(a + 2)});
  }
  painter.mesh(vertices, indices);
}

}  // namespace

void paint_screen_picture(const KitPainter& painter, const ScreenPicture& pic) {
  paint_screen_picture(painter, pic, 0, pic.items.size());
}

// Paints a half-open range, so a caller can paint the first frame_items and then the rest under
// another clip. An end past the list is cut back, and a start at or past the end paints nothing.
void paint_screen_picture(const KitPainter& painter, const ScreenPicture& pic, std::size_t first, std::size_t last) {
  // Built once for the whole pass, so the glow painters get the clip rectangle in force when
  // painting starts.
  const sk::ScreenContext ctx{painter, painter.clip_rect(), {}, {}, true};
  last = std::min(last, pic.items.size());
  for (std::size_t index = first; index < last; ++index) {
    const ScreenItem& it = pic.items[index];
    switch (it.kind) {
      case ItemKind::glow_trace:
        sk::oled_glow_polyline(ctx, it.points, it.colour, it.colour2, it.width, it.opacity);
        break;
      case ItemKind::area_fill:
        sk::oled_area_fill(painter, it.points, it.colour, it.colour2, it.baseline, it.opacity, it.opacity2);
        break;
      case ItemKind::path: painter.polyline(it.points, false, rt::Stroke{it.width, it.colour}); break;
      case ItemKind::line: painter.line_segment(it.points[0], it.points[1], rt::Stroke{it.width, it.colour}); break;
      case ItemKind::disc: painter.fill_circle(it.points[0], it.radius, it.colour); break;
      case ItemKind::ring: painter.stroke_circle(it.points[0], it.radius, rt::Stroke{it.width, it.colour}); break;
      case ItemKind::glow_dot: sk::oled_glow_dot(ctx, it.colour, it.points[0], it.radius); break;
      case ItemKind::glow_disc: {
        // The braces of this case end the clip scope, so the clip does not reach the next item.
        orvix_kit::components::ClipScope clip(painter, it.clip);
        sk::oled_glow_disc(painter, it.colour, it.points[0], it.radius, it.opacity);
        break;
      }
      case ItemKind::rect_fill: painter.fill_rect(it.rect, radius_all(it.radius), it.colour); break;
      case ItemKind::rect_stroke:
        painter.stroke_rect(it.rect, radius_all(it.radius), rt::Stroke{it.width, it.colour}, rt::StrokeKind::inside);
        break;
      case ItemKind::edge_sheen: sk::oled_edge_sheen(painter, it.rect, it.colour, it.opacity); break;
      case ItemKind::band: paint_band(painter, it); break;
      case ItemKind::text:
        sk::draw_text(painter, it.points[0], it.align_x, it.align_y, it.text, sk::TextStyle{it.size}, it.colour);
        break;
      case ItemKind::lamp:
        sk::oled_glowing_lamp(painter, it.lit, it.points[0].x, it.points[0].y, it.width, it.radius, it.opacity);
        break;
      case ItemKind::decay_bars: {
        // Items without a catalog fall back to the English one. The local object keeps the catalog
        // alive until the call below returns.
        const orvix_studio_kit::i18n::Catalog catalog =
            it.catalog != nullptr ? *it.catalog
                                  : orvix_studio_kit::i18n::product_catalog(orvix_kit::i18n::CatalogLanguage::kEn);
        sk::paint_band_decay_bars(painter, catalog, it.rect, it.colour, it.colour2, it.lit,
                                  {it.values[0], it.values[1], it.values[2]});
        break;
      }
    }
  }
}

}  // namespace rumble_kiln::views::screens
