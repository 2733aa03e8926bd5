#pragma once
// The body of the editor thread: it owns the GUI context, the application,
// the CPU renderer and the platform side (the X11 child window or the
// host's frame surface) for the thread's whole life.
//
// A turn drains the view events, collects input, paints a frame when
// something asks for one, and waits: at most one painted frame per 16 ms,
// idle turns at most 25 ms apart. Each frame's ImGui work (the
// application's before_frame, the pass with update, tessellation and the
// capture of the draw data) holds the process-wide frame lock; rasterising
// and presenting run outside it, so editors of two instances paint side by
// side.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "orvix-kit/runtime/input.hpp"

#include "rumble-kiln/plugin/editor/editor_host.hpp"

namespace rumble_kiln::plugin::view {

inline constexpr std::chrono::milliseconds kFrameGap{16};
inline constexpr std::chrono::milliseconds kIdleWait{25};

// A monotonic time source: the time since some fixed instant.
using LoopClock = std::function<std::chrono::nanoseconds()>;
LoopClock steady_loop_clock();

// What the new thread receives: the receiving end of the view events, the
// application, the stop flag, where to draw, and the initial size
// (physical pixels) and scale.
struct EditorStart {
  std::shared_ptr<ViewEventChannel> channel;
  std::unique_ptr<EditorApp> app;
  std::shared_ptr<std::atomic<bool>> stop;
  // Set by the loop after each frame: a text field is being typed into.
  std::shared_ptr<std::atomic<bool>> text_input;
  Embedding parent;
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  float scale = 1.0f;
  LoopClock clock;  // empty: the steady clock
  // The kit's persisted choices (the interface language); empty keeps them
  // in memory only.
  std::filesystem::path memory_file;
};

// Runs the editor until Close, the stop flag, a disconnected channel or a
// failed set-up; returns when the application has been told and everything
// the thread owned is released. An exception ends the loop (and so the
// thread) without reaching the caller.
void run_editor_loop(EditorStart start) noexcept;

// The wait after a turn, from when the turn started, whether it painted,
// the next repaint deadline and now (all on the loop's clock). Zero: no
// wait.
std::chrono::nanoseconds editor_turn_wait(std::chrono::nanoseconds turn_start, bool painted,
                                          std::optional<std::chrono::nanoseconds> deadline,
                                          std::chrono::nanoseconds now);

// The kit events of one keystroke a host passed through onKeyDown: the key
// pressed and released at once (a host's own repeat sends more keystrokes;
// nothing is left held), and the typed character as text.
void append_host_keystroke(char16_t key, std::int16_t key_code, std::int16_t modifiers,
                           std::vector<orvix_kit::runtime::InputEvent>& events);

// The frame surface's wait callback argument for a wait: whole milliseconds,
// limited to 1 to 100.
std::uint32_t frame_surface_wait_ms(std::chrono::nanoseconds wait);

}  // namespace rumble_kiln::plugin::view
