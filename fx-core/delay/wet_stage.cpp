/*
 * Shapes a wet stereo signal with a low cut, a high cut and a width control, in that order.
 * wet_stage_process advances the glides and handles one frame; wet_stage_process_block does the
 * same for a span, with a shorter loop when nothing glides. The started flag decides whether new
 * settings jump or glide.
 */
#include "fx-core/delay/wet_stage.hpp"

#include <algorithm>
#include <cmath>

namespace fx_core::delay {

WetStage wet_stage_new(double sample_rate_hz) {
  const double rate = std::isfinite(sample_rate_hz) ? std::max(sample_rate_hz, 8000.0) : 48000.0;
  WetStage stage;
  stage.filters = filters::cut_filter_pair_new(rate);
  stage.width = dynamics::smoother_new_ms(1.0, 12.0, rate);
  stage.started = false;
  return stage;
}

void wet_stage_set(WetStage& stage, double low_cut_hz, double high_cut_hz, double width) {
  filters::cut_filter_pair_set(stage.filters, stage.started, low_cut_hz, high_cut_hz);
  // A non-finite width keeps the previous target; the cuts are still passed on.
  if (std::isfinite(width)) {
    stage.width.target = std::clamp(width, 0.0, 2.0);
    if (!stage.started) stage.width.current = stage.width.target;
  }
}

namespace {

// The width of the wet pair, w from its glide.
void apply_width(double w, double& left, double& right) {
  // Scales the difference between the channels by w and keeps their mean. With w = 2, the pair (1,
  // 0) gives e = 0.5 and becomes (1.5, -0.5). A width of 1 leaves the samples untouched.
  if (w != 1.0) {
    if (w != 0.0) {
      const double e = (w - 1.0) * (left - right) / 2.0;
      left += e;
      right -= e;
    } else {
      // Assigning one mean to both sides makes them exactly equal, free of rounding differences.
      const double mid = (left + right) / 2.0;
      left = mid;
      right = mid;
    }
  }
}

}  // namespace

std::pair<double, double> wet_stage_process(WetStage& stage, double left, double right) {
  stage.started = true;
  filters::cut_filter_pair_process(stage.filters.low_cut, left, right, true);
  filters::cut_filter_pair_process(stage.filters.high_cut, left, right, false);
  apply_width(dynamics::smoother_step(stage.width), left, right);
  return {left, right};
}

void wet_stage_process_block(WetStage& stage, std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  filters::CutFilterSection& low = stage.filters.low_cut;
  filters::CutFilterSection& high = stage.filters.high_cut;
  // All five glides must rest, because the loop further down reuses one set of values for the
  // whole block.
  const bool resting = dynamics::smoother_at_rest(low.enable) && dynamics::smoother_at_rest(low.coefficient) &&
                       dynamics::smoother_at_rest(high.enable) && dynamics::smoother_at_rest(high.coefficient) &&
                       dynamics::smoother_at_rest(stage.width);
  if (!resting) {
    for (std::size_t i = 0; i < n; ++i) {
      const stereo::StereoFrame y = wet_stage_process(stage, left[i], right[i]);
      left[i] = y.left;
      right[i] = y.right;
    }
    return;
  }
  // An empty block must neither mark the stage as started nor step a glide.
  if (n == 0) return;
  stage.started = true;
  // One step of each glide, which every frame's step would repeat; a
  // section that has faded out is cleared by it once and for all.
  double low_d = 0.0, low_g = 0.0, high_d = 0.0, high_g = 0.0;
  const bool low_on = filters::cut_section_running(low, low_d, low_g);
  const bool high_on = filters::cut_section_running(high, high_d, high_g);
  const double w = dynamics::smoother_step(stage.width);
  for (std::size_t i = 0; i < n; ++i) {
    // Works in double through all three steps and rounds to float once, at the store.
    double l = left[i];
    double r = right[i];
    if (low_on) filters::cut_section_sample_pair(low, l, r, low_d, low_g, true);
    if (high_on) filters::cut_section_sample_pair(high, l, r, high_d, high_g, false);
    apply_width(w, l, r);
    left[i] = static_cast<float>(l);
    right[i] = static_cast<float>(r);
  }
}

void wet_stage_reset(WetStage& stage) {
  filters::cut_filter_pair_snap(stage.filters);
  if (std::isfinite(stage.width.target)) stage.width.current = stage.width.target;
  // Lets settings made before the next frame take effect at once.
  stage.started = false;
}

}  // namespace fx_core::delay
