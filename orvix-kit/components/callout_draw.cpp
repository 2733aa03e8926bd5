#include <algorithm>
#include <cmath>

#include "orvix-kit/components/callout.hpp"
#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/primitives/paint.hpp"
#include "orvix-kit/dialogs/motion/effects.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {
namespace {

using primitives::Colour;
using runtime::Rect;
using runtime::Vec2;

struct CalloutColours {
  Colour tone;
  Colour fill;
  Colour outline;
  Colour secondary;
};

CalloutColours callout_colours(const theme::ThemeTokens& t, std::uint8_t tone) {
  CalloutColours c;
  c.tone = tone == 0 || tone > 4 ? t.muted : theme::tone_colour(t, tone);
  if (tone == 0 || tone > 4) {
    c.fill = t.surface;
    c.outline = primitives::colour_lerp(t.surface, t.border, 0.35f);
  } else {
    c.fill = primitives::colour_lerp(t.raised, c.tone, t.dark ? 0.09f : 0.055f);
    c.outline = primitives::colour_lerp(c.fill, c.tone, t.dark ? 0.18f : 0.14f);
  }
  c.secondary = primitives::colour_lerp(t.text, t.muted, 0.62f);
  return c;
}

void separator(const Region& r, float x0, float x1, float y, const theme::ThemeTokens& t) {
  const float a = x0 + 12.0f;
  const float b = std::max(x1 - 12.0f, a);
  r.painter().line_segment({a, y + 0.5f}, {b, y + 0.5f},
                           runtime::Stroke{1.0f, primitives::colour_lerp(t.border, t.surface, t.dark ? 0.42f : 0.35f)});
}

}  // namespace

CalloutResponse callout_show(const CalloutSpec& desc, Region& region) {
  runtime::KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::current_theme_tokens(region);
  const CalloutColours c = callout_colours(t, desc.tone);
  const Rect outer = region.rect();
  const float w = std::max(outer.width() - 26.0f, 1.0f);
  const std::optional<float> label_w =
      desc.action_label ? std::optional<float>(text_width(*desc.action_label, 12.0f)) : std::nullopt;
  const CalloutMetrics m = callout_metrics(w, label_w, desc.dismissible);
  const runtime::KitId id = runtime::kit_id(region.id(), desc.id_salt);
  Region box_region(ctx, id, outer, region.style_ptr(), &region);
  const icons::IconId icon = callout_icon(desc.icon, desc.tone);
  const float button_h = button_size(SizeVariant::small, t).height;
  CalloutResponse out;
  const float x0 = outer.min.x + 13.0f;
  float y = outer.min.y + 10.0f;
  const runtime::KitPainter p = region.painter();
  runtime::PaintSlot box(p.draw_list());
  const auto close = [&](Vec2 at) {
    if (overlay_close_button(box_region, "close", runtime::rect_from_size(at, {30, 30}), desc.close_label.value_or(""),
                             IconButtonSize::small)) {
      out.close_clicked = true;
    }
  };
  const auto action = [&](Vec2 at, float min_width) {
    KitButton b = overlay_kit_button(
        *desc.action_label, desc.tone == 4 ? ButtonVariant::danger_soft : ButtonVariant::secondary, SizeVariant::small);
    b.min_width = min_width;
    if (overlay_button(box_region, "action", at, b).clicked) out.action_clicked = true;
  };
  if (m.wide) {
    const Rect slot = runtime::rect_from_size({x0, y}, {24, 22});
    if (desc.tone != 0)
      p.fill_circle(slot.centre(), 11.0f, primitives::colour_scaled(c.tone, (t.dark ? 28.0f : 22.0f) / 255.0f));
    const Vec2 ic = slot.centre();
    paint_overlay_icon(p, icon, {{ic.x - 7.75f, ic.y - 7.75f}, {ic.x + 7.75f, ic.y + 7.75f}}, c.tone);
    const bool inline_action = m.action_inline && m.action_width > 0.0f;
    const float text_w =
        std::max(w - 20.0f - 4.0f - 10.0f - m.close_slot - (inline_action ? m.action_width + 10.0f : 0.0f), 1.0f);
    const float tx = x0 + 24.0f + 10.0f;
    float ty = y + overlay_text(region, {tx, y + 2.0f}, desc.title, 13.0f, t.text, text_w).y + 2.0f;
    if (!desc.body.empty()) ty += 3.0f + overlay_text(region, {tx, ty + 3.0f}, desc.body, 12.0f, c.secondary, text_w).y;
    float right = x0 + w;
    if (desc.dismissible) {
      close({right - 30.0f, y - 4.0f});
      right -= 36.0f;
    }
    if (inline_action) action({right - m.action_width, y - 1.0f}, m.action_width);
    y = std::max(ty, y + 22.0f);
  } else {
    paint_overlay_icon(p, icon, runtime::rect_from_size({x0, y}, {18.0f, 18.0f}), c.tone);
    if (desc.dismissible) close({x0 + w - 30.0f, y - 6.0f});
    y += 18.0f + 4.0f;
    y += overlay_text(region, {x0, y}, desc.title, 13.0f, t.text, w).y;
    if (!desc.body.empty()) y += 2.0f + overlay_text(region, {x0, y + 2.0f}, desc.body, 12.0f, c.secondary, w).y;
  }
  if (!m.action_inline && desc.action_label) {
    y += 8.0f;
    action({x0, y}, std::min(m.action_width, w));
    y += button_h;
  }
  out.rect = Rect{outer.min, {outer.max.x, y + 10.0f}};
  const runtime::CornerRadiusF r8{8, 8, 8, 8};
  box.fill([&] {
    p.fill_rect(out.rect, r8, c.fill);
    p.stroke_rect(out.rect, r8, runtime::Stroke{1.0f, c.outline}, runtime::StrokeKind::inside);
  });
  box.close();
  primitives::paint_inner_top_highlight(p, out.rect, runtime::CornerRadius::same(8),
                                        primitives::premultiply(255, 255, 255, t.dark ? 12 : 95));
  if (desc.hover_text && !desc.hover_text->empty()) {
    ControlResponse hover;
    hover.hovered = ctx.input().pointer && out.rect.contains(*ctx.input().pointer);
    attach_hover_text(region, hover, *desc.hover_text);
  }
  return out;
}

