#pragma once
// The gate module's processor: a mono peak-envelope gate with hysteresis,
// hold and a range, working on a block in place. A range of 120 dB (or
// more) mutes fully: after the hold the gain falls linearly to exactly 0
// over the release time instead of approaching a floor.
//
// Real time: nothing allocates after construction. One owner, the audio
// thread; the envelope and gain persist between blocks.
#include <cstdint>
#include <span>

namespace fx_core::gate {

// Each field that is not finite takes its default, then it is clamped.
struct InputGateSettings {
  float threshold_db = -50.0f;  // -120 .. 0
  float hysteresis_db = 4.0f;   // 0 .. 24: the gate closes this far under the threshold
  float attack_ms = 1.0f;       // 0 .. 100
  float hold_ms = 20.0f;        // 0 .. 2000
  float release_ms = 80.0f;     // 0 .. 5000
  float range_db = 80.0f;       // 0 .. 120 (120 = full mute)
  float detector_ms = 15.0f;    // 0.1 .. 500: envelope decay time
  friend bool operator==(const InputGateSettings&, const InputGateSettings&) = default;
};

InputGateSettings input_gate_sanitize(const InputGateSettings& s);

class InputGate {
 public:
  // The rate is floored at 1000 Hz; the default settings are applied and the
  // gate starts open (gain 1).
  explicit InputGate(float sample_rate_hz);

  // Sanitises `settings` in place, stores it and derives the coefficients.
  void set_params(InputGateSettings& settings);
  // In place. Non-finite samples count as silence for detection and are
  // passed on multiplied by the gain.
  void process(std::span<float> samples);
  // Hold 0, envelope 0, gain 1 (open), open flag cleared.
  void reset();

  const InputGateSettings& settings() const { return settings_; }
  float gain() const { return gain_; }
  float envelope() const { return envelope_; }
  bool is_open() const { return open_ != 0; }
  std::uint64_t hold_length() const { return hold_length_; }
  float floor_gain() const { return floor_gain_; }
  float detector_decay() const { return decay_; }

 private:
  template <bool kFullMute>
  void run(std::span<float> samples);

  std::uint64_t countdown_ = 0;
  std::uint64_t hold_length_ = 0;
  float sample_rate_hz_;
  InputGateSettings settings_;
  float envelope_ = 0.0f;
  float gain_ = 1.0f;
  float decay_ = 0.0f;
  float attack_ = 1.0f;
  float release_ = 1.0f;
  float open_threshold_ = 0.0f;
  float close_threshold_ = 0.0f;
  float floor_gain_ = 0.0f;
  float mute_step_ = 0.0f;
  std::uint8_t open_ = 0;
};

}  // namespace fx_core::gate
