#pragma once
// Phasers.
//
// `PhaserBank` and `GraphPhaserNode`: the graph's phaser node, a cascade of
// 2..12 second-order all-passes (Q 1) per channel swept between 200 and
// 2000 Hz by a sine LFO. Its "Feedback" adds a scaled copy of the input to
// the all-pass output; there is no feedback loop.
//
// `StereoPhaser` (studio kind 21): 4, 6, 8 or 12 first-order lattice
// all-passes per channel with a regeneration loop, tempo sync, sine/triangle
// LFO, envelope-driven sweep, stereo phase and offset, bass protection and
// wet trim. All twelve stages always run; the stage count cross-fades the
// tap after 4, 6, 8 or 12 stages over 3.5 ms.
//
// Real-time: both are plain records sized at construction; set, process and
// reset never allocate. Audio thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::studio {

inline constexpr std::size_t kMaxPhaserBankStages = 12;

struct PhaserBank {
  std::uint32_t stages = 2;  // 2..12
  std::array<float, kMaxPhaserBankStages> x1{};
  std::array<float, kMaxPhaserBankStages> x2{};
  std::array<float, kMaxPhaserBankStages> y1{};
  std::array<float, kMaxPhaserBankStages> y2{};
  float angle = 0.0f;  // radians
  float rate_hz = 0.3f;
  float depth = 0.8f;
  float feedback = 0.5f;
  float mix = 0.6f;
  float sample_rate_hz = 48000.0f;
};

// A stage count outside 2..12 is a programming error (the graph compiler
// rejects it).
PhaserBank phaser_bank_new(std::uint32_t stages, float sample_rate_hz);
float phaser_process_sample(PhaserBank& bank, float x);
// Zeroes the four state arrays and the LFO angle.
void phaser_bank_reset(PhaserBank& bank);

// Parameter positions of the graph phaser node.
enum GraphPhaserParam : std::size_t {
  kGphRateHz = 0,
  kGphDepth = 1,
  kGphFeedback = 2,
  kGphDryWet = 3,
  kGraphPhaserParamCount = 4,
};

class GraphPhaserNode {
 public:
  // `values` holds at least the four parameters (fewer aborts).
  GraphPhaserNode(std::uint32_t stages, std::span<const float> values, float sample_rate_hz);
  // On any change of the four values (compared as f32) stores the rate and
  // the clamped depth (0..1), feedback (-0.95..0.95) and mix (0..1) into both
  // banks.
  void set_params(std::span<const float> values);
  stereo::StereoFrame process(float left, float right);
  void reset();

  const PhaserBank& bank(std::size_t channel) const { return banks_[channel]; }

 private:
  std::array<PhaserBank, 2> banks_;
  std::array<float, kGraphPhaserParamCount> stored_{};
};

// History bytes the graph charges for a phaser node: 32 per stage.
inline constexpr std::uint64_t graph_phaser_history_bytes(std::uint32_t stages) { return 32ull * stages; }

// Parameter positions of the stereo phaser, in descriptor table order.
enum StereoPhaserParam : std::size_t {
  kSphRateHz = 0,
  kSphDepth = 1,
  kSphRegeneration = 2,
  kSphDryWet = 3,
  kSphStages = 4,
  kSphCenterHz = 5,
  kSphSineTriangle = 6,
  kSphCycleBeats = 7,
  kSphSpreadOct = 8,
  kSphStereoPhaseDeg = 9,
  kSphStereoOffsetSt = 10,
  kSphDampingHz = 11,
  kSphBassProtectHz = 12,
  kSphWetTrimDb = 13,
  kSphEnvelopeBlend = 14,
  kSphEnvelopeReleaseMs = 15,
  kStereoPhaserParamCount = 16,
};

inline constexpr std::size_t kStereoPhaserStages = 12;

std::array<double, kStereoPhaserParamCount> stereo_phaser_defaults();

// The LFO rate in Hz: with `cycle_beats` > 0, bpm / (max(beats, 0.125) x 60)
// limited to 40 Hz; otherwise `rate_hz`.
double stereo_phaser_rate_hz(double rate_hz, double cycle_beats, double bpm);

class StereoPhaser {
 public:
  // `values` holds at least 16 entries in parameter order; the rate is
  // clamped to 8000..384000 Hz (48000 when not finite).
  StereoPhaser(float sample_rate_hz, std::span<const double> values);

  void set_params(std::span<const double> values);
  void reset();
  stereo::StereoFrame process(float left, float right, double bpm);

  const std::array<double, 4>& stage_weights() const { return weights_; }
  double coefficient(std::size_t channel, std::size_t stage) const { return channels_[channel].stage[stage].k; }
  double lfo_phase() const { return phase_; }

 private:
  struct Stage {
    double state = 0.0;
    double k = 0.0;
    double increment = 0.0;
  };
  struct Channel {
    std::array<Stage, kStereoPhaserStages> stage{};
    double feedback = 0.0;
    float bass1 = 0.0f;
    float bass2 = 0.0f;
  };

  void update_coefficients(double phi);
  float process_channel(Channel& ch, float x);

  std::array<Channel, 2> channels_{};
  double phase_ = 0.0;  // turns
  double envelope_ = 0.0;
  double attack_ = 1.0;
  double release_ = 1.0;
  std::array<double, 4> weights_{};
  double weight_coef_ = 1.0;
  std::size_t selected_ = 1;
  std::uint64_t interval_ = 1;
  std::uint64_t countdown_ = 0;
  std::array<double, kStereoPhaserStages> multipliers_{};
  double regeneration_ = 0.0;
  double damping_ = 1.0;
  double trim_gain_ = 1.0;
  float bass_coef_ = 0.0f;
  double mix_ = 0.0;
  std::array<double, kStereoPhaserParamCount> params_{};
  float fs_ = 48000.0f;
  bool started_ = false;
};

}  // namespace fx_core::studio
