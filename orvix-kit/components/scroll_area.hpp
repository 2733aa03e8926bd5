#pragma once
// A vertical scroll area: the content is drawn shifted by the offset kept
// under the area's id, inside a child window clipped to the view (rows
// scrolled out of sight take no pointer), with the style's floating bar at
// its right edge. The wheel scrolls while the pointer is over the view; the
// bar's handle is dragged, and a press on the bar's track brings the handle
// under the pointer and drags from there.
#include <functional>

#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/runtime/style.hpp"

struct ImDrawList;

namespace orvix_kit::components {

struct ScrollArea {
  runtime::KitId id = runtime::kNoId;
  // Where the area shows. With fit_content the view is as tall as the
  // content up to this rectangle's height.
  runtime::Rect view;
  bool fit_content = false;
  // Points scrolled per wheel line.
  float wheel_line = 40.0f;
  // The clip reaches this far left and right of the view (content that
  // paints into the margins beside it, such as a sheet body's rows).
  float clip_margin_x = 0.0f;
};

struct ScrollAreaOutput {
  float content_height = 0.0f;
  float shown_height = 0.0f;  // the view's height as shown this frame
  float offset = 0.0f;        // after this frame's input
  bool bar_shown = false;
  // The child window's draw list the content and the bar went to (none
  // outside a frame).
  ImDrawList* draw_list = nullptr;
};

// What the area remembers between frames.
struct ScrollAreaState {
  float offset = 0.0f;
  float content = 0.0f;
  bool dragging = false;
  // Where along the handle the drag took hold (points from its top).
  float grab = 0.0f;
  friend constexpr bool operator==(const ScrollAreaState&, const ScrollAreaState&) = default;
};

// The bar's geometry for a view and its content, from the style.
struct ScrollBarGeometry {
  runtime::Rect track;   // the whole bar (its width follows hover)
  runtime::Rect handle;  // the part that shows the view
  runtime::Rect sense;   // where the pointer reaches the bar
};
// Only meaningful when content > view height (something to scroll).
ScrollBarGeometry scroll_bar_geometry(const runtime::ScrollStyle& style, runtime::Rect view, float content,
                                      float offset, bool expanded);

// content draws from its region's top and returns its height.
ScrollAreaOutput scroll_area_show(runtime::Region& parent, const ScrollArea& area,
                                  const std::function<float(runtime::Region&)>& content);

// The area's remembered state (default when it was never shown).
ScrollAreaState scroll_area_state(const runtime::KitContext& ctx, runtime::KitId id);
// Sets the offset the next frame starts from (clamped then to the content).
void scroll_area_set_offset(runtime::KitContext& ctx, runtime::KitId id, float offset);

}  // namespace orvix_kit::components
