#pragma once
// What the capture side tells the block renderer about its stream, shared
// between the capture thread, the capture stream's callback and the audio
// thread; every field is one atomic word.
#include <atomic>
#include <cstdint>
#include <ctime>

namespace engine::service::render {

// Written by the capture side, read by the renderer once per block: the
// capture stream's period (0: unknown, the output block stands in for it)
// and the monotonic time of its last push into the ring (0: none yet), so
// that the backlog is held as the age of the oldest waiting frame, whatever
// the phase between the capture and output periods.
struct CaptureClock {
  std::atomic<std::uint32_t> period_frames{0};
  std::atomic<std::int64_t> last_push_ns{0};
};

// The monotonic clock the capture side stamps its pushes with.
inline std::int64_t capture_clock_now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);  // the vDSO: no system call, no lock
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace engine::service::render
