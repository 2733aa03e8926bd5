#pragma once
// The popover's placement beside, above or below its anchor inside the safe
// rectangle, and its dismissal rule (Escape, or a press outside both the
// popover and its anchor that lands on no floating layer).
#include <cstdint>
#include <functional>
#include <optional>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/painter.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {

using runtime::LayerId;
using runtime::Rect;

struct Popover {
  runtime::KitId id = runtime::kNoId;
  Rect anchor;
  float max_width = 0.0f;      // NaN: no limit
  std::uint8_t placement = 0;  // 0 below, 1 above, 2 beside (left) preferred
};

struct PopoverPlacement {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float estimated_height = 180.0f;
  bool beside = false;
  bool above = false;
};
// measured_height: the area's last height (none or ≤ 1: 180 is assumed).
PopoverPlacement popover_place(const Popover& p, Rect safe, std::optional<float> measured_height);

struct PopoverDismissInput {
  bool popup_open_at_start = false;
  bool popup_open_now = false;
  bool escape = false;  // one Escape press consumed
  // The press outside both rectangles this pass, and the layer under it.
  bool press_outside = false;
  std::optional<LayerId> layer_under_press;
};
bool popover_should_close(const PopoverDismissInput& in);

// Draws into the region it is given (fixed width) and returns the height used.
using PopoverContent = std::function<float(runtime::Region&)>;

// A floating window beside, above or below the anchor while *open is true;
// Escape or a press outside it and its anchor on no floating layer sets
// *open to false (it is still drawn in that pass). Returns the rectangle
// it occupied, or none when closed.
std::optional<Rect> popover_show(const Popover& popover, runtime::Region& region, bool& open,
                                 const PopoverContent& content);

// The floating frame of popovers and overlays: raised fill, border, radius
// 10 and drop shadow.
void paint_floating_frame(const runtime::KitPainter& p, Rect rect, const theme::ThemeTokens& t);
// Its inner top highlight, painted over the content once that is drawn.
void paint_floating_highlight(const runtime::KitPainter& p, Rect rect, const theme::ThemeTokens& t);
// The kit's overlay box, 30 points in from the anchor on every side, in a
// floating window; returns its rectangle.
Rect overlay_frame_show(runtime::Region& region, Rect anchor, const PopoverContent& content);

}  // namespace orvix_kit::components