bool info_callout_paint(Region& region, const AboutInfo& info, const i18n::DialogTexts& texts, float* height) {
  if (height != nullptr) *height = 0.0f;
  if (info.build_details.empty() && !info.folder) return false;
  runtime::KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::current_theme_tokens(region);
  const Rect outer = region.rect();
  const float w = std::max(outer.width(), 180.0f);
  const float x0 = outer.min.x;
  const float x1 = x0 + w;
  float y = outer.min.y + 4.0f;
  const runtime::KitPainter p = region.painter();
  runtime::PaintSlot box(p.draw_list());
  const std::optional<Vec2> pointer = ctx.input().pointer;
  for (std::size_t i = 0; i < info.build_details.size(); ++i) {
    const BuildDetail& d = info.build_details[i];
    if (i > 0) {
      separator(region, x0, x1, y, t);
      y += 1.0f;
    }
    const Rect row{{x0, y}, {x0 + std::max(w, 160.0f), y + 30.0f}};
    const runtime::KitId row_id = runtime::kit_id(runtime::kit_id(info.id, "desc-fact"), static_cast<std::uint64_t>(i));
    const float h = dialogs::motion::dialog_hover_value(ctx, row_id, pointer && row.contains(*pointer));
    if (h > 0.005f) {
      const auto alpha = std::clamp(std::round(h * (t.dark ? 150.0f : 130.0f)), 0.0f, 255.0f);
      p.fill_rect({{row.min.x + 4.0f, row.min.y + 1.0f}, {row.max.x - 4.0f, row.max.y - 1.0f}},
                  runtime::CornerRadiusF{6, 6, 6, 6}, primitives::colour_scaled(t.subtle, alpha / 255.0f));
    }
    const Vec2 ls = overlay_text(region, {row.min.x + 12.0f, row.centre().y - 6.0f}, d.label, 11.8f, t.muted);
    const float label_end = row.min.x + 12.0f + ls.x;
    const float vsize = d.monospace ? 11.5f : 11.8f;
    const OverlayFace face = d.monospace ? OverlayFace::monospace : OverlayFace::body;
    const FittedLine value =
        overlay_fit_line(ctx, d.value, vsize, std::max(row.max.x - 12.0f - (label_end + 14.0f), 60.0f), face);
    const float vs = overlay_text_size(ctx, value.text, vsize, 0.0f, face).x;
    const float vx = std::max(row.max.x - 12.0f - vs, label_end + 10.0f);
    overlay_text(region, {vx, row.centre().y - 6.0f}, value.text, vsize, t.text, 0.0f, face);
    if (value.cut && pointer && row.contains(*pointer)) {
      ControlResponse hover;
      hover.hovered = true;
      attach_hover_text(region, hover, d.value);
    }
    y = row.max.y;
  }
  bool open_folder = false;
  if (info.folder) {
    if (!info.build_details.empty()) {
      separator(region, x0, x1, y, t);
      y += 1.0f;
    }
    const Rect row{{x0, y}, {x0 + std::max(w, 160.0f), y + 36.0f}};
    const KitButton b = overlay_kit_button(texts[11], ButtonVariant::quiet, SizeVariant::small, 51);
    Region folder_region(ctx, runtime::kit_id(info.id, "open-folder"), row, region.style_ptr(), &region);
    float right = row.max.x - 12.0f;
    const float bh = button_size(SizeVariant::small, t).height;
    open_folder = overlay_button_from_right(folder_region, "button", right, row.centre().y - bh * 0.5f, b).clicked;
    const float path_w = std::max(right - 10.0f - (row.min.x + 12.0f), 60.0f);
    overlay_text(region, {row.min.x + 12.0f, row.min.y + 4.0f}, info.folder->first, 11.2f, t.muted);
    const FittedLine path =
        overlay_fit_line(ctx, shorten_home_path(info.folder->second), 11.3f, path_w, OverlayFace::monospace);
    overlay_text(region, {row.min.x + 12.0f, row.min.y + 19.0f}, path.text, 11.3f, t.text, 0.0f,
                 OverlayFace::monospace);
    const Rect path_rect = runtime::rect_from_size({row.min.x + 12.0f, row.min.y + 17.0f}, {path_w, 16.0f});
    if (pointer && path_rect.contains(*pointer)) {
      ControlResponse hover;
      hover.hovered = true;
      attach_hover_text(region, hover, info.folder->second);
    }
    y = row.max.y;
  }
  const Rect frame{outer.min, {x1, y + 4.0f}};
  box.fill([&] {
    p.fill_rect(frame, runtime::CornerRadiusF{10, 10, 10, 10}, t.dark ? t.surface : t.background);
    p.stroke_rect(frame, runtime::CornerRadiusF{10, 10, 10, 10}, runtime::Stroke{1.0f, t.border},
                  runtime::StrokeKind::inside);
  });
  box.close();
  if (height != nullptr) *height = frame.height();
  return open_folder;
}

}  // namespace orvix_kit::components
