#include "audio-core/device/realtime_handoff.hpp"

#include <sched.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace audio_core {

namespace {

std::int64_t monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

ClockVerdict PlaybackClockCheck::step(std::uint64_t frames, std::uint32_t sample_rate, std::int64_t now_ns) {
  if (settled_ != kClockUndecided) return settled_;
  if (!window_start_ns_) window_start_ns_ = now_ns;
  const std::int64_t elapsed_ns = now_ns - *window_start_ns_;
  if (elapsed_ns > 99'999'999 && callbacks_ > 3) {
    const double expected = static_cast<double>(sample_rate) * (static_cast<double>(elapsed_ns) / 1e9);
    // The rate and the elapsed time are finite, so `expected` is never NaN.
    const double bound = expected + std::max(expected, 2.0 * static_cast<double>(largest_));
    const ClockVerdict plausible = bound >= static_cast<double>(frames_) ? kClockPresent : kNoClock;
    if (plausible == tentative_) {
      settled_ = plausible;
      return settled_;
    }
    tentative_ = plausible;
    window_start_ns_ = now_ns;
    callbacks_ = 1;
    frames_ = frames;
    largest_ = frames;
    return kClockUndecided;
  }
  callbacks_ += 1;
  frames_ += frames;
  largest_ = std::max(largest_, frames);
  return kClockUndecided;
}

bool PlaybackClockCheck::try_report() {
  std::unique_lock lock(handoff_->mutex, std::try_to_lock);
  if (!lock.owns_lock()) return false;  // the worker holds it: try again next call
  HandoffReport report;
  if (settled_ == kNoClock) {
    report.kind = HandoffReport::Kind::NoPlaybackClock;
  } else {
    AudioThreadIdentity id;
    id.kernel_tid = static_cast<pid_t>(syscall(SYS_gettid));
    id.handle = pthread_self();
    id.pid = getpid();
    sched_param param{};
    if (pthread_getschedparam(id.handle, &id.policy, &param) == 0) {
      report.kind = HandoffReport::Kind::Identity;
      report.identity = id;
    } else {
      report.kind = HandoffReport::Kind::IdentityUnavailable;
    }
  }
  handoff_->report = report;
  return true;
}

bool PlaybackClockCheck::on_callback(std::uint64_t frames, std::uint32_t sample_rate) {
  if (step(frames, sample_rate, monotonic_ns()) == kClockUndecided) return false;
  return try_report();
}

std::optional<RealtimeTracker> realtime_tracker_new(bool requested, bool is_hardware, std::uint32_t sample_rate,
                                                    std::uint32_t buffer_frames) {
  if (!requested) return std::nullopt;
  auto handoff = std::make_shared<RealtimeHandoff>();
  RealtimeTracker tracker;
  tracker.check = std::make_unique<PlaybackClockCheck>(handoff);
  tracker.target = RealtimeTarget{handoff, buffer_frames, sample_rate, is_hardware};
  return tracker;
}

HandoffReport take_handoff_report(RealtimeHandoff& handoff) {
  std::lock_guard lock(handoff.mutex);
  HandoffReport r = handoff.report;
  handoff.report = HandoffReport{};
  return r;
}

}  // namespace audio_core
