#pragma once
// HostBridge: the editor's only door into the plug-in. It reads the
// processor's state for drawing, writes edits into the ControlStore (the
// sound follows at the next block) and queues the host's gestures, which a
// 16 ms run-loop timer on the host's GUI thread delivers to the component
// handler.
//
// Shared by the view, the flush timer and the editor thread. Pushes come from
// the editor thread; flushes from the host's GUI thread (or from the pushing
// thread while no editor is attached). The queue mutex is held only to change
// the queue, never while the host is called.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "rumble-kiln/plugin/handler_slot.hpp"
#include "rumble-kiln/plugin/processor/controls.hpp"
#include "rumble-kiln/plugin/processor/engine_lock.hpp"
#include "rumble-kiln/plugin/view/vst3_view.hpp"

namespace rumble_kiln::plugin::bridge {

enum class EditKind : std::uint32_t { kBegin = 0, kPerform = 1, kEnd = 2, kRestart = 3 };

struct EditMessage {
  EditKind kind;
  std::uint32_t id;    // host parameter id; ignored for a restart
  double value = 0.0;  // perform only

  friend bool operator==(const EditMessage&, const EditMessage&) = default;
};

class HostBridge {
 public:
  // Beyond this many queued messages the oldest perform makes room.
  static constexpr std::size_t kQueueCap = 4096;
  static constexpr std::size_t kInitialRoom = 64;

  HostBridge(std::shared_ptr<ControlStore> store, std::shared_ptr<ComponentHandlerSlot> handlers);

  // The editor's calls.
  EditorSnapshot snapshot();
  std::optional<std::uint32_t> lookahead();
  // Writes the store (lock-free), queues the perform and, when the write
  // changed the latency, a restart.
  void perform_edit(std::uint16_t id, float value);
  void begin_edit(std::uint16_t id);
  void end_edit(std::uint16_t id);
  std::uint64_t editor_generation() const { return generation_.load(std::memory_order_acquire); }
  // Installs a whole rack; queues a restart when the latency estimate moved.
  void apply_rack_state(const RackState& rack);
  std::string_view host_format() const { return "VST3"; }

  // Queues a message (a perform right after a perform of the same id only
  // replaces its value; at the cap the oldest perform is dropped), then
  // flushes at once when no editor is attached.
  void edit_queue_push(const EditMessage& message);
  // Delivers every queued message in order to the component handler; without
  // a handler the rest are dropped. GUI thread.
  void edit_flush();

  // The view's side: an attach starts a new editor generation and leaves
  // flushing to the timer until the editor is removed.
  void begin_attach();
  void set_timer_flag(bool on) { timer_flag_.store(on ? 1 : 0, std::memory_order_release); }
  bool timer_flag() const { return timer_flag_.load(std::memory_order_acquire) != 0; }

  // A copy of the queue (tests).
  std::vector<EditMessage> queued();

 private:
  std::shared_ptr<ControlStore> store_;
  std::shared_ptr<ComponentHandlerSlot> handlers_;
  std::atomic<std::uint64_t> generation_{0};
  PoisonMutex queue_mutex_;
  std::vector<EditMessage> queue_;  // guarded by queue_mutex_, front first
  std::atomic<std::uint8_t> timer_flag_{0};
};

// The ITimerHandler the view registers with the host's run loop; each tick
// flushes its bridge. Reference counted; created with one reference.
class FlushTimer final : public abi::ITimerHandler {
 public:
  static FlushTimer* create(std::shared_ptr<HostBridge> bridge);

  abi::tresult queryInterface(const abi::TUID iid, void** obj) noexcept override;
  std::uint32_t addRef() noexcept override;
  std::uint32_t release() noexcept override;
  void onTimer() noexcept override;

 private:
  explicit FlushTimer(std::shared_ptr<HostBridge> bridge) : bridge_(std::move(bridge)) {}
  std::atomic<std::uint64_t> refs_{1};
  std::shared_ptr<HostBridge> bridge_;
};

}  // namespace rumble_kiln::plugin::bridge
