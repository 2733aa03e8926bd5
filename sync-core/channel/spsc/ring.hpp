#pragma once
// Bounded single-producer single-consumer ring of plain items.
//
// One thread pushes, one thread pops; neither ever blocks, allocates or makes
// a system call after construction. Items are copied one by one, so T must be
// trivially copyable (an f32 sample, a stereo frame, a pointer to a boxed
// snapshot).
//
// Synchronisation: the producer writes the items, then publishes the write
// counter with release ordering; the consumer reads the write counter with
// acquire ordering before reading the items and publishes its read counter
// (release) after reading them; the producer reads the read counter with
// acquire ordering before reusing slots. Each side also holds a busy flag
// taken with a sequentially consistent swap: a second caller on the same
// side while the first is inside gets 0 items instead of corrupting the ring.
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace sync_core::channel {

// The power of two used for a requested capacity: at least 2.
constexpr std::size_t spsc_ring_capacity_for(std::size_t requested) {
  return std::bit_ceil(requested < 2 ? std::size_t{2} : requested);
}

template <typename T>
class SpscRing {
  static_assert(std::is_trivially_copyable_v<T>, "ring items are plain copies");

 public:
  // Allocates the zeroed buffer of spsc_ring_capacity_for(requested) slots.
  explicit SpscRing(std::size_t requested_capacity)
      : capacity_(spsc_ring_capacity_for(requested_capacity)),
        mask_(capacity_ - 1),
        buffer_(std::make_unique<T[]>(capacity_)) {}

  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  std::size_t capacity() const { return capacity_; }

  // Items currently held as seen from the calling thread (0..capacity).
  std::size_t size() const {
    const std::uint64_t read = read_.load(std::memory_order_acquire);
    const std::uint64_t write = write_.load(std::memory_order_acquire);
    return static_cast<std::size_t>(write - read);
  }

  // Producer side: pushes min(count, free slots) items in order and returns
  // how many. Returns 0 when the ring is full or another push is in progress.
  std::size_t push(const T* items, std::size_t count) {
    if (producer_busy_.exchange(true, std::memory_order_seq_cst)) return 0;
    const std::uint64_t write = write_.load(std::memory_order_relaxed);
    const std::uint64_t read = read_.load(std::memory_order_acquire);
    const std::size_t free_slots = capacity_ - static_cast<std::size_t>(write - read);
    const std::size_t n = count < free_slots ? count : free_slots;
    for (std::size_t k = 0; k < n; ++k) buffer_[(write + k) & mask_] = items[k];
    write_.store(write + n, std::memory_order_release);
    producer_busy_.store(false, std::memory_order_release);
    return n;
  }

  // Consumer side: pops min(count, held) items in order into `destination`
  // and returns how many. Returns 0 when empty or another pop is in progress.
  std::size_t pop(T* destination, std::size_t count) {
    if (consumer_busy_.exchange(true, std::memory_order_seq_cst)) return 0;
    const std::uint64_t read = read_.load(std::memory_order_relaxed);
    const std::uint64_t write = write_.load(std::memory_order_acquire);
    const std::size_t held = static_cast<std::size_t>(write - read);
    const std::size_t n = count < held ? count : held;
    for (std::size_t k = 0; k < n; ++k) destination[k] = buffer_[(read + k) & mask_];
    read_.store(read + n, std::memory_order_release);
    consumer_busy_.store(false, std::memory_order_release);
    return n;
  }

 private:
  const std::size_t capacity_;
  const std::size_t mask_;
  std::unique_ptr<T[]> buffer_;  // value-initialised: every slot starts zeroed
  // Counters and busy flags each on their own cache line, so producer and
  // consumer never write to a line the other side writes.
  alignas(64) std::atomic<std::uint64_t> write_{0};
  alignas(64) std::atomic<std::uint64_t> read_{0};
  alignas(64) std::atomic<bool> producer_busy_{false};
  alignas(64) std::atomic<bool> consumer_busy_{false};
};

// The named entry points of the ring, for callers that prefer free functions.
// The ring is shared by its producer and consumer threads, so it is handed
// out reference-counted.
template <typename T>
std::shared_ptr<SpscRing<T>> spsc_ring_new(std::size_t requested_capacity) {
  return std::make_shared<SpscRing<T>>(requested_capacity);
}
template <typename T>
std::size_t spsc_push(SpscRing<T>& ring, const T* items, std::size_t count) {
  return ring.push(items, count);
}
template <typename T>
std::size_t spsc_pop(SpscRing<T>& ring, T* destination, std::size_t count) {
  return ring.pop(destination, count);
}

}  // namespace sync_core::channel
