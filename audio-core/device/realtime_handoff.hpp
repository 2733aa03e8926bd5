#pragma once
// What the data callback learns about the audio thread, handed to the
// output worker's real-time loop. The callback only ever tries the mutex;
// the worker takes it blocking and empties the slot.
#include <pthread.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace audio_core {

struct AudioThreadIdentity {
  pid_t kernel_tid = 0;
  pthread_t handle{};
  pid_t pid = 0;
  int policy = 0;
};

struct HandoffReport {
  enum class Kind : std::uint8_t { Empty, NoPlaybackClock, IdentityUnavailable, Identity };
  Kind kind = Kind::Empty;
  AudioThreadIdentity identity{};
};

struct RealtimeHandoff {
  std::mutex mutex;
  HandoffReport report;
};
using SharedRealtimeHandoff = std::shared_ptr<RealtimeHandoff>;

// Verdicts of the playback-clock check.
enum ClockVerdict : std::uint8_t { kNoClock = 0, kClockPresent = 1, kClockUndecided = 2 };

// Decides, from the pace of the data callbacks, whether the device consumes
// samples at the pace of a playback clock. Owned by the data callback;
// real-time safe (no allocation, only a try-lock of the hand-off).
class PlaybackClockCheck {
 public:
  explicit PlaybackClockCheck(SharedRealtimeHandoff handoff) : handoff_(std::move(handoff)) {}

  // One clock step for a callback of `frames` frames at `now_ns` (monotonic).
  ClockVerdict step(std::uint64_t frames, std::uint32_t sample_rate, std::int64_t now_ns);

  // Runs the clock step with the monotonic clock and, once settled, tries to
  // write the report. Returns true when the check has finished (report
  // written) and can be dropped.
  bool on_callback(std::uint64_t frames, std::uint32_t sample_rate);

  ClockVerdict settled() const { return settled_; }

 private:
  bool try_report();

  SharedRealtimeHandoff handoff_;
  std::optional<std::int64_t> window_start_ns_;
  std::uint64_t callbacks_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t largest_ = 0;
  ClockVerdict tentative_ = kClockUndecided;
  ClockVerdict settled_ = kClockUndecided;
};

struct RealtimeTarget {
  SharedRealtimeHandoff handoff;
  std::uint32_t buffer_frames = 0;
  std::uint32_t sample_rate = 0;
  bool hardware_device = false;
};

struct RealtimeTracker {
  std::unique_ptr<PlaybackClockCheck> check;
  RealtimeTarget target;
};

// Both halves when real-time scheduling is requested, none otherwise.
// `is_hardware` is the hardware-device flag (is_hardware_pcm of the name).
std::optional<RealtimeTracker> realtime_tracker_new(bool requested, bool is_hardware, std::uint32_t sample_rate,
                                                    std::uint32_t buffer_frames);

// Takes the report out of the hand-off, leaving it empty (worker side).
HandoffReport take_handoff_report(RealtimeHandoff& handoff);

}  // namespace audio_core
