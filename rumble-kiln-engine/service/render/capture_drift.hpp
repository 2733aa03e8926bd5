#pragma once
// Drift compensation on the capture read path: a capture clock that runs
// apart from the output's (a second sound card's crystal) moves the capture
// backlog away from its target a few frames a second. The loop here watches
// the backlog and, once it has seen it move that way (the drift measured),
// steers the rate at which the renderer reads the capture ring; the
// resampler reads at that rate.
//
// Until a drift has been measured the renderer reads the ring frame for
// frame (ratio exactly 1), so that a session on one clock plays its input
// bit for bit. Both run on the audio thread, sized at construction: no
// allocation, lock or system call.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fx-core/stereo/stereo_frame.hpp"
#include "sync-core/channel/spsc/ring.hpp"

namespace engine::service::render {

using fx_core::stereo::StereoFrame;

// The loop: the backlog's distance from its target, filtered over about a
// second, steers the read ratio through a proportional-integral controller
// (a second-order loop, critically damped, settling in about half a
// minute), gentle enough that the jitter of a busy machine moves the pitch
// by a small fraction of a cent. Before it engages it keeps the backlog's
// mean over half-second windows; when the means have moved by
// kDriftEngageMs or more within ten seconds (the first two against the
// last two), that is a drift: the loop engages with that slope as its
// integral, so the drift stops at once, and the proportional part brings
// the backlog back. A drift of 200 ppm engages it in about nine seconds,
// one of 2000 ppm in two.
struct DriftLoop {
  static constexpr std::size_t kMeans = 20;  // ten seconds of half-second means
  double rate = 48000.0;
  double filter_tau_s = 1.0;
  double natural_rad_s = 0.15;
  double max_offset = 0.005;  // |ratio - 1| never above 5000 ppm
  double engage_frames = 80.0;

  bool engaged = false;
  double filtered = 0.0;  // frames from the target
  double integral = 0.0;  // ratio - 1 the integral part asks for
  double ratio = 1.0;
  // Half-second means of the distance from the target, oldest first.
  std::array<double, kMeans> means{};
  std::size_t mean_count = 0;
  double window_sum = 0.0;
  std::size_t window_frames = 0;
  // The distance over the last ~100 ms, and what the cuts and refills took
  // away: the means watch the distance plus that offset, so that a drift
  // goes on adding up across them.
  double recent = 0.0;
  double offset = 0.0;
  // Frames left out after a cut or a refill, while the backlog settles
  // (what a burst of capture after a stall leaves is no clock's doing).
  std::size_t quiet_frames = 0;
  std::size_t since_settle = 0;  // frames observed since the last cut or refill
};

inline constexpr double kDriftEngageMs = 80.0 / 48.0;
// Cuts or refills closer together than this: the loop lets go (see below).
inline constexpr double kDriftCalmSeconds = 2.0;

DriftLoop drift_loop_new(std::uint32_t sample_rate);

// One block of `block` frames whose backlog stood `distance` frames from
// the target, clamped by the caller to the hold's margin; `steady` when it
// was within the margin and the ring not dry. The watch takes steady blocks
// only (a stall or a dry spell is no clock's doing, and what it leaves
// must not count as a move of the level); the engaged loop takes them all,
// so that the low side of a busy machine's jitter, where the ring runs
// dry, is not left out to pull the ratio up.
void drift_loop_observe(DriftLoop& loop, double distance, std::size_t block, bool steady);

// The backlog was put back on the target (a cut, or a refill after the
// ring ran dry): the filter starts again, the means go on from where the
// backlog stood before, and the integral, the clocks' drift, stays. A cut
// or refill within kDriftCalmSeconds of the last one means a machine too
// busy to tell a drift: the loop lets go (ratio exactly 1) and the watch
// starts again; the caller resets the resampler, which it does at every
// cut and refill, where a fade covers the step.
void drift_loop_settle(DriftLoop& loop);

// A four-point (Catmull-Rom) resampler over the capture ring. It plays its
// window's second frame at phase 0, so the first frame it gives after it
// starts is the next one in the ring, and it reproduces a straight line
// exactly: a time stamp carried on a channel stays a time stamp.
class DriftResampler {
 public:
  // `max_chunk`: the most frames one read gives.
  explicit DriftResampler(std::size_t max_chunk);

  // Fills `out` reading the ring at `ratio` input frames per output frame
  // (within 1 % of 1 at most) and tells how many it gave: fewer when the ring runs
  // short, the rest to come from the frames after. Real-time safe.
  std::size_t read(sync_core::channel::SpscRing<StereoFrame>& ring, std::span<StereoFrame> out, double ratio);
  // Forgets the window: the next read starts at the ring's next frame.
  void reset() { primed_ = false; }

 private:
  std::array<StereoFrame, 4> window_{};
  double phase_ = 0.0;  // between window_[1] and window_[2]
  bool primed_ = false;
  std::vector<StereoFrame> staging_;
};

}  // namespace engine::service::render
