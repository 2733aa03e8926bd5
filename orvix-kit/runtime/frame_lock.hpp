#pragma once
// Dear ImGui keeps its current context in one process-wide pointer, so two
// kit contexts on two threads (two plug-in editors in one host) must never
// run ImGui at the same time. Every ImGui frame, from SetCurrentContext to
// the capture of its draw data, and every context creation and destruction
// holds this one process-wide lock. KitContext takes it itself; code that
// calls ImGui outside a KitContext frame takes it with ImGuiFrameLock.
#include <mutex>

namespace orvix_kit::runtime {

std::mutex& imgui_frame_mutex();

class ImGuiFrameLock {
 public:
  ImGuiFrameLock() : lock_(imgui_frame_mutex()) {}
  ImGuiFrameLock(const ImGuiFrameLock&) = delete;
  ImGuiFrameLock& operator=(const ImGuiFrameLock&) = delete;

 private:
  std::lock_guard<std::mutex> lock_;
};

}  // namespace orvix_kit::runtime
