/*
 * Shows content taller than its view by drawing it shifted up, and turns wheel and bar input into
 * that shift. The offset, content height and drag are kept in the context's memory under a key
 * made from the area's id. A frame loads them, applies the wheel and then the bar, runs the
 * content callback, paints the bar over it, and stores the result. The content's height is known
 * only after the callback, so input and bar work with the last frame's height and a noticeable
 * change asks for another frame.
 */
#include "orvix-kit/components/scroll_area.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/pointer_owner.hpp"

namespace orvix_kit::components {

namespace rt = runtime;

namespace {

// The child window only clips and layers the content. Scrolling, the bar and pointer handling are
// done here, so Dear ImGui's own versions are switched off.
constexpr ImGuiWindowFlags kAreaWindowFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                              ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings |
                                              ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs;

rt::KitId state_key(rt::KitId id) { return rt::kit_id(id, "orvix-scroll-area"); }

// While the bar has the pointer, the content is drawn as if the pointer
// were gone and the presses on the bar never happened; the input is
// restored afterwards.
class PointerTakenByBar {
 public:
  // Only presses inside the bar are removed; releases stay, so a control held in the content can
  // still see its release. When the bar does not have the pointer, nothing is copied or changed.
  PointerTakenByBar(rt::KitContext& ctx, rt::Rect bar, bool taken) : in_(ctx.input_mut()) {
    if (!taken) return;
    saved_pointer_ = in_.pointer;
    saved_events_ = in_.events;
    in_.pointer.reset();
    std::erase_if(in_.events, [&](const rt::InputEvent& e) {
      const auto* b = std::get_if<rt::PointerButtonEvent>(&e);
      return b != nullptr && b->pressed && bar.contains(b->pos);
    });
    active_ = true;
  }
  // Whole copies are put back, so a change the content makes to the pointer or the event list
  // lasts only until here.
  ~PointerTakenByBar() {
    if (!active_) return;
    in_.pointer = saved_pointer_;
    in_.events = std::move(saved_events_);
  }
  PointerTakenByBar(const PointerTakenByBar&) = delete;
  PointerTakenByBar& operator=(const PointerTakenByBar&) = delete;

