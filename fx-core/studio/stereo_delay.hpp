#pragma once
// Stereo delay (studio kind 0): independent left and right delay times in
// milliseconds or beats, cross-fed filtered feedback, a sine modulation of
// the delay times with a phase offset for the right side, input-driven
// ducking of the echoes, wet stereo width and a dry/wet mix. Delay changes
// crossfade over 24 ms.
//
// Real-time: both lines are sized at construction from the layout (2006 ms
// each); set, process and reset never allocate. Audio thread only.
#include <array>
#include <cstddef>
#include <span>

#include "base/expected.hpp"
#include "fx-core/history/buffer.hpp"
#include "fx-core/history/fractional_reads.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::studio {

// Parameter positions, in the order of the graph descriptor table.
enum StereoDelayParam : std::size_t {
  kSdLeftDelayMs = 0,
  kSdRightDelayMs = 1,
  kSdFeedback = 2,
  kSdCrossfeed = 3,
  kSdLowCutHz = 4,
  kSdHighCutHz = 5,
  kSdModRateHz = 6,
  kSdModDepthMs = 7,
  kSdRightPhaseDeg = 8,
  kSdDuckDepthDb = 9,
  kSdDuckRecoveryMs = 10,
  kSdWidth = 11,
  kSdDryWet = 12,
  kSdLeftBeats = 13,
  kSdRightBeats = 14,
  kStereoDelayParamCount = 15,
};

std::array<double, kStereoDelayParamCount> stereo_delay_defaults();

// The stereo pair of 2006 ms lines at the rate clamped to 8000..384000 Hz
// (48000 when not finite).
rk::expected<history::HistoryLayout, history::StorageError> stereo_delay_layout(double sample_rate);

class StereoDelay {
 public:
  // `values` holds at least 15 entries in parameter order.
  StereoDelay(const history::HistoryLayout& layout, std::span<const double> values);

  // Re-derives the coefficients whose values changed, then stores all 15.
  void set_params(std::span<const double> values);
  // The next frame jumps to the requested delays without a crossfade.
  void reset();
  // One frame at the tempo `bpm` (beats per minute).
  stereo::StereoFrame process(float left, float right, double bpm);

  double sample_rate() const { return fs_; }
  std::uint64_t crossfade_length() const { return crossfade_[0].length; }
  const history::DelayCrossfade<double>& crossfade(std::size_t side) const { return crossfade_[side]; }
  float ducking_envelope() const { return envelope_; }

 private:
  std::array<history::HistoryBuffer, 2> lines_;
  double fs_;
  std::array<history::DelayCrossfade<double>, 2> crossfade_{};
  std::array<float, 2> low_cut_state_{};
  std::array<float, 2> high_cut_state_{};
  double lfo_phase_ = 0.0;
  double phase_sin_ = 0.0;
  double phase_cos_ = 1.0;
  std::array<double, kStereoDelayParamCount> params_{};
  float envelope_ = 0.0f;
  float duck_attack_ = 1.0f;
  float duck_release_ = 1.0f;
  float duck_factor_ = 0.0f;
  float low_cut_coef_ = 0.0f;
  float high_cut_coef_ = 1.0f;
  bool started_ = false;
};

// The delay time of one side in ms: beats x 60000 / bpm clamped to
// 1..2000 when `beats` is not 0 (a tempo of 0 gives 2000), else `delay_ms`.
double stereo_delay_time_ms(double delay_ms, double beats, double bpm);

}  // namespace fx_core::studio
