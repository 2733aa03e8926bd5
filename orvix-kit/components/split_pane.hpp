#pragma once
// The split pane: a region divided into a fixed-side primary pane of
// user-adjustable size, an 8-point handle and a secondary pane taking the
// rest. The caller owns the stored size (NaN or infinite: the default); the
// pane writes it only when the user drags or double-clicks the handle, so
// clamping for a small window never overwrites it.
#include <cstdint>
#include <utility>

#include "orvix-kit/components/button.hpp"

namespace orvix_kit::components {

struct SplitPane {
  KitId id = runtime::kNoId;
  std::uint8_t fixed_side = 0;  // 0 left, 1 right, 2 top, 3 bottom
  float default_size = 0.0f;
  float min_primary = 0.0f;
  float min_secondary = 0.0f;
};

struct SplitRange {
  float lo = 0.0f;
  float hi = 0.0f;
};

// handle = min(total, 8); the primary size's range over the rest.
float split_handle_thickness(float total);
SplitRange split_pane_range(const SplitPane& desc, float total);
// The stored size (or the default when not finite) held to the range.
float split_pane_current_size(const SplitPane& desc, float stored, SplitRange range);

struct SplitPaneRects {
  Rect primary;
  Rect handle;
  Rect secondary;
};
SplitPaneRects split_pane_rects(std::uint8_t side, Rect area, float size, float handle);

// The handle's pointer logic: a press records the drag start under the
// handle id + "resize"; dragging moves the size within the range; a double
// click restores the default. Without window focus, or on a disabled
// handle, the record is dropped and nothing changes.
float split_pane_drag(const SplitPane& desc, Region& region, const ControlResponse& handle, float& stored,
                      SplitRange range, float current);
void split_pane_paint_handle(const SplitPane& desc, Region& region, const ControlResponse& handle, Rect rect,
                             const ThemeTokens& tokens);

struct SplitPaneFrame {
  SplitPaneRects rects;
  ControlResponse handle;
  ThemeTokens tokens;
  KitId id = runtime::kNoId;
};
// Layout, interaction and drag of one frame (split_pane_show's first half).
SplitPaneFrame split_pane_begin(const SplitPane& desc, Region& region, float& stored);

// Runs primary(Region&) and secondary(Region&) in the child regions
// "primary" and "secondary", then paints the handle over both.
template <class Primary, class Secondary>
void split_pane_show(const SplitPane& desc, Region& region, float& stored, Primary&& primary, Secondary&& secondary) {
  const SplitPaneFrame f = split_pane_begin(desc, region, stored);
  Region split(region.ctx(), f.id, region.rect(), region.style_ptr(), &region);
  {
    Region pane = split.child("primary", f.rects.primary);
    ClipScope clip(pane.painter(), f.rects.primary);
    std::forward<Primary>(primary)(pane);
  }
  {
    Region pane = split.child("secondary", f.rects.secondary);
    ClipScope clip(pane.painter(), f.rects.secondary);
    std::forward<Secondary>(secondary)(pane);
  }
  split_pane_paint_handle(desc, split, f.handle, f.rects.handle, f.tokens);
}

}  // namespace orvix_kit::components
