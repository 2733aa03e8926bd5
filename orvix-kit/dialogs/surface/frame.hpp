#pragma once
// The floating area a modal or sheet is shown in: a full-window Dear ImGui
// window brought to the front each frame (so nothing below it takes the
// pointer), registered as a modal layer of the kit, holding the scrim and a
// panel centred on the screen. It remembers the panel's size between frames
// under the area id, reports the backdrop (the window outside the panel) as
// a response, and tells whether it is the topmost modal and whether a popup
// was open when it began.
#include <optional>

#include "orvix-kit/components/modal_layer.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace orvix_kit::dialogs::surface {

using runtime::KitContext;
using runtime::KitId;
using runtime::Rect;
using runtime::Region;
using runtime::Vec2;

struct SurfaceAreaRecord {
  Rect rect;
};

// Any Dear ImGui popup (a menu or a select list) is open.
bool any_popup_open();

class SurfaceArea {
 public:
  // size_estimate: the panel's size when none is remembered yet.
  SurfaceArea(Region& parent, KitId area, Vec2 size_estimate, Vec2 offset);
  ~SurfaceArea();
  SurfaceArea(const SurfaceArea&) = delete;
  SurfaceArea& operator=(const SurfaceArea&) = delete;

  Rect panel() const { return panel_; }
  bool topmost() const { return topmost_; }
  bool popup_open() const { return popup_open_; }
  // A size was remembered from an earlier frame.
  bool remembered() const { return remembered_.has_value(); }
  const components::BackdropResponse& backdrop() const { return backdrop_; }
  // The whole window, painting on the area's draw list.
  Region& region() { return region_; }
  // The panel as laid out this frame: remembered, and a repaint asked for
  // when it differs from the remembered size by more than half a point.
  void settle(Rect laid_out);

 private:
  KitContext& ctx_;
  KitId area_;
  std::optional<Rect> remembered_;
  Rect panel_;
  bool topmost_ = false;
  bool popup_open_ = false;
  components::BackdropResponse backdrop_;
  Region region_;
};

}  // namespace orvix_kit::dialogs::surface
