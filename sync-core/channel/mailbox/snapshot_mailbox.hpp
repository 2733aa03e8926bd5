#pragma once
// Single-slot mailbox that carries boxed snapshots from one publishing thread
// (the user interface) to one taking thread (the audio thread), and hands
// used boxes back through an SpscRing so that they are freed on the
// publishing side only.
//
// Ownership moves with the pointer: publisher -> slot -> taker -> return ring
// (or parked on the taker) -> publisher, which frees it. The taking side
// never allocates or frees while both handles live; the publishing side
// allocates each box and frees what comes back.
//
// Teardown: a dropped taker first tries to move its parked box into the
// return ring and frees it itself only when that still fails (the audio
// callback no longer runs then). The shared record, released by its last
// holder, frees the box still in the slot and every box in the return ring.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <utility>

#include "sync-core/channel/spsc/ring.hpp"

namespace sync_core::channel {

// The shared record: slot, return ring and parked flag.
template <typename T>
class SnapshotMailbox {
 public:
  // Return ring capacity: max(return_capacity, 4) rounded up to a power of two.
  explicit SnapshotMailbox(std::size_t return_capacity) : return_ring(std::max<std::size_t>(return_capacity, 4)) {}
  SnapshotMailbox(const SnapshotMailbox&) = delete;
  SnapshotMailbox& operator=(const SnapshotMailbox&) = delete;
  ~SnapshotMailbox() {
    delete slot.exchange(nullptr, std::memory_order_seq_cst);
    T* box = nullptr;
    while (return_ring.pop(&box, 1) == 1) delete box;
  }

  SpscRing<T*> return_ring;  // producer: taker; consumer: publisher
  std::atomic<T*> slot{nullptr};
  std::atomic<bool> parked{false};
};

// Publishing side (user interface thread). Allocates and frees boxes.
template <typename T>
class MailboxPublisher {
 public:
  explicit MailboxPublisher(std::shared_ptr<SnapshotMailbox<T>> record) : record_(std::move(record)) {}

  // Boxes a copy of `value` and publishes it.
  void publish_snapshot(const T& value) { mailbox_publish(std::make_unique<T>(value)); }

  // Frees what the taker handed back, then puts `box` into the slot; a box
  // still in the slot (never taken) is freed at once. Only the newest box
  // published reaches the taker.
  void mailbox_publish(std::unique_ptr<T> box) {
    reclaim_returned_snapshots();
    delete record_->slot.exchange(box.release(), std::memory_order_seq_cst);
  }

  // Pops and frees every box in the return ring; returns how many.
  std::size_t reclaim_returned_snapshots() {
    std::size_t freed = 0;
    T* box = nullptr;
    while (record_->return_ring.pop(&box, 1) == 1) {
      delete box;
      ++freed;
    }
    return freed;
  }

  // True while the taker holds a box that did not fit into the return ring.
  bool snapshot_parked() const { return record_->parked.load(std::memory_order_relaxed); }

 private:
  std::shared_ptr<SnapshotMailbox<T>> record_;
};

// Taking side (audio thread). Never allocates or frees while the publisher
// lives; every operation is wait-free.
template <typename T>
class MailboxTaker {
 public:
  explicit MailboxTaker(std::shared_ptr<SnapshotMailbox<T>> record) : record_(std::move(record)) {}
  MailboxTaker(MailboxTaker&& other) noexcept
      : record_(std::move(other.record_)), parked_(std::exchange(other.parked_, nullptr)) {}
  MailboxTaker& operator=(MailboxTaker&&) = delete;
  MailboxTaker(const MailboxTaker&) = delete;
  ~MailboxTaker() {
    if (!record_) return;
    if (!flush_parked_snapshot()) {
      record_->parked.store(false, std::memory_order_relaxed);
      delete std::exchange(parked_, nullptr);
    }
  }

  // True when nothing is parked; otherwise tries to move the parked box into
  // the return ring and reports whether it fitted.
  bool flush_parked_snapshot() {
    if (parked_ == nullptr) return true;
    if (record_->return_ring.push(&parked_, 1) != 1) return false;
    parked_ = nullptr;
    record_->parked.store(false, std::memory_order_relaxed);
    return true;
  }

  // The newest published box, or null; the caller owns it until it is handed
  // back.
  T* mailbox_take() { return record_->slot.exchange(nullptr, std::memory_order_seq_cst); }

  // Returns a taken box towards the publisher; parks it when the ring is full.
  void hand_back_snapshot(T* box) {
    if (box == nullptr) return;
    if (record_->return_ring.push(&box, 1) == 1) return;
    parked_ = box;
    record_->parked.store(true, std::memory_order_relaxed);
  }

  bool has_parked_snapshot() const { return parked_ != nullptr; }

 private:
  std::shared_ptr<SnapshotMailbox<T>> record_;
  T* parked_ = nullptr;
};

template <typename T>
struct MailboxHandles {
  MailboxPublisher<T> publisher;
  MailboxTaker<T> taker;
};

// The shared record with an empty slot, and its two handles.
template <typename T>
MailboxHandles<T> snapshot_mailbox_new(std::size_t return_capacity) {
  auto record = std::make_shared<SnapshotMailbox<T>>(return_capacity);
  return MailboxHandles<T>{MailboxPublisher<T>(record), MailboxTaker<T>(record)};
}

// How many boxes one intake applies at most. Only the newest matters, so a
// publisher that keeps publishing while the audio thread takes can never
// hold the block up; what is left waits for the next block.
inline constexpr std::size_t kMaxSnapshotsPerIntake = 4;

// Audio-side intake at the start of a block: while nothing is parked, takes
// the newest box, lets `apply` read it and hands it back. Stops when the
// slot is empty, a box had to be parked or kMaxSnapshotsPerIntake were
// applied. Returns how many were applied.
template <typename T, typename Apply>
std::size_t take_new_snapshots(MailboxTaker<T>& taker, Apply&& apply) {
  std::size_t applied = 0;
  while (applied < kMaxSnapshotsPerIntake && taker.flush_parked_snapshot()) {
    T* box = taker.mailbox_take();
    if (box == nullptr) break;
    apply(static_cast<const T&>(*box));
    ++applied;
    taker.hand_back_snapshot(box);
  }
  return applied;
}

}  // namespace sync_core::channel
