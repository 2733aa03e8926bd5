#pragma once
// The floating area a modal or sheet is shown in: a full-window Dear ImGui
// window brought to the front each frame (so nothing below it takes the
// pointer), registered as a modal layer of the kit, holding the scrim and a
// panel centred on the screen. It remembers the panel's size between frames
// under the area id, reports the backdrop (the window outside the panel) as
// a response, and tells whether it is the topmost modal and whether a popup
// was open when it began.
//
// Input below the area: while an area was the topmost modal in the previous
// frame, the frame's key and pointer-button events are held back from
// everything drawn before it and handed to it when it begins; pointer-button
// events still unused when it ends are held back from what is drawn after it
// (that lies below it too). An area the caller stops showing stops holding
// input from the next frame on.
#include <optional>

struct ImDrawList;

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

// Fades what is drawn on a draw list between construction and apply(): the
// alpha of every vertex emitted in between is scaled by the opacity, so text
// and controls fade with the fills around them.
class VertexFade {
 public:
  explicit VertexFade(ImDrawList* list);
  // From the list's first vertex (a list that holds nothing else).
  VertexFade(ImDrawList* list, int start) : list_(list), start_(start) {}
  void apply(float opacity) const;

 private:
  ImDrawList* list_;
  int start_;
};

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
  bool holds_input_ = false;
  std::optional<Rect> remembered_;
  Rect panel_;
  bool topmost_ = false;
  bool popup_open_ = false;
  components::BackdropResponse backdrop_;
  Region region_;
};

}  // namespace orvix_kit::dialogs::surface
