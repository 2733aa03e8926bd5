/*
 * Checks the single-producer, single-consumer ring through its push, pop, size and capacity calls,
 * first on one thread and then with real threads. The single-threaded tests pin the exact counts
 * at the full and empty bounds, so the threaded ones can treat a short or zero count as an
 * ordinary outcome. The threaded tests move known number sequences and judge order, loss and
 * duplication from the values that come out. Both contention tests hold their threads at an atomic
 * flag so that they start together, and join them before reading results.
 */
#include "sync-core/channel/spsc/ring.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "tools/test-support/alloc_guard.hpp"

namespace sync_core::channel {
namespace {

TEST(SpscRing, capacity_is_the_next_power_of_two_and_at_least_two) {
  // Zero and one are both raised to 2, an exact power such as 8192 stays as it is, and one more,
  // 8193, doubles to 16384.
  const std::array<std::pair<std::size_t, std::size_t>, 7> cases{
      {{0, 2}, {1, 2}, {2, 2}, {3, 4}, {8, 8}, {8192, 8192}, {8193, 16384}}};
  for (const auto& [requested, expected] : cases) {
    EXPECT_EQ(SpscRing<float>(requested).capacity(), expected) << "requested " << requested;
  }
}

TEST(SpscRing, push_and_pop_stop_at_the_bounds_and_keep_order_across_the_wrap) {
  SpscRing<int> ring(8);
  std::vector<int> in(10);
  std::iota(in.begin(), in.end(), 0);
  EXPECT_EQ(spsc_push(ring, in.data(), 10), 8u);
  EXPECT_EQ(ring.size(), 8u);

  std::array<int, 16> out{};
  EXPECT_EQ(spsc_pop(ring, out.data(), 5), 5u);
  EXPECT_EQ((std::vector<int>(out.begin(), out.begin() + 5)), (std::vector<int>{0, 1, 2, 3, 4}));

  // Three items remain after the pop of five, so only 100 to 104 fit. They reuse slots freed at
  // the start, which makes the next pop cross the wrap.
  std::vector<int> more{100, 101, 102, 103, 104, 105, 106, 107, 108, 109};
  EXPECT_EQ(ring.push(more.data(), 10), 5u);  // only the freed slots
  EXPECT_EQ(ring.push(more.data(), 1), 0u);   // full

  EXPECT_EQ(ring.pop(out.data(), 16), 8u);
  EXPECT_EQ((std::vector<int>(out.begin(), out.begin() + 8)), (std::vector<int>{5, 6, 7, 100, 101, 102, 103, 104}));
  EXPECT_EQ(ring.pop(out.data(), 16), 0u);  // empty
}

TEST(SpscRing, stereo_frames_copy_whole) {
  struct Frame {
    float left, right;
  };
  SpscRing<Frame> ring(4);
  const Frame in[3] = {{1.0f, -1.0f}, {0.5f, 0.25f}, {0.0f, 2.0f}};
  ASSERT_EQ(ring.push(in, 3), 3u);
  Frame out[3] = {};
  ASSERT_EQ(ring.pop(out, 3), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(out[i].left, in[i].left);
    EXPECT_EQ(out[i].right, in[i].right);
  }
}

TEST(SpscRing, push_and_pop_are_realtime_safe) {
  // Ring and block allocate here, outside the guarded scope. Eight rounds of 256 move 2048 items
  // through 1024 slots, so the guarded calls pass the wrap too.
  SpscRing<float> ring(1024);
  std::vector<float> block(256, 0.5f);
  EXPECT_REALTIME_SAFE({
    for (int i = 0; i < 8; ++i) {
      ring.push(block.data(), block.size());
      ring.pop(block.data(), block.size());
    }
  });
}

// One producer and one consumer move a counting sequence in uneven chunks;
// the consumer must see every value once, in order.
TEST(SpscRingThreads, one_producer_one_consumer_keep_every_item_in_order) {
  constexpr std::uint32_t kItems = 200000;
  SpscRing<std::uint32_t> ring(64);
  std::thread producer([&] {
    std::array<std::uint32_t, 37> chunk{};
    std::uint32_t next = 0;
    while (next < kItems) {
      // Lengths stay within 1 to 37, the size of chunk: next 0 gives 1, next 3 gives 4. The last
      // chunk is cut to what remains.
      const std::uint32_t n = std::min<std::uint32_t>(1 + next % 37, kItems - next);
      for (std::uint32_t k = 0; k < n; ++k) chunk[k] = next + k;
      std::uint32_t done = 0;
      // A push may take only part of the chunk, so the rest is offered again from the first
      // untaken item; skipping it would leave a gap in the sequence.
      while (done < n) {
        const std::size_t pushed = ring.push(chunk.data() + done, n - done);
        done += static_cast<std::uint32_t>(pushed);
        if (pushed == 0) std::this_thread::yield();
      }
      next += n;
    }
  });
  std::uint32_t expected = 0;
  bool in_order = true;
  std::array<std::uint32_t, 29> out{};
  while (expected < kItems) {
    const std::size_t n = ring.pop(out.data(), 1 + expected % 29);
    if (n == 0) std::this_thread::yield();
    for (std::size_t k = 0; k < n; ++k) in_order = in_order && out[k] == expected++;
  }
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(ring.size(), 0u);
}

// A second caller on the same side is refused rather than corrupting the ring:
// two threads popping at once get every item exactly once between them.
TEST(SpscRingThreads, two_concurrent_consumers_never_duplicate_or_lose_items) {
  constexpr std::uint32_t kItems = 4096;
  for (int round = 0; round < 20; ++round) {
    SpscRing<std::uint32_t> ring(kItems);
    std::vector<std::uint32_t> in(kItems);
    std::iota(in.begin(), in.end(), 0u);
    ASSERT_EQ(ring.push(in.data(), kItems), kItems);

    std::vector<std::uint32_t> got_a, got_b;
    std::atomic<bool> go{false};
    auto drain = [&](std::vector<std::uint32_t>& got) {
      while (!go.load()) {
      }
      std::array<std::uint32_t, 7> out{};
      int idle = 0;
      // A zero count can mean a refused call as well as an empty ring, so one zero is no proof of
      // the end. A thread stops after 1000 zeros in a row.
      while (idle < 1000) {
        const std::size_t n = ring.pop(out.data(), out.size());
        idle = n == 0 ? idle + 1 : 0;
        got.insert(got.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
      }
    };
    std::thread a(drain, std::ref(got_a));
    std::thread b(drain, std::ref(got_b));
    go = true;
    a.join();
    b.join();
    std::vector<int> seen(kItems, 0);
    for (auto v : got_a) ++seen[v];
    for (auto v : got_b) ++seen[v];
    ASSERT_EQ(got_a.size() + got_b.size(), kItems);
    for (std::uint32_t v = 0; v < kItems; ++v) ASSERT_EQ(seen[v], 1) << "item " << v;
  }
}

TEST(SpscRingThreads, two_concurrent_producers_push_exactly_what_they_report) {
  constexpr std::uint32_t kPerThread = 3000;
  // 6000 requested slots hold everything both threads can offer, so a push that returns 0 was
  // refused, not blocked by a full ring.
  SpscRing<std::uint32_t> ring(2 * kPerThread);
  std::atomic<bool> go{false};
  std::atomic<std::size_t> reported{0};
  auto fill = [&](std::uint32_t base) {
    while (!go.load()) {
    }
    for (std::uint32_t i = 0; i < kPerThread; ++i) {
      const std::uint32_t v = base + i;
      // A refused value is dropped, not retried, so gaps in a thread's values are allowed; only
      // the reported total has to match.
      reported += ring.push(&v, 1);
    }
  };
  std::thread a(fill, 0u);
  // Starting at 1048576, far above the first thread's 0 to 2999, lets the check below tell from a
  // value which thread pushed it.
  std::thread b(fill, 1u << 20);
  go = true;
  a.join();
  b.join();
  EXPECT_EQ(ring.size(), reported.load());
  std::vector<std::uint32_t> out(2 * kPerThread);
  ASSERT_EQ(ring.pop(out.data(), out.size()), reported.load());
  // Each thread's own values stay in order; nothing is duplicated.
  std::uint32_t last_a = 0, last_b = 1u << 20;
  // The flags exempt each thread's first value from the comparison: 0 is a valid first item and is
  // not greater than the initial last_a.
  bool first_a = true, first_b = true;
  for (std::size_t k = 0; k < reported.load(); ++k) {
    const std::uint32_t v = out[k];
    if (v < (1u << 20)) {
      EXPECT_TRUE(first_a || v > last_a);
      first_a = false;
      last_a = v;
    } else {
      EXPECT_TRUE(first_b || v > last_b);
      first_b = false;
      last_b = v;
    }
  }
}

}  // namespace
}  // namespace sync_core::channel
