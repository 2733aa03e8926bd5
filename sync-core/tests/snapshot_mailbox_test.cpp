#include "sync-core/channel/mailbox/snapshot_mailbox.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "tools/test-support/alloc_guard.hpp"

namespace sync_core::channel {
namespace {

// A snapshot that records how often each sequence number was freed and on
// which thread, so tests can prove ownership rules.
struct Ledger {
  explicit Ledger(std::size_t n) : freed(n) {}
  std::vector<std::atomic<int>> freed;
  std::atomic<std::thread::id> allowed_thread{};
  std::atomic<int> freed_elsewhere{0};
};

struct Snap {
  Snap(Ledger* l, std::uint64_t s) : ledger(l), seq(s) {}
  Snap(const Snap&) = default;
  ~Snap() {
    ledger->freed[seq].fetch_add(1);
    if (ledger->allowed_thread.load() != std::thread::id{} &&
        std::this_thread::get_id() != ledger->allowed_thread.load()) {
      ledger->freed_elsewhere.fetch_add(1);
    }
  }
  Ledger* ledger;
  std::uint64_t seq;
  double payload[32] = {};
};

TEST(SnapshotMailbox, return_ring_capacity_is_at_least_four_and_a_power_of_two) {
  for (auto [requested, expected] :
       std::vector<std::pair<std::size_t, std::size_t>>{{0, 4}, {3, 4}, {5, 8}, {8, 8}, {9, 16}}) {
    EXPECT_EQ(SnapshotMailbox<Snap>(requested).return_ring.capacity(), expected);
  }
}

TEST(SnapshotMailbox, only_the_newest_of_several_publishes_reaches_the_taker) {
  Ledger ledger(4);
  auto [pub, taker] = snapshot_mailbox_new<Snap>(8);
  pub.publish_snapshot(Snap(&ledger, 1));
  pub.publish_snapshot(Snap(&ledger, 2));
  pub.publish_snapshot(Snap(&ledger, 3));
  EXPECT_EQ(ledger.freed[1].load(), 2);  // the temporary and the skipped box
  EXPECT_EQ(ledger.freed[2].load(), 2);
  EXPECT_EQ(ledger.freed[3].load(), 1);  // only the temporary so far

  std::vector<std::uint64_t> applied;
  EXPECT_EQ(take_new_snapshots(taker, [&](const Snap& s) { applied.push_back(s.seq); }), 1u);
  EXPECT_EQ(applied, std::vector<std::uint64_t>{3});
  EXPECT_EQ(taker.mailbox_take(), nullptr);
}

// A publisher that always has a newer snapshot ready (here: one published
// from inside every apply) cannot keep the intake going: it stops after
// kMaxSnapshotsPerIntake and leaves the newest for the next block.
TEST(SnapshotMailbox, one_intake_applies_a_bounded_number_of_snapshots) {
  Ledger ledger(64);
  auto [pub, taker] = snapshot_mailbox_new<Snap>(8);
  std::uint64_t next = 0;
  pub.publish_snapshot(Snap(&ledger, next++));
  const auto keep_publishing = [&](const Snap&) { pub.publish_snapshot(Snap(&ledger, next++)); };
  EXPECT_EQ(take_new_snapshots(taker, keep_publishing), kMaxSnapshotsPerIntake);
  std::vector<std::uint64_t> waiting;
  EXPECT_EQ(take_new_snapshots(taker, [&](const Snap& s) { waiting.push_back(s.seq); }), 1u);
  EXPECT_EQ(waiting, std::vector<std::uint64_t>{kMaxSnapshotsPerIntake});
}

TEST(SnapshotMailbox, taken_boxes_are_freed_by_the_next_publish_never_by_the_taker) {
  Ledger ledger(3);
  auto [pub, taker] = snapshot_mailbox_new<Snap>(8);
  pub.mailbox_publish(std::make_unique<Snap>(&ledger, 1));
  {
    test_support::AllocGuard guard;
    take_new_snapshots(taker, [](const Snap&) {});
    EXPECT_EQ(guard.total(), 0u);
  }
  EXPECT_EQ(ledger.freed[1].load(), 0);
  pub.mailbox_publish(std::make_unique<Snap>(&ledger, 2));
  EXPECT_EQ(ledger.freed[1].load(), 1);
  EXPECT_EQ(ledger.freed[2].load(), 0);
}

TEST(SnapshotMailbox, full_return_ring_parks_the_box_and_stops_taking_until_reclaimed) {
  Ledger ledger(20);
  auto record = std::make_shared<SnapshotMailbox<Snap>>(8);
  MailboxPublisher<Snap> pub(record);
  MailboxTaker<Snap> taker(record);
  for (std::uint64_t s = 0; s < 8; ++s) {
    Snap* box = new Snap(&ledger, s);
    ASSERT_EQ(record->return_ring.push(&box, 1), 1u);
  }
  // Publish without reclaiming, as if the reclaim had raced the hand-backs.
  record->slot.store(new Snap(&ledger, 10));

  std::vector<std::uint64_t> applied;
  auto apply = [&](const Snap& s) { applied.push_back(s.seq); };
  EXPECT_EQ(take_new_snapshots(taker, apply), 1u);
  EXPECT_TRUE(taker.has_parked_snapshot());
  EXPECT_TRUE(pub.snapshot_parked());

  // A new box arrives while the parked one cannot move: it is not taken.
  record->slot.store(new Snap(&ledger, 11));
  EXPECT_EQ(take_new_snapshots(taker, apply), 0u);
  EXPECT_EQ(applied, std::vector<std::uint64_t>{10});

  // The next publish reclaims the ring; then the parked box moves into it
  // and the newest box is taken.
  pub.mailbox_publish(std::make_unique<Snap>(&ledger, 12));
  for (std::uint64_t s = 0; s < 8; ++s) EXPECT_EQ(ledger.freed[s].load(), 1);
  EXPECT_EQ(ledger.freed[11].load(), 1);  // skipped, freed by the publisher
  EXPECT_EQ(take_new_snapshots(taker, apply), 1u);
  EXPECT_EQ(applied, (std::vector<std::uint64_t>{10, 12}));
  EXPECT_FALSE(taker.has_parked_snapshot());
  EXPECT_FALSE(pub.snapshot_parked());
  EXPECT_EQ(ledger.freed[10].load(), 0);  // in the return ring now
  pub.reclaim_returned_snapshots();
  EXPECT_EQ(ledger.freed[10].load(), 1);
}

TEST(SnapshotMailbox, teardown_frees_every_box_exactly_once) {
  struct Case {
    const char* name;
    bool fill_ring;  // leave the return ring full so the parked box cannot move
  };
  for (const Case c : {Case{"parked box fits at drop", false}, Case{"ring still full at drop", true}}) {
    SCOPED_TRACE(c.name);
    Ledger ledger(20);
    {
      auto record = std::make_shared<SnapshotMailbox<Snap>>(4);
      MailboxPublisher<Snap> pub(record);
      auto taker = std::make_unique<MailboxTaker<Snap>>(record);
      for (std::uint64_t s = 0; s < 4; ++s) {
        Snap* box = new Snap(&ledger, s);
        record->return_ring.push(&box, 1);
      }
      record->slot.store(new Snap(&ledger, 5));
      take_new_snapshots(*taker, [](const Snap&) {});
      ASSERT_TRUE(taker->has_parked_snapshot());
      record->slot.store(new Snap(&ledger, 6));  // left in the slot
      if (!c.fill_ring) {
        Snap* out = nullptr;
        record->return_ring.pop(&out, 1);
        delete out;
      }
      record.reset();
      taker.reset();
      EXPECT_EQ(ledger.freed[5].load(), c.fill_ring ? 1 : 0);
    }
    for (std::uint64_t s : {0, 1, 2, 3, 5, 6}) EXPECT_EQ(ledger.freed[s].load(), 1) << "box " << s;
  }
}

// The publishing thread publishes 100000 snapshots while another thread takes
// them block by block. No box is lost or freed twice, the taker sees only
// increasing sequence numbers and finally the last one, and while both run
// every box is freed on the publishing thread.
TEST(SnapshotMailboxThreads, publisher_and_taker_race_without_losing_or_double_freeing) {
  constexpr std::uint64_t kSnapshots = 100000;
  Ledger ledger(kSnapshots + 1);
  ledger.allowed_thread = std::this_thread::get_id();
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> applied_count{0};
  bool increasing = true;
  std::uint64_t last_seen = 0;
  {
    auto [pub, taker] = snapshot_mailbox_new<Snap>(8);
    std::thread audio([&, taker = std::move(taker)]() mutable {
      auto apply = [&](const Snap& s) {
        increasing = increasing && s.seq > last_seen;
        last_seen = s.seq;
        applied_count.fetch_add(1, std::memory_order_relaxed);
      };
      while (!done.load(std::memory_order_acquire) || last_seen != kSnapshots) {
        take_new_snapshots(taker, apply);
        if (done.load(std::memory_order_acquire) && last_seen != kSnapshots && taker.has_parked_snapshot()) {
          std::this_thread::yield();
        }
      }
      // The taker stays alive until the publisher has reclaimed (below).
      done.store(false, std::memory_order_release);
      while (!done.load(std::memory_order_acquire)) std::this_thread::yield();
    });
    for (std::uint64_t s = 1; s <= kSnapshots; ++s) {
      pub.mailbox_publish(std::make_unique<Snap>(&ledger, s));
    }
    done.store(true, std::memory_order_release);
    // Keep reclaiming until the taker has seen the last snapshot, so a parked
    // box can always move on.
    while (done.load(std::memory_order_acquire)) {
      pub.reclaim_returned_snapshots();
      std::this_thread::yield();
    }
    pub.reclaim_returned_snapshots();
    EXPECT_EQ(ledger.freed_elsewhere.load(), 0);
    done.store(true, std::memory_order_release);
    audio.join();
  }
  EXPECT_TRUE(increasing);
  EXPECT_EQ(last_seen, kSnapshots);
  EXPECT_GE(applied_count.load(), 1u);
  for (std::uint64_t s = 1; s <= kSnapshots; ++s) {
    ASSERT_EQ(ledger.freed[s].load(), 1) << "snapshot " << s;
  }
}

}  // namespace
}  // namespace sync_core::channel
