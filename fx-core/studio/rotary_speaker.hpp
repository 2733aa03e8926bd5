#pragma once
// Rotary speaker: each channel is split at a cabinet crossover into a low
// band radiated by a rotating drum and a high band radiated by a rotating
// horn. Two virtual microphones pick up both rotors; per sample a short
// fixed-point iteration finds each rotor's distance to the microphone at
// the time of emission, giving a delay (Doppler shift), an inverse-distance
// gain and a directivity gain. The rotors glide between slow, fast and stop
// with their own acceleration and deceleration times.
//
// Real-time: every history (four audio, four rotor-angle) is sized at
// construction for the longest source-to-microphone distance; setting,
// processing and reset never allocate, lock or block. Audio thread only.
#include <array>
#include <cstddef>
#include <span>

#include "base/expected.hpp"
#include "fx-core/history/buffer.hpp"
#include "fx-core/stereo/stereo_frame.hpp"
#include "fx-core/studio/crossover.hpp"

namespace fx_core::studio {

// Parameters in descriptor order.
struct RotarySpeakerSettings {
  static constexpr std::size_t kCount = 18;
  double rotor_speed = 0.0;  // 0 slow, 1 fast, 2 stop
  double balance = 0.0;      // -1 drum only .. +1 horn only
  double doppler = 1.0;
  double dry_wet = 1.0;
  double horn_slow_hz = 0.88;
  double horn_fast_hz = 6.65;
  double horn_acceleration_ms = 270.0;
  double horn_deceleration_ms = 480.0;
  double drum_slow_hz = 0.68;
  double drum_fast_hz = 5.95;
  double drum_acceleration_ms = 1250.0;
  double drum_deceleration_ms = 1900.0;
  double crossover_hz = 800.0;
  double mic_distance_m = 0.62;
  double mic_angle_deg = 100.0;
  double directivity = 0.82;
  double high_cut_hz = 14000.0;
  double wet_trim_db = 0.0;

  friend bool operator==(const RotarySpeakerSettings&, const RotarySpeakerSettings&) = default;
};

// `values` holds at least 18 entries in descriptor order.
RotarySpeakerSettings rotary_speaker_settings_from(std::span<const double> values);

// Four histories holding the longest source-to-microphone delay, (0.17 +
// 2.4) / 343 s, at the rate (clamped to 8000..384000 Hz, 48000 when not
// finite). The effect allocates this layout twice (audio and rotor angles).
rk::expected<history::HistoryLayout, history::StorageError> rotary_speaker_layout(float sample_rate_hz);

struct RotaryRotor {
  history::HistoryBuffer cos_history;  // cosine of the rotor angle, one per sample
  history::HistoryBuffer sin_history;
  double phase = 0.0;  // cycles, 0 <= phase < 1
  double speed_hz = 0.0;
  double target_hz = 0.0;
  double acceleration = 1.0;  // per-sample glide coefficients
  double deceleration = 1.0;
  double radius_m = 0.0;
  double directivity_floor = 0.0;
  double angle_factor = 0.0;  // -2 pi for the drum (turns the other way), +2 pi for the horn
  double phase_offset = 0.0;  // cycles
};

struct RotaryGeometry {
  double delay_samples;  // emission-time distance in samples
  double directivity;    // D..1
};

// The delay from the rotor's source, at the time the sound now arriving was
// emitted, to a microphone at `mic_distance_m` in direction `mic` (unit
// vector), with `samples_per_m` = rate / 343.
RotaryGeometry rotary_geometry(const RotaryRotor& rotor, std::array<double, 2> mic, double mic_distance_m,
                               double samples_per_m);

class RotarySpeaker {
 public:
  RotarySpeaker(float sample_rate_hz, const RotarySpeakerSettings& settings);

  // Rotor targets follow the speed mode on every call; coefficients are
  // derived again only for values that changed.
  void set_params(const RotarySpeakerSettings& settings);
  stereo::StereoFrame process(float left, float right);
  // Clears every history and filter state; phases 0, speeds at their targets.
  void reset();

  const RotaryRotor& drum() const { return drum_; }
  const RotaryRotor& horn() const { return horn_; }
  // Microphone direction of channel 0 (left) or 1 (right).
  std::array<double, 2> mic(std::size_t channel) const { return mic_[channel]; }
  // The delays (samples) the drum and the horn were read at in the last frame
  // for channel 0 (left) or 1 (right).
  std::array<double, 2> last_delays(std::size_t channel) const { return last_delays_[channel]; }

 private:
  struct Channel {
    history::HistoryBuffer drum;
    history::HistoryBuffer horn;
    Crossover crossover;
    float high_cut_state = 0.0f;
  };

  void step_rotor(RotaryRotor& rotor);

  std::array<Channel, 2> channels_;
  RotaryRotor drum_;
  RotaryRotor horn_;
  std::array<std::array<double, 2>, 2> mic_ = {{{1.0, 0.0}, {1.0, 0.0}}};
  std::array<std::array<double, 2>, 2> last_delays_{};
  RotarySpeakerSettings applied_;  // NaN until the first apply
  float rate_;
  float wet_gain_ = 1.0f;
  float high_cut_coefficient_ = 1.0f;
};

}  // namespace fx_core::studio
