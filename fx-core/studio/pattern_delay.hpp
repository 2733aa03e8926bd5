#pragma once
// Pattern delay (studio kind 1): a multi-tap stereo delay. Eight taps A..H
// read one stereo pair of long lines at multiples of a base time (free or a
// division of the tempo), each with its own level and pan. One selectable
// tap feeds back through cut filters, a stereo crossfeed and a soft clipper;
// the wet sum passes a wet stage (cut filters, width), is ducked by the
// input level, trimmed and mixed with the dry signal.
//
// Real-time: both lines are sized at construction from the layout (6000 ms
// each); set, process and reset never allocate. Audio thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/expected.hpp"
#include "fx-core/delay/wet_stage.hpp"
#include "fx-core/filters/cut_filter_pair.hpp"
#include "fx-core/history/buffer.hpp"
#include "fx-core/history/fractional_reads.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::studio {

// Parameter positions: fourteen global values, then three per tap (time
// factor, level, pan) for taps A..H.
enum PatternDelayParam : std::size_t {
  kPdDryWet = 0,
  kPdBaseTimeMs = 1,
  kPdDivision = 2,
  kPdFeedback = 3,
  kPdFeedbackTap = 4,
  kPdCrossfeed = 5,
  kPdFeedbackLowCutHz = 6,
  kPdFeedbackHighCutHz = 7,
  kPdWetLowCutHz = 8,
  kPdWetHighCutHz = 9,
  kPdDuckDepthDb = 10,
  kPdDuckRecoveryMs = 11,
  kPdWidth = 12,
  kPdWetTrimDb = 13,
  kPdFirstTap = 14,
  kPdTapStride = 3,
  kPatternDelayParamCount = 38,
};

inline constexpr std::size_t kPatternTapCount = 8;

std::array<double, kPatternDelayParamCount> pattern_delay_defaults();

// The stereo pair of 6000 ms lines at the rate clamped to 8000..384000 Hz
// (48000 when not finite).
rk::expected<history::HistoryLayout, history::StorageError> pattern_delay_layout(double sample_rate);

// The base delay in ms: a division's beats at the tempo (120 BPM when the
// tempo is not a finite positive number), or `base_ms` for division 0;
// clamped to 20..1500 (360 when not a number).
double pattern_delay_base_ms(double base_ms, double division, double bpm);

// x for |x| <= 1, sign(x) (2 - 1/|x|) beyond: continuous, limited to +-2.
inline float pattern_soft_clip(float x) {
  const float a = x < 0.0f ? -x : x;
  if (a <= 1.0f) return x;
  const float y = 2.0f - 1.0f / a;
  return x < 0.0f ? -y : y;
}

class PatternDelay {
 public:
  // `values` holds at least 38 entries in parameter order.
  PatternDelay(const history::HistoryLayout& layout, std::span<const double> values);

  // Stores the values; derived settings follow at the next decimated check.
  void set_params(std::span<const double> values);
  void reset();
  stereo::StereoFrame process(float left, float right, double bpm);

  double sample_rate() const { return fs_; }
  const history::DelayCrossfade<double>& tap_crossfade(std::size_t tap) const { return taps_[tap]; }
  const history::DelayCrossfade<std::uint64_t>& feedback_selection() const { return selection_; }
  const delay::WetStage& wet_stage() const { return wet_; }

 private:
  void decimated_update();

  std::array<history::HistoryBuffer, 2> lines_;
  double fs_;
  std::array<history::DelayCrossfade<double>, kPatternTapCount> taps_{};
  history::DelayCrossfade<std::uint64_t> selection_{};
  std::array<double, kPatternDelayParamCount> params_{};
  std::array<double, 8> watched_{};
  std::uint64_t countdown_ = 0;
  filters::CutFilterPair feedback_filters_;
  delay::WetStage wet_;
  float envelope_ = 0.0f;
  float duck_attack_ = 1.0f;
  float duck_release_ = 1.0f;
  float duck_factor_ = 0.0f;
  float trim_gain_ = 1.0f;
  bool started_ = false;
};

}  // namespace fx_core::studio
