/*
 * Runs a rectangle as one Dear ImGui button, under the kit id folded to 32 bits.
 */
#include "orvix-studio-kit/components/interaction_stand_in.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace orvix_studio_kit::components {

KeyResponse key_interact(orvix_kit::runtime::KitId id, orvix_kit::runtime::Rect rect, bool enabled) {
  KeyResponse r;
  r.rect = rect;
  const auto iid = static_cast<ImGuiID>(id ^ (id >> 32));
  const ImRect bb({rect.min.x, rect.min.y}, {rect.max.x, rect.max.y});
  // Registered before the enabled test, so a disabled key still exists as an item; a clipped one
  // returns with its flags false.
  if (!ImGui::ItemAdd(bb, iid)) return r;
  if (!enabled) return r;
  r.clicked = ImGui::ButtonBehavior(bb, iid, &r.hovered, &r.held);
  r.focused = ImGui::GetFocusID() == iid;
  return r;
}

}  // namespace orvix_studio_kit::components
