#include "orvix-kit/components/modal_dialog.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "orvix-kit/components/modal_layer.hpp"
#include "orvix-kit/components/overlay_stand_ins.hpp"
#include "orvix-kit/dialogs/motion/timeline.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/kit_state.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::components {

ModalResult modal_show(const ModalSpec& desc, Region& region, const ModalContent& content,
                       const ModalContent* footer) {
  runtime::KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::theme_tokens_for(ctx);
  const ModalSize size = modal_size(modal_safe_rect(ctx), desc.width, desc.height);
  const bool has_footer = footer != nullptr && *footer;
  const float footer_used = modal_footer_height(ctx, desc.id, has_footer);
  const dialogs::motion::ModalMotion m = dialogs::motion::modal_enter_motion(ctx, desc.id, desc.skip_entrance);

  ModalResult result;
  dialogs::surface::SurfaceArea area(region, runtime::kit_id(desc.id, "dialog"), {size.width, size.height},
                                     {0.0f, m.slide});
  if (desc.skip_entrance && !area.remembered() && ctx.pass_index() == 0) {
    ctx.request_discard("measure startup dialog before presenting the workspace");
  }
  Region& win = area.region();
  const runtime::KitPainter base = win.painter();
  const Vec2 screen = ctx.input().screen_size;
  ImGui::PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(screen.x, screen.y), false);
  paint_viewport_scrim(ctx, base, t.dark, m.scrim_opacity);

  const Rect panel = area.panel();
  const float surface = std::isfinite(m.surface_opacity) ? std::clamp(m.surface_opacity, 0.0f, 1.0f) : 1.0f;
  runtime::PaintSlot shadow_slot(base.draw_list());
  const runtime::KitPainter p = base.with_opacity(surface);
  const runtime::CornerRadiusF r12{12.0f, 12.0f, 12.0f, 12.0f};
  p.fill_rect(panel, r12, t.raised);
  const primitives::Colour divider =
      t.dark ? primitives::colour_lerp(t.border, t.raised, 0.3f) : t.border;

  // Header card (a stand-in for the kit card: title, body, close button).
  float y = panel.min.y;
  const float text_w = std::max(size.width - 40.0f - (desc.header.dismissible ? 40.0f : 0.0f), 40.0f);
  const Vec2 title = stand_in_text(win, {panel.min.x + 20.0f, y + 16.0f}, desc.header.title, 15.5f, t.text, text_w);
  float header_h = 16.0f + title.y + 15.0f;
  if (desc.header.body) {
    const Vec2 body = stand_in_text(win, {panel.min.x + 20.0f, y + 18.0f + title.y}, *desc.header.body, 12.0f,
                                    t.muted, text_w);
    header_h += 2.0f + body.y;
  }
  if (desc.header.dismissible &&
      stand_in_close_button(win, runtime::kit_id(desc.id, "header-close"),
                            Rect{{panel.max.x - 46.0f, y + 12.0f}, {panel.max.x - 16.0f, y + 42.0f}},
                            desc.header.close_label, t)) {
    result.close_requested = true;
  }
  y += header_h;
  p.line_segment({panel.min.x, y + 0.5f}, {panel.max.x, y + 0.5f}, runtime::Stroke{1.0f, divider});
  y += 1.0f;

  // Body.
  const float body_height = size.height - header_h - (has_footer ? 30.0f : 36.0f) - footer_used;
  const float body_max = std::max(body_height - 3.0f, 0.0f);
  Region body_region = win.child("body", Rect{{panel.min.x + 20.0f, y}, {panel.min.x + 20.0f + size.inner_width, y + body_max}});
  y += std::min(content ? content(body_region) : 0.0f, body_max) + 3.0f;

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
    footer_height_settle(ctx, runtime::keys::modal_footer_height(desc.id), 12.0f + row + 12.0f + 1.0f, footer_used,
                         runtime::kModalFooterHeightDefault);
    y += band;
  }

  const Rect laid_out{panel.min, {panel.min.x + size.width, std::min(y, panel.min.y + size.height)}};
  shadow_slot.fill([&] {
    if (auto s = surface_shadow_paint(12, t.dark, m.spring)) {
      base.feathered_rect(laid_out.translated({0.0f, static_cast<float>(s->offset_y)}), r12, s->blur, s->colour);
    }
  });
  shadow_slot.close();
  surface_edge_paint(base, laid_out, 12, t, surface);
  ImGui::PopClipRect();
  area.settle(laid_out);
  result.rect = laid_out;

  const bool popup = area.popup_open();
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
