#pragma once
// True-peak meter of one channel: a 4-times interpolator (Hann-windowed
// sinc, 25 taps) over the newest 25 samples. Each push returns the largest
// magnitude of the four interpolated phases; the reading lags the input by
// about 12 samples. Allocation-free; one meter per channel on the audio
// thread.
#include <array>
#include <span>

namespace fx_core::dynamics {

inline constexpr int kTruePeakMeterTaps = 25;
inline constexpr int kTruePeakMeterPhases = 4;

struct TruePeakMeter {
  // Element tap * 4 + phase.
  alignas(16) std::array<float, kTruePeakMeterTaps * kTruePeakMeterPhases> table{};
  // The newest 25 samples stored twice, so they are one run from the oldest.
  std::array<float, 2 * kTruePeakMeterTaps> history{};
  int position = 0;
};

TruePeakMeter true_peak_meter_new();
// Clears the history and the position; the table stays.
void true_peak_meter_clear(TruePeakMeter& m);
float true_peak_meter_push(TruePeakMeter& m, float sample);
// true_peak_meter_push of each sample in turn; returns the largest of the
// readings and 0, bit for bit. The readings of neighbouring samples run
// side by side in vectors.
float true_peak_meter_push_block(TruePeakMeter& m, std::span<const float> samples);

}  // namespace fx_core::dynamics
