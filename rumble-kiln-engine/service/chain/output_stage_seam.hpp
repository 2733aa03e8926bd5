#pragma once
// Stand-in for the master output stage until the full stage (studio limiter
// with true-peak metering) is available to the engine. It keeps the
// interface the prepared chain drives and the parts of the behaviour the
// chain and the offline render depend on:
// - the master level smoother (15 ms one-pole) that the chain advances;
// - live mode: the peak guard limits sample peaks frame by frame when the
//   limiter switch is on and the bypass flag clear;
// - true-peak mode: the output is delayed by kTruePeakLookaheadFrames, then
//   limited by the same peak guard, and the reported true peak is the sample
//   peak of the result (no look-ahead limiter, no inter-sample estimate).
// Everything is sized at construction; apply, reset and process never
// allocate.
#include <array>
#include <cstddef>
#include <span>

#include "fx-core/output/peak_guard.hpp"

namespace engine::service::chain {

inline constexpr std::size_t kTruePeakLookaheadFrames = 384;

struct OutputMeters {
  bool true_peak_valid = false;
  float true_peak = 0.0f;  // linear, meaningful only when valid
  float min_gain = 1.0f;   // linear; 1 means no reduction
};

struct OutputStage {
  fx_core::output::PeakGuard guard;
  std::array<float, kTruePeakLookaheadFrames> delay_left{};
  std::array<float, kTruePeakLookaheadFrames> delay_right{};
  std::size_t delay_position = 0;
  float level_current = 1.0f;  // smoothed master gain, linear
  float level_target = 1.0f;
  float level_coef = 1.0f;
  fx_core::output::PeakGuardSettings applied{};
  bool limiter_enabled = true;
};

OutputStage output_stage_new(float sample_rate_hz);

// Applies the master section: limiter switch, guard settings (sanitised) and
// the linear master level (a non-finite level keeps the previous target).
void output_stage_apply_settings(OutputStage& stage, bool limiter_enabled,
                                 const fx_core::output::PeakGuardSettings& settings, float master_level);

// Clears all running state and snaps the level smoother to its target.
void output_stage_reset(OutputStage& stage);

// In place over min(left.size(), right.size()) frames.
OutputMeters output_stage_process(OutputStage& stage, std::span<float> left, std::span<float> right, bool bypass);

}  // namespace engine::service::chain
