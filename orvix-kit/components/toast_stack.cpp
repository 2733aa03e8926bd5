/*
 * Draws a column of cards in an undecorated ImGui window and reports button clicks as indices into
 * the caller's items. The window must be placed before its cards are laid out, so its height comes
 * from a record kept in memory under the stack's id. Each pass places the window with the
 * remembered height, paints the cards downwards while adding up the real height, and stores that
 * when it differs. A first pass without a record asks for its output to be discarded.
 */
#include "orvix-kit/components/toast_stack.hpp"

#include <imgui.h>

#include <cstdio>

#include <algorithm>
#include <cmath>

#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/primitives/paint.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {

// The 160 floor is applied before the max_width cap, so a smaller max_width still wins. With the
// default 360, a 300-point screen gives 268 and a 150-point screen gives 160.
float toast_card_width(const ToastStack& stack, runtime::Rect screen) {
  return std::min(stack.max_width, std::max(screen.width() - 32.0f, 160.0f));
}

runtime::Rect toast_stack_rect(const ToastStack& stack, runtime::Rect s, float height) {
  const float w = toast_card_width(stack, s);
  const float o = stack.offset.value_or(40.0f);
  switch (stack.anchor) {
    case 0: return {{s.max.x - 16.0f - w, s.max.y - o - height}, {s.max.x - 16.0f, s.max.y - o}};
    case 1: {
      // On a narrow screen the 8-point left margin wins over the 16-point right one, so the start
      // of the card's text stays on screen.
      const float x = std::max(s.max.x - w - 16.0f, s.min.x + 8.0f);
      const float y = s.min.y + stack.offset.value_or(54.0f);
      return {{x, y}, {x + w, y + height}};
    }
    default: {
      const float cx = s.centre().x;
      return {{cx - w * 0.5f, s.max.y - o - height}, {cx + w * 0.5f, s.max.y - o}};
    }
  }
}

// The views point into the caller's text, which must outlive them. "a\r\n\r\nb" gives "a" and "b";
// a CR at the very end, with no LF after it, stays in its line.
std::vector<std::string_view> toast_body_lines(std::string_view body) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t lf = body.find('\n');
    std::string_view line = body.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (lf == std::string_view::npos) break;
    body.remove_prefix(lf + 1);
  }
  return lines;
}

std::uint8_t toast_icon(std::uint8_t tone) {
  switch (tone) {
    case 2: return 131;
    case 3: return 133;
    case 4: return 134;
    default: return 132;
  }
}

namespace {

struct ToastAreaRecord {
  float height = 0.0f;
};

}  // namespace

