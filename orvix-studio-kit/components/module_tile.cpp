/*
 * Runs one tile from allocation to response: it reserves the row, derives an id from the region's,
 * reads the interaction, and lets that response drive the activation, hover fill, cursor and
 * tooltip. Only the painting depends on visibility. Interaction and the accessibility record also
 * happen for a clipped tile.
 */
#include "orvix-studio-kit/components/module_tile.hpp"

#include <algorithm>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/rect_ops.hpp"
#include "orvix-studio-kit/components/text.hpp"

namespace orvix_studio_kit::components {

namespace kc = orvix_kit::components;

kc::ControlResponse module_tile(orvix_kit::runtime::Region& region, orvix_kit::icons::IconId icon, Colour accent,
                                std::string_view name, bool enabled, std::optional<std::string_view> tooltip) {
  auto& ctx = region.ctx();
  const auto t = orvix_kit::theme::current_theme_tokens(region);
  const Rect rect = kc::allocate_in(region, {std::max(region.rect().width(), 120.0f), 26.0f});
  const auto id = orvix_kit::runtime::kit_id(region.id(), "module-tile");
  // A disabled tile still senses hover, because the tooltip attached below works from this
  // response. It gets neither click nor focus.
  const kc::Sense sense = enabled ? kc::kSenseClick | kc::kSenseFocusable : kc::kSenseHover;
  const kc::ControlResponse r = kc::control_interact(region, id, rect, sense);
  if (ctx.accessibility_active()) {
    ctx.record_accessibility({id,
                              orvix_kit::runtime::A11yRole::button,
                              std::string(name),
                              enabled && r.enabled,
                              std::nullopt,
                              std::nullopt,
                              rect,
                              {}});
  }
  if (enabled) kc::widget_activated(region, r);
  const auto painter = region.painter();
  if (rects_overlap(rect, painter.clip_rect())) {
    if (r.hovered && enabled) painter.fill_rect(rect, corners(5.0f), t.subtle);
    // On a dark theme the accent is mixed slightly with white. On a light one it is adjusted for
    // contrast against the raised surface.
    const Colour icon_colour = !enabled ? fade(t.muted, 0.5f)
                               : t.dark ? mix(accent, orvix_kit::primitives::kOpaqueWhite, 0.12f)
                                        : orvix_kit::primitives::ensure_text_contrast(accent, t.raised);
    const Vec2 c{rect.min.x + 14.0f, rect.centre().y};
    orvix_kit::icons::paint_icon(icon, painter, {{c.x - 6.75f, c.y - 6.75f}, {c.x + 6.75f, c.y + 6.75f}}, icon_colour);
    const float left = rect.min.x + 28.0f;
    // The name starts right of the icon, whose 13.5 point box ends at 20.75. At the minimum width
    // of 120 it has 120 - 8 - 28 = 84 points.
    draw_text_fitted(painter, {left, rect.centre().y}, 0.0f, 0.5f, name, std::max(rect.max.x - 8.0f - left, 24.0f),
                     {11.8f}, enabled ? t.text : fade(t.muted, 0.65f));
  }
  if (enabled && r.hovered) ctx.set_cursor_icon(orvix_kit::runtime::CursorIcon::pointing_hand);
  if (tooltip) kc::attach_hover_text(region, r, *tooltip);
  return r;
}

}  // namespace orvix_studio_kit::components
