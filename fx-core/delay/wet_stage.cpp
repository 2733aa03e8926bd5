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
  if (std::isfinite(width)) {
    stage.width.target = std::clamp(width, 0.0, 2.0);
    if (!stage.started) stage.width.current = stage.width.target;
  }
}

std::pair<double, double> wet_stage_process(WetStage& stage, double left, double right) {
  stage.started = true;
  filters::cut_filter_pair_process(stage.filters.low_cut, left, right, true);
  filters::cut_filter_pair_process(stage.filters.high_cut, left, right, false);
  const double w = dynamics::smoother_step(stage.width);
  if (w != 1.0) {
    if (w != 0.0) {
      const double e = (w - 1.0) * (left - right) / 2.0;
      left += e;
      right -= e;
    } else {
      const double mid = (left + right) / 2.0;
      left = mid;
      right = mid;
    }
  }
  return {left, right};
}

void wet_stage_reset(WetStage& stage) {
  filters::cut_filter_pair_snap(stage.filters);
  if (std::isfinite(stage.width.target)) stage.width.current = stage.width.target;
  stage.started = false;
}

}  // namespace fx_core::delay
