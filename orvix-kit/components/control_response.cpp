#include "orvix-kit/components/control_response.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <variant>

#include <imgui.h>
#include <imgui_internal.h>

#include "orvix-kit/components/text_wrap.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/pointer_owner.hpp"

namespace orvix_kit::components {

using runtime::KeyEvent;
using runtime::PointerButton;
using runtime::PointerButtonEvent;

namespace {

constexpr KitId kDisabledTag = runtime::kit_id("orvix-disabled");
// Pointer travel beyond which a press is a drag, not a click.
constexpr float kClickSlop = 3.0f;
constexpr double kDoubleClickS = 0.3;

struct PressRecord {
  Vec2 origin;
  bool moved = false;
  friend constexpr bool operator==(const PressRecord&, const PressRecord&) = default;
};

// The pass in which a control last held the primary button.
struct PointerHoldRecord {
  std::uint64_t pass = 0;
  friend constexpr bool operator==(const PointerHoldRecord&, const PointerHoldRecord&) = default;
};
constexpr KitId kPointerHoldKey = runtime::kit_id("orvix-pointer-hold");

}  // namespace

void ControlResponse::unite(const ControlResponse& o) {
  hovered = hovered || o.hovered;
  pressed_now = pressed_now || o.pressed_now;
  held = held || o.held;
  clicked = clicked || o.clicked;
  clicked_by_pointer = clicked_by_pointer || o.clicked_by_pointer;
  double_clicked = double_clicked || o.double_clicked;
  dragged = dragged || o.dragged;
  has_focus = has_focus || o.has_focus;
  changed = changed || o.changed;
}

bool region_enabled(const Region& region) { return region.find_tag<bool>(kDisabledTag) == nullptr; }

Region region_disabled_child(const Region& region, std::string_view salt) {
  Region child = region.child(salt);
  child.add_tag<bool>(kDisabledTag, std::make_shared<const bool>(true));
  return child;
}

bool window_focused(const KitContext& ctx) { return runtime::viewport_is_focused(ctx); }

bool shows_focus(const KitContext& ctx, const ControlResponse& r) { return r.has_focus && window_focused(ctx); }

Rect allocate_in(const Region& region, Vec2 size) { return runtime::rect_from_size(region.rect().min, size); }

ControlResponse control_interact(Region& region, KitId id, Rect rect, Sense sense) {
  KitContext& ctx = region.ctx();
  const runtime::InputState& in = ctx.input();
  ControlResponse r;
  r.id = id;
  r.rect = rect;
  r.enabled = region_enabled(region);
  // A floating layer above the control (menu, popover, modal) takes the
  // pointer, and so does the edge of a scroll area the control lies under.
  r.hovered =
      in.pointer.has_value() && rect.contains(*in.pointer) && runtime::pointer_reaches_current_window(ctx, *in.pointer);
  const bool clickable = (sense & (kSenseClick | kSenseDrag)) != 0 && r.enabled;
  const bool focusable = (sense & kSenseFocusable) != 0 && r.enabled;
  const KitId press_key = runtime::kit_id(id, "orvix-press");
  const KitId last_press_key = runtime::kit_id(id, "orvix-last-press");
  if (!clickable) {
    ctx.memory().remove<PressRecord>(press_key);
  } else {
    runtime::pointer_control_drawn(ctx, id);
    std::optional<PressRecord> press = ctx.memory().load<PressRecord>(press_key);
    for (std::size_t event = 0; event < in.events.size(); ++event) {
      const runtime::InputEvent& ev = in.events[event];
      if (const auto* m = std::get_if<runtime::PointerMovedEvent>(&ev)) {
        if (press && (std::fabs(m->pos.x - press->origin.x) > kClickSlop ||
                      std::fabs(m->pos.y - press->origin.y) > kClickSlop)) {
          press->moved = true;
        }
        continue;
      }
      const auto* b = std::get_if<PointerButtonEvent>(&ev);
      if (b == nullptr || b->button != PointerButton::primary) continue;
      if (b->pressed && rect.contains(b->pos) && runtime::pointer_reaches_current_window(ctx, b->pos) &&
          runtime::pointer_press_reaches_control(ctx, id, b->pos, event)) {
        runtime::pointer_press_taken(ctx, id, b->pos, event);
        press = PressRecord{b->pos, false};
        r.pressed_now = true;
        r.press_pos = b->pos;
        const double last = ctx.memory().load_or<double>(last_press_key, -1.0);
        if (last >= 0.0 && in.time_s - last <= kDoubleClickS) r.double_clicked = true;
        ctx.memory().store<double>(last_press_key, in.time_s);
      } else if (!b->pressed && press) {
        r.released_now = true;
        r.release_pos = b->pos;
        if (!press->moved && rect.contains(b->pos)) {
          r.clicked = true;
          r.clicked_by_pointer = true;
        }
        press.reset();
      }
    }
    if (press && !in.buttons_down[static_cast<std::size_t>(PointerButton::primary)]) press.reset();
    if (press) {
      r.held = true;
      r.dragged = (sense & kSenseDrag) != 0;
      ctx.memory().store<PressRecord>(press_key, *press);
      ctx.memory().store<PointerHoldRecord>(kPointerHoldKey, PointerHoldRecord{ctx.pass_number()});
    } else {
      ctx.memory().remove<PressRecord>(press_key);
    }
  }
  if (focusable) {
    ctx.register_focusable(id);
    if (r.pressed_now) ctx.request_focus(id);
  } else {
    ctx.surrender_focus_if(id);
  }
  r.has_focus = focusable && (ctx.focused_id() == id);
  if (r.has_focus && window_focused(ctx) && clickable) {
    for (const runtime::InputEvent& ev : in.events) {
      const auto* k = std::get_if<KeyEvent>(&ev);
      if (k != nullptr && k->pressed && k->modifiers == runtime::Modifiers::none() &&
          (k->key == runtime::Key::Enter || k->key == runtime::Key::Space)) {
        r.clicked = true;
        break;
      }
    }
  }
  return r;
}

void describe_control(KitContext& ctx, const ControlResponse& r, runtime::A11yRole role, std::string_view label,
                      std::optional<bool> selected, std::optional<double> value) {
  if (!ctx.accessibility_active()) return;
  ctx.record_accessibility(runtime::A11yNode{r.id, role, std::string(label), r.enabled, selected, value, r.rect, {}});
}

bool pointer_held_by_control(const KitContext& ctx) {
  if (!ctx.input().buttons_down[static_cast<std::size_t>(PointerButton::primary)]) return false;
  const std::optional<PointerHoldRecord> hold = ctx.memory().load<PointerHoldRecord>(kPointerHoldKey);
  return hold && hold->pass + 1 >= ctx.pass_number();
}

void attach_hover_text(const Region& region, const ControlResponse& r, std::string_view text) {
  (void)region;
  if (!r.hovered || text.empty() || ImGui::GetCurrentContext() == nullptr) return;
  const std::string owned(text);
  ImGui::SetTooltip("%s", owned.c_str());
}

ImFont* kit_text_font(TextStyle style) {
  if (ImGui::GetCurrentContext() == nullptr) return nullptr;
  const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  const char* entry = fonts::kit_font_entry_name(style.family);
  ImFont* best = nullptr;
  float best_gap = 0.0f;
  for (ImFont* font : atlas->Fonts) {
    if (font->ConfigData == nullptr || std::strcmp(font->ConfigData->Name, entry) != 0) continue;
    // Baked at size × density and drawn at 1 / density.
    const float gap = std::fabs(font->FontSize * font->Scale - style.size);
    if (best == nullptr || gap < best_gap) {
      best = font;
      best_gap = gap;
    }
  }
  return best != nullptr ? best : ImGui::GetFont();
}

float text_width(std::string_view text, TextStyle style) {
  if (text.empty() || ImGui::GetCurrentContext() == nullptr) return 0.0f;
  ImFont* font = kit_text_font(style);
  return font->CalcTextSizeA(style.size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

float text_width(std::string_view text, float font_size) { return text_width(text, TextStyle{font_size}); }

float text_line_height(float font_size) { return font_size; }

float text_wrapped_height(std::string_view text, TextStyle style, float wrap_width) {
  if (text.empty() || ImGui::GetCurrentContext() == nullptr) return 0.0f;
  const ImFont* font = kit_text_font(style);
  const std::string lines = break_lines_at_spaces(font, style.size, text, wrap_width);
  return font->CalcTextSizeA(style.size, FLT_MAX, wrap_width, lines.data(), lines.data() + lines.size()).y;
}

std::string fit_text_to_width(std::string_view text, TextStyle style, float max_width) {
  auto fitted = i18n::truncate_text_with_layout(
      text, max_width, [](std::string_view s) { return std::string(s); },
      [style](const std::string& s) { return text_width(s, style); });
  return std::move(fitted.galley);
}

std::string fit_text_to_width(std::string_view text, float font_size, float max_width) {
  return fit_text_to_width(text, TextStyle{font_size}, max_width);
}

void paint_text(const runtime::KitPainter& painter, Vec2 pos, TextStyle style, primitives::Colour colour,
                std::string_view text, float wrap_width) {
  if (text.empty() || painter.draw_list() == nullptr || ImGui::GetCurrentContext() == nullptr) return;
  const primitives::Colour c = primitives::colour_scaled(colour, painter.opacity());
  ImFont* font = kit_text_font(style);
  std::string lines;
  if (wrap_width > 0.0f) {
    lines = break_lines_at_spaces(font, style.size, text, wrap_width);
    text = lines;
  }
  painter.draw_list()->AddText(font, style.size, ImVec2(pos.x, pos.y), primitives::to_imgui_u32(c), text.data(),
                               text.data() + text.size(), wrap_width);
}

void paint_text(const runtime::KitPainter& painter, Vec2 pos, float font_size, primitives::Colour colour,
                std::string_view text) {
  paint_text(painter, pos, TextStyle{font_size}, colour, text);
}

Rect paint_text_anchored(const runtime::KitPainter& painter, TextAnchor anchor, std::string_view text, TextStyle style,
                         primitives::Colour colour, Vec2 pos) {
  const float w = text_width(text, style);
  const float h = style.size;
  const float x = anchor == TextAnchor::left_centre     ? pos.x
                  : anchor == TextAnchor::centre_centre ? pos.x - w * 0.5f
                                                        : pos.x - w;
  const Rect rect{{x, pos.y - h * 0.5f}, {x + w, pos.y + h * 0.5f}};
  paint_text(painter, rect.min, style, colour, text);
  return rect;
}

void paint_control_icon(const runtime::KitPainter& painter, IconId icon, Rect square, primitives::Colour colour) {
  icons::paint_icon(icon, painter, square, colour);
}

}  // namespace orvix_kit::components
