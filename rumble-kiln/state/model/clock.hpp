#pragma once
// The monotonic clock the application state reads (history coalescing, toast
// expiry). Injected so that tests and the probe can step time by hand.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace rumble_kiln::state {

// Nanoseconds on a monotonic time line; only differences mean anything.
using MonotonicNs = std::int64_t;
using MonotonicClock = std::function<MonotonicNs()>;

inline MonotonicClock steady_monotonic_clock() {
  return [] {
    return static_cast<MonotonicNs>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
  };
}

// A clock that moves only when told to.
class ManualClock {
 public:
  MonotonicClock clock() const {
    return [now = now_] { return *now; };
  }
  void advance_ns(MonotonicNs ns) { *now_ += ns; }
  void advance_ms(std::int64_t ms) { advance_ns(ms * 1'000'000); }
  MonotonicNs now() const { return *now_; }

 private:
  std::shared_ptr<MonotonicNs> now_ = std::make_shared<MonotonicNs>(1'000'000'000);
};

}  // namespace rumble_kiln::state
