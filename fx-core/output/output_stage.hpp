#pragma once
// The end of the master path: protects the output against overs and
// reports what it did. Live mode limits sample peaks with the peak guard,
// frame by frame and without delay. True-peak mode limits with the
// look-ahead studio limiter, so the output is delayed by 384 frames, and
// measures the inter-sample peak of what it outputs. The stage also holds
// the master level smoother that the prepared chain advances and applies.
//
// Real time: all memory (the true-peak block with the limiter, its ring and
// the meters) is allocated once at construction; apply, reset and process
// never allocate. The stage belongs to one prepared chain on the audio
// thread.
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "fx-core/dynamics/studio_limiter.hpp"
#include "fx-core/dynamics/true_peak_meter.hpp"
#include "fx-core/output/peak_guard.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::output {

inline constexpr int kOutputLookaheadFrames = dynamics::kLimiterLatencyFrames;

struct OutputMeters {
  bool true_peak_valid = false;
  float true_peak = 0.0f;  // linear; meaningful only when valid
  float min_gain = 1.0f;   // linear; 1 means no reduction
};

struct DelayedFrame {
  stereo::StereoFrame frame{};
  std::uint8_t limited = 0;  // the limiting decision taken when it entered
};

struct TruePeakBlock {
  std::array<DelayedFrame, kOutputLookaheadFrames> ring{};
  dynamics::StudioLimiter limiter;
  dynamics::TruePeakMeter meter_left;
  dynamics::TruePeakMeter meter_right;
  int position = 0;
};

struct OutputStage {
  PeakGuard guard;
  std::unique_ptr<TruePeakBlock> true_peak;
  float level_current = 1.0f;  // linear
  float level_target = 1.0f;
  float level_coef = 1.0f;  // 15 ms one-pole
  PeakGuardSettings applied;
  bool limiter_enabled = true;
};

// Allocates; call off the audio thread.
OutputStage output_stage_new(float sample_rate_hz);

// Applies the master section: the limiter switch, the peak-guard settings
// and mode, and the master level (linear; a non-finite level keeps the old
// target). Only values that differ from the applied ones reach the guard
// and the limiter.
void output_stage_apply_settings(OutputStage& stage, bool limiter_on, const PeakGuardSettings& settings,
                                 float master_level);

// Clears all running state; the level jumps to its target.
void output_stage_reset(OutputStage& stage);

// Advances the master level smoother frame by frame and multiplies both
// channels by it (the chain's normal path, before output_stage_process).
void output_stage_apply_level(OutputStage& stage, std::span<float> left, std::span<float> right);

// Processes min(left.size(), right.size()) frames in place.
OutputMeters output_stage_process(OutputStage& stage, std::span<float> left, std::span<float> right, bool bypass);

}  // namespace fx_core::output
