/*
 * Places text, buttons, icons, a checkbox and a spinner at exact points inside a Region. Measuring
 * and drawing text share the same font choice, line breaking and wrap width, so a size measured
 * beforehand matches what is drawn. Button helpers open a child region at the point and hand the
 * work to the kit's own buttons. The close button and the badge ask for no icon there and paint
 * their glyph on top. Checkbox and spinner derive their ids from the region and the salt, so two
 * of a kind in one region need different salts.
 */
#include "orvix-kit/components/overlay_controls.hpp"

#include "orvix-kit/components/text_wrap.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "orvix-kit/animation/cycle.hpp"
#include "orvix-kit/components/tone_pieces.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"

namespace orvix_kit::components {
namespace {

ImFont* face_font(const runtime::KitContext& ctx, OverlayFace face, float size) {
  ImFont* font = nullptr;
  switch (face) {
    case OverlayFace::body: font = fonts::kit_font(ctx, runtime::FontFamily::proportional, size); break;
    case OverlayFace::strong: font = fonts::kit_font(ctx, runtime::FontFamily::emphasis, size); break;
    case OverlayFace::monospace: font = fonts::kit_font(ctx, runtime::FontFamily::monospace, size); break;
  }
  // A missing strong or monospace font falls back to the proportional one; body is left out
  // because it has just tried that.
  if (font == nullptr && face != OverlayFace::body)
    font = fonts::kit_font(ctx, runtime::FontFamily::proportional, size);
  // ImGui's current font is the last resort and needs a live context. Without one the result stays
  // null, which callers must test for.
  if (font == nullptr && ImGui::GetCurrentContext() != nullptr) font = ImGui::GetFont();
  return font;
}

Vec2 measure(ImFont* font, std::string_view text, float size, float wrap_width) {
  // Empty text measures zero in height as well as width, so it adds nothing to a layout.
  if (font == nullptr || text.empty()) return {};
  const std::string lines = break_lines_at_spaces(font, size, text, wrap_width);
  // The wrap width is passed on even though lines were already broken at spaces, so ImGui can
  // still split a single word that is too long. A wrap width of 0 means no wrapping.
  const ImVec2 s = font->CalcTextSizeA(size, FLT_MAX, wrap_width, lines.data(), lines.data() + lines.size());
  return {s.x, s.y};
}

}  // namespace

Vec2 overlay_text_size(const runtime::KitContext& ctx, std::string_view text, float size, float wrap_width,
                       OverlayFace face) {
  return measure(face_font(ctx, face, size), text, size, wrap_width);
}

Vec2 overlay_text(const Region& region, Vec2 pos, std::string_view text, float size, Colour colour, float wrap_width,
                  OverlayFace face) {
  ImFont* font = face_font(region.ctx(), face, size);
  if (font == nullptr || text.empty()) return {};
  const runtime::KitPainter p = region.painter();
  // Without a draw list nothing is painted, but the size is still returned and the layout goes on
  // unchanged.
  if (ImDrawList* list = p.draw_list()) {
    // AddText goes straight to the draw list and bypasses the painter, so the painter's opacity
    // has to be multiplied in here.
    const Colour c = primitives::colour_scaled(colour, p.opacity());
    const std::string lines = break_lines_at_spaces(font, size, text, wrap_width);
    list->AddText(font, size, ImVec2(pos.x, pos.y), primitives::to_imgui_u32(c), lines.data(),
                  lines.data() + lines.size(), wrap_width);
  }
  return measure(font, text, size, wrap_width);
}

FittedLine overlay_fit_line(const runtime::KitContext& ctx, std::string_view text, float size, float max_width,
                            OverlayFace face) {
  ImFont* font = face_font(ctx, face, size);
  // The layout step just copies the string, and the measuring step gives its unwrapped width, so
  // the text is cut against the same face and size the caller passes when drawing it.
  auto fitted = i18n::truncate_text_with_layout(
      text, max_width, [&](std::string_view s) { return std::string(s); },
      [&](const std::string& s) { return measure(font, s, size, 0.0f).x; });
  return {std::move(fitted.galley), fitted.truncated};
}

KitButton overlay_kit_button(std::string_view label, ButtonVariant variant, SizeVariant size, IconId leading_icon) {
  KitButton b;
  b.label = std::string(label);
  b.variant = variant;
  b.size = size;
  b.leading_icon = leading_icon;
  return b;
}

// Finds the width without drawing the button, which is what lets overlay_button_from_right work
// out the left edge first.
float overlay_button_width(const Region& region, const KitButton& button) {
  const ThemeTokens t = theme::current_theme_tokens(region);
  const ButtonSize sz = button_size(button.size, t);
  return button_metrics(button, t, text_width(button.label, sz.font_size), 0.0f, region.rect().width()).width;
}

ControlResponse overlay_button(Region& region, std::string_view salt, Vec2 at, const KitButton& button, bool enabled) {
  // The child runs from the point to the region's right edge, and stays at least 1 point wide when
  // the point lies at or beyond that edge.
  Region place = region.child(salt, Rect{at, {std::max(region.rect().max.x, at.x + 1.0f), region.rect().max.y}});
  return add_enabled_button(place, enabled, button);
}

ControlResponse overlay_button_from_right(Region& region, std::string_view salt, float& right_x, float top,
                                          const KitButton& button, bool enabled) {
  const float w = overlay_button_width(region, button);
  const ControlResponse r = overlay_button(region, salt, {right_x - w, top}, button, enabled);
  // Moves the caller's edge to the button's left side, with no gap added: from 500, a button 80
  // wide spans 420 to 500 and leaves 420. Callers subtract their own spacing before placing the
  // next one to the left.
  right_x -= w;
  return r;
}

ControlResponse overlay_icon_button(Region& region, std::string_view salt, Vec2 at, const IconButton& button) {
  Region place = region.child(salt, Rect{at, {at.x + 64.0f, at.y + 64.0f}});
  return icon_button_show(button, place);
}

bool overlay_close_button(Region& region, std::string_view salt, Rect slot, std::string_view label,
                          IconButtonSize size) {
  const ThemeTokens t = theme::current_theme_tokens(region);
  IconButton b;
  b.tooltip = std::string(label);
  // The cross is painted here from the kit's glyphs, in the quiet button's
  // icon colour.
  b.icon = kNoIcon;
  b.variant = ButtonVariant::quiet;
  b.size = size;
  const IconButtonMetrics m = icon_button_metrics(size, t);
  const Vec2 c = slot.centre();
  // The button is centred in the slot by its own metrics, so the slot sets its position and not
  // its size.
  const ControlResponse r = overlay_icon_button(region, salt, {c.x - m.width * 0.5f, c.y - m.height * 0.5f}, b);
  const float g = m.half_glyph;
  // Painted after the button, so the cross lies over its background and can use this frame's
  // response. Keyboard focus brightens it just as hovering does.
  paint_overlay_icon(region.painter(), 76, {{c.x - g, c.y - g}, {c.x + g, c.y + g}},
                     r.hovered || shows_focus(region.ctx(), r) ? t.text : t.muted);
  return r.clicked;
}

Rect overlay_badge(Region& region, std::string_view salt, Vec2 at, icons::IconId icon, std::uint8_t tone, float size) {
  const ThemeTokens t = theme::current_theme_tokens(region);
  Region place = region.child(salt, runtime::rect_from_size(at, {size, size}));
  const Rect r = tone_icon_badge_paint(place, t, kNoIcon, tone, false, size, 0.0f);
  // Half the glyph's side: a badge of 34 gives 7.82, so the icon is about 15.6 points wide.
  const float g = 0.46f * size * 0.5f;
  const Vec2 c = r.centre();
  paint_overlay_icon(region.painter(), icon, {{c.x - g, c.y - g}, {c.x + g, c.y + g}}, tone_piece_colour(t, tone));
  return r;
}

void paint_overlay_icon(const runtime::KitPainter& painter, icons::IconId icon, Rect rect, Colour colour) {
  icons::paint_icon(icon, painter, rect, colour);
}

ControlResponse overlay_checkbox(Region& region, std::string_view salt, Vec2 at, bool& value, std::string_view label,
                                 float label_size, Colour label_colour) {
  runtime::KitContext& ctx = region.ctx();
  const ThemeTokens t = theme::current_theme_tokens(region);
  const Vec2 ls = overlay_text_size(ctx, label, label_size);
  const Rect box = runtime::rect_from_size(at, {16.0f, 16.0f});
  // The label belongs to the clickable area: with a label 50 wide the area is 16 + 7 + 50 = 73
  // points. An empty label drops the gap too.
  const Rect whole{at, {at.x + 16.0f + (label.empty() ? 0.0f : 7.0f + ls.x), at.y + std::max(16.0f, ls.y)}};
  const KitId id = runtime::kit_id(region.id(), salt);
  Region place = region.child(salt, whole);
  ControlResponse r = control_interact(place, id, whole, kSenseClick | kSenseFocusable);
  if (r.clicked) {
    // Toggled before the control is described and painted, so accessibility and drawing both show
    // the new value in the same frame.
    value = !value;
    r.changed = true;
  }
  describe_control(ctx, r, runtime::A11yRole::checkbox, label, value);
  const runtime::KitPainter base = region.painter();
  const runtime::KitPainter p = r.enabled ? base : base.with_opacity(kDisabledOpacity);
  const runtime::CornerRadiusF r4{4.0f, 4.0f, 4.0f, 4.0f};
  const Colour frame = r.hovered ? primitives::colour_lerp(t.border, t.accent, 0.45f) : t.border;
  if (value) {
    p.fill_rect(box, r4, t.accent);
    // Shrinking the box by 2 on all sides leaves a 12-point mark inside the 16-point square.
    paint_overlay_icon(p, 131, box.expanded(-2.0f), t.on_accent);
  } else {
    p.fill_rect(box, r4, t.surface);
    p.stroke_rect(box, r4, runtime::Stroke{1.0f, frame}, runtime::StrokeKind::inside);
  }
  if (shows_focus(ctx, r)) paint_focus_ring(p, box.expanded(2.0f), 6.0f, t.accent);
  overlay_text(region, {box.max.x + 7.0f, whole.centre().y - ls.y * 0.5f}, label, label_size, label_colour);
  widget_activated(place, r);
  return r;
}

void overlay_spinner(Region& region, std::string_view salt, Vec2 centre, float size, Colour colour) {
  runtime::KitContext& ctx = region.ctx();
  const ThemeTokens t = theme::current_theme_tokens(region);
  const float phase = animation::animate_cycle(ctx, runtime::kit_id(region.id(), salt), 0.9f, true, t.reduced_motion);
  constexpr int kPoints = 24;
  std::array<Vec2, kPoints> arc{};
  // The radius is 1 point short of half the size, so the stroke, reaching 0.875 beyond it, stays
  // within the size asked for.
  const float radius = size * 0.5f - 1.0f;
  // Screen y grows downwards, so minus a quarter turn puts phase 0 at the top and a growing phase
  // turns the arc clockwise.
  const float start = phase * 2.0f * std::numbers::pi_v<float> - std::numbers::pi_v<float> * 0.5f;
  const float sweep = 1.5f * std::numbers::pi_v<float>;
  for (int i = 0; i < kPoints; ++i) {
    // Dividing by kPoints - 1 puts the last point exactly at the end of the sweep: 23 segments
    // share 270 degrees, about 11.7 each.
    const float a = start + sweep * static_cast<float>(i) / static_cast<float>(kPoints - 1);
    arc[static_cast<std::size_t>(i)] = {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
  }
  const runtime::KitPainter p = region.painter();
  // The faint full ring goes down first as a track, so the open arc is drawn over it.
  p.stroke_circle(centre, radius, runtime::Stroke{1.75f, primitives::colour_scaled(colour, 0.2f)});
  p.polyline(arc, false, runtime::Stroke{1.75f, colour});
}

}  // namespace orvix_kit::components
