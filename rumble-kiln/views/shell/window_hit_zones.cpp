/*
 * Maps a point to a window action by testing rectangles in a fixed order of precedence, and keeps
 * those rectangles in the kit context's memory under one key shared by load and store.
 */
#include "rumble-kiln/views/shell/window_hit_zones.hpp"

#include "orvix-kit/components/window_chrome.hpp"

namespace rumble_kiln::views::shell {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;

namespace {
const rt::KitId kZonesKey = rt::kit_id("rumble-kiln-window-hit-zones");

WindowHit hit_of(kc::ResizeDirection d) {
  switch (d) {
    case kc::ResizeDirection::north: return WindowHit::resize_n;
    case kc::ResizeDirection::south: return WindowHit::resize_s;
    case kc::ResizeDirection::east: return WindowHit::resize_e;
    case kc::ResizeDirection::west: return WindowHit::resize_w;
    case kc::ResizeDirection::north_west: return WindowHit::resize_nw;
    case kc::ResizeDirection::north_east: return WindowHit::resize_ne;
    case kc::ResizeDirection::south_west: return WindowHit::resize_sw;
    case kc::ResizeDirection::south_east: return WindowHit::resize_se;
  }
  // Reached only when d matches no case above; the point is then left to the frame.
  return WindowHit::none;
}
}  // namespace

WindowHit shell_window_hit_test(const ShellHitZones& zones, float x, float y) {
  const rt::Vec2 p{x, y};
  if (!zones.window.contains(p)) return WindowHit::none;
  // Computed once because it vetoes both the resize bands and the drag zone below.
  const bool on_controls = zones.controls && zones.controls->contains(p);
  if (zones.resizable && !on_controls) {
    // Tested before the drag zone, so a point 3 points below the window's top edge resizes even
    // where the bar also covers it.
    if (auto d = kc::resize_zone_at(zones.window, p)) return hit_of(*d);
  }
  if (!zones.drag || !zones.drag->contains(p) || on_controls) return WindowHit::none;
  // The second bound stops a count of 9 from reading past the 8 array slots.
  for (std::uint8_t i = 0; i < zones.exclusion_count && i < kMaxHitExclusions; ++i) {
    if (zones.exclusions[i].contains(p)) return WindowHit::none;
  }
  return WindowHit::drag;
}

std::optional<ShellHitZones> shell_hit_zones_load(const rt::KitContext& ctx) {
  return ctx.memory().load<ShellHitZones>(kZonesKey);
}

void shell_hit_zones_store(rt::KitContext& ctx, const ShellHitZones& zones) { ctx.memory().store(kZonesKey, zones); }

}  // namespace rumble_kiln::views::shell
