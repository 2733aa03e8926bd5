#pragma once
// Who a pointer event belongs to, one rule for every widget: a press belongs
// to the topmost window under the pointer at the moment it happened, that is
// among the windows the last presented pass left on screen (popups, menus,
// popovers and modal areas above the window's content), and within that
// window to the part its clip rectangle leaves visible (a scroll area's
// hidden rows never take it). A re-run pass gets no events at all.
//
// The same module keeps the work run between a discarded pass and its
// re-run, and the modal layer's share of Tab cycling.
#include <vector>

#include "orvix-kit/runtime/context.hpp"

namespace orvix_kit::runtime {

// The per-context state (a context extension).
struct PointerOwnerState {
  struct ScreenWindow {
    const void* window = nullptr;
    Rect rect;
  };
  // The windows on screen when the frame's input happened, bottom to top.
  std::vector<ScreenWindow> screen_windows;
  std::vector<KitContext::FrameHook> before_rerun;
  // Focusables registered before the topmost modal layer of this pass.
  std::size_t modal_focusables_from = 0;
};

// True when a pointer event at pos reaches a control drawn now, in the
// current window (anything outside a frame counts as reached).
bool pointer_reaches_current_window(const KitContext& ctx, Vec2 pos);

// Work run between a discarded pass and its re-run, under the frame lock
// with the ImGui context current: what the first pass asked for (glyphs it
// lacked, a new language's texts) is ready for the second, and what it held
// back is dropped.
void add_before_rerun(KitContext& ctx, KitContext::FrameHook hook);

}  // namespace orvix_kit::runtime
