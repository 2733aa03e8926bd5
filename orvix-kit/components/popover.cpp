/*
 * Places a floating box next to an anchor, draws the caller's content in a separate Dear ImGui
 * window and decides when the box closes. popover_show positions it with the height stored by the
 * previous pass, draws frame, content and highlight in that order, stores the newly measured
 * height and then applies popover_should_close. Placement and dismissal depend on their arguments
 * alone; the height lives in the context's memory. overlay_frame_show shares the painting but
 * takes its size from the anchor and has no dismissal.
 */
#include "orvix-kit/components/popover.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "orvix-kit/components/modal_layer.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "orvix-kit/primitives/paint.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace orvix_kit::components {

PopoverPlacement popover_place(const Popover& p, Rect s, std::optional<float> measured_height) {
  PopoverPlacement out;
  const Rect a = p.anchor;
  const float w = std::isnan(p.max_width) ? s.width() : std::min(p.max_width, s.width());
  out.width = w;
  // Beside needs the full width plus an 8-point gap left of the anchor: with the anchor at x 300,
  // a width of 200 and a safe area starting at 0, x becomes 92. Without that room, placement 2
  // follows the same rule as 0.
  if (p.placement == 2 && a.min.x - w - 8.0f >= s.min.x) {
    out.beside = true;
    out.x = std::min(a.min.x - w - 8.0f, s.max.x - w);
  } else {
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp
    // requires.
    out.x = std::clamp(a.min.x, s.min.x, std::max(s.min.x, s.max.x - w));
  }
  out.estimated_height = measured_height && *measured_height > 1.0f ? *measured_height : 180.0f;
  const float floor_y = std::max(s.min.y, s.max.y - 80.0f);
  if (out.beside) {
    out.y = std::clamp(a.min.y, s.min.y, floor_y);
    return out;
  }
  const float above = a.min.y - s.min.y;
  const float below = s.max.y - a.max.y;
  // A preference for above holds with 100 points of room there, or with at least as much as below.
  // Otherwise the box flips above only when fewer than 150 points remain below and above has more:
  // 120 below against 300 above flips, 160 below does not.
  out.above = p.placement == 1 ? (above >= 100.0f || above >= below) : (below < 150.0f && above > below);
  out.y = out.above ? std::max(s.min.y, a.min.y - out.estimated_height - 6.0f) : std::min(a.max.y + 6.0f, floor_y);
  return out;
}

bool popover_should_close(const PopoverDismissInput& in) {
  // A popup already open when the pass began keeps the popover open whatever the input. One opened
  // during the pass shields it from outside presses but not from Escape.
  if (in.popup_open_at_start) return false;
  if (in.popup_open_now) return in.escape;
  if (in.escape) return true;
  if (!in.press_outside) return false;
  return !in.layer_under_press || in.layer_under_press->order <= runtime::LayerOrder::middle;
}

namespace {

struct PopoverRecord {
  Rect rect;
};

// The layer under a point, from Dear ImGui's window under the pointer: the
// root window is the middle layer; any other window floats above it.
std::optional<LayerId> layer_under_pointer(const ImGuiWindow* popover_window) {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  const ImGuiWindow* w = g->HoveredWindow;
  if (w == nullptr) return std::nullopt;
  // The popover's own window counts as floating, so a press on it does not dismiss it even where
  // the window is taller than the measured content.
  if (w == popover_window) return LayerId{runtime::LayerOrder::foreground, w->ID};
  if (w->RootWindow != nullptr && std::string_view(w->RootWindow->Name) == "##orvix-root") {
    return LayerId{runtime::LayerOrder::middle, w->ID};
  }
  return LayerId{runtime::LayerOrder::foreground, w->ID};
}

// The frame's edge and shadow reach past the window's inner clip (inset by
// its padding): they are drawn within the screen instead.
class FloatingClip {
 public:
  // Passing false replaces the current clip instead of intersecting with it. No destructor undoes
  // the push, so end() has to run before ImGui::End, while the same window is current.
  explicit FloatingClip(const runtime::KitContext& ctx) {
    const runtime::Vec2 s = ctx.input().screen_size;
    ImGui::PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(s.x, s.y), false);
  }
  void end() const { ImGui::PopClipRect(); }
};

}  // namespace

void paint_floating_frame(const runtime::KitPainter& p, Rect rect, const theme::ThemeTokens& t) {
  const runtime::CornerRadiusF r10{10, 10, 10, 10};
  p.feathered_rect(rect.translated({0.0f, t.dark ? 18.0f : 14.0f}), r10, t.dark ? 44.0f : 36.0f,
                   primitives::premultiply(0, 0, 0, t.dark ? 168 : 36));
  p.fill_rect(rect, r10, t.raised);
  p.stroke_rect(rect, r10, runtime::Stroke{1.0f, t.border}, runtime::StrokeKind::inside);
}

