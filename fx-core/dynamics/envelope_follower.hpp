#pragma once
// Peak/RMS envelope follower of one channel, and the transient shaper's gain
// law. Per sample, allocation-free.
#include <array>
#include <cstddef>

namespace fx_core::dynamics {

struct EnvelopeFollowerState {
  double peak = 0.0;
  double mean_square = 0.0;
  double envelope = 0.0;
};

struct EnvelopeFollowerCoefficients {
  double peak_decay = 0.0;        // per-sample decay factor of the peak
  double blend = 0.0;             // 0 pure peak, 1 pure RMS
  double mean_square_coef = 1.0;  // one-pole coefficient of the mean square
  double attack_coef = 1.0;
  double release_coef = 1.0;
};

// Advances the follower by one sample and returns the envelope. A
// non-finite input counts as silence. States are flushed to 0 below 1e-15
// (peak, envelope) and 1e-30 (mean square).
double envelope_follow(EnvelopeFollowerState& state, double x, const EnvelopeFollowerCoefficients& c);

// Inputs of the transient shaper's gain law for one frame.
struct TransientGainInputs {
  std::array<float, 2> fast{};  // per-channel fast envelopes
  std::array<float, 2> slow{};  // per-channel slow envelopes
  float fast_max = 0.0f;        // largest fast envelope over both channels
  float slow_max = 0.0f;
  float link = 0.0f;  // stereo link 0..1
  float attack_db = 0.0f;
  float sustain_db = 0.0f;
  float output_gain = 1.0f;  // linear
  std::array<float, 2> input{};
};

// The gain-applied sample of channel 0 or 1 (f32 arithmetic): a rising
// signal takes the attack gain, a decaying one the sustain gain.
float transient_gain(const TransientGainInputs& in, std::size_t channel);

}  // namespace fx_core::dynamics
