/*
 * Measures and draws labels in Dear ImGui's current font, and turns a rectangle into a control
 * that is painted and tested for clicks in one call. The button and the close cross paint first,
 * then hand their rectangle to stand_in_clicked, which reads the pass's input events and keeps a
 * pressed flag in the context's memory between passes. The window the control belongs to must be
 * current during the call, because the hover test compares against it.
 */
#include "orvix-kit/components/overlay_stand_ins.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {
namespace {

std::optional<Vec2> primary_event_pos(const runtime::KitContext& ctx, bool pressed) {
  for (const runtime::InputEvent& e : ctx.input().events) {
    const auto* b = std::get_if<runtime::PointerButtonEvent>(&e);
    if (b != nullptr && b->pressed == pressed && b->button == runtime::PointerButton::primary) return b->pos;
  }
  return std::nullopt;
}

}  // namespace

Vec2 stand_in_text_size(std::string_view text, float size, float wrap_width) {
  ImFont* font = ImGui::GetFont();
  if (font == nullptr) return {};
  const ImVec2 s = font->CalcTextSizeA(size, FLT_MAX, wrap_width, text.data(), text.data() + text.size());
  return {s.x, s.y};
}

Vec2 stand_in_text(const Region& region, Vec2 pos, std::string_view text, float size, Colour colour,
                   float wrap_width) {
  ImFont* font = ImGui::GetFont();
  if (font == nullptr || text.empty()) return {};
  ImDrawList* list = region.painter().draw_list();
  // The draw list is written directly with this colour, so a painter's opacity does not reach the
  // text.
  list->AddText(font, size, ImVec2(pos.x, pos.y), primitives::to_imgui_u32(colour), text.data(),
                text.data() + text.size(), wrap_width);
  return stand_in_text_size(text, size, wrap_width);
}

// The test is window identity, so a child window under the pointer counts as a different window.
bool stand_in_window_hovered() {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (g == nullptr || g->CurrentWindow == nullptr) return false;
  return g->HoveredWindow == g->CurrentWindow;
}

// Leaves 12 points on either side of the label: 40 points of text give 64, which a min_width of 80
// raises to 80.
float stand_in_button_width(const StandInButton& b) {
  return std::max(stand_in_text_size(b.label, 13.0f).x + 24.0f, b.min_width);
}

bool stand_in_clicked(Region& region, KitId id, Rect rect, bool enabled) {
  runtime::KitContext& ctx = region.ctx();
  // A disabled control leaves before it registers, so it is not offered for keyboard focus here
  // and consumes no key.
  if (!enabled) return false;
  ctx.register_focusable(id);
  const KitId pressed_key = runtime::kit_id(id, "stand-in-pressed");
  bool clicked = false;
  // The press is handled before the release, so a press and release arriving in the same pass
  // still make a click.
  if (auto press = primary_event_pos(ctx, true); press && rect.contains(*press) && stand_in_window_hovered()) {
    ctx.memory().store(pressed_key, true);
  }
  if (auto release = primary_event_pos(ctx, false)) {
    clicked = ctx.memory().load_or<bool>(pressed_key, false) && rect.contains(*release);
    // Cleared by a release anywhere, so a press dragged off the control cannot turn a later
    // release over it into a click.
    ctx.memory().store(pressed_key, false);
  }
  // Focus is tested first, so an unfocused control leaves Enter and Space for others.
  if (ctx.focused_id() == id && (runtime::consume_enter_key(ctx) || runtime::consume_space_key(ctx))) clicked = true;
  return clicked;
}

bool stand_in_button_show(Region& region, KitId id, Rect rect, const StandInButton& b) {
  const theme::ThemeTokens t = theme::current_theme_tokens(region);
  Colour fill = t.surface;
  Colour text = t.text;
  switch (b.variant) {
    case StandInVariant::primary: fill = t.accent; text = t.on_accent; break;
    case StandInVariant::danger_solid: fill = t.danger; text = primitives::kOpaqueWhite; break;
    case StandInVariant::danger_soft: fill = primitives::colour_lerp(t.raised, t.danger, 0.18f); text = t.danger; break;
    case StandInVariant::quiet: fill = b.selected ? t.subtle : primitives::kTransparent; break;
    case StandInVariant::secondary: break;
  }
  const runtime::KitPainter p = region.painter().with_opacity(b.enabled ? 1.0f : 0.45f);
  p.fill_rect(rect, runtime::CornerRadiusF{7.0f, 7.0f, 7.0f, 7.0f}, fill);
  if (b.variant == StandInVariant::secondary) {
    p.stroke_rect(rect, runtime::CornerRadiusF{7.0f, 7.0f, 7.0f, 7.0f}, runtime::Stroke{1.0f, t.border},
                  runtime::StrokeKind::inside);
  }
  if (region.ctx().focused_id() == id) {
    // The ring lies 1.5 points outside the box, and its radius of 8.5 is the box's 7 plus that
    // distance, which keeps the corners concentric.
    p.stroke_rect(rect.expanded(1.5f), runtime::CornerRadiusF{8.5f, 8.5f, 8.5f, 8.5f},
                  runtime::Stroke{1.5f, t.accent_strong}, runtime::StrokeKind::centred);
  }
  const Vec2 ts = stand_in_text_size(b.label, 13.0f);
  // The label bypasses p, so its colour takes the 0.45 fade itself.
  stand_in_text(region, {rect.centre().x - ts.x * 0.5f, rect.centre().y - ts.y * 0.5f}, b.label, 13.0f,
                b.enabled ? text : primitives::colour_scaled(text, 0.45f));
  runtime::widget_info_button_label(region.ctx(), id, rect, b.label, b.selected);
  return stand_in_clicked(region, id, rect, b.enabled);
}

bool stand_in_close_button(Region& region, KitId id, Rect slot, std::string_view label, const theme::ThemeTokens& t) {
  const Rect r{{slot.min.x + 1.0f, slot.min.y + 1.0f}, {slot.max.x - 1.0f, slot.max.y - 1.0f}};
  const runtime::KitPainter p = region.painter();
  const Vec2 c = r.centre();
  p.line_segment({c.x - 4.0f, c.y - 4.0f}, {c.x + 4.0f, c.y + 4.0f}, runtime::Stroke{1.5f, t.muted});
  p.line_segment({c.x - 4.0f, c.y + 4.0f}, {c.x + 4.0f, c.y - 4.0f}, runtime::Stroke{1.5f, t.muted});
  runtime::widget_info_button_label(region.ctx(), id, r, label, false);
  return stand_in_clicked(region, id, r, true);
}

}  // namespace orvix_kit::components
