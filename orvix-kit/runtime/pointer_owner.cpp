#include "orvix-kit/runtime/pointer_owner.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace orvix_kit::runtime {

bool pointer_reaches_current_window(const KitContext& ctx, Vec2 pos) {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  if (!ctx.in_frame() || g == nullptr || g->CurrentWindow == nullptr) return true;
  const ImGuiWindow* here = g->CurrentWindow;
  if (const PointerOwnerState* state = ctx.find_extension<PointerOwnerState>()) {
    for (auto it = state->screen_windows.rbegin(); it != state->screen_windows.rend(); ++it) {
      if (!it->rect.contains(pos)) continue;
      if (it->window != here->RootWindow) return false;
      break;
    }
  }
  // A scroll area (a child window) shows only what its clip rectangle
  // leaves; a window of its own shows its whole rectangle.
  const ImRect& visible = (here->Flags & ImGuiWindowFlags_ChildWindow) != 0 ? here->ClipRect : here->OuterRectClipped;
  return pos.x >= visible.Min.x && pos.y >= visible.Min.y && pos.x < visible.Max.x && pos.y < visible.Max.y;
}

void add_before_rerun(KitContext& ctx, KitContext::FrameHook hook) {
  ctx.extension<PointerOwnerState>().before_rerun.push_back(std::move(hook));
}

}  // namespace orvix_kit::runtime
