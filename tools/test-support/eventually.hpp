#pragma once
// Test helper: polls a condition until it holds or a time limit passes, for
// tests that wait on another thread's work.
#include <chrono>
#include <thread>

namespace test_support {

// True as soon as `pred()` is true; false once `limit` has passed without it.
// Polls every 5 ms.
template <typename Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(30000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace test_support
