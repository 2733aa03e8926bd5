#pragma once
// What the capture side tells the block renderer about its stream, shared
// between the capture thread, the capture stream's callback and the audio
// thread; every field is one atomic word.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>

namespace engine::service::render {

// The monotonic clock the capture side stamps its pushes with.
inline std::int64_t capture_clock_now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);  // the vDSO: no system call, no lock
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Written by the capture side, read by the renderer once per block: the
// capture stream's period (0: unknown, the output block stands in for it)
// and the monotonic time of its last push into the ring (0: none yet), so
// that the backlog is held as the age of the oldest waiting frame, whatever
// the phase between the capture and output periods.
//
// A push that finds the ring full, or a device that dropped frames, leaves
// a hole: the frames accepted so far
// in all (pushed_frames, counted after they are in the ring) and, with
// release order after it, that count at the latest drop (hole_at, 0: none),
// so that the renderer can cut the stretch up to the hole behind a fade
// instead of playing across it.
struct CaptureClock {
  std::atomic<std::uint32_t> period_frames{0};
  std::atomic<std::int64_t> last_push_ns{0};
  std::atomic<std::uint64_t> pushed_frames{0};
  std::atomic<std::uint64_t> hole_at{0};
  // Written back by the renderer: the times the ring ran dry (for the
  // status), and the rate it reads the ring at, in parts per million off
  // one frame a frame (0 until a drift between the clocks was measured).
  std::atomic<std::uint64_t> input_underflows{0};
  std::atomic<std::int32_t> read_offset_ppm{0};
};

// The capture side's record of one push of `offered` frames of which
// `accepted` went into the ring.
inline void capture_clock_pushed(CaptureClock& clock, std::size_t offered, std::size_t accepted) {
  const std::uint64_t total = clock.pushed_frames.fetch_add(accepted, std::memory_order_relaxed) + accepted;
  if (accepted < offered) clock.hole_at.store(total, std::memory_order_release);
  clock.last_push_ns.store(capture_clock_now_ns(), std::memory_order_relaxed);
}

// The capture side's record of frames the device dropped (an overrun)
// after the last push: the same hole as a push the ring could not take.
inline void capture_clock_lost(CaptureClock& clock) {
  const std::uint64_t total = clock.pushed_frames.load(std::memory_order_relaxed);
  if (total > 0) clock.hole_at.store(total, std::memory_order_release);
}

}  // namespace engine::service::render
