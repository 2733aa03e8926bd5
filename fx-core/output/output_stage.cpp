/*
 * Carries a master block through level smoothing and then peak limiting, in place on the caller's
 * spans. Settings are applied between blocks and compared with the stored applied copy, which must
 * keep matching what the guard was last derived from. Processing then takes one of two paths by
 * mode: the guard works directly on the samples, while the true-peak path runs a limiter beside a
 * ring of unprocessed frames, so each output frame can be either version at the same delay. Both
 * paths report the lowest gain, and only the second reports a peak.
 */
#include "fx-core/output/output_stage.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace fx_core::output {
namespace {

// Percent becomes a fraction here, so an adaptive setting of 35 gives a program release of 0.35.
dynamics::LimiterSettings limiter_settings(const PeakGuardSettings& s) {
  dynamics::LimiterSettings l;
  l.input_trim_db = 0.0f;
  l.ceiling_db = s.ceiling_db;
  l.release_ms = s.release_ms;
  l.hold_ms = s.hold_ms;
  l.program_release = s.adaptive_percent / 100.0f;
  l.gain_contour = 0.65f;
  l.transient_link = 1.0f;
  l.release_link = 1.0f;
  return l;
}

// Limiter and ring are cleared together because their outputs are paired frame by frame. The
// emptied ring holds silent, unlimited frames, so zeros come out until new input has travelled its
// whole length.
void clear_true_peak_path(TruePeakBlock& t) {
  dynamics::studio_limiter_reset(t.limiter);
  dynamics::true_peak_meter_clear(t.meter_left);
  dynamics::true_peak_meter_clear(t.meter_right);
  t.ring.fill(DelayedFrame{});
  t.position = 0;
}

// Divides by the delayed sample, so callers must first rule out values near zero.
float frame_gain(float limited, float delayed) { return std::fabs(limited / delayed); }

}  // namespace

OutputStage output_stage_new(float sample_rate_hz) {
  OutputStage stage;
  const PeakGuardSettings defaults{};
  stage.guard = peak_guard_new(defaults, sample_rate_hz);
  stage.true_peak = std::make_unique<TruePeakBlock>();
  stage.true_peak->limiter = dynamics::studio_limiter_new(limiter_settings(defaults), sample_rate_hz);
  stage.true_peak->meter_left = dynamics::true_peak_meter_new();
  stage.true_peak->meter_right = dynamics::true_peak_meter_new();
  const float rate = std::isfinite(sample_rate_hz) ? sample_rate_hz : 48000.0f;
  const float samples = 0.015f * rate;
  // At 48000 Hz this is 720 samples and a coefficient of about 0.00139. A zero, negative or tiny
  // rate takes 1 instead, which avoids the division and makes the level reach its target in one
  // frame.
  stage.level_coef = samples <= 1.0f / 8388608.0f ? 1.0f : 1.0f - std::exp(-1.0f / samples);
  stage.applied = defaults;
  return stage;
}

void output_stage_apply_settings(OutputStage& stage, bool limiter_on, const PeakGuardSettings& settings,
                                 float master_level) {
  PeakGuardSettings s = settings;
  // The comparisons below and the changed-fields update both rely on sanitised values; a NaN would
  // compare as different on every call.
  peak_guard_sanitize(s);
  if (std::isfinite(master_level)) stage.level_target = master_level;
  if (s.mode != stage.applied.mode) {
    clear_true_peak_path(*stage.true_peak);
    peak_guard_reset(stage.guard);
    peak_guard_update(stage.guard, s);
    dynamics::studio_limiter_set_params(stage.true_peak->limiter, limiter_settings(s));
    stage.applied = s;
  } else if (s.ceiling_db != stage.applied.ceiling_db || s.release_ms != stage.applied.release_ms ||
             s.hold_ms != stage.applied.hold_ms || s.adaptive_percent != stage.applied.adaptive_percent) {
    // The guard was derived from the applied settings, and sanitised guard
    // settings make limiter settings inside the limiter's ranges. Only the
    // true-peak path runs the limiter, and a change to that mode sets all of
    // its settings (which derives what they give), so in the other mode it
    // need not follow them.
    peak_guard_update_changed(stage.guard, s, stage.applied);
    if (s.mode == PeakGuardMode::kTruePeak) {
      dynamics::studio_limiter_set_sanitized_params(stage.true_peak->limiter, limiter_settings(s));
    }
    stage.applied = s;
  }
  if (limiter_on != stage.limiter_enabled) {
    // Only the guard is reset: ring frames carry their own limiting decision, so the true-peak
    // path can switch without losing its delayed audio.
    peak_guard_reset(stage.guard);
    stage.limiter_enabled = limiter_on;
  }
}

