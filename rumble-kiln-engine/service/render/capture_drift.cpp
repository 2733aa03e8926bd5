#include "rumble-kiln-engine/service/render/capture_drift.hpp"

#include <algorithm>
#include <cmath>

namespace engine::service::render {

DriftLoop drift_loop_new(std::uint32_t sample_rate) {
  DriftLoop loop;
  loop.rate = sample_rate == 0 ? 48000.0 : static_cast<double>(sample_rate);
  loop.engage_frames = kDriftEngageMs * loop.rate / 1000.0;
  return loop;
}

namespace {

// Before the loop engages: the half-second means, and the drift they show.
void watch_for_drift(DriftLoop& loop, double distance, std::size_t block) {
  loop.recent += (1.0 - std::exp(-static_cast<double>(block) / (0.1 * loop.rate))) * (distance - loop.recent);
  loop.window_sum += (distance + loop.offset) * static_cast<double>(block);
  loop.window_frames += block;
  const double window = loop.rate / 2.0;
  if (static_cast<double>(loop.window_frames) < window) return;
  const double mean = loop.window_sum / static_cast<double>(loop.window_frames);
  loop.window_sum = 0.0;
  loop.window_frames = 0;
  if (loop.mean_count == DriftLoop::kMeans) {
    std::copy(loop.means.begin() + 1, loop.means.end(), loop.means.begin());
    --loop.mean_count;
  }
  loop.means[loop.mean_count++] = mean;
  if (loop.mean_count < 4) return;
  // A busy machine moves the backlog's mean by a few tens of frames and
  // back; a drift moves it on and on. The first two means against the
  // last two, one to nine seconds apart.
  const std::size_t n = loop.mean_count;
  const double spans = static_cast<double>(n - 2);
  const double first = (loop.means[0] + loop.means[1]) / 2.0;
  const double middle = (loop.means[n / 2 - 1] + loop.means[n / 2]) / 2.0;
  const double last = (loop.means[n - 1] + loop.means[n - 2]) / 2.0;
  const double moved = last - first;
  if (std::fabs(moved) < loop.engage_frames) return;
  // A drift moves both halves of the span the same way; one step of the
  // level (a stall's leftover, a busy moment) moves one half only.
  const double quarter = std::copysign(loop.engage_frames / 4.0, moved);
  if ((middle - first) / quarter < 1.0 || (last - middle) / quarter < 1.0) return;
  loop.engaged = true;
  loop.filtered = distance;
  const double slope = moved / (spans * window);
  loop.integral = std::clamp(slope, -loop.max_offset, loop.max_offset);
}

}  // namespace

void drift_loop_observe(DriftLoop& loop, double distance, std::size_t block, bool steady) {
  if (block == 0) return;
  loop.since_settle += block;
  if (loop.quiet_frames > 0) {  // just after a cut or a refill: the backlog is still settling
    loop.quiet_frames -= std::min(loop.quiet_frames, block);
    return;
  }
  if (!loop.engaged) {
    if (steady) watch_for_drift(loop, distance, block);
    if (!loop.engaged) return;
  }
  const double n = static_cast<double>(block);
  loop.filtered += (1.0 - std::exp(-n / (loop.filter_tau_s * loop.rate))) * (distance - loop.filtered);
  // The backlog moves by (drift - (ratio - 1)) frames a frame; with
  // ratio - 1 = kp e + ki * integral of e, e'' + kp e' + ki e = 0: kp = 2 w,
  // ki = w^2 with w the natural frequency in radians a frame.
  const double w = loop.natural_rad_s / loop.rate;
  loop.integral = std::clamp(loop.integral + w * w * loop.filtered * n, -loop.max_offset, loop.max_offset);
  loop.ratio = 1.0 + std::clamp(2.0 * w * loop.filtered + loop.integral, -loop.max_offset, loop.max_offset);
}

void drift_loop_settle(DriftLoop& loop) {
  const bool calm = static_cast<double>(loop.since_settle) >= kDriftCalmSeconds * loop.rate;
  loop.since_settle = 0;
  loop.filtered = 0.0;
  loop.quiet_frames = static_cast<std::size_t>(loop.rate / 2.0);
  if (calm) {
    loop.offset += loop.recent;
    loop.recent = 0.0;
    if (loop.engaged) loop.ratio = 1.0 + std::clamp(loop.integral, -loop.max_offset, loop.max_offset);
    return;
  }
  // Cuts and refills this close together are a busy machine, not a clock:
  // the backlog tells nothing of the drift, so the ring is read frame for
  // frame again and the watch starts afresh.
  loop.engaged = false;
  loop.integral = 0.0;
  loop.ratio = 1.0;
  loop.mean_count = 0;
  loop.window_sum = 0.0;
  loop.window_frames = 0;
  loop.recent = 0.0;
  loop.offset = 0.0;
}

DriftResampler::DriftResampler(std::size_t max_chunk) : staging_(max_chunk + max_chunk / 64 + 4) {}

namespace {

float catmull_rom(float a, float b, float c, float d, float t) {
  return b + 0.5f * t * ((c - a) + t * ((2.0f * a - 5.0f * b + 4.0f * c - d) + t * (3.0f * (b - c) + d - a)));
}

}  // namespace

std::size_t DriftResampler::read(sync_core::channel::SpscRing<StereoFrame>& ring, std::span<StereoFrame> out,
                                 double ratio) {
  if (!primed_) {
    std::array<StereoFrame, 3> first{};
    if (ring.size() < first.size()) return 0;
    ring.pop(first.data(), first.size());
    window_ = {first[0], first[0], first[1], first[2]};
    phase_ = 0.0;
    primed_ = true;
  }
  // The window moves one frame for every whole step of the phase before an
  // output frame: count them the same way, to pop no more than is played.
  double phase = phase_;
  std::size_t need = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    while (phase >= 1.0) {
      phase -= 1.0;
      ++need;
    }
    phase += ratio;
  }
  const std::size_t got = ring.pop(staging_.data(), std::min(need, staging_.size()));
  std::size_t next = 0;
  for (std::size_t i = 0; i < out.size(); ++i) {
    while (phase_ >= 1.0) {
      if (next == got) return i;
      window_ = {window_[1], window_[2], window_[3], staging_[next++]};
      phase_ -= 1.0;
    }
    const auto t = static_cast<float>(phase_);
    const auto& w = window_;
    out[i] = {catmull_rom(w[0].left, w[1].left, w[2].left, w[3].left, t),
              catmull_rom(w[0].right, w[1].right, w[2].right, w[3].right, t)};
    phase_ += ratio;
  }
  return out.size();
}

}  // namespace engine::service::render
