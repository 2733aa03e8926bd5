#pragma once
// Who a pointer event belongs to, one rule for every widget: a press belongs
// to the topmost window under the pointer at the moment it happened, that is
// among the windows the last presented pass left on screen (popups, menus,
// popovers and modal areas above the window's content), and within that
// window to the part its clip rectangle leaves visible (a scroll area's
// hidden rows never take it). Within the owner it reaches only a control
// that was under the pointer on screen: a control that the layout of this
// pass, or of a re-run pass, moved under the pointer never sees it.
//
// The same module keeps the work run between a discarded pass and its
// re-run, and the modal layer's share of Tab cycling.
#include <utility>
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
  // Controls' rectangles of the last presented pass (sorted by id) and of
  // this pass; flat lists that keep their room, so steady frames allocate
  // nothing.
  std::vector<std::pair<KitId, Rect>> shown_rects;
  std::vector<std::pair<KitId, Rect>> pass_rects;
  std::vector<KitContext::FrameHook> before_rerun;
  // Focusables registered before the topmost modal layer of this pass.
  std::size_t modal_focusables_from = 0;
};

// True when a pointer event at pos reaches a control drawn now, in the
// current window (anything outside a frame counts as reached).
bool pointer_reaches_current_window(const KitContext& ctx, Vec2 pos);

// A control's rectangle in this pass (the kit's controls note theirs as they
// sense input).
void note_control_rect(KitContext& ctx, KitId id, Rect rect);

// Whether a press at pos belongs to the control: inside its rectangle, in
// the window that owns the pointer there, and inside the rectangle the
// control had on screen. A control that was not on screen is judged by its
// rectangle now.
bool press_reaches_control(const KitContext& ctx, KitId id, Rect rect, Vec2 pos);

// Work run between a discarded pass and its re-run, under the frame lock
// with the ImGui context current: what the first pass asked for (glyphs it
// lacked, a new language's texts) is ready for the second, and what it held
// back is dropped.
void add_before_rerun(KitContext& ctx, KitContext::FrameHook hook);

}  // namespace orvix_kit::runtime
