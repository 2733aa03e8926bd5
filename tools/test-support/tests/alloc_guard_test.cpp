#include "tools/test-support/alloc_guard.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(AllocGuard, catches_a_deliberate_allocation_and_free) {
  if (!test_support::alloc_guard_active()) GTEST_SKIP() << "sanitizer owns the allocator";
  test_support::AllocGuard guard;
  auto p = std::make_unique<int[]>(16);
  p.reset();
  std::vector<float> v;
  v.reserve(64);
  EXPECT_GE(guard.allocations(), 2u);
  EXPECT_GE(guard.frees(), 1u);
}

TEST(AllocGuard, catches_a_mutex_lock) {
  if (!test_support::alloc_guard_active()) GTEST_SKIP() << "sanitizer owns the locks";
  std::mutex m;
  test_support::AllocGuard guard;
  { std::lock_guard lock(m); }
  EXPECT_EQ(guard.locks(), 1u);
}

TEST(AllocGuard, counts_nothing_on_clean_code_or_other_threads) {
  std::vector<float> buffer(256, 1.0f);
  std::thread other;
  {
    test_support::AllocGuard guard;
    float sum = 0.0f;
    for (float x : buffer) sum += x;
    EXPECT_EQ(sum, 256.0f);
    EXPECT_EQ(guard.total(), 0u);
  }
  // Allocations on a thread without a guard are not counted against it.
  test_support::AllocGuard guard;
  std::size_t before = guard.allocations();
  other = std::thread([] { std::vector<int> v(100); });
  other.join();
  // Creating the thread itself allocates on this thread; the vector inside
  // does not add to the count beyond that.
  EXPECT_LE(guard.allocations() - before, 2u);
}

TEST(AllocGuard, guards_nest) {
  if (!test_support::alloc_guard_active()) GTEST_SKIP();
  test_support::AllocGuard outer;
  {
    test_support::AllocGuard inner;
    int* volatile p = new int(3);
    delete p;
    EXPECT_EQ(inner.allocations(), 1u);
  }
  int* volatile q = new int(4);
  delete q;
  EXPECT_EQ(outer.allocations(), 2u);
}

}  // namespace
