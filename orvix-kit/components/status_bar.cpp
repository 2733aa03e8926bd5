/*
 * Shares one row between a status message on the left and a readout on the right, and paints both
 * in a bottom panel. status_bar_panel_show measures the two texts, passes their widths to
 * status_row_layout and paints from the result, so the layout rules need no drawing context. The
 * message's kind, 1 to 4 or anything else, selects its colour and icon and whether it sits in a
 * pill or beside a dot.
 */
#include "orvix-kit/components/status_bar.hpp"

#include <algorithm>

#include <imgui.h>

#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/components/side_panel.hpp"
#include "orvix-kit/components/window_chrome.hpp"
#include "orvix-kit/runtime/input_focus.hpp"

namespace orvix_kit::components {

std::string status_readout_text(const StatusBar& bar) {
  // A performance string that is set wins even when it is empty; the parts are then ignored and
  // there is no readout.
  if (bar.performance) return *bar.performance;
  std::string out;
  for (const std::string& part : bar.performance_parts) {
    if (part.empty()) continue;
    // Tests the output rather than the index, so skipped parts leave no stray separator: "", "a",
    // "", "b" gives a and b with one dot between them.
    if (!out.empty()) out += " \u00b7 ";
    out += part;
  }
  return out;
}

// For x0 0, x1 400, kind 2, wp 80 and ws 100: the readout takes 80 and the gap 8, the text runs
// from 26 to 304 with room for 278, and the pill is 8 + 100 + 26 = 134 wide. With ws 300 the text
// is cut and the pill grows to 8 + 278 + 26 = 312, ending just where the gap begins.
StatusRowLayout status_row_layout(float x0, float x1, std::uint8_t kind, float wp, float ws) {
  StatusRowLayout l;
  const float width = std::max(x1 - x0, 0.0f);
  // A long readout gets at most half the row, so it cannot crowd out the message.
  l.readout_width = std::min(width * 0.5f, std::max(wp, 0.0f));
  // On a very narrow row the gap shrinks to what the readout leaves; without a readout there is
  // none.
  l.gap = l.readout_width > 0.0f ? std::min(x1 - x0 - l.readout_width, 8.0f) : 0.0f;
  const float lr = x1 - l.readout_width - l.gap;
  if (kind >= 1 && kind <= 4) {
    l.text_x = x0 + 26.0f;
    l.right_limit = std::min(x1, lr) - 8.0f;
  } else {
    l.text_x = x0 + 14.0f;
    l.right_limit = std::min(x1, lr);
  }
  l.text_room = std::max(l.right_limit - l.text_x, 0.0f);
  if (kind >= 1 && kind <= 4) l.pill_width = std::min(8.0f + std::min(ws, l.text_room) + 26.0f, width);
  // The half-point tolerance keeps a tiny measuring difference from counting as a cut.
  l.cut = ws > l.text_room + 0.5f;
  return l;
}

runtime::CornerRadius status_bar_corners(bool rounded, bool maximized, bool fullscreen) {
  if (!rounded || maximized || fullscreen) return {};
  return {0, 0, 10, 10};
}

// Tints the text colour instead of replacing it. For kinds 1 to 4 the dark theme takes a smaller
// share of the kind's colour than the light one.
primitives::Colour status_kind_colour(const theme::ThemeTokens& t, std::uint8_t kind) {
  const bool d = t.dark;
  switch (kind) {
    case 1: return primitives::colour_lerp(t.text, t.accent_strong, d ? 0.35f : 0.65f);
    case 2: return primitives::colour_lerp(t.text, t.success, d ? 0.32f : 0.62f);
    case 3: return primitives::colour_lerp(t.text, t.warning, d ? 0.38f : 0.68f);
    case 4: return primitives::colour_lerp(t.text, t.danger, d ? 0.36f : 0.72f);
    default: return primitives::colour_lerp(t.text, t.muted, 0.35f);
  }
}

// Has a value for exactly the kinds 1 to 4. The panel dereferences it under the same range test,
// so a new kind must be added here, in that test and in status_row_layout together.
std::optional<std::uint8_t> status_kind_icon(std::uint8_t kind) {
  switch (kind) {
    case 1: return 132;
    case 2: return 139;
    case 3: return 133;
    case 4: return 134;
    default: return std::nullopt;
  }
}

runtime::Rect status_bar_panel_show(runtime::Region& region, const StatusBar& bar) {
  runtime::KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::current_theme_tokens(region);
  const WindowFlags flags = viewport_window_flags(ctx);
  SidePanel panel;
  panel.side = PanelSide::bottom;
  panel.id = bar.id;
  panel.margin = {14.0f, 12.0f, 0.0f, 0.0f};
  panel.fill = t.surface;
  panel.radius = status_bar_corners(bar.rounded, flags.maximized, flags.fullscreen);
  const SidePanelResponse shown = side_panel_show_resizable(panel, region, [&](runtime::Region& inner) {
    const runtime::Rect row = inner.rect();
    const float x0 = row.min.x;
    const float x1 = row.max.x;
    const float cy = row.centre().y;
    ControlResponse status_row;
    status_row.id = runtime::kit_id(bar.id, "status");
    status_row.rect = row;
    // Describes the row with the full message, whether or not the painted text is cut.
    describe_control(ctx, status_row, runtime::A11yRole::label, bar.status);
    const std::string readout = status_readout_text(bar);
    const float wp = readout.empty() ? 0.0f : overlay_text_size(ctx, readout, 11.0f).x;
    const float ws = overlay_text_size(ctx, bar.status, 11.5f).x;
    const StatusRowLayout l = status_row_layout(x0, x1, bar.kind, wp, ws);
    const runtime::KitPainter p = inner.painter();
    if (l.readout_width > 0.0f) {
      const FittedLine shown = overlay_fit_line(ctx, readout, 11.0f, l.readout_width);
      // Measured again after fitting, because the fitted text can be narrower than its space and
      // must still end at the right edge.
      const float w = overlay_text_size(ctx, shown.text, 11.0f).x;
      ImGui::PushClipRect(ImVec2(x1 - l.readout_width, row.min.y), ImVec2(x1, row.max.y), true);
      overlay_text(inner, {x1 - std::min(w, l.readout_width), cy - 5.5f}, shown.text, 11.0f, t.muted);
      ImGui::PopClipRect();
    }
    const primitives::Colour c = status_kind_colour(t, bar.kind);
    if (bar.kind >= 1 && bar.kind <= 4) {
      // A pill too narrow to enclose the icon, which ends at 19.5, is left out, while the icon is
      // still painted.
      if (l.pill_width > 20.0f) {
        const runtime::Rect pill{{x0, cy - 10.5f}, {x0 + l.pill_width, cy + 10.5f}};
        p.fill_rect(pill, runtime::CornerRadiusF{6, 6, 6, 6}, primitives::colour_scaled(c, t.dark ? 0.14f : 0.11f));
        p.stroke_rect(pill, runtime::CornerRadiusF{6, 6, 6, 6},
                      runtime::Stroke{1.0f, primitives::colour_scaled(c, t.dark ? 0.36f : 0.32f)},
                      runtime::StrokeKind::inside);
      }
      paint_overlay_icon(p, *status_kind_icon(bar.kind), {{x0 + 6.5f, cy - 6.5f}, {x0 + 19.5f, cy + 6.5f}}, c);
    } else {
      p.fill_circle({x0 + 3.5f, cy}, 3.2f, c);
    }
    if (l.text_room > 4.0f) {
      // Cut where it overflows and ended with an ellipsis.
      const FittedLine shown = overlay_fit_line(ctx, bar.status, 11.5f, l.text_room);
      ImGui::PushClipRect(ImVec2(l.text_x, row.min.y), ImVec2(l.right_limit, row.max.y), true);
      overlay_text(inner, {l.text_x, cy - 5.75f}, shown.text, 11.5f, c);
      ImGui::PopClipRect();
    }
    const std::optional<runtime::Vec2> pointer = ctx.input().pointer;
    // The tooltip appears only when it adds something: a detail, or a message that was cut. The
    // response is made up here because the row is not an interactive control.
    if (pointer && row.contains(*pointer) && (bar.detail || l.cut)) {
      ControlResponse hover;
      hover.hovered = true;
      attach_hover_text(inner, hover, bar.detail ? bar.status + "\n" + *bar.detail : bar.status);
    }
  });
  // Painted after the panel, along its top edge; the half-point offset makes the one-point line
  // fill exactly the first point of its height.
  region.painter().line_segment({shown.rect.min.x, shown.rect.min.y + 0.5f},
                                {shown.rect.max.x, shown.rect.min.y + 0.5f}, runtime::Stroke{1.0f, t.border});
  return shown.rect;
}

}  // namespace orvix_kit::components
