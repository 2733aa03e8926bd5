#pragma once
// The plug-in editor's X11 child window: a window of its own inside the
// host's parent window, on a connection of its own, embedded as an XEmbed
// client. It turns the X events that reach it into the kit's frame input,
// uploads finished frames with PutImage bands, waits on its socket and
// follows size changes. Every call must come from the thread that created
// it (else "wrong thread"); nothing here is shared or locked.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/expected.hpp"
#include "orvix-kit/child/keyboard.hpp"
#include "orvix-kit/runtime/input.hpp"

namespace orvix_kit::child {

inline constexpr std::uint32_t kMaxChildSide = 8192;
inline constexpr std::uint64_t kMaxChildPixels = 16'777'216;
inline constexpr std::size_t kMaxEventsPerPump = 512;
inline constexpr std::uint64_t kMaxUploadPayload = 1'048'576;

enum class ChildWindowErrorKind : std::uint8_t {
  wrong_thread,
  invalid_parent,
  invalid_size,
  invalid_scale,
  pixel_count_mismatch,
  unsupported,
  destroyed,
  out_of_memory,
  protocol,
};

struct ChildWindowError {
  ChildWindowErrorKind kind = ChildWindowErrorKind::protocol;
  // Protocol and unsupported: what failed, as one sentence.
  std::string text;
  // Pixel count mismatch: the frame's count and width × height.
  std::uint64_t pixel_count = 0;
  std::uint64_t expected_count = 0;

  // One finished English sentence for the error.
  std::string message() const;
};

template <class T>
using ChildResult = rk::expected<T, ChildWindowError>;

// What the server says of the parent's visual and pixmap format.
struct VisualFacts {
  std::uint8_t depth = 0;
  std::uint8_t visual_class = 0;  // TrueColor is 4
  std::uint8_t bits_per_pixel = 0;
  std::uint8_t scanline_pad = 0;
  std::uint8_t image_byte_order = 0;  // 0 LSB first, 1 MSB first
  std::uint32_t red_mask = 0;
  std::uint32_t green_mask = 0;
  std::uint32_t blue_mask = 0;
};

// The accepted pixel layouts: 24 or 32 bits deep in 32-bit pixels, each
// colour an 8-bit channel at its shift, alpha only at depth 32 where the
// bits left over form one more 8-bit channel.
struct VisualLayout {
  bool alpha_present = false;
  std::uint32_t alpha_shift = 0;
  std::uint32_t red_shift = 0;
  std::uint32_t green_shift = 0;
  std::uint32_t blue_shift = 0;
  std::uint8_t depth = 0;
  std::uint8_t image_byte_order = 0;

  // The renderer's BGRA words are already the server's pixels.
  bool direct() const;
  // One BGRA word (alpha in bits 24–31) as the server's pixel, in memory order.
  std::uint32_t convert(std::uint32_t bgra) const;
};

ChildResult<VisualLayout> visual_layout_from(const VisualFacts& facts);

// How a frame goes up: bands of at most `columns` × `rows` pixels, walked
// row-major; `requests` PutImage requests in all.
struct BandPlan {
  std::uint32_t columns = 0;
  std::uint32_t rows = 0;
  std::uint64_t requests = 0;
};

// The bands for a width × height frame (both non-zero) under a server limit
// of `max_request_bytes` per request.
ChildResult<BandPlan> plan_bands(std::uint64_t max_request_bytes, std::uint32_t width, std::uint32_t height);

// Whether a ConfigureNotify may set the recorded size: not while the last
// requested size had a zero side, and not when it is older than the last
// resize request (sequence numbers as 32-bit counters that wrap).
bool configure_event_applies(std::uint32_t event_sequence, std::uint64_t last_resize_sequence, bool zero_size);

struct EmbedInputState {
  std::int16_t pointer_x = 0;
  std::int16_t pointer_y = 0;
  std::uint16_t mask = 0;
  // primary, secondary, middle, extra 1, extra 2
  bool held_buttons[runtime::kPointerButtonCount] = {};
  bool focused = false;
  bool modal = false;

  bool effective_focus() const { return focused && !modal; }
};

// One pump's input: the frame input (time since creation, logical screen
// size, scale, modifiers, events), the window's effective focus and, in
// order, every change of it reported during the pump.
struct ChildInput {
  runtime::FrameInput frame;
  bool focused = false;
  std::vector<bool> focus_changes;
};

class X11ChildWindow {
 public:
  X11ChildWindow(X11ChildWindow&&) noexcept;
  X11ChildWindow& operator=(X11ChildWindow&&) noexcept;
  X11ChildWindow(const X11ChildWindow&) = delete;
  X11ChildWindow& operator=(const X11ChildWindow&) = delete;
  // Tears down (destroy_child_window).
  ~X11ChildWindow();

  static ChildResult<X11ChildWindow> create(std::uint32_t parent, std::uint32_t width, std::uint32_t height);

  ChildResult<ChildInput> pump_child_events(float pixels_per_point);
  bool take_expose_flag();
  // One frame of width × height BGRA words (the recorded size), row-major.
  ChildResult<void> present_child_frame(std::span<const std::uint32_t> pixels);
  // True when input is waiting on the socket before `duration` passes. On a
  // connection in error or a hung-up socket it sleeps the whole duration and
  // returns false.
  bool wait_child_events(std::chrono::nanoseconds duration);
  ChildResult<void> resize_child_window(std::uint32_t width, std::uint32_t height);
  ChildResult<void> set_keyboard_input(bool wanted);
  // Moves the X input focus to the child, so that a text field being typed
  // into gets the keys before the host's shortcuts do; only from a window of
  // the host's top-level (the parent, an ancestor, or a window beside them)
  // and with the time of the last click. Remembers the window to hand it
  // back to. Failures are ignored.
  void take_input_focus();
  // Whether the child took the X input focus and has not handed it back
  // yet (handing back leaves a focus someone else moved meanwhile alone).
  bool holds_input_focus() const;
  ChildResult<void> release_input_focus();
  // Releases the window; on the creating thread also hands the focus back,
  // frees the GC and destroys the window (errors ignored). Idempotent.
  void destroy_child_window();

  std::uint32_t window_id() const;
  // The parent's size: read at creation, then followed through the
  // parent's ConfigureNotify.
  std::uint32_t parent_width() const;
  std::uint32_t parent_height() const;
  // Whether anything of the child can be seen: it and every ancestor
  // mapped, and not fully obscured.
  bool shown() const;
  std::uint32_t width() const;
  std::uint32_t height() const;
  bool zero_size() const;
  const VisualLayout& layout() const;
  const EmbedInputState& input_state() const;
  // PutImage requests sent by the last present.
  std::uint64_t last_present_requests() const;

 private:
  struct State;
  explicit X11ChildWindow(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

ChildResult<X11ChildWindow> create_child_window(std::uint32_t parent, std::uint32_t width, std::uint32_t height);

}  // namespace orvix_kit::child
