#pragma once
// The kit's side panel: a band along one side of a region with a fixed or
// user-resizable size (remembered in kit memory), inner margins, a fill and
// per-corner radii. The status bar and the window's title bar and side panels
// are built on it.
#include <cstdint>
#include <functional>

#include "orvix-kit/runtime/region.hpp"

namespace orvix_kit::components {

enum class PanelSide : std::uint8_t { left, right, top, bottom };

struct SidePanel {
  PanelSide side = PanelSide::bottom;
  float default_size = 29.0f;
  runtime::KitId id = runtime::kNoId;
  float min_size = 29.0f;
  float max_size = 29.0f;
  runtime::Margin margin;
  primitives::Colour fill;
  runtime::CornerRadius radius;
  bool resizable = false;
};

struct SidePanelResponse {
  runtime::Rect rect;     // the whole panel
  runtime::Rect content;  // inside the margins
  runtime::Rect rest;     // what the panel leaves of the region
  bool resized = false;
};

using PanelContent = std::function<void(runtime::Region&)>;

// The size in effect: the remembered size (default when none), clamped.
float side_panel_size(const runtime::KitContext& ctx, const SidePanel& panel);
SidePanelResponse side_panel_show_resizable(const SidePanel& panel, runtime::Region& region,
                                            const PanelContent& content);

}  // namespace orvix_kit::components
