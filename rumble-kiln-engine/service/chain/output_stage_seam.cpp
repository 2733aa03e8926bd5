#include "rumble-kiln-engine/service/chain/output_stage_seam.hpp"

#include <algorithm>
#include <cmath>

namespace engine::service::chain {

using fx_core::output::PeakGuardMode;
using fx_core::output::PeakGuardSettings;

namespace {

void clear_true_peak_path(OutputStage& stage) {
  stage.delay_left.fill(0.0f);
  stage.delay_right.fill(0.0f);
  stage.delay_position = 0;
}

}  // namespace

OutputStage output_stage_new(float sample_rate_hz) {
  OutputStage stage;
  stage.guard = fx_core::output::peak_guard_new(PeakGuardSettings{}, sample_rate_hz);
  const double smoothing = 0.015 * static_cast<double>(sample_rate_hz);
  stage.level_coef = smoothing <= std::ldexp(1.0, -23) ? 1.0f : static_cast<float>(1.0 - std::exp(-1.0 / smoothing));
  return stage;
}

void output_stage_apply_settings(OutputStage& stage, bool limiter_enabled, const PeakGuardSettings& settings,
                                 float master_level) {
  PeakGuardSettings clean = settings;
  fx_core::output::peak_guard_sanitize(clean);
  if (std::isfinite(master_level)) stage.level_target = master_level;
  const bool mode_changed = clean.mode != stage.applied.mode;
  if (mode_changed) {
    clear_true_peak_path(stage);
    fx_core::output::peak_guard_reset(stage.guard);
  }
  if (mode_changed || clean != stage.applied) {
    fx_core::output::peak_guard_update(stage.guard, clean);
    stage.applied = clean;
  }
  if (limiter_enabled != stage.limiter_enabled) {
    fx_core::output::peak_guard_reset(stage.guard);
    stage.limiter_enabled = limiter_enabled;
  }
}

void output_stage_reset(OutputStage& stage) {
  fx_core::output::peak_guard_reset(stage.guard);
  clear_true_peak_path(stage);
  if (std::isfinite(stage.level_target)) stage.level_current = stage.level_target;
}

OutputMeters output_stage_process(OutputStage& stage, std::span<float> left, std::span<float> right, bool bypass) {
  const std::size_t n = std::min(left.size(), right.size());
  OutputMeters meters;
  const bool limiting = stage.limiter_enabled && !bypass;
  const bool true_peak = stage.applied.mode == PeakGuardMode::kTruePeak;
  float peak = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    if (true_peak) {
      const std::size_t at = stage.delay_position;
      std::swap(left[i], stage.delay_left[at]);
      std::swap(right[i], stage.delay_right[at]);
      stage.delay_position = (at + 1) % kTruePeakLookaheadFrames;
    }
    if (limiting) {
      const auto out = fx_core::output::peak_guard_process_frame(stage.guard, left[i], right[i]);
      left[i] = out.left;
      right[i] = out.right;
      meters.min_gain = std::min(meters.min_gain, stage.guard.gain);
    }
    peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
  }
  if (true_peak) {
    meters.true_peak_valid = true;
    meters.true_peak = peak;
  }
  return meters;
}

}  // namespace engine::service::chain