 private:
  rt::InputState& in_;
  std::optional<rt::Vec2> saved_pointer_;
  std::vector<rt::InputEvent> saved_events_;
  bool active_ = false;
};

// Adds up the frame's wheel events in points. Two events of -1 line at 40 points per line give
// -80, which the caller subtracts, moving the offset 80 further down.
float wheel_delta(const rt::InputState& in, float line) {
  float d = 0.0f;
  for (const rt::InputEvent& e : in.events) {
    if (const auto* w = std::get_if<rt::WheelEvent>(&e))
      d += w->unit == rt::WheelUnit::lines ? w->delta.y * line : w->delta.y;
  }
  return d;
}

}  // namespace

// The handle is to the view as the view is to the content. A view of 200 with content of 800 gives
// a handle of 50, if the style's minimum allows, and an offset of 300 out of 600 puts it 75 below
// the top.
ScrollBarGeometry scroll_bar_geometry(const rt::ScrollStyle& style, rt::Rect view, float content, float offset,
                                      bool expanded) {
  const float view_h = std::max(view.height(), 0.0f);
  const float width = style.floating && !expanded ? style.floating_width : style.bar_width;
  const float right = view.max.x - style.bar_outer_margin;
  ScrollBarGeometry g;
  g.track = {{right - width, view.min.y}, {right, view.max.y}};
  // Always uses the full bar width, so a thin floating bar can be reached before it has widened.
  g.sense = {{right - style.bar_width, view.min.y}, {right, view.max.y}};
  // The minimum length is applied first and the view's height last, so the handle never outgrows a
  // very short view.
  const float handle =
      std::min(std::max(content > 0.0f ? view_h * view_h / content : view_h, style.handle_min_length), view_h);
  const float max_offset = std::max(content - view_h, 0.0f);
  const float t = max_offset > 0.0f ? std::clamp(offset / max_offset, 0.0f, 1.0f) : 0.0f;
  const float top = view.min.y + (view_h - handle) * t;
  g.handle = {{g.track.min.x, top}, {g.track.max.x, top + handle}};
  return g;
}

ScrollAreaState scroll_area_state(const rt::KitContext& ctx, rt::KitId id) {
  return ctx.memory().load_or<ScrollAreaState>(state_key(id), ScrollAreaState{});
}

// Loading the whole state first keeps the content height and any drag. Only the lower bound can be
// applied here, as the view's height is not at hand.
void scroll_area_set_offset(rt::KitContext& ctx, rt::KitId id, float offset) {
  ScrollAreaState s = scroll_area_state(ctx, id);
  s.offset = std::max(offset, 0.0f);
  ctx.memory().store(state_key(id), s);
}

// The steps depend on their order: the wheel and bar settle the offset before the content is
// placed with it, and the new height is applied only after everything is painted.
ScrollAreaOutput scroll_area_show(rt::Region& parent, const ScrollArea& area,
                                  const std::function<float(rt::Region&)>& content) {
  rt::KitContext& ctx = parent.ctx();
  const rt::ScrollStyle& style = parent.style().spacing.scroll;
  const rt::Visuals& visuals = parent.style().visuals;
  ScrollAreaState s = scroll_area_state(ctx, area.id);
  const ScrollAreaState before = s;
  const rt::Rect view = area.view;
  const float view_h = std::max(view.height(), 0.0f);
  // With fit_content this is the last frame's height, so an area shown for the first time starts
  // at 0 and gets its real height on the next frame.
  const float shown_h = area.fit_content ? std::min(s.content, view_h) : view_h;
  const rt::Rect shown{view.min, {view.max.x, view.min.y + shown_h}};
  const rt::InputState& in = ctx.input();
  const bool pointer_over =
      in.pointer && shown.contains(*in.pointer) && rt::pointer_reaches_current_window(ctx, *in.pointer);

  if (pointer_over) {
    if (const float d = wheel_delta(in, area.wheel_line); d != 0.0f) {
      s.offset -= d;
      // A wheel step ends a drag, which then starts again only with a new press on the bar.
      s.dragging = false;
    }
  }
  float max_offset = std::max(s.content - shown_h, 0.0f);
  s.offset = std::clamp(s.offset, 0.0f, max_offset);

  // The bar, from the last frame's content height.
  const bool scrollable = max_offset > 0.0f;
  bool bar_hovered = false;
  if (scrollable) {
    // Hit testing uses the expanded geometry even while the bar is drawn thin.
    const ScrollBarGeometry g = scroll_bar_geometry(style, shown, s.content, s.offset, true);
    const ControlResponse r = control_interact(parent, rt::kit_id(area.id, "bar"), g.sense, kSenseDrag);
    bar_hovered = r.hovered;
    // A handle as tall as the view has no room to travel; the floor of 1 avoids dividing by zero
    // below.
    const float travel = std::max(shown_h - g.handle.height(), 1.0f);
    if (r.pressed_now && r.press_pos) {
      s.dragging = true;
      // A press on the handle keeps the point it took hold of. A press elsewhere on the bar takes
      // the handle by its middle, which centres it under the pointer.
      s.grab = g.handle.contains(*r.press_pos) ? r.press_pos->y - g.handle.min.y : g.handle.height() * 0.5f;
    }
    if (!r.held) s.dragging = false;
    if (s.dragging && (in.pointer || r.press_pos)) {
      const float y = (in.pointer ? *in.pointer : *r.press_pos).y;
      // The reverse of the handle placement: with 200 shown, content 800 and a 50-point handle, a
      // pointer 100 below the top with grab 25 gives 75 / 150 * 600 = 300.
      s.offset = std::clamp((y - s.grab - shown.min.y) / travel * max_offset, 0.0f, max_offset);
    }
  } else {
    s.dragging = false;
  }
  const bool expanded = scrollable && (bar_hovered || s.dragging);
  const float reserve = scrollable && style.floating ? style.floating_allocated_width : 0.0f;

  // Without a running Dear ImGui frame the callback is still called and measured, but no child
  // window is opened.
  const bool imgui = ctx.in_frame() && ImGui::GetCurrentContext() != nullptr;
  // A view that fits its content clips at its full height: content that
  // grew since the last frame is not cut off for a frame.
  const rt::Rect clip{{view.min.x - area.clip_margin_x, view.min.y}, {view.max.x + area.clip_margin_x, view.max.y}};
  float used = 0.0f;
  if (imgui) {
    ImGui::PushClipRect(ImVec2(clip.min.x, clip.min.y), ImVec2(clip.max.x, clip.max.y), true);
    ImGui::SetCursorScreenPos(ImVec2(clip.min.x, clip.min.y));
    // Dear ImGui reads a child size of 0 as "use the space left", so both sides are kept at 1 or
    // more.
    ImGui::BeginChild(static_cast<ImGuiID>(rt::imgui_id(area.id)),
                      ImVec2(std::max(clip.width(), 1.0f), std::max(clip.height(), 1.0f)), false, kAreaWindowFlags);
  }
  {
    const ScrollBarGeometry sense = scroll_bar_geometry(style, shown, s.content, s.offset, true);
    // The enclosing braces end this guard right after the callback, so the input is whole again
    // for the code that follows.
    const PointerTakenByBar taken(ctx, sense.sense, expanded);
    rt::Region inner(ctx, area.id,
                     rt::Rect{{view.min.x, view.min.y - s.offset}, {view.max.x - reserve, view.max.y - s.offset}},
                     parent.style_ptr(), &parent);
    // A missing callback or a negative height counts as empty content.
    used = content ? std::max(content(inner), 0.0f) : 0.0f;
  }
  if (scrollable) {
    // Dormant, hovered over the area, or held: the style's opacities.
    const bool interacting = expanded;
    const float bg_opacity = interacting    ? style.interact_background_opacity
                             : pointer_over ? style.active_background_opacity
                                            : style.dormant_background_opacity;
    const float handle_opacity = interacting    ? style.interact_handle_opacity
                                 : pointer_over ? style.active_handle_opacity
                                                : style.dormant_handle_opacity;
    // Uses the same content height as the drag above, so the handle is painted where the pointer
    // took hold of it.
    const ScrollBarGeometry g = scroll_bar_geometry(style, shown, s.content, s.offset, expanded);
    const rt::WidgetVisuals& w =
        s.dragging ? visuals.widgets.active : (bar_hovered ? visuals.widgets.hovered : visuals.widgets.inactive);
    // Without foreground colouring the handle takes the state's outline tone:
    // the widgets' fill is the panels' own colour, which would hide it.
    const primitives::Colour handle_colour = style.foreground_colour ? w.fg_stroke.colour : w.bg_stroke.colour;
    const float radius = g.track.width() * 0.5f;
    const rt::Region bar(ctx, rt::kit_id(area.id, "bar"), shown, parent.style_ptr(), &parent);
    const rt::KitPainter painter = bar.painter();
    if (expanded) {
      painter.fill_rect(g.track, {radius, radius, radius, radius},
                        primitives::colour_scaled(visuals.extreme_bg, bg_opacity));
    }
    painter.fill_rect(g.handle, {radius, radius, radius, radius},
                      primitives::colour_scaled(handle_colour, handle_opacity));
  }
  // Has to be fetched before EndChild, while the child is still the current window.
  ImDrawList* list = imgui ? ImGui::GetWindowDrawList() : nullptr;
  if (imgui) {
    ImGui::EndChild();
    ImGui::PopClipRect();
  }

  s.content = used;
  const float final_shown = area.fit_content ? std::min(used, view_h) : view_h;
  max_offset = std::max(used - final_shown, 0.0f);
  // Content that shrank may leave the offset too far down: going from 800 to 500 in a view of 200
  // pulls 600 back to 300.
  s.offset = std::clamp(s.offset, 0.0f, max_offset);
  // The half-point margin stops tiny measuring differences from asking for frames without end.
  if (std::fabs(s.content - before.content) > 0.5f || s.dragging != before.dragging) {
    ctx.request_repaint();
  }
  ctx.memory().store(state_key(area.id), s);
  return {used, final_shown, s.offset, scrollable, list};
}

}  // namespace orvix_kit::components
