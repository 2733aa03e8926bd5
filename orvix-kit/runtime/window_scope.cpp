/*
 * Wraps a few ImGui window calls so that layout code can also run without a context. Every wrapper
 * asks window_frame_active first, so a push and its pop are skipped together as long as the
 * context does not change between them.
 */
#include "orvix-kit/runtime/window_scope.hpp"

namespace orvix_kit::runtime {

bool window_frame_active() { return ImGui::GetCurrentContext() != nullptr; }

ImDrawList* window_draw_list() { return window_frame_active() ? ImGui::GetWindowDrawList() : nullptr; }
ImDrawList* foreground_draw_list() { return window_frame_active() ? ImGui::GetForegroundDrawList() : nullptr; }

void push_clip_rect(Rect clip, bool intersect) {
  if (window_frame_active())
    ImGui::PushClipRect(ImVec2(clip.min.x, clip.min.y), ImVec2(clip.max.x, clip.max.y), intersect);
}
void pop_clip_rect() {
  if (window_frame_active()) ImGui::PopClipRect();
}

void set_cursor_screen_pos(Vec2 at) {
  if (window_frame_active()) ImGui::SetCursorScreenPos(ImVec2(at.x, at.y));
}
// BeginChild's result is dropped because ImGui requires EndChild even when the child is collapsed
// or clipped away.
void begin_child_region(KitId id, Vec2 size, ImGuiWindowFlags flags) {
  if (window_frame_active())
    ImGui::BeginChild(static_cast<ImGuiID>(imgui_id(id)), ImVec2(size.x, size.y), false, flags);
}
void end_child_region() {
  if (window_frame_active()) ImGui::EndChild();
}

}  // namespace orvix_kit::runtime
