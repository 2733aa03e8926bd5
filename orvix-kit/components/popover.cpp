#include "orvix-kit/components/popover.hpp"

#include <algorithm>
#include <cmath>

namespace orvix_kit::components {

PopoverPlacement popover_place(const Popover& p, Rect s, std::optional<float> measured_height) {
  PopoverPlacement out;
  const Rect a = p.anchor;
  const float w = std::isnan(p.max_width) ? s.width() : std::min(p.max_width, s.width());
  out.width = w;
  if (p.placement == 2 && a.min.x - w - 8.0f >= s.min.x) {
    out.beside = true;
    out.x = std::min(a.min.x - w - 8.0f, s.max.x - w);
  } else {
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
  out.above = p.placement == 1 ? (above >= 100.0f || above >= below) : (below < 150.0f && above > below);
  out.y = out.above ? std::max(s.min.y, a.min.y - out.estimated_height - 6.0f) : std::min(a.max.y + 6.0f, floor_y);
  return out;
}

bool popover_should_close(const PopoverDismissInput& in) {
  if (in.popup_open_at_start) return false;
  if (in.popup_open_now) return in.escape;
  if (in.escape) return true;
  if (!in.press_outside) return false;
  return !in.layer_under_press || in.layer_under_press->order <= runtime::LayerOrder::middle;
}

}  // namespace orvix_kit::components
