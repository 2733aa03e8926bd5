/*
 * Scrolls content whose height is known only once it has been drawn, so each pass works with the
 * height stored by the pass before.
 */
#include "rumble-kiln/views/panels/side/side_scroll.hpp"

#include <algorithm>
#include <variant>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/runtime/context.hpp"

namespace rumble_kiln::views::panels::side {

namespace rt = orvix_kit::runtime;

void vertical_scroll(rt::Region& parent, rt::KitId id, rt::Rect view,
                     const std::function<float(rt::Region&)>& content) {
  rt::KitContext& ctx = parent.ctx();
  const rt::KitId offset_key = rt::kit_id(id, "offset");
  const rt::KitId content_key = rt::kit_id(id, "content-h");
  const float height = std::max(view.height(), 0.0f);
  const float last_content = ctx.memory().load_or<float>(content_key, 0.0f);
  float offset = ctx.memory().load_or<float>(offset_key, 0.0f);
  if (const auto pointer = ctx.input().pointer; pointer && view.contains(*pointer)) {
    for (const rt::InputEvent& e : ctx.input().events) {
      if (const auto* w = std::get_if<rt::WheelEvent>(&e)) {
        offset -= w->unit == rt::WheelUnit::lines ? w->delta.y * 40.0f : w->delta.y;
      }
    }
  }
  // With 500 points of content in a 200-point view the offset runs from 0 to 300; before any
  // height is stored the limit is 0.
  offset = std::clamp(offset, 0.0f, std::max(last_content - height, 0.0f));
  rt::Region inner(ctx, id, rt::Rect{{view.min.x, view.min.y - offset}, {view.max.x, view.max.y - offset}},
                   parent.style_ptr(), &parent);
  float used = 0.0f;
  {
    orvix_kit::components::ClipScope clip(parent.painter(), view);
    used = std::max(content(inner), 0.0f);
  }
  // This pass was placed with the old height, so a changed one needs another pass; differences up
  // to half a point are ignored.
  if (std::abs(used - last_content) > 0.5f) ctx.request_repaint();
  ctx.memory().store(content_key, used);
  // Clamped again with the new height, or content that just shrank would leave an offset past its
  // end.
  ctx.memory().store(offset_key, std::clamp(offset, 0.0f, std::max(used - height, 0.0f)));
}

}  // namespace rumble_kiln::views::panels::side
