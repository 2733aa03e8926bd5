#pragma once
// Test-only allocation and lock guard.
//
// Test binaries link a replacement of every global operator new/delete and of
// pthread_mutex_lock. While an AllocGuard is alive on a thread, each call made
// on that thread is counted, so a test can prove that a real-time path
// (process, apply, reset) neither allocates, frees nor locks:
//
//     test_support::AllocGuard guard;
//     chain.process(block);
//     EXPECT_EQ(guard.allocations(), 0u);
//
// Under ThreadSanitizer/AddressSanitizer the sanitizer owns the allocator and
// the guard counts nothing; alloc_guard_active() tells a test which case it
// is in (real-time checks then simply pass, the sanitizer runs hunt for other
// faults).
#include <cstddef>

namespace test_support {

bool alloc_guard_active();

class AllocGuard {
 public:
  AllocGuard();
  ~AllocGuard();
  AllocGuard(const AllocGuard&) = delete;
  AllocGuard& operator=(const AllocGuard&) = delete;

  std::size_t allocations() const;
  std::size_t frees() const;
  std::size_t locks() const;
  // Allocations + frees + locks: zero on a clean real-time path.
  std::size_t total() const { return allocations() + frees() + locks(); }

 private:
  std::size_t alloc_start_;
  std::size_t free_start_;
  std::size_t lock_start_;
  bool was_armed_;
};

}  // namespace test_support

// Runs `statement` with a guard armed and expects no allocation, free or lock.
#define EXPECT_REALTIME_SAFE(statement)                                     \
  do {                                                                      \
    ::test_support::AllocGuard rk_guard_;                                   \
    statement;                                                              \
    EXPECT_EQ(rk_guard_.allocations(), 0u) << "allocation in: " #statement; \
    EXPECT_EQ(rk_guard_.frees(), 0u) << "free in: " #statement;             \
    EXPECT_EQ(rk_guard_.locks(), 0u) << "lock in: " #statement;             \
  } while (0)
