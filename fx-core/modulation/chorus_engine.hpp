#pragma once
// Mono multi-voice chorus: 1 to 4 voices read one delay line at sine-swept
// delays with a phase spread between voices. The rack's chorus module runs
// one as its Classic engine; the graph chorus node runs two, one per channel.
//
// Real-time: the line is sized at construction; set, process and reset
// never allocate. Single precision throughout.
#include <cstdint>
#include <span>

#include "fx-core/history/buffer.hpp"

namespace fx_core::modulation {

struct ChorusSettings {
  std::uint64_t voices = 3;
  float rate_hz = 0.8f;
  float depth = 0.5f;
  float phase_spread = 0.7f;
  float mix = 0.35f;
  float base_delay_ms = 14.0f;
  float excursion_ms = 6.0f;

  friend bool operator==(const ChorusSettings&, const ChorusSettings&) = default;
};

// Voices into 1..4; non-finite floats take their defaults, then every float
// is clamped to its range (rate 0.01..16 Hz, depth, spread and mix 0..1,
// base 1..30 ms, excursion 0..12 ms).
ChorusSettings sanitize_chorus_settings(const ChorusSettings& s);

// One-pole smoother of the engine (single precision).
struct ChorusSmoother {
  float current = 0.0f;
  float target = 0.0f;
  float coefficient = 1.0f;
  float step() {
    current += (target - current) * coefficient;
    return current;
  }
};

class ChorusEngine {
 public:
  // `history_length` samples of line (more than 6) at `sample_rate` Hz.
  ChorusEngine(float sample_rate, std::uint64_t history_length, const ChorusSettings& settings);

  const ChorusSettings& settings() const { return settings_; }
  const history::HistoryBuffer& history() const { return history_; }
  float depth() const { return depth_.current; }
  float mix() const { return mix_.current; }

  void set_settings(const ChorusSettings& s);
  void apply_settings_snapped(const ChorusSettings& s);
  void reset();
  // Processes a mono block in place.
  void process(std::span<float> block);

 private:
  history::HistoryBuffer history_;
  ChorusSettings settings_;
  float phase_ = 0.0f;
  float sample_rate_;
  ChorusSmoother depth_;
  ChorusSmoother mix_;
};

// A Classic engine at max(rate, 1000) Hz with round(60 ms) + 8 samples of line.
ChorusEngine chorus_new(float sample_rate, const ChorusSettings& settings);

inline void chorus_set_settings(ChorusEngine& c, const ChorusSettings& s) { c.set_settings(s); }
inline void chorus_apply_settings_snapped(ChorusEngine& c, const ChorusSettings& s) { c.apply_settings_snapped(s); }
inline void chorus_reset(ChorusEngine& c) { c.reset(); }
inline void chorus_process(ChorusEngine& c, std::span<float> block) { c.process(block); }

}  // namespace fx_core::modulation
