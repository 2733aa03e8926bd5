/*
 * Sizes and paints the kit's rows, the card, the empty-state block and the separators. Most
 * functions follow one path: work out the height, allocate it, register a hover-only response,
 * then paint inside the allocated rect. Because the height is summed before painting, those sums
 * and the paint steps have to use the same gaps and text sizes. panel_row_show goes the other way,
 * painting downwards from the region's top and registering its rect once the height is known.
 * Nothing is remembered here between frames; a closed card is reported through the caller's flag.
 */
#include "orvix-kit/components/rows_and_cards.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/components/search_match.hpp"
#include "orvix-kit/components/tone_pieces.hpp"
#include "orvix-kit/primitives/paint.hpp"

namespace orvix_kit::components {

using primitives::colour_lerp;
using runtime::CornerRadiusF;
using runtime::FontFamily;
using runtime::Stroke;

namespace {

// A style that names no heading font gets the proportional one.
FontFamily heading_family(const Region& region) {
  return region.style().text_styles.heading.value_or(FontFamily::proportional);
}

// A horizontal line through the middle of a 1-point strip.
void strip_line(const runtime::KitPainter& p, Rect strip, Colour colour) {
  // A strip from y 10 to 11 gives a line at 10.5, so the 1-point stroke fills the strip exactly.
  const float y = strip.centre().y;
  p.line_segment({strip.min.x, y}, {strip.max.x, y}, Stroke{1.0f, colour});
}

// The id is built from the region's id and the salt, so two hover areas in one region need
// different salts to stay apart.
ControlResponse hover_only(Region& region, std::string_view salt, Rect rect) {
  return control_interact(region, runtime::kit_id(region.id(), salt), rect, kSenseHover);
}

}  // namespace

float list_row_height(const ThemeTokens& t) { return t.comfortable ? 30.0f : 26.0f; }

ControlResponse list_row_show(Region& outer, const ListRowSpec& desc) {
  Region region = outer.child("orvix-list-row");
  const ThemeTokens t = theme::current_theme_tokens(region);
  const float w = std::max(region.rect().width(), 0.0f);
  const float h = list_row_height(t);
  const Rect line = allocate_in(region, {w, h});
  ControlResponse r = hover_only(region, "row", line);
  describe_control(region.ctx(), r, runtime::A11yRole::label, desc.label);
  const runtime::KitPainter p = region.painter();
  if (rect_visible(p, line)) {
    const TextStyle text{12.5f};
    const TextStyle value{12.5f, desc.monospace_value ? FontFamily::monospace : FontFamily::proportional};
    const float cy = line.centre().y;
    paint_text_anchored(p, TextAnchor::left_centre, desc.label, text, t.muted, {line.min.x, cy});
    paint_text_anchored(p, TextAnchor::right_centre, desc.value, value, t.text, {line.max.x, cy});
  }
  // The strip lies just below the allocated line, so the returned rect is stretched to cover it: a
  // compact row at y 100 reports 100 to 127. The hover area was registered earlier and keeps the
  // 26-point line.
  if (desc.separator) {
    const Rect strip{{line.min.x, line.max.y}, {line.max.x, line.max.y + 1.0f}};
    strip_line(p, strip, colour_linear_scaled(t.border, 0.75f));
    r.rect.max.y = strip.max.y;
  }
  return r;
}

// Walks y down the optional parts, adding each height as it is painted. With a plain title, a
// description and a divider the block is 15.5 + 2 + 12.5 + 2 + 6 + 1 = 39 points tall; a kicker
// adds 10.5 + 2.
ControlResponse panel_row_show(Region& outer, const PanelRow& row, const PanelRowTrailing& trailing) {
  Region region = outer.child("orvix-panel-row");
  const ThemeTokens t = theme::current_theme_tokens(region);
  const float w = std::max(region.rect().width(), 0.0f);
  const float gap = row.prominent ? 4.0f : 2.0f;
  const runtime::KitPainter p = region.painter();
  const Vec2 o = region.rect().min;
  float y = o.y;
  if (row.kicker) {
    const std::string upper = unicode_upper(*row.kicker);
    paint_text(p, {o.x, y}, TextStyle{10.5f}, row.prominent ? t.muted : t.accent_strong, upper);
    y += 10.5f + gap;
  }
  const TextStyle title{row.prominent ? 22.0f : 15.5f, heading_family(region)};
  const Rect line{{o.x, y}, {o.x + w, y + title.size}};
  float x = o.x;
  // A prominent row ignores its icon. Otherwise a 13.5-point icon is centred in a 14-point column
  // and the title starts 2 points after it.
  if (!row.prominent && row.icon != kNoIcon) {
    const Vec2 c{x + 7.0f, line.centre().y};
    paint_control_icon(p, row.icon, {{c.x - 6.75f, c.y - 6.75f}, {c.x + 6.75f, c.y + 6.75f}}, t.accent_strong);
    x += 14.0f + 2.0f;
  }
  // Calling an empty std::function would throw, hence the test. The callback runs before the title
  // is painted and its region covers the title's space too, so it has to keep to the right end
  // itself.
  if (trailing) {
    Region tail = region.child("trailing", {{x, line.min.y}, line.max});
    trailing(tail);
  }
  paint_text(p, {x, line.min.y}, title, t.text, row.title);
  y = line.max.y;
  if (row.description) {
    y += gap;
    paint_text(p, {o.x, y}, TextStyle{12.5f}, t.muted, *row.description);
    y += 12.5f;
  }
  if (row.divider) {
    y += gap + 6.0f;
    strip_line(p, {{o.x, y}, {o.x + w, y + 1.0f}}, t.border);
    y += 1.0f;
  }
  // Only now is the full height known, so the hover rect runs from the region's origin to the
  // final y, whichever parts were drawn.
  ControlResponse r = hover_only(region, "block", {o, {o.x + w, y}});
  describe_control(region.ctx(), r, runtime::A11yRole::label, row.title);
  return r;
}

// For a 400-point card with spacing 8, a close button and a tile: 400 - 36 = 364, less 38 is 326,
// less 60 is 266. The floor of 32 keeps a narrow card from wrapping its text at a zero or negative
// width.
float card_text_width(const KitCard& card, float w, float x) {
  float tw = w - 36.0f;
  if (card.dismissible) tw -= 30.0f + x;
  if (card.tone != kNoTone) tw -= 2.0f * x + 44.0f;
  return std::max(tw, 32.0f);
}

// Measures the wrapped text first, since the card's height depends on it, then paints with the
// same styles and width. The caller has to reset dismissed itself, because it is only ever set to
// true here.
ControlResponse card_frame_show(Region& region, const ThemeTokens& t, const KitCard& card, bool& dismissed,
                                float width) {
  const float w = std::max(width, 0.0f);
  const float spacing = region.style().spacing.item_spacing.x;
  const float tw = card_text_width(card, w, spacing);
  const TextStyle title{15.5f, FontFamily::emphasis};
  const TextStyle body{12.0f};
  const bool has_body = card.body && !card.body->empty();
  float text_h = text_wrapped_height(card.title, title, tw);
  if (has_body) text_h += 2.0f + text_wrapped_height(*card.body, body, tw);
  const bool tile = card.tone != kNoTone;
  // The tallest of text, tile and close button decides the height. An 18-point text beside a tile
  // gives 34, so the card is 15 + 34 + 13 = 62 points tall.
  const float content_h = std::max({text_h, tile ? 34.0f : 0.0f, card.dismissible ? 28.0f : 0.0f});
  const Rect rect = allocate_in(region, {w, 15.0f + content_h + 13.0f});
  ControlResponse r = hover_only(region, "orvix-card", rect);
  describe_control(region.ctx(), r, runtime::A11yRole::label, card.title);
  const runtime::KitPainter p = region.painter();
  p.fill_rect(rect, CornerRadiusF{12, 12, 0, 0}, t.dark ? colour_lerp(t.raised, t.surface, 0.24f) : t.raised);
  // The padding is 20 on the left and, through the 36 taken off the width, 16 on the right. The
  // floor of 40 keeps the rect from turning inside out on a narrow card.
  const Rect inner{{rect.min.x + 20.0f, rect.min.y + 15.0f},
                   {rect.min.x + 20.0f + std::max(w - 36.0f, 40.0f), rect.max.y - 13.0f}};
  const float cy = inner.centre().y;
  float x = inner.min.x;
  if (tile) {
    Region tr = region.child("tile", {{x, cy - 17.0f}, {x + 34.0f, cy + 17.0f}});
    paint_tone_tile(tr, t, card.icon, card.tone);
    x += 34.0f + 8.0f;
  }
  // text_h covers title, gap and body, so starting half of it above the middle centres the whole
  // block beside the tile.
  float y = cy - text_h * 0.5f;
  paint_text(p, {x, y}, title, t.text, card.title, tw);
  if (has_body) {
    y += text_wrapped_height(card.title, title, tw) + 2.0f;
    paint_text(p, {x, y}, body, t.muted, *card.body, tw);
  }
  if (card.dismissible) {
    const IconButtonMetrics m = icon_button_metrics(IconButtonSize::automatic, t);
    Region close =
        region.child("close", {{inner.max.x - m.width, cy - m.height * 0.5f}, {inner.max.x, cy + m.height * 0.5f}});
    const ControlResponse c = icon_button_show(IconButton{.tooltip = card.dismiss_label, .icon = 76}, close);
    if (c.clicked) dismissed = true;
    // The card's response takes in the button's, so the caller gets one result for both.
    r.unite(c);
  }
  return r;
}

namespace {

// The table below fills these by position, so a new or moved field has to be matched in both of
// its rows.
struct EmptyStateSize {
  float margin_y, square, plate, outer_radius, inner_radius, glyph, title;
};

EmptyStateSize empty_state_size(std::uint8_t size) {
  return size == 0 ? EmptyStateSize{30, 58, 44, 17, 13, 20, 16.5f} : EmptyStateSize{16, 44, 36, 13, 10, 17, 14};
}

}  // namespace

// Lays out the plate, title and optional body in one centred column. The size has to be settled
// before allocation, so the body is measured first.
ControlResponse empty_state_show(Region& region, const EmptyState& s) {
  const ThemeTokens t = theme::current_theme_tokens(region);
  const EmptyStateSize z = empty_state_size(s.size);
  const float w = std::max(region.rect().width(), 36.0f);
  const float inner_w = w - 36.0f;
  // An unbounded region has no usable width, so the body then wraps at its maximum of 360. A
  // 300-point region gives 264.
  const float body_w = std::isfinite(inner_w) ? std::clamp(inner_w, 80.0f, 360.0f) : 360.0f;
  const TextStyle title{z.title, heading_family(region)};
  const TextStyle body{12.0f};
  const bool has_body = !s.body.empty();
  const float body_h = has_body ? text_wrapped_height(s.body, body, body_w) : 0.0f;
  // A regular block without body text is 30 + 58 + 11 + 16.5 + 7 + 6 + 30 = 158.5 points tall. The
  // y steps below repeat these gaps and have to change with them.
  float h = z.margin_y + z.square + 7.0f + 4.0f + z.title + 7.0f;
  if (has_body) h += body_h + 7.0f;
  h += 6.0f + z.margin_y;
  const Rect rect = allocate_in(region, {w, h});
  ControlResponse r = hover_only(region, "orvix-empty-state", rect);
  describe_control(region.ctx(), r, runtime::A11yRole::label, s.title);
  const runtime::KitPainter p = region.painter();
  // Leaves only after the space, response and description are in place, so a block out of sight
  // still keeps its layout.
  if (!rect_visible(p, rect)) return r;
  const float cx = rect.centre().x;
  float y = rect.min.y + z.margin_y;
  const Rect square{{cx - z.square * 0.5f, y}, {cx + z.square * 0.5f, y + z.square}};
  // The accent is taken back to straight colour so that a new alpha can be applied: 18 of 255 is
  // about 7%, 12 about 5%.
  const Colour a = primitives::unpremultiply(t.accent);
  p.fill_rect(square, {z.outer_radius, z.outer_radius, z.outer_radius, z.outer_radius},
              primitives::premultiply(a.r, a.g, a.b, t.dark ? 18 : 12));
  const Vec2 c = square.centre();
  const Rect plate{{c.x - z.plate * 0.5f, c.y - z.plate * 0.5f}, {c.x + z.plate * 0.5f, c.y + z.plate * 0.5f}};
  p.fill_rect(plate, {z.inner_radius, z.inner_radius, z.inner_radius, z.inner_radius},
              colour_lerp(t.surface, t.accent, t.dark ? 0.16f : 0.10f));
  // Four equal channels make premultiplied white at that alpha.
  const std::uint8_t hl = t.dark ? 22 : 120;
  primitives::paint_inner_top_highlight(
      p, plate, runtime::CornerRadius::same(static_cast<std::uint8_t>(z.inner_radius)), Colour{hl, hl, hl, hl});
  const float g = z.glyph * 0.5f;
  paint_control_icon(p, s.icon, {{c.x - g, c.y - g}, {c.x + g, c.y + g}}, t.accent_strong);
  y = square.max.y + 7.0f + 4.0f;
  paint_text_anchored(p, TextAnchor::centre_centre, s.title, title, t.text, {cx, y + z.title * 0.5f});
  y += z.title + 7.0f;
  if (has_body) paint_text(p, {cx - body_w * 0.5f, y}, body, t.muted, s.body, body_w);
  return r;
}

ControlResponse vertical_divider_show(Region& region) {
  const ThemeTokens t = theme::current_theme_tokens(region);
  const Rect rect = allocate_in(region, {13.0f, 18.0f});
  const runtime::KitPainter p = region.painter();
  if (rect_visible(p, rect)) {
    const float x = rect.centre().x;
    // One point is left free at each end, so the line is 16 points long in the 18-point slot.
    p.line_segment({x, rect.min.y + 1.0f}, {x, rect.max.y - 1.0f}, Stroke{1.0f, t.border});
  }
  return hover_only(region, "orvix-vertical-divider", rect);
}

ControlResponse separator_line_paint(Region& region) {
  const ThemeTokens t = theme::current_theme_tokens(region);
  const Rect rect = allocate_in(region, {std::max(region.rect().width(), 0.0f), 1.0f});
  strip_line(region.painter(), rect, colour_linear_scaled(t.border, 0.55f));
  return hover_only(region, "orvix-separator", rect);
}

ControlResponse separator_hairline(Region& region, const ThemeTokens& t) {
  // Stays at least 1 point wide even in a region without width, where separator_line_paint goes
  // down to 0.
  const Rect rect = allocate_in(region, {std::max(region.rect().width(), 1.0f), 1.0f});
  region.painter().fill_rect(rect, {0, 0, 0, 0}, t.border);
  return hover_only(region, "orvix-hairline", rect);
}

}  // namespace orvix_kit::components
