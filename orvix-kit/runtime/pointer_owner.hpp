#pragma once
// Who a pointer event belongs to, one rule for every widget: a press belongs
// to the topmost window under the pointer at the moment it happened, that is
// among the windows the last presented pass left on screen (popups, menus,
// popovers and modal areas above the window's content), and within that
// window to the part its clip rectangle leaves visible (a scroll area's
// hidden rows never take it). A re-run pass gets no events at all.
//
// The later presses of a double-click (at the spot of a press taken a
// moment before) belong to the controls that took the first one, while any
// of them is still drawn: what the first click moved there (a split handle
// resetting its pane's width slides the pane's content under the pointer)
// never sees them.
//
// The same module keeps the work run between a discarded pass and its
// re-run, and the modal layer's share of Tab cycling.
#include <array>
#include <cstdint>
#include <optional>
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

  // The last primary press that a control took, and who took it.
  struct TakenPress {
    Vec2 pos;
    double time_s = 0.0;
    std::uint64_t pass = 0;  // the first pass of the frame that carried it
    std::size_t event = 0;   // its index among that frame's events
    std::array<KitId, 4> owners{};
    std::size_t owner_count = 0;
    std::uint64_t owner_seen_pass = 0;  // the last pass that drew an owner
    bool repeated = false;              // it repeats an earlier taken press
  };
  std::optional<TakenPress> taken_press;
};

// True when a pointer event at pos reaches a control drawn now, in the
// current window (anything outside a frame counts as reached).
bool pointer_reaches_current_window(const KitContext& ctx, Vec2 pos);

// What the current window shows: a scroll area's clip rectangle, or a
// window's whole rectangle; none outside a frame.
std::optional<Rect> current_window_visible_area(const KitContext& ctx);

// True when the primary press at pos, the event-th of this frame's events,
// may go to control id: always, unless it repeats (within the double-click
// time and slop) a press other controls took and one of them is still
// drawn.
bool pointer_press_reaches_control(KitContext& ctx, KitId id, Vec2 pos, std::size_t event);

// Notes that control id is drawn in this pass (every control that takes
// presses calls it, pressed or not).
void pointer_control_drawn(KitContext& ctx, KitId id);

// Notes that control id took that press.
void pointer_press_taken(KitContext& ctx, KitId id, Vec2 pos, std::size_t event);

// Work run between a discarded pass and its re-run, under the frame lock
// with the ImGui context current: what the first pass asked for (glyphs it
// lacked, a new language's texts) is ready for the second, and what it held
// back is dropped.
void add_before_rerun(KitContext& ctx, KitContext::FrameHook hook);

}  // namespace orvix_kit::runtime
