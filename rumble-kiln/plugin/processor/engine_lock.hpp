#pragma once
// A mutex that remembers being released while a failure unwound through its
// holder ("poisoned"). Users decide what a poisoned lock means for them; the
// content stays usable plain data.
#include <atomic>
#include <exception>
#include <mutex>

namespace rumble_kiln::plugin {

class PoisonMutex {
 public:
  bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }
  std::mutex& raw() { return mutex_; }
  void poison() { poisoned_.store(true, std::memory_order_release); }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

// Holds a PoisonMutex (waiting, or only trying); poisons it when released
// during stack unwinding.
class PoisonGuard {
 public:
  enum class Mode { kWait, kTry };

  PoisonGuard(PoisonMutex& m, Mode mode) : mutex_(m), exceptions_(std::uncaught_exceptions()) {
    if (mode == Mode::kWait) {
      m.raw().lock();
      owns_ = true;
    } else {
      owns_ = m.raw().try_lock();  // never waits (real-time safe)
    }
  }
  ~PoisonGuard() { unlock(); }
  PoisonGuard(const PoisonGuard&) = delete;
  PoisonGuard& operator=(const PoisonGuard&) = delete;

  bool owns() const { return owns_; }
  bool poisoned() const { return mutex_.poisoned(); }
  void unlock() {
    if (!owns_) return;
    if (std::uncaught_exceptions() > exceptions_) mutex_.poison();
    owns_ = false;
    mutex_.raw().unlock();
  }

 private:
  PoisonMutex& mutex_;
  int exceptions_;
  bool owns_ = false;
};

}  // namespace rumble_kiln::plugin
