#pragma once
// The headless kit fixture at the size of the standalone window (1180 × 760)
// with press, release and click helpers for the overlay tests.
#include <imgui.h>

#include <vector>

#include "kit_fixture.hpp"
#include "orvix-kit/primitives/colour.hpp"

namespace orvix_kit::testing {

class OverlayFixture {
 public:
  FrameResult frame(std::vector<InputEvent> events, const KitContext::BuildFn& build,
                    const KitContext::PresentFn& present = {}) {
    FrameInput in;
    time_s += 1.0 / 60.0;
    in.time_s = time_s;
    in.screen_size = screen;
    in.modifiers = modifiers;
    in.events = std::move(events);
    in.accessibility_active = accessibility;
    return ctx.run_frame(window, std::move(in), build, present);
  }
  FrameResult frame(const KitContext::BuildFn& build) { return frame({}, build); }
  // A press and a release at p in one frame (the pointer moves there first).
  FrameResult click(Vec2 p, const KitContext::BuildFn& build) {
    return frame({PointerMovedEvent{p}, pointer_press(p), pointer_release(p)}, build);
  }

  KitContext ctx;
  WindowInfo window;
  Modifiers modifiers;
  Vec2 screen{1180.0f, 760.0f};
  double time_s = 0.0;
  bool accessibility = false;
};

// The alpha bytes of the vertices whose straight red, green and blue are the
// colour's, inside the rectangle, in drawing order.
inline std::vector<int> vertex_alphas(const ImDrawData& data, primitives::Colour colour, Rect inside) {
  const ImU32 rgb = primitives::to_imgui_u32(colour) & ~IM_COL32_A_MASK;
  std::vector<int> out;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
      if ((v.col & ~IM_COL32_A_MASK) == rgb && inside.contains({v.pos.x, v.pos.y})) {
        out.push_back(static_cast<int>(v.col >> IM_COL32_A_SHIFT));
      }
    }
  }
  return out;
}

// Runs the popup-opening code of a select inside the current window.
inline void open_imgui_popup(const char* name) {
  ImGui::OpenPopup(name);
  if (ImGui::BeginPopup(name)) ImGui::EndPopup();
}

}  // namespace orvix_kit::testing
