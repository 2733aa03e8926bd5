#include "orvix-kit/dialogs/surface/sheet.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "orvix-kit/components/modal_layer.hpp"
#include "orvix-kit/components/scroll_area.hpp"
#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/dialogs/motion/effects.hpp"
#include "orvix-kit/dialogs/motion/timeline.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::dialogs::surface {
namespace {

using primitives::Colour;
using runtime::CornerRadiusF;

void divider(const runtime::KitPainter& p, float x0, float x1, float y, Colour colour) {
  p.line_segment({x0, y + 0.5f}, {x1, y + 0.5f}, runtime::Stroke{1.0f, colour});
}

}  // namespace

SheetSize sheet_size(Vec2 screen, float width, std::optional<float> height) {
  SheetSize s;
  const float i = std::min(screen.x * 0.04f, 24.0f);
  const float j = std::min(screen.y * 0.04f, 24.0f);
  s.available_width = screen.x - 2.0f * i;
  s.available_height = screen.y - 2.0f * j;
  const float w = std::isnan(width) ? s.available_width : std::min(width, s.available_width);
  s.width = std::max(w, std::min(s.available_width, 200.0f));
  float h = s.available_height;
  if (height) h = std::isnan(*height) ? s.available_height : std::min(*height, s.available_height);
  s.height = std::max(h, std::min(s.available_height, 140.0f));
  return s;
}

float sheet_footer_height(const KitContext& ctx, KitId id, bool has_footer) {
  if (!has_footer) return 0.0f;
  return ctx.memory().load_or<float>(runtime::keys::sheet_footer_height(id), kSheetFooterMin);
}

float sheet_bottom_inset(bool has_footer) { return has_footer ? 16.0f : 20.0f; }

float sheet_body_max_height(float sheet_height, HeaderBand header, float bottom_inset, float footer_height) {
  return std::max(sheet_height - header.height - header.top_inset - bottom_inset - footer_height - 4.0f, 40.0f);
}

Rect corner_close_rect(Rect sheet) {
  const float right = sheet.max.x - 10.0f;
  return {{right - 30.0f, sheet.min.y + 10.0f}, {right, sheet.min.y + 40.0f}};
}

namespace {

// The body's scroll area: as tall as its content up to max_h; rows may
// paint into the 22-point margins beside it.
components::ScrollAreaOutput sheet_body_scroll(Region& win, KitId scroll_id, Rect view, float max_h,
                                               const SheetContent& body) {
  const components::ScrollArea area{.id = scroll_id,
                                    .view = Rect{view.min, {view.max.x, view.min.y + max_h}},
                                    .fit_content = true,
                                    .clip_margin_x = 22.0f};
  return components::scroll_area_show(win, area, [&](Region& r) { return body ? body(r) : 0.0f; });
}

}  // namespace

