#pragma once
// Wet-signal stage shared by the echo and the plate reverb: a smoothed low
// cut and high cut, then a stereo width on the wet pair (the side signal is
// scaled by the width; 0 makes the wet signal mono).
//
// Real-time: nothing allocates; one instance per processor, audio thread only.
#include <span>
#include <utility>

#include "fx-core/dynamics/smoother.hpp"
#include "fx-core/filters/cut_filter_pair.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::delay {

struct WetStage {
  filters::CutFilterPair filters;
  dynamics::Smoother width;  // starts at 1, 12 ms
  // False until the first processed frame (or after reset): settings made
  // meanwhile jump instead of gliding.
  bool started = false;
};

// At max(rate, 8000) Hz (48000 when the rate is not finite).
WetStage wet_stage_new(double sample_rate_hz);

// Low cut and high cut in Hz (0 or non-finite turns a side off) and the width
// (clamped to 0..2; a non-finite width is ignored).
void wet_stage_set(WetStage& stage, double low_cut_hz, double high_cut_hz, double width);

// One frame of the wet pair; the single-precision form widens its inputs and
// gives the same results.
std::pair<double, double> wet_stage_process(WetStage& stage, double left, double right);
inline stereo::StereoFrame wet_stage_process(WetStage& stage, float left, float right) {
  const auto [l, r] = wet_stage_process(stage, static_cast<double>(left), static_cast<double>(right));
  return {static_cast<float>(l), static_cast<float>(r)};
}

// wet_stage_process on each frame of the two channels in place, bit for
// bit. While every glide of the stage rests (a step leaves it as it is),
// the glides are stepped once for the block.
void wet_stage_process_block(WetStage& stage, std::span<float> left, std::span<float> right);

// True while a frame passes the wet pair as it is: both filters idle and
// the width resting at 1.
inline bool wet_stage_transparent(const WetStage& stage) {
  return filters::cut_section_idle(stage.filters.low_cut) && filters::cut_section_idle(stage.filters.high_cut) &&
         stage.width.current == 1.0 && dynamics::smoother_at_rest(stage.width);
}

// Filters and width jump to their targets, filter states cleared, started off.
void wet_stage_reset(WetStage& stage);

}  // namespace fx_core::delay