// With no items it returns before touching memory, leaving any remembered height as it was.
std::vector<ToastEvent> toast_stack_show(const ToastStack& stack, runtime::Region& region,
                                         std::span<const ToastItem> items) {
  std::vector<ToastEvent> events;
  if (items.empty()) return events;
  runtime::KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::theme_tokens_for(ctx);
  const runtime::Rect screen{{0.0f, 0.0f}, ctx.input().screen_size};
  const auto remembered = ctx.memory().load<ToastAreaRecord>(stack.id);
  // Asking on pass 0 alone keeps a later pass of the same frame from asking again. This pass still
  // runs to the end, because that is where the height gets stored.
  if (!remembered && ctx.pass_index() == 0) ctx.request_discard("measure orvix_kit::ToastStack before presenting");
  const float w = toast_card_width(stack, screen);
  const runtime::Rect area = toast_stack_rect(stack, screen, remembered ? remembered->height : 0.0f);

  char name[40];
  std::snprintf(name, sizeof name, "##orvix-toasts-%016llx", static_cast<unsigned long long>(stack.id));
  ImGui::SetNextWindowPos(ImVec2(area.min.x, area.min.y));
  // ImGui takes a zero size as a request to auto-fit that axis, so an unmeasured stack gets a
  // height of 1 instead.
  ImGui::SetNextWindowSize(ImVec2(w, std::max(area.height(), 1.0f)));
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing);
  runtime::Region win(ctx, stack.id, area, region.style_ptr(), &region);
  const runtime::KitPainter p = win.painter();
  // Cards, outlines and shadows reach the window's edges and beyond: the
  // window's own inner clip (inset by its padding) would cut them.
  ImGui::PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(screen.max.x, screen.max.y), false);
  float y = area.min.y;
  const float button_h = button_size(SizeVariant::small, t).height;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const ToastItem& item = items[i];
    const primitives::Colour c = item.tone == 0 ? t.muted : theme::tone_colour(t, item.tone);
    const float content = w - 24.0f;
    // Takes off the 26-point badge, its 10-point gap and room for the close button: a 360-point
    // card leaves 272 for text when dismissible and 300 otherwise.
    const float text_w = std::max(content - 26.0f - 10.0f - (item.dismissible ? 28.0f : 0.0f), 48.0f);
    const float x = area.min.x + 12.0f;
    float ty = y + 11.0f;
    // Measure first, then paint the card behind the text.
    const auto lines = toast_body_lines(item.body);
    // These sizes, gaps and wrap widths must match the painting below, or the text will not fit
    // the card drawn behind it.
    float h = overlay_text_size(ctx, item.title, 12.5f, text_w).y;
    for (std::string_view line : lines) h += 3.0f + overlay_text_size(ctx, line, 11.5f, text_w).y;
    if (item.action_label) h += 3.0f + 3.0f + button_h;
    // A short toast still has to hold the badge, so the smallest card is 11 + 26 + 11 = 48 points
    // high.
    h = std::max(h, 26.0f);
    const runtime::Rect card{{area.min.x, y}, {area.min.x + w, y + 11.0f + h + 11.0f}};
    const runtime::CornerRadiusF r11{11, 11, 11, 11};
    p.feathered_rect(card.translated({0.0f, t.dark ? 18.0f : 14.0f}), r11, t.dark ? 44.0f : 36.0f,
                     primitives::premultiply(0, 0, 0, t.dark ? 168 : 36));
    p.fill_rect(card, r11, t.raised);
    p.stroke_rect(card, r11, runtime::Stroke{1.0f, primitives::colour_lerp(t.border, c, t.dark ? 0.34f : 0.24f)},
                  runtime::StrokeKind::inside);
    const runtime::Rect badge = runtime::rect_from_size({x, ty}, {26.0f, 26.0f});
    p.fill_rect(badge, runtime::CornerRadiusF{8, 8, 8, 8},
                primitives::colour_lerp(t.raised, c, t.dark ? 0.18f : 0.11f));
    p.stroke_rect(badge, runtime::CornerRadiusF{8, 8, 8, 8},
                  runtime::Stroke{1.0f, primitives::colour_lerp(t.border, c, t.dark ? 0.40f : 0.30f)},
                  runtime::StrokeKind::inside);
    const runtime::Vec2 bc = badge.centre();
    paint_overlay_icon(p, toast_icon(item.tone), {{bc.x - 7.25f, bc.y - 7.25f}, {bc.x + 7.25f, bc.y + 7.25f}}, c);
    const float tx = x + 26.0f + 10.0f;
    // The action and close buttons use the same names on each card, so item.id is what tells the
    // cards apart.
    runtime::Region card_region(ctx, item.id, card, region.style_ptr(), &win);
    ty += overlay_text(win, {tx, ty}, item.title, 12.5f, t.text, text_w).y;
    for (std::string_view line : lines) ty += 3.0f + overlay_text(win, {tx, ty + 3.0f}, line, 11.5f, t.muted, text_w).y;
    if (item.action_label) {
      const KitButton b = overlay_kit_button(*item.action_label, ButtonVariant::secondary, SizeVariant::small);
      if (overlay_button(card_region, "action", {tx, ty + 6.0f}, b).clicked) events.push_back({0, i});
    }
    if (item.dismissible) {
      const runtime::Rect slot{{card.max.x - 10.0f - 28.0f, y + 9.0f}, {card.max.x - 10.0f, y + 37.0f}};
      if (overlay_close_button(card_region, "close", slot, stack.close_label, IconButtonSize::small)) {
        events.push_back({1, i});
      }
    }
    primitives::paint_inner_top_highlight(p, card, runtime::CornerRadius::same(11),
                                          primitives::premultiply(255, 255, 255, t.dark ? 24 : 150));
    y = card.max.y + 8.0f;
  }
  ImGui::PopClipRect();
  ImGui::End();
  // Takes off the gap added after the last card: two 48-point cards move y by 112, and the stack
  // is 104 high.
  const float height = y - 8.0f - area.min.y;
  // The half-point tolerance stops tiny differences from causing endless repaints. A changed
  // height needs another frame because this one was placed with the old value, which shifts
  // bottom-anchored stacks.
  if (!remembered || std::fabs(remembered->height - height) > 0.5f) {
    ctx.memory().store(stack.id, ToastAreaRecord{height});
    if (remembered) ctx.request_repaint();
  }
  return events;
}

}  // namespace orvix_kit::components