void output_stage_reset(OutputStage& stage) {
  peak_guard_reset(stage.guard);
  clear_true_peak_path(*stage.true_peak);
  if (std::isfinite(stage.level_target)) stage.level_current = stage.level_target;
}

void output_stage_apply_level(OutputStage& stage, std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Steps before multiplying, so the first frame already moves toward the target.
    stage.level_current = stage.level_current + (stage.level_target - stage.level_current) * stage.level_coef;
    left[i] *= stage.level_current;
    right[i] *= stage.level_current;
  }
}

OutputMeters output_stage_process(OutputStage& stage, std::span<float> left, std::span<float> right, bool bypass) {
  const std::size_t n = std::min(left.size(), right.size());
  OutputMeters meters;
  // In live mode, false leaves samples and guard state untouched. In true-peak mode the limiter
  // and ring still run, keeping the delay constant across bypass changes.
  const bool limiting = stage.limiter_enabled && !bypass;

  if (stage.applied.mode != PeakGuardMode::kTruePeak) {
    if (limiting) meters.min_gain = peak_guard_process_block(stage.guard, left.first(n), right.first(n));
    return meters;
  }

  // In chunks: the limiter's frames, then the delay ring and the gains
  // frame by frame, then both meters over the chunk's output.
  TruePeakBlock& t = *stage.true_peak;
  constexpr std::size_t kChunk = 64;
  std::array<stereo::StereoFrame, kChunk> limited;
  float peak = 0.0f;
  for (std::size_t done = 0; done < n; done += kChunk) {
    const std::size_t count = std::min(kChunk, n - done);
    const std::span<float> l = left.subspan(done, count);
    const std::span<float> r = right.subspan(done, count);
    // Writes to a separate buffer because the ring still needs the unlimited input from these
    // spans.
    dynamics::studio_limiter_process_block(t.limiter, l, r, std::span(limited).first(count));
    for (std::size_t i = 0; i < count; ++i) {
      DelayedFrame& slot = t.ring[static_cast<std::size_t>(t.position)];
      // Copied before the slot is overwritten: it holds the frame that entered one full ring
      // length ago.
      const DelayedFrame delayed = slot;
      slot = DelayedFrame{{l[i], r[i]}, static_cast<std::uint8_t>(limiting ? 1 : 0)};
      t.position = t.position + 1 == kOutputLookaheadFrames ? 0 : t.position + 1;

      const stereo::StereoFrame y = limited[i];
      float out_left = delayed.frame.left;
      float out_right = delayed.frame.right;
      float g = 1.0f;
      // Uses the decision stored at entry, so a bypass change reaches the output with the exact
      // frame it arrived on.
      if (delayed.limited != 0) {
        out_left = y.left;
        out_right = y.right;
        // A delayed 0.8 limited to 0.6 gives 0.75. Near-silent samples count as no reduction, and
        // the cap at 1 also bounds the right channel's result through the minimum below.
        g = std::fabs(delayed.frame.left) > 1e-12f ? std::min(frame_gain(y.left, delayed.frame.left), 1.0f) : 1.0f;
        if (std::fabs(delayed.frame.right) > 1e-12f) g = std::min(g, frame_gain(y.right, delayed.frame.right));
      }
      l[i] = out_left;
      r[i] = out_right;
      meters.min_gain = std::min(meters.min_gain, g);
    }
    // Runs after the chunk is written back, so the meters see the final output, including bypassed
    // frames.
    peak = std::max({peak, dynamics::true_peak_meter_push_block(t.meter_left, l),
                     dynamics::true_peak_meter_push_block(t.meter_right, r)});
  }
  meters.true_peak_valid = true;
  meters.true_peak = peak;
  return meters;
}

}  // namespace fx_core::output
