/*
 * Draws one frame of a modal panel and reports whether the user asked to close it. The panel is
 * sized from the screen and from the footer height remembered from an earlier frame, then header,
 * body and footer are stacked along a running y. Shadow and edge come last, because they need the
 * rectangle that was really laid out. The footer measured here is stored for the next frame, so a
 * changed footer takes one more frame to settle.
 */
#include "orvix-kit/components/modal_dialog.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "orvix-kit/components/modal_layer.hpp"
#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/dialogs/motion/timeline.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/kit_state.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::components {

ModalResult modal_show(const ModalSpec& desc, Region& region, const ModalContent& content, const ModalContent* footer) {
  runtime::KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::theme_tokens_for(ctx);
  const ModalSize size = modal_size(modal_safe_rect(ctx), desc.width, desc.height);
  // A pointer to an empty std::function counts as no footer; calling one would throw.
  const bool has_footer = footer != nullptr && *footer;
  const float footer_used = modal_footer_height(ctx, desc.id, has_footer);
  const dialogs::motion::ModalMotion m = dialogs::motion::modal_enter_motion(ctx, desc.id, desc.skip_entrance);

  ModalResult result;
  dialogs::surface::SurfaceArea area(region, runtime::kit_id(desc.id, "dialog"), {size.width, size.height},
                                     {0.0f, m.slide});
  // With no entrance to play, a first layout without remembered measurements would show at once,
  // so that pass is discarded. The pass_index test keeps the repeated pass from asking again.
  if (desc.skip_entrance && !area.remembered() && ctx.pass_index() == 0) {
    ctx.request_discard("measure startup dialog before presenting the workspace");
  }
  Region& win = area.region();
  const runtime::KitPainter p = win.painter();
  const Vec2 screen = ctx.input().screen_size;
  // False replaces the current clip instead of intersecting with it, so the scrim can cover the
  // whole screen. The matching pop comes after the edge is painted.
  ImGui::PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(screen.x, screen.y), false);
  paint_viewport_scrim(ctx, p, t.dark, m.scrim_opacity);

  const Rect panel = area.panel();
  const float surface = std::isfinite(m.surface_opacity) ? std::clamp(m.surface_opacity, 0.0f, 1.0f) : 1.0f;
  // Taken before the panel's fill, so that the shadow lies beneath it although its shape is known
  // only at the end.
  runtime::PaintSlot shadow_slot(p.draw_list());
  // Everything on the panel, text and controls included, fades with it.
  const dialogs::surface::VertexFade fade(p.draw_list());
  const runtime::CornerRadiusF r12{12.0f, 12.0f, 12.0f, 12.0f};
  p.fill_rect(panel, r12, t.raised);
  const primitives::Colour divider = t.dark ? primitives::colour_lerp(t.border, t.raised, 0.3f) : t.border;

  // Header card: tone badge, title, body text and the close button.
  float y = panel.min.y;
  const float close_room = desc.header.dismissible ? 40.0f : 0.0f;
  const float text_x = panel.min.x + 20.0f + 34.0f + 12.0f;
  // At the default width of 560 with a close button this is 560 - 20 - 40 - 66 = 434 points.
  const float text_w = std::max(panel.min.x + size.width - 20.0f - close_room - text_x, 40.0f);
  overlay_badge(win, "header-badge", {panel.min.x + 20.0f, y + 16.0f}, desc.header.icon, desc.header.tone, 34.0f);
  const Vec2 title =
      overlay_text(win, {text_x, y + 16.0f}, desc.header.title, 15.5f, t.text, text_w, OverlayFace::strong);
  float text_h = title.y;
  if (desc.header.body) {
    text_h += 2.0f + overlay_text(win, {text_x, y + 18.0f + title.y}, *desc.header.body, 12.0f, t.muted, text_w).y;
  }
  const float header_h = 16.0f + std::max(text_h, 34.0f) + 15.0f;
  if (desc.header.dismissible &&
      overlay_close_button(win, "header-close",
                           Rect{{panel.max.x - 46.0f, y + 12.0f}, {panel.max.x - 16.0f, y + 42.0f}},
                           desc.header.close_label)) {
    result.close_requested = true;
  }
  y += header_h;
  p.line_segment({panel.min.x, y + 0.5f}, {panel.max.x, y + 0.5f}, runtime::Stroke{1.0f, divider});
  y += 1.0f;

  // Body, held to its height.
  const float body_height = size.height - header_h - (has_footer ? 30.0f : 36.0f) - footer_used;
  const float body_max = std::max(body_height - 3.0f, 0.0f);
  const Rect body_rect{{panel.min.x + 20.0f, y}, {panel.min.x + 20.0f + size.inner_width, y + body_max}};
  Region body_region = win.child("body", body_rect);
  ImGui::PushClipRect(ImVec2(panel.min.x, body_rect.min.y), ImVec2(panel.max.x, body_rect.max.y), true);
  // The height the content reports is capped, so a long body is clipped and cannot push the footer
  // down.
  y += std::min(content ? content(body_region) : 0.0f, body_max) + 3.0f;
  ImGui::PopClipRect();

  // Footer band.
  if (has_footer) {
    p.line_segment({panel.min.x, y + 0.5f}, {panel.max.x, y + 0.5f}, runtime::Stroke{1.0f, divider});
    const primitives::Colour fill = t.dark ? primitives::colour_lerp(t.background, t.surface, 0.48f) : t.surface;
    const float band = std::max(footer_used, runtime::kModalFooterHeightDefault);
    p.fill_rect({{panel.min.x, y + 1.0f}, {panel.max.x, y + band}}, runtime::CornerRadiusF{0.0f, 0.0f, 12.0f, 12.0f},
                fill);
    Region footer_region =
        win.child("footer", Rect{{panel.min.x + 20.0f, y + 13.0f}, {panel.max.x - 20.0f, y + 13.0f + 28.0f}});
    const float row = std::max((*footer)(footer_region), 0.0f);
    // A row 28 high measures 53 and is raised to the default of 54. A row of 40 measures 65, which
    // is stored, and the next frame's body gets 11 points less.
    footer_height_settle(ctx, runtime::keys::modal_footer_height(desc.id), 12.0f + row + 12.0f + 1.0f, footer_used,
                         runtime::kModalFooterHeightDefault);
    y += band;
  }

  const Rect laid_out{panel.min, {panel.min.x + size.width, std::min(y, panel.min.y + size.height)}};
  // Applied before the edge is painted, since the edge takes the opacity itself and would
  // otherwise be faded twice.
  fade.apply(surface);
  shadow_slot.fill([&] {
    if (auto s = surface_shadow_paint(12, t.dark, m.spring)) {
      p.feathered_rect(laid_out.translated({0.0f, static_cast<float>(s->offset_y)}), r12, s->blur, s->colour);
    }
  });
  shadow_slot.close();
  surface_edge_paint(p, laid_out, 12, t, surface);
  ImGui::PopClipRect();
  area.settle(laid_out);
  result.rect = laid_out;

  const bool popup = area.popup_open();
  // Consuming Escape is the last test, so the key is left for others when this modal is not
  // topmost or a popup is open.
  if (area.topmost() && desc.close_on_escape && !popup && runtime::consume_escape_key(ctx)) {
    result.close_requested = true;
  }
  if (area.remembered() && area.topmost() && desc.dismiss_on_scrim && !popup &&
      modal_scrim_dismiss(ctx, desc.id, area.backdrop(), laid_out)) {
    result.close_requested = true;
  }
  return result;
}

}  // namespace orvix_kit::components
