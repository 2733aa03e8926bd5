/*
 * Starts, feeds and stops the thread an editor runs on. Starting copies the process-wide hook,
 * lets it build the application and hands that to a new thread, together with a channel and two
 * flags that the handle shares. Events posted later go through the channel's fixed ring, whereas a
 * stop is also signalled by a flag, so it gets through when the ring is full. Stopping waits for
 * the thread, and destroying the handle stops it too.
 */
#include "rumble-kiln/plugin/editor/editor_host.hpp"

#include <pthread.h>

#include <cstring>
#include <string>

#include "rumble-kiln/plugin/editor/editor_loop.hpp"
#include "rumble-kiln/state/data_dir.hpp"

namespace rumble_kiln::plugin::view {

namespace {

// A local static is created on first use, so a hook can be installed even during the static
// initialisation of another source file.
std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}

EditorHook& hook_slot() {
  static EditorHook hook;
  return hook;
}

// Hands out a copy so that the hook runs after the lock is released; a hook that installs another
// one would otherwise deadlock.
EditorHook current_hook() {
  std::lock_guard lock(hook_mutex());
  return hook_slot();
}

}  // namespace

std::optional<FrameSurface> validate_frame_surface(const void* address) {
  if (address == nullptr) return std::nullopt;
  FrameSurface copy;
  std::memcpy(&copy, address, sizeof copy);
  // A larger size is accepted, and the copy then keeps just the fields declared here.
  if (copy.version != 1 || copy.size < sizeof(FrameSurface)) return std::nullopt;
  if (!copy.present || !copy.read_events || !copy.wait_events || !copy.set_cursor) return std::nullopt;
  return copy;
}

void install_editor_hook(EditorHook hook) {
  std::lock_guard lock(hook_mutex());
  // The first hook wins: a later one is dropped without notice.
  if (!hook_slot()) hook_slot() = std::move(hook);
}

void replace_editor_hook(EditorHook hook) {
  std::lock_guard lock(hook_mutex());
  hook_slot() = std::move(hook);
}

bool ViewEventChannel::try_send(const ViewEvent& event) {
  std::lock_guard lock(mutex_);
  if (disconnected_ || count_ == kCapacity) return false;
  // The write position follows the waiting events and wraps round: with head_ 6 and count_ 3, the
  // event goes to slot 1.
  events_[(head_ + count_) % kCapacity] = event;
  ++count_;
  return true;
}

void ViewEventChannel::disconnect() {
  std::lock_guard lock(mutex_);
  disconnected_ = true;
}

ViewEventChannel::Receive ViewEventChannel::try_receive(ViewEvent& event) {
  std::lock_guard lock(mutex_);
  // Waiting events are checked before the disconnected flag, so a Close sent just before
  // disconnect() is still delivered.
  if (count_ > 0) {
    event = events_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return Receive::kEvent;
  }
  return disconnected_ ? Receive::kDisconnected : Receive::kEmpty;
}

EditorHandle::~EditorHandle() { stop_embedded_editor(*this); }

EditorHandle start_embedded_editor(std::shared_ptr<bridge::HostBridge> bridge, const Embedding& embedding,
                                   std::uint32_t width, std::uint32_t height, float scale) {
  EditorHandle handle;
  const EditorHook hook = current_hook();
  if (!hook) return handle;
  // Read first, because the next line moves the bridge away and leaves this pointer null.
  const std::uint64_t generation = bridge->editor_generation();
  std::unique_ptr<EditorApp> app = hook(std::move(bridge));
  if (!app) return handle;
  // Shared ownership lets the handle and the thread let go of these in either order.
  auto channel = std::make_shared<ViewEventChannel>();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto text_input = std::make_shared<std::atomic<bool>>(false);
  EditorStart start;
  start.text_input = text_input;
  start.channel = channel;
  start.app = std::move(app);
  start.stop = stop;
  start.parent = embedding;
  start.width = width;
  start.height = height;
  start.scale = scale;
  start.memory_file = state::resolve_data_dir() / "kit-memory.json";
  try {
    handle.thread_ = std::thread(run_editor_loop, std::move(start));
  } catch (const std::system_error&) {
    return EditorHandle();
  }
  // Linux keeps at most 15 bytes of a thread name; the short form keeps the
  // attachment number visible when the full one does not fit.
  const std::string name = "rumble-kiln-editor-" + std::to_string(generation);
  if (pthread_setname_np(handle.thread_.native_handle(), name.c_str()) != 0) {
    // The prefix has 10 characters and the remainder at most 5 digits, which makes exactly 15:
    // generation 123456 gives rk-editor-23456.
    pthread_setname_np(handle.thread_.native_handle(), ("rk-editor-" + std::to_string(generation % 100000)).c_str());
  }
  handle.channel_ = std::move(channel);
  handle.stop_ = std::move(stop);
  handle.text_input_ = std::move(text_input);
  return handle;
}

void post_editor_view_event(EditorHandle& handle, const ViewEvent& event) {
  // The flag is raised before the send, since a full channel would drop the Close event.
  if (event.kind == ViewEventKind::kClose && handle.stop_) handle.stop_->store(true, std::memory_order_release);
  if (handle.channel_) handle.channel_->try_send(event);
}

void stop_embedded_editor(EditorHandle& handle) {
  if (handle.stop_) handle.stop_->store(true, std::memory_order_release);
  // Taking the channel out of the handle makes a second stop, such as the destructor's after an
  // explicit one, skip this block. Close has to go before disconnect(), because a disconnected
  // channel refuses events.
  if (auto channel = std::move(handle.channel_)) {
    channel->try_send(ViewEvent::close());
    channel->disconnect();
  }
  // Blocks until the loop has ended, so the stop signals above must come first.
  if (handle.thread_.joinable()) handle.thread_.join();
}

}  // namespace rumble_kiln::plugin::view
