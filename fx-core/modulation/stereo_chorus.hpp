#pragma once
// Stereo chorus with up to four voices on a left and a right line: per-voice
// tap offsets, a sine/triangle LFO with a slow drift, a phase offset for the
// right side, optional tempo sync, wet cut filters, width and gain. Every
// control glides over 18 ms; base delay and tap spread changes crossfade
// over 24 ms.
//
// Real-time: both lines are sized at construction (78 ms each); setting,
// processing and reset never allocate. Audio thread only.
#include <array>
#include <cstdint>
#include <utility>

#include "base/expected.hpp"
#include "fx-core/delay/wet_stage.hpp"
#include "fx-core/dynamics/smoother.hpp"
#include "fx-core/history/buffer.hpp"
#include "fx-core/history/fractional_reads.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::modulation {

struct StereoChorusSettings {
  double rate_hz = 0.65;
  double cycle_beats = 0.0;  // > 0: the LFO runs at tempo / (beats * 60) Hz
  double base_delay_ms = 9.0;
  double excursion_ms = 3.2;
  double tap_spread_ms = 7.0;
  double phase_spread = 0.9;
  double right_phase_deg = 110.0;
  double sine_triangle = 0.0;
  double drift = 0.18;
  double wet_low_cut_hz = 120.0;
  double wet_high_cut_hz = 9600.0;
  double width = 1.0;
  double wet_gain_db = 0.0;
  double mix = 0.36;
  std::uint8_t voices = 3;

  friend bool operator==(const StereoChorusSettings&, const StereoChorusSettings&) = default;
};

// Non-finite values take their defaults, then each is clamped to its range;
// voices 0 becomes 1 and more than 4 becomes 4.
StereoChorusSettings sanitize_stereo_chorus_settings(const StereoChorusSettings& s);

// The 78 ms stereo pair at the rate clamped to 8000..384000 Hz (48000 when
// not finite).
rk::expected<history::HistoryLayout, history::StorageError> stereo_chorus_layout(double sample_rate);

class StereoChorus {
 public:
  StereoChorus(const history::HistoryLayout& layout, const StereoChorusSettings& settings);

  // Sanitises; a change re-derives the targets (they jump before the first
  // frame, glide after).
  void set_params(const StereoChorusSettings& settings);
  // A finite tempo above 0 that differs from the stored one re-derives the
  // LFO rate.
  void set_tempo(double bpm);
  void reset();
  // One frame. With `active` false (or dry/wet at 0) the input passes
  // unchanged and the lines are only written.
  stereo::StereoFrame process(bool active, float left, float right);

  const StereoChorusSettings& settings() const { return settings_; }
  double sample_rate() const { return fs_; }
  // Current LFO rate in Hz.
  double lfo_rate_hz() const { return rate_.current * fs_; }
  double lfo_rate_target_hz() const { return rate_.target * fs_; }
  double voice_gain(std::size_t v) const { return voice_gain_[v].current; }
  double excursion_samples() const { return excursion_.current; }

 private:
  struct BaseSpread {
    double base = 0.0;
    double spread = 0.0;
    friend bool operator==(const BaseSpread&, const BaseSpread&) = default;
  };

  void update_derived();
  void update_rate();
  double wet_read(const history::HistoryBuffer& line, const BaseSpread& at, double tap, double shape) const;

  history::HistoryBuffer left_;
  history::HistoryBuffer right_;
  double fs_;
  double tempo_ = 120.0;
  StereoChorusSettings settings_;
  double lfo_phase_ = 0.0;    // cycles
  double drift_phase_ = 0.0;  // cycles
  BaseSpread target_pair_;
  history::DelayCrossfade<BaseSpread> crossfade_;
  dynamics::Smoother rate_;  // cycles per sample
  dynamics::Smoother excursion_;
  dynamics::Smoother spread_;
  dynamics::Smoother right_phase_;  // turns
  dynamics::Smoother blend_;
  dynamics::Smoother drift_;
  dynamics::Smoother mix_;
  dynamics::Smoother wet_gain_;
  std::array<dynamics::Smoother, 4> voice_gain_;
  delay::WetStage wet_;
  bool started_ = false;
};

// Sizes from stereo_chorus_layout; a layout failure is fatal.
StereoChorus stereo_chorus_new(double sample_rate, const StereoChorusSettings& settings);

}  // namespace fx_core::modulation
