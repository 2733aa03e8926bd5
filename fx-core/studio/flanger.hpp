#pragma once
// Flanger (studio kind 7): a short modulated delay per channel with
// low-passed feedback and optional wet inversion.
//
// Real-time: both 20 ms lines are sized at construction from the layout;
// set, process and reset never allocate. Audio thread only.
#include <array>
#include <cstddef>
#include <span>

#include "base/expected.hpp"
#include "fx-core/history/buffer.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::studio {

// Parameter positions, in the order of the graph descriptor table.
enum FlangerParam : std::size_t {
  kFlRateHz = 0,
  kFlBaseDelayMs = 1,
  kFlDepthMs = 2,
  kFlFeedback = 3,
  kFlLowpassHz = 4,
  kFlRightPhaseDeg = 5,
  kFlInvert = 6,
  kFlDryWet = 7,
  kFlangerParamCount = 8,
};

std::array<double, kFlangerParamCount> flanger_defaults();

// The stereo pair of 20 ms lines (12 ms base + 8 ms depth) at the rate
// clamped to 8000..384000 Hz (48000 when not finite).
rk::expected<history::HistoryLayout, history::StorageError> flanger_layout(double sample_rate);

class Flanger {
 public:
  // `values` holds at least 8 entries in parameter order.
  Flanger(const history::HistoryLayout& layout, std::span<const double> values);

  // Stores the values; re-derives the feedback low-pass coefficient and the
  // right phase's sine and cosine when their values changed.
  void set_params(std::span<const double> values);
  // Clears both lines, both low-pass states and the LFO phase.
  void reset();
  stereo::StereoFrame process(float left, float right);

  double sample_rate() const { return fs_; }

 private:
  std::array<history::HistoryBuffer, 2> lines_;
  double fs_;
  std::array<float, 2> lowpass_{};
  double phase_ = 0.0;
  double phase_sin_ = 0.0;
  double phase_cos_ = 1.0;
  std::array<double, kFlangerParamCount> params_{};
  float lowpass_coef_ = 1.0f;
};

}  // namespace fx_core::studio