DialogSheetResult dialog_sheet_show(const DialogSheet& sheet, Region& region, const SheetContent& body,
                                    const SheetContent* footer) {
  KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::theme_tokens_for(ctx);
  const SheetSize size = sheet_size(ctx.input().screen_size, sheet.width, sheet.height);
  const bool has_footer = footer != nullptr && *footer;
  const float footer_used = sheet_footer_height(ctx, sheet.id, has_footer);
  const motion::EntranceMotion m = motion::dialog_entrance_motion(ctx, sheet.id, sheet.skip_entrance);
  const float shake = sheet.shake_id ? motion::dialog_shake_offset(ctx, *sheet.shake_id) : 0.0f;

  DialogSheetResult result;
  const KitId area_id = runtime::kit_id(sheet.id, "dialog");
  SurfaceArea area(region, area_id, {size.width, size.height}, {shake, m.slide});
  const bool first = !area.remembered();
  if (sheet.skip_entrance && first && ctx.pass_index() == 0) {
    ctx.request_discard("measure orvix_kit::dialogs sheet before presenting workspace");
  }
  Region& win = area.region();
  const runtime::KitPainter p = win.painter();
  ImGui::PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(ctx.input().screen_size.x, ctx.input().screen_size.y), false);
  components::paint_viewport_scrim(ctx, p, t.dark, m.scrim_opacity);

  const Rect panel = area.panel();
  const float surface = std::isfinite(m.surface_opacity) ? std::clamp(m.surface_opacity, 0.0f, 1.0f) : 1.0f;
  runtime::PaintSlot shadow_slot(p.draw_list());
  // Everything on the surface, text and controls included, fades with it.
  const VertexFade fade(p.draw_list());
  const CornerRadiusF r12{12.0f, 12.0f, 12.0f, 12.0f};
  p.fill_rect(panel, r12, t.raised);

  // Header band.
  HeaderBand header;
  float y = panel.min.y;
  if (const auto* h = std::get_if<SheetHeader>(&sheet.chrome)) {
    const Colour fill = t.dark ? primitives::colour_lerp(t.raised, t.surface, 0.24f) : t.raised;
    const float text_w = std::max(size.width - 38.0f - 50.0f - (h->closable ? 38.0f : 0.0f), 60.0f);
    const Vec2 title = components::overlay_text_size(ctx, h->title, 15.5f, text_w, components::OverlayFace::strong);
    const Vec2 sub = h->subtitle ? components::overlay_text_size(ctx, *h->subtitle, 12.0f, text_w) : Vec2{};
    const float content_h = std::max(38.0f, title.y + (h->subtitle ? 2.0f + sub.y : 0.0f));
    const float frame_h = 16.0f + content_h + 14.0f;
    p.fill_rect({panel.min, {panel.max.x, y + frame_h}}, CornerRadiusF{12.0f, 12.0f, 0.0f, 0.0f}, fill);
    components::overlay_badge(win, "header-badge", {panel.min.x + 22.0f, y + 16.0f}, h->icon, h->tone, 38.0f);
    const float tx = panel.min.x + 22.0f + 38.0f + 12.0f;
    components::overlay_text(win, {tx, y + 16.0f}, h->title, 15.5f, t.text, text_w, components::OverlayFace::strong);
    if (h->subtitle) components::overlay_text(win, {tx, y + 18.0f + title.y}, *h->subtitle, 12.0f, t.muted, text_w);
    if (h->closable) {
      const Rect slot{{panel.max.x - 16.0f - 28.0f, y + 16.0f}, {panel.max.x - 16.0f, y + 44.0f}};
      if (components::overlay_close_button(win, "header-close", slot, sheet.close_label)) result.close_requested = true;
    }
    divider(p, panel.min.x, panel.max.x, y + frame_h, t.border);
    header = {frame_h + 1.0f, 14.0f};
    y += header.height;
  }

  // Body.
  const float inner = std::max(size.width - 44.0f, 60.0f);
  const float bottom = sheet_bottom_inset(has_footer);
  const float body_max = sheet_body_max_height(size.height, header, bottom, footer_used);
  const Rect view{{panel.min.x + 22.0f, y + header.top_inset}, {panel.min.x + 22.0f + inner, y + header.top_inset}};
  const components::ScrollAreaOutput scrolled =
      sheet_body_scroll(win, runtime::kit_id(sheet.id, "dk-body-scroll"), view, body_max, body);
  const VertexFade body_fade(scrolled.draw_list, 0);
  y += header.top_inset + scrolled.shown_height + bottom;

  // Footer band.
  if (has_footer) {
    const Colour fill = t.dark ? primitives::colour_lerp(t.background, t.surface, 0.48f) : t.surface;
    const float top = y;
    const float band = std::max(footer_used, kSheetFooterMin);
    p.fill_rect({{panel.min.x, top + 1.0f}, {panel.max.x, top + band}}, CornerRadiusF{0.0f, 0.0f, 12.0f, 12.0f}, fill);
    Region footer_region = win.child("footer", Rect{{panel.min.x + 22.0f, top + 1.0f + 13.0f},
                                                    {panel.min.x + 22.0f + inner, top + 1.0f + 13.0f + 28.0f}});
    const float row_h = std::max((*footer)(footer_region), 28.0f);
    const float measured = 13.0f + row_h + 13.0f + 1.0f;
    divider(p, panel.min.x, panel.max.x, top, t.border);
    components::footer_height_settle(ctx, runtime::keys::sheet_footer_height(sheet.id), measured, footer_used,
                                     kSheetFooterMin);
    y += band;
  }

  const Rect laid_out{panel.min, {panel.min.x + size.width, std::min(y, panel.min.y + size.height)}};
  if (const auto* bare = std::get_if<SheetBare>(&sheet.chrome); bare != nullptr && bare->closable) {
    if (components::overlay_close_button(win, "corner-close", corner_close_rect(laid_out), sheet.close_label)) {
      result.close_requested = true;
    }
  }
  fade.apply(surface);
  body_fade.apply(surface);
  shadow_slot.fill([&] {
    if (auto s = components::surface_shadow_paint(12, t.dark, m.spring)) {
      p.feathered_rect(laid_out.translated({0.0f, static_cast<float>(s->offset_y)}), r12, s->blur, s->colour);
    }
  });
  shadow_slot.close();
  components::surface_edge_paint(p, laid_out, 12, t, surface);
  ImGui::PopClipRect();
  area.settle(laid_out);
  result.rect = laid_out;

  const bool popup = area.popup_open();
  if (area.topmost() && sheet.close_on_escape && !popup && runtime::consume_escape_key(ctx)) {
    result.close_requested = true;
  }
  if (area.remembered() && area.topmost() && sheet.dismiss_on_click_outside && !popup &&
      components::clicked_outside_rect(ctx, area.backdrop(), laid_out)) {
    result.close_requested = true;
  }
  return result;
}

}  // namespace orvix_kit::dialogs::surface
