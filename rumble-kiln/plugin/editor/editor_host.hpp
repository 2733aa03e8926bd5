#pragma once
// The editor thread behind the plug-in view: one thread per attachment,
// fed with ViewEvents through a bounded channel and stopped by a shared
// flag. What runs on it is the editor application the editor hook builds;
// the thread reaches the plug-in only through its HostBridge.
//
// Threads: start, post and stop are called on the host's GUI thread; the
// application runs on the editor thread. Posting never blocks (a full
// channel drops the event).
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

#include "rumble-kiln/plugin/bridge/host_bridge.hpp"

namespace orvix_kit::runtime {
class KitContext;
class Region;
}  // namespace orvix_kit::runtime

namespace rumble_kiln::plugin::view {

enum class ViewEventKind : std::uint8_t { kResize = 0, kScale = 1, kFocus = 2, kClose = 3, kKey = 4 };

struct ViewEvent {
  ViewEventKind kind = ViewEventKind::kClose;
  bool focused = false;      // Focus
  std::uint32_t width = 0;   // Resize, physical pixels
  std::uint32_t height = 0;  // Resize, physical pixels
  float scale = 1.0f;        // Scale
  // Key: one keystroke the host passed to the view (its character, virtual
  // key code and modifier flags as IPlugView::onKeyDown gives them).
  char16_t key = 0;
  std::int16_t key_code = 0;
  std::int16_t modifiers = 0;

  static ViewEvent resize(std::uint32_t w, std::uint32_t h) { return {ViewEventKind::kResize, false, w, h, 1.0f}; }
  static ViewEvent rescale(float factor) { return {ViewEventKind::kScale, false, 0, 0, factor}; }
  static ViewEvent focus(bool on) { return {ViewEventKind::kFocus, on, 0, 0, 1.0f}; }
  static ViewEvent keystroke(char16_t key, std::int16_t key_code, std::int16_t modifiers) {
    return {ViewEventKind::kKey, false, 0, 0, 1.0f, key, key_code, modifiers};
  }
  static ViewEvent close() { return {}; }
};

// The host's frame-surface descriptor (C layout, owned by the host; the
// plug-in keeps a copy). Callbacks run on the editor thread only.
struct FrameSurface {
  std::uint32_t version;
  std::uint32_t size;
  void* user_data;
  void (*present)(void* user_data, const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height);
  std::uint32_t (*read_events)(void* user_data, void* events, std::uint32_t capacity);
  std::uint8_t (*wait_events)(void* user_data, std::uint32_t timeout_ms);
  void (*set_cursor)(void* user_data, std::uint32_t cursor);
};
static_assert(sizeof(FrameSurface) == 48);
static_assert(offsetof(FrameSurface, present) == 16);
static_assert(offsetof(FrameSurface, set_cursor) == 40);

inline constexpr const char* kPlatformTypeFrameSurface = "VelmoraFrameSurface";

// A copy of the descriptor at `address` when it has version 1, a size of at
// least 48 and all four callbacks; nothing otherwise (also for null).
std::optional<FrameSurface> validate_frame_surface(const void* address);

// Where the editor draws: the host's X11 window id, or the frame surface.
using Embedding = std::variant<std::uint64_t, FrameSurface>;

// The editor application: built by the hook for each attachment, used only
// on the editor thread, dropped when the thread ends.
class EditorApp {
 public:
  virtual ~EditorApp() = default;
  // Before each painted frame, with the frame's input applied, under the
  // process-wide ImGui frame lock and with the context current.
  virtual void before_frame(orvix_kit::runtime::KitContext& ctx) { (void)ctx; }
  // Inside each painted frame's GUI pass (every pass of it); the root
  // region covers the editor and carries the context.
  virtual void update(orvix_kit::runtime::Region& root) { (void)root; }
  // Once, when the loop ends (close, stop or a disconnected view).
  virtual void on_exit() {}
  // Once per loop turn: whether something the application shows changed
  // since its last frame, so that a frame is due.
  virtual bool wants_repaint() { return false; }
};

using EditorHook = std::function<std::unique_ptr<EditorApp>(std::shared_ptr<bridge::HostBridge>)>;

// The process-wide editor hook. While it is empty no editor starts.
// install_editor_hook fills it only when empty; replace_editor_hook always
// replaces it (tests install their own applications with it).
void install_editor_hook(EditorHook hook);
void replace_editor_hook(EditorHook hook);

// The bounded event channel between the view and the editor thread.
class ViewEventChannel {
 public:
  static constexpr std::size_t kCapacity = 8;
  // False when full or disconnected (the event is lost).
  bool try_send(const ViewEvent& event);
  void disconnect();
  enum class Receive : std::uint8_t { kEvent, kEmpty, kDisconnected };
  // Takes the oldest waiting event without blocking. Disconnected only once
  // every waiting event has been taken.
  Receive try_receive(ViewEvent& event);

 private:
  std::mutex mutex_;
  std::array<ViewEvent, kCapacity> events_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  bool disconnected_ = false;
};

// What the view keeps of a running editor: the channel, the stop flag and
// the thread. Default-constructed: not running.
class EditorHandle {
 public:
  EditorHandle() = default;
  EditorHandle(EditorHandle&&) = default;
  EditorHandle& operator=(EditorHandle&&) = default;
  ~EditorHandle();
  bool running() const { return thread_.joinable(); }
  // Whether the editor has a text field being typed into (as of its last
  // frame): the keys a host passes on are then the editor's.
  bool wants_text_input() const { return text_input_ && text_input_->load(std::memory_order_acquire); }

 private:
  friend EditorHandle start_embedded_editor(std::shared_ptr<bridge::HostBridge>, const Embedding&, std::uint32_t,
                                            std::uint32_t, float);
  friend void post_editor_view_event(EditorHandle&, const ViewEvent&);
  friend void stop_embedded_editor(EditorHandle&);
  std::shared_ptr<ViewEventChannel> channel_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<std::atomic<bool>> text_input_;
  std::thread thread_;
};

// Builds the application with the hook and starts its thread; a handle that
// is not running when there is no hook or the thread cannot start.
EditorHandle start_embedded_editor(std::shared_ptr<bridge::HostBridge> bridge, const Embedding& embedding,
                                   std::uint32_t width, std::uint32_t height, float scale);
void post_editor_view_event(EditorHandle& handle, const ViewEvent& event);
// Raises the stop flag, sends Close and joins the thread.
void stop_embedded_editor(EditorHandle& handle);

}  // namespace rumble_kiln::plugin::view
