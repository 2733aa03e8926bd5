#pragma once
// The host's component handler, shared by the component and every host
// bridge. The mutex is held only to read, replace or clear the pointer,
// never while the host is called.
#include <mutex>

#include "rumble-kiln/plugin/abi/vst3.hpp"

namespace rumble_kiln::plugin {

class ComponentHandlerSlot {
 public:
  ~ComponentHandlerSlot() { replace(nullptr); }

  // Stores `handler` with a reference of its own (null allowed) and releases
  // the previous one outside the lock.
  void replace(abi::IComponentHandler* handler) {
    if (handler != nullptr) handler->addRef();
    abi::IComponentHandler* old = nullptr;
    {
      std::lock_guard lock(mutex_);
      old = handler_;
      handler_ = handler;
    }
    if (old != nullptr) old->release();
  }

  // A new reference to the current handler (the caller releases it), or null.
  abi::IComponentHandler* acquire() {
    std::lock_guard lock(mutex_);
    if (handler_ != nullptr) handler_->addRef();
    return handler_;
  }

 private:
  std::mutex mutex_;
  abi::IComponentHandler* handler_ = nullptr;
};

}  // namespace rumble_kiln::plugin
