/*
 * Turns a mono block into a multi-voice chorus in place. Construction sets the smoothing speeds
 * and snaps depth and mix to the sanitised settings. For each sample the engine stores the input,
 * averages the voices' cubic reads at sine-swept delays, advances the line and the sweep phase,
 * then blends wet with dry. The settings stay in settings_, which process reads afresh for each
 * block.
 */
#include "fx-core/modulation/chorus_engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/fatal.hpp"
#include "fx-core/history/fractional_reads.hpp"

namespace fx_core::modulation {
namespace {

constexpr float kTwoPi = 6.2831855f;

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// 1 - exp(-1 / (seconds * fs)), or 1 when that time is below f32 epsilon.
float one_pole_coefficient(float seconds, float fs) {
  const float n = seconds * fs;
  // Negated so that a NaN time also gives 1, which makes the smoother land on its target in one
  // step. For 0.025 s at 48000 Hz, n is 1200 and the result about 0.00083.
  if (!(n >= std::numeric_limits<float>::epsilon())) return 1.0f;
  return 1.0f - std::exp(-1.0f / n);
}

}  // namespace

ChorusSettings sanitize_chorus_settings(const ChorusSettings& s) {
  const ChorusSettings d;
  ChorusSettings o;
  o.voices = std::clamp<std::uint64_t>(s.voices, 1, 4);
  o.rate_hz = std::clamp(finite_or(s.rate_hz, d.rate_hz), 0.01f, 16.0f);
  o.depth = std::clamp(finite_or(s.depth, d.depth), 0.0f, 1.0f);
  o.phase_spread = std::clamp(finite_or(s.phase_spread, d.phase_spread), 0.0f, 1.0f);
  o.mix = std::clamp(finite_or(s.mix, d.mix), 0.0f, 1.0f);
  o.base_delay_ms = std::clamp(finite_or(s.base_delay_ms, d.base_delay_ms), 1.0f, 30.0f);
  o.excursion_ms = std::clamp(finite_or(s.excursion_ms, d.excursion_ms), 0.0f, 12.0f);
  return o;
}

ChorusEngine::ChorusEngine(float sample_rate, std::uint64_t history_length, const ChorusSettings& settings)
    : history_(history::alloc_history(history_length)), sample_rate_(sample_rate) {
  // The voice clamp [2, length - 4] needs more than 6 samples of line.
  if (history_length <= 6) rk::fatal("chorus engine needs a history line longer than 6 samples");
  depth_.coefficient = one_pole_coefficient(0.025f, sample_rate_);
  mix_.coefficient = one_pole_coefficient(0.015f, sample_rate_);
  apply_settings_snapped(settings);
}

ChorusEngine chorus_new(float sample_rate, const ChorusSettings& settings) {
  const float fs = std::isfinite(sample_rate) ? std::max(sample_rate, 1000.0f) : 48000.0f;
  // At 48000 Hz this is 2880 + 8 = 2888 samples; the 1000 Hz floor still gives 68, well above the
  // constructor's minimum.
  const auto length = static_cast<std::uint64_t>(std::round(60.0f * fs / 1000.0f)) + 8;
  return ChorusEngine(fs, length, settings);
}

// Only depth and mix glide to their new values; the other fields act in full from the next block.
void ChorusEngine::set_settings(const ChorusSettings& s) {
  settings_ = sanitize_chorus_settings(s);
  depth_.target = settings_.depth;
  mix_.target = settings_.mix;
}

void ChorusEngine::apply_settings_snapped(const ChorusSettings& s) {
  set_settings(s);
  depth_.current = depth_.target;
  mix_.current = mix_.target;
}

void ChorusEngine::reset() {
  history::history_clear(history_);
  phase_ = 0.0f;
  depth_.current = depth_.target;
  mix_.current = mix_.target;
}

void ChorusEngine::process(std::span<float> block) {
  const std::uint64_t n = settings_.voices;
  const float spread_step = settings_.phase_spread * kTwoPi / static_cast<float>(n);
  const float samples_per_ms = sample_rate_ / 1000.0f;
  // Four voices at 30 ms base and 12 ms excursion can ask for 66.3 ms, about 3182 samples at 48000
  // Hz; a 2888-sample line holds them at 2884, inside the cubic read's range.
  const float max_delay = static_cast<float>(history_.length - 4);
  const float phase_step = kTwoPi * settings_.rate_hz / sample_rate_;
  for (float& sample : block) {
    const float x = sample;
    // Write first: while this frame's voices read, delay 0 is x itself.
    history_.samples[history_.write_position] = x;
    const float depth = depth_.step();
    float wet = 0.0f;
    for (std::uint64_t i = 0; i < n; ++i) {
      const float fi = static_cast<float>(i);
      const float d_ms = std::sin(phase_ + fi * spread_step) * settings_.excursion_ms * depth +
                         settings_.base_delay_ms * (1.0f + 0.27f * fi);
      const float d = std::clamp(d_ms * samples_per_ms, 2.0f, max_delay);
      wet += history::history_read_cubic(history_, static_cast<double>(d));
    }
    // Advanced only after the voices have read; moving it earlier would shift every delay by one
    // sample.
    if (++history_.write_position == history_.length) history_.write_position = 0;
    wet /= static_cast<float>(n);
    phase_ = std::fmod(phase_ + phase_step, kTwoPi);
    if (phase_ < 0.0f) phase_ += kTwoPi;
    const float mix = mix_.step();
    sample = wet * mix + x * (1.0f - mix);
  }
}

}  // namespace fx_core::modulation
