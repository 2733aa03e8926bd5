#include "rumble-kiln/plugin/bridge/host_bridge.hpp"

#include <algorithm>

#include "rumble-kiln/plugin/abi/guard.hpp"
#include "rumble-kiln/plugin/abi/ref_count.hpp"

namespace rumble_kiln::plugin::bridge {

HostBridge::HostBridge(std::shared_ptr<ControlStore> store, std::shared_ptr<ComponentHandlerSlot> handlers)
    : store_(std::move(store)), handlers_(std::move(handlers)) {
  queue_.reserve(kInitialRoom);
}

EditorSnapshot HostBridge::snapshot() { return store_->editor_snapshot(); }

std::optional<std::uint32_t> HostBridge::lookahead() { return store_->lookahead(); }

void HostBridge::perform_edit(std::uint16_t id, float value) {
  const bool latency_changed = store_->write(id, value);
  edit_queue_push({EditKind::kPerform, id, static_cast<double>(value)});
  if (latency_changed) edit_queue_push({EditKind::kRestart, 0, 0.0});
}

void HostBridge::begin_edit(std::uint16_t id) { edit_queue_push({EditKind::kBegin, id, 0.0}); }

void HostBridge::end_edit(std::uint16_t id) { edit_queue_push({EditKind::kEnd, id, 0.0}); }

void HostBridge::apply_rack_state(const RackState& rack) {
  if (store_->apply_whole_state(rack)) edit_queue_push({EditKind::kRestart, 0, 0.0});
}

void HostBridge::begin_attach() {
  generation_.fetch_add(1, std::memory_order_acq_rel);
  set_timer_flag(true);
}

void HostBridge::edit_queue_push(const EditMessage& message) {
  {
    PoisonGuard lock(queue_mutex_, PoisonGuard::Mode::kWait);
    if (!lock.poisoned()) {
      if (message.kind == EditKind::kPerform && !queue_.empty() && queue_.back().kind == EditKind::kPerform &&
          queue_.back().id == message.id) {
        queue_.back().value = message.value;
      } else {
        if (queue_.size() >= kQueueCap) {
          const auto oldest = std::find_if(queue_.begin(), queue_.end(),
                                           [](const EditMessage& m) { return m.kind == EditKind::kPerform; });
          if (oldest != queue_.end()) queue_.erase(oldest);
        }
        queue_.push_back(message);
      }
    }
  }
  if (!timer_flag()) edit_flush();
}

void HostBridge::edit_flush() {
  std::vector<EditMessage> taken;
  {
    PoisonGuard lock(queue_mutex_, PoisonGuard::Mode::kWait);
    if (lock.poisoned()) return;
    taken.swap(queue_);
    queue_.reserve(kInitialRoom);
  }
  for (const EditMessage& m : taken) {
    abi::IComponentHandler* handler = handlers_->acquire();
    if (handler == nullptr) return;  // the rest is dropped
    switch (m.kind) {
      case EditKind::kBegin: handler->beginEdit(m.id); break;
      case EditKind::kPerform: handler->performEdit(m.id, m.value); break;
      case EditKind::kEnd: handler->endEdit(m.id); break;
      case EditKind::kRestart: handler->restartComponent(abi::kLatencyChanged); break;
    }
    handler->release();
  }
}

std::vector<EditMessage> HostBridge::queued() {
  PoisonGuard lock(queue_mutex_, PoisonGuard::Mode::kWait);
  return queue_;
}

FlushTimer* FlushTimer::create(std::shared_ptr<HostBridge> bridge) { return new FlushTimer(std::move(bridge)); }

abi::tresult FlushTimer::queryInterface(const abi::TUID iid, void** obj) noexcept {
  if (obj == nullptr) return abi::kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return abi::kInvalidArgument;
  if (!abi::iid_equal(iid, abi::kFUnknownIid) && !abi::iid_equal(iid, abi::kITimerHandlerIid)) {
    return abi::kNoInterface;
  }
  addRef();
  *obj = static_cast<abi::ITimerHandler*>(this);
  return abi::kResultOk;
}

std::uint32_t FlushTimer::addRef() noexcept { return abi::ref_count_add(refs_); }

std::uint32_t FlushTimer::release() noexcept {
  return abi::ref_count_release(refs_, [this] { delete this; });
}

void FlushTimer::onTimer() noexcept {
  abi::guarded(0, [&] {
    bridge_->edit_flush();
    return 0;
  });
}

}  // namespace rumble_kiln::plugin::bridge
