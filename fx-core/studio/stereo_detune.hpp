#pragma once
// Stereo detune: two micro-pitch voices for widening. Each voice reads a
// delayed copy of the pre-filtered input through a tap whose speed gives a
// pitch offset of a few cents, wobbled by a slow drift oscillator. A tap
// that has drifted too far jumps back to a nearby delay whose waveform
// matches (found by a short search) through a 6 ms cross-fade. A transient
// detector ducks each voice on attacks; the voices are panned and added to
// the dry signal.
//
// Real-time: both histories come from the layout made at construction;
// setting, processing and reset never allocate, lock or block. Audio thread
// only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/expected.hpp"
#include "fft-core/design/state_variable_filter.hpp"
#include "fx-core/history/buffer.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::studio {

// Parameters in descriptor order.
struct StereoDetuneSettings {
  static constexpr std::size_t kCount = 17;
  double dry_level = 1.0;
  double wet_level = 1.0;
  double voice_a_cents = -9.0;
  double voice_b_cents = 12.0;
  double voice_a_delay_ms = 17.0;
  double voice_a_level = 0.28;
  double voice_a_pan = -0.84;
  double voice_b_delay_ms = 28.0;
  double voice_b_level = 0.28;
  double voice_b_pan = 0.84;
  double wet_low_cut_hz = 130.0;  // 0: no highpass
  double wet_high_cut_hz = 8800.0;
  double drift_depth_cents = 1.5;
  double drift_rate_hz = 0.31;
  double transient_protection = 0.45;
  double transient_recovery_ms = 68.0;
  double voice_input = 0.0;  // 0: A from left, B from right; 1: both from (L + R) / 2

  friend bool operator==(const StereoDetuneSettings&, const StereoDetuneSettings&) = default;
};

// `values` holds at least 17 entries in descriptor order.
StereoDetuneSettings stereo_detune_settings_from(std::span<const double> values);

// Two 147 ms histories at the rate (clamped to 8000..384000 Hz, 48000 when
// not finite).
rk::expected<history::HistoryLayout, history::StorageError> stereo_detune_layout(float sample_rate_hz);

// One voice's moving tap and ducking state.
struct DetuneVoice {
  bool splicing = false;
  double old_delay = 0.0;  // samples
  std::uint64_t splice_length = 1;
  std::uint64_t splice_position = 0;
  double base_delay = 0.0;  // samples: the nominal delay
  double offset = 0.0;      // samples from the base
  float pan_left = 1.0f;
  float pan_right = 0.0f;
  double ratio = 1.0;        // 2^(cents / 1200)
  double drift_phase = 0.0;  // cycles
  float peak = 0.0f;
  float slow = 0.0f;
  float hold = 0.0f;
};

// Reads the waveform a voice hears at a delay in samples.
struct DetuneVoiceReader {
  const history::HistoryBuffer* own;
  const history::HistoryBuffer* other;
  float blend;  // 0: own history only; 0.5: the mean of both
  float operator()(double delay) const;
};

// A delay in [lo, hi] whose 8 ms waveform best matches the one at the
// current delay `current`, preferring delays near `guess`; the guess itself
// when the reference is silent.
double detune_splice_search(const DetuneVoiceReader& read, double current, double guess, double lo, double hi,
                            double sample_rate_hz);

class StereoDetune {
 public:
  // `layout` from stereo_detune_layout (two histories).
  StereoDetune(const history::HistoryLayout& layout, const StereoDetuneSettings& settings, float sample_rate_hz);

  // Cheap when nothing changed.
  void set_params(const StereoDetuneSettings& settings);
  stereo::StereoFrame process(float left, float right);
  void reset();

  const DetuneVoice& voice(std::size_t v) const { return voices_[v]; }

 private:
  DetuneVoiceReader reader(std::size_t v, float blend) const;

  std::array<history::HistoryBuffer, 2> histories_;
  std::array<fft_core::design::StateVariableFilter, 2> highpass_;
  std::array<fft_core::design::StateVariableFilter, 2> lowpass_;
  std::array<DetuneVoice, 2> voices_;
  float voice_input_ = 0.0f;  // smoothed "Voice input"
  float input_coefficient_;   // 5 ms
  float peak_decay_;          // 7 ms
  float slow_coefficient_;    // 36 ms
  float recovery_ = 1.0f;
  double low_cut_hz_ = 0.0;
  StereoDetuneSettings applied_;  // NaN until the first apply
  float rate_;
};

}  // namespace fx_core::studio
