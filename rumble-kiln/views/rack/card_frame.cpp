/*
 * Draws a module card's frame behind content whose height isn't known until it has been drawn. A
 * paint slot is reserved first, the content callback runs in a child region and returns its
 * height, and the fill, outline and sheen are then painted into the slot. Hover is tested last,
 * against the finished rectangle, and kept in kit memory for the next call, so each card needs an
 * id of its own.
 */
#include "rumble-kiln/views/rack/card_frame.hpp"

#include <imgui.h>

#include <algorithm>

#include "orvix-kit/animation/transition.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/window_scope.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln/components/theme/palette.hpp"

namespace rumble_kiln::views::rack {

namespace rt = orvix_kit::runtime;
using orvix_kit::primitives::Colour;
using rt::Rect;

// Selected wins over enabled, and hover counts only when both are false: hover 0.5 on a bypassed,
// unselected card gives 0.11.
float card_outline_amount(bool enabled, bool selected, bool dark, float hover) {
  if (selected) return dark ? 0.36f : 0.42f;
  if (enabled) return dark ? 0.16f : 0.2f;
  return hover * 0.22f;
}

Rect draw_card_frame(rt::Region& region, const CardFrame& f, const std::function<float(rt::Region&)>& content) {
  namespace theme = rumble_kiln::components::theme;
  rt::KitContext& ctx = region.ctx();
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const Colour accent = f.accent.value_or(t.accent);
  const rt::KitId hover_key = rt::kit_id(f.id, "hover");
  const bool was_hovered = ctx.memory().load_or<bool>(hover_key, false);
  const float hover =
      orvix_kit::animation::animate_transition(orvix_kit::animation::kSmoothstep, ctx, rt::kit_id(f.id, "hover-anim"),
                                               t.reduced_motion, false, 0.1f, was_hovered ? 1.0f : 0.0f)
          .value;

  const Rect area = region.rect();
  ImDrawList* list = rt::window_draw_list();
  float inner = 0.0f;
  Rect frame = area;
  {
    // The frame goes behind the content, which is drawn first to learn its height.
    rt::PaintSlot slot(list);
    // The max keeps the body's width from going negative when the side margins exceed the area.
    rt::Region body = region.child(
        "card-body", Rect{{area.min.x + f.margin.left, area.min.y + f.margin.top},
                          {std::max(area.min.x + f.margin.left, area.max.x - f.margin.right), area.max.y}});
    inner = std::max(content(body), 0.0f);
    // The bottom edge comes from the content, not the area: margins of 8 around 100 points of
    // content give a frame 116 high.
    frame.max.y = area.min.y + f.margin.top + inner + f.margin.bottom;
    slot.fill([&] {
      const rt::KitPainter p = region.painter();
      Colour fill = (f.enabled || f.raised) ? t.raised : t.surface;
      // The blend is capped at 0.08, so a glow of 0.5 tints the card no more than a glow of 1
      // does.
      if (f.enabled && f.glow > 0.001f) fill = theme::blend_colours(accent, fill, std::min(f.glow, 0.08f));
      const float m = card_outline_amount(f.enabled, f.selected, t.dark, hover);
      const rt::CornerRadiusF radius = rt::CornerRadiusF::from(rt::CornerRadius::same(f.radius));
      p.fill_rect(frame, radius, fill);
      p.stroke_rect(frame, radius, rt::Stroke{1.0f, theme::blend_colours(accent, t.border, m)}, rt::StrokeKind::inside);
      // With radius 12 the line starts 12 points in and needs a frame wider than 28; a smaller
      // radius still insets by 8.
      const float inset = std::max(static_cast<float>(f.radius), 8.0f);
      if (frame.width() > 2.0f * inset + 4.0f) {
        const std::uint8_t a = !t.dark ? 0x7d : (f.enabled && f.sheen ? 0x10 : 0x09);
        p.line_segment({frame.min.x + inset, frame.min.y + 1.5f}, {frame.max.x - inset, frame.min.y + 1.5f},
                       rt::Stroke{1.0f, Colour{a, a, a, a}});
      }
    });
  }
  // The outline follows the hover of the frame before; when that changes,
  // one more frame brings the outline up to date (a scene that looks settled
  // would otherwise keep the old outline until something else repaints).
  const std::optional<rt::Vec2> pointer = ctx.input().pointer;
  // The clip test stops the part of a card that is scrolled out of view from counting as hovered.
  const bool hovered =
      pointer.has_value() && frame.contains(*pointer) && region.painter().clip_rect().contains(*pointer);
  if (hovered != was_hovered) ctx.request_repaint();
  ctx.memory().store<bool>(hover_key, hovered);
  return frame;
}

}  // namespace rumble_kiln::views::rack