void paint_floating_highlight(const runtime::KitPainter& p, Rect rect, const theme::ThemeTokens& t) {
  primitives::paint_inner_top_highlight(p, rect, runtime::CornerRadius::same(10),
                                        primitives::premultiply(255, 255, 255, t.dark ? 24 : 150));
}

Rect overlay_frame_show(runtime::Region& region, Rect anchor, const PopoverContent& content) {
  runtime::KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::theme_tokens_for(ctx);
  const Rect rect = anchor.expanded(-30.0f);
  char name[40];
  std::snprintf(name, sizeof name, "##orvix-overlay-%016llx", static_cast<unsigned long long>(region.id()));
  ImGui::SetNextWindowPos(ImVec2(rect.min.x, rect.min.y));
  // Dear ImGui takes a zero size as a request to auto-fit, so an anchor of 60 points or less still
  // gets one point.
  ImGui::SetNextWindowSize(ImVec2(std::max(rect.width(), 1.0f), std::max(rect.height(), 1.0f)));
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove);
  runtime::Region win(ctx, runtime::kit_id(region.id(), "overlay"), rect, region.style_ptr(), &region);
  const FloatingClip clip(ctx);
  paint_floating_frame(win.painter(), rect, t);
  runtime::Region inner =
      win.child("content", Rect{{rect.min.x + 12.0f, rect.min.y + 10.0f}, {rect.max.x - 12.0f, rect.max.y - 10.0f}});
  if (content) content(inner);
  paint_floating_highlight(win.painter(), rect, t);
  clip.end();
  ImGui::End();
  return rect;
}

std::optional<Rect> popover_show(const Popover& popover, runtime::Region& region, bool& open,
                                 const PopoverContent& content) {
  if (!open) return std::nullopt;
  runtime::KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::theme_tokens_for(ctx);
  const runtime::KitId area = runtime::kit_id(popover.id, "popover");
  const Rect safe = modal_safe_rect(ctx);
  const auto record = ctx.memory().load<PopoverRecord>(area);
  const PopoverPlacement pl =
      popover_place(popover, safe, record ? std::optional<float>(record->rect.height()) : std::nullopt);
  // Sampled before the content runs, because the content may open a popup itself and the dismissal
  // rule treats that case differently.
  const bool popup_at_start = dialogs::surface::any_popup_open();
  const float h = pl.estimated_height;
  // The placement may leave the lower part outside the safe area, so y is limited again by height:
  // a safe bottom of 800 and a height of 300 allow at most 500.
  const Rect rect =
      runtime::rect_from_size({pl.x, std::min(pl.y, std::max(safe.min.y, safe.max.y - h))}, {pl.width, h});

  char name[40];
  std::snprintf(name, sizeof name, "##orvix-popover-%016llx", static_cast<unsigned long long>(area));
  ImGui::SetNextWindowPos(ImVec2(rect.min.x, rect.min.y));
  ImGui::SetNextWindowSize(ImVec2(rect.width(), rect.height()));
  ImGui::Begin(name, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoFocusOnAppearing);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  runtime::Region win(ctx, area, rect, region.style_ptr(), &region);
  const runtime::KitPainter p = win.painter();
  const FloatingClip clip(ctx);
  paint_floating_frame(p, rect, t);
  const float inner = std::max(pl.width - 24.0f, 80.0f);
  runtime::Region body = win.child(
      "content", Rect{{rect.min.x + 12.0f, rect.min.y + 10.0f}, {rect.min.x + 12.0f + inner, rect.max.y - 10.0f}});
  const float used = content ? content(body) : 0.0f;
  paint_floating_highlight(p, rect, t);
  clip.end();
  const std::optional<LayerId> under = layer_under_pointer(window);
  ImGui::End();
  const Rect laid_out = runtime::rect_from_size(rect.min, {pl.width, used + 20.0f});
  // A first pass is drawn at 180 points; content using 120 stores 120 + 20 = 140 and requests
  // another pass, which measures 140 again and settles. The half-point tolerance stops tiny
  // differences from causing repaints.
  if (!record || std::fabs(record->rect.height() - laid_out.height()) > 0.5f) {
    ctx.memory().store(area, PopoverRecord{laid_out});
    ctx.request_repaint();
  }

  PopoverDismissInput in;
  in.popup_open_at_start = popup_at_start;
  if (!popup_at_start) {
    // Consumed after the content has run, so the content has the first chance at the key.
    in.escape = runtime::consume_escape_key(ctx);
    in.popup_open_now = dialogs::surface::any_popup_open();
    in.press_outside = runtime::input_press_outside(ctx, laid_out, popover.anchor).has_value();
    in.layer_under_press = under;
  }
  if (popover_should_close(in)) open = false;
  return laid_out;
}

}  // namespace orvix_kit::components
