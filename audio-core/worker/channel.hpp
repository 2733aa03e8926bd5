/*
 * Both ends of a channel are handles on one shared State: a deque and its counters under a mutex,
 * with a single condition variable. make_channel builds the State and one handle for each end;
 * senders can be copied and are counted, while the receiver can only be moved. A push, a pop and
 * the release of a handle each finish with notify_all, because senders and the receiver wait on
 * the same variable for different conditions.
 */
#pragma once
// Small message channels between threads: rendezvous (capacity 0: a send
// returns once the receiver has taken the message), bounded (capacity n) and
// unbounded. A send fails when the receiver is gone; a receive fails when
// every sender is gone and nothing is queued. Not for the audio thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/expected.hpp"

namespace audio_core::channel {

enum class RecvError { Timeout, Disconnected };
inline constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);

template <typename T>
struct State {
  explicit State(std::size_t cap) : capacity(cap) {}
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<T> queue;
  std::size_t capacity;
  // Starts at one for the Sender that make_channel builds, whose constructor does not count
  // itself. Copies add one; moves leave the count alone.
  std::size_t senders = 1;
  bool receiver_alive = true;
  std::size_t sent = 0;   // messages ever queued
  std::size_t taken = 0;  // messages ever received
};

template <typename T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<State<T>> s) : s_(std::move(s)) {}
  Sender(const Sender& o) : s_(o.s_) {
    if (s_) {
      std::lock_guard lock(s_->mutex);
      ++s_->senders;
    }
  }
  Sender(Sender&& o) noexcept = default;
  Sender& operator=(Sender&& o) noexcept {
    if (this != &o) {
      release();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~Sender() { release(); }

  // False when the receiver is gone (before or while waiting).
  bool send(T value) {
    if (!s_) return false;
    std::unique_lock lock(s_->mutex);
    if (!s_->receiver_alive) return false;
    if (s_->capacity != kUnbounded) {
      // A rendezvous channel still parks its message in the queue, one at a time.
      const std::size_t room = s_->capacity == 0 ? 1 : s_->capacity;
      s_->changed.wait(lock, [&] { return !s_->receiver_alive || s_->queue.size() < room; });
      if (!s_->receiver_alive) return false;
    }
    s_->queue.push_back(std::move(value));
    // The ticket is the message's running number. The third message ever queued has ticket 3 and
    // counts as received once taken reaches 3, whatever other senders have queued since.
    const std::size_t ticket = ++s_->sent;
    s_->changed.notify_all();
    if (s_->capacity == 0) {
      s_->changed.wait(lock, [&] { return s_->taken >= ticket || !s_->receiver_alive; });
      // Tests taken rather than receiver_alive, so a message received just before the receiver
      // went away still counts as delivered.
      if (s_->taken < ticket) {
        s_->queue.clear();
        return false;
      }
    }
    return true;
  }

 private:
  void release() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mutex);
      --s_->senders;
    }
    s_->changed.notify_all();
    s_.reset();
  }
  std::shared_ptr<State<T>> s_;
};

template <typename T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<State<T>> s) : s_(std::move(s)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& o) noexcept {
    if (this != &o) {
      release();
      s_ = std::move(o.s_);
    }
    return *this;
  }
  ~Receiver() { release(); }

  rk::expected<T, RecvError> recv() { return recv_until(std::nullopt); }
  rk::expected<T, RecvError> recv_timeout(std::chrono::nanoseconds timeout) {
    return recv_until(std::chrono::steady_clock::now() + timeout);
  }
  // A deadline of now still checks the queue first, so a waiting message is returned and Timeout
  // means there was none.
  rk::expected<T, RecvError> try_recv() { return recv_until(std::chrono::steady_clock::now()); }

 private:
  rk::expected<T, RecvError> recv_until(std::optional<std::chrono::steady_clock::time_point> deadline) {
    std::unique_lock lock(s_->mutex);
    auto ready = [&] { return !s_->queue.empty() || s_->senders == 0; };
    if (deadline) {
      if (!s_->changed.wait_until(lock, *deadline, ready)) return rk::unexpected(RecvError::Timeout);
    } else {
      s_->changed.wait(lock, ready);
    }
    // ready also holds when the last sender has gone, but messages it left behind are handed out
    // before Disconnected is reported.
    if (s_->queue.empty()) return rk::unexpected(RecvError::Disconnected);
    T value = std::move(s_->queue.front());
    s_->queue.pop_front();
    ++s_->taken;
    s_->changed.notify_all();
    return value;
  }
  void release() {
    if (!s_) return;
    {
      std::lock_guard lock(s_->mutex);
      s_->receiver_alive = false;
    }
    s_->changed.notify_all();
    s_.reset();
  }
  std::shared_ptr<State<T>> s_;
};

// capacity 0 = rendezvous; kUnbounded = never blocks the sender.
template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel(std::size_t capacity) {
  auto s = std::make_shared<State<T>>(capacity);
  return {Sender<T>(s), Receiver<T>(s)};
}

}  // namespace audio_core::channel
