#include "rumble-kiln/standalone/stop_signals.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace rumble_kiln::shell::standalone {

namespace {

constexpr char kStop = 1;
constexpr char kQuit = 0;

// The write end of the one installed watcher's pipe.
std::atomic<int> g_signal_pipe{-1};

void on_signal(int) {
  const int saved = errno;
  const int fd = g_signal_pipe.load(std::memory_order_relaxed);
  if (fd >= 0) (void)::write(fd, &kStop, 1);
  errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void()> on_stop) : on_stop_(std::move(on_stop)) {
  if (::pipe2(pipe_, O_CLOEXEC) != 0) return;
  // A full pipe drops the byte: one pending stop is as good as many.
  (void)::fcntl(pipe_[1], F_SETFL, O_NONBLOCK);
  g_signal_pipe.store(pipe_[1]);
  watcher_ = std::thread([this] {
    for (;;) {
      char byte = kQuit;
      const ssize_t got = ::read(pipe_[0], &byte, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || byte == kQuit) return;
      if (!requested_.exchange(true, std::memory_order_acq_rel) && on_stop_) on_stop_();
    }
  });
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
}

StopSignals::~StopSignals() {
  if (!watcher_.joinable()) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  g_signal_pipe.store(-1);
  // The watcher ends at the quit byte; a blocking write, so it is never lost.
  (void)::fcntl(pipe_[1], F_SETFL, 0);
  while (::write(pipe_[1], &kQuit, 1) < 0 && errno == EINTR) {
  }
  watcher_.join();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

}  // namespace rumble_kiln::shell::standalone
