#pragma once
// SIGTERM, SIGHUP and SIGINT: the session, the service manager or a terminal
// asking the program to end. Nobody may be there to answer a prompt, so they
// end the program as a finished session does, without asking about unsaved
// changes; the window's own close request keeps asking.
//
// The handlers only write one byte to a pipe (async-signal-safe); a watcher
// thread reads it, marks the request and calls `on_stop`, which wakes the
// event loop from any thread.
#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

namespace rumble_kiln::shell::standalone {

class StopSignals {
 public:
  // Installs the handlers (replacing any before them) and starts the watcher.
  explicit StopSignals(std::function<void()> on_stop);
  // Ends the watcher and restores the handlers that were there before.
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // True once one of the signals arrived.
  bool requested() const { return requested_.load(std::memory_order_acquire); }

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
  std::function<void()> on_stop_;
  std::atomic<bool> requested_{false};
  int pipe_[2] = {-1, -1};
  struct sigaction previous_[3]{};
  std::thread watcher_;
};

}  // namespace rumble_kiln::shell::standalone
