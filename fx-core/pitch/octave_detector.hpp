#pragma once
// Pitch detector of the octave tracker: the stereo input is DC-blocked and
// band-limited at the full rate, decimated to about 3 kHz, and analysed by
// a normalised autocorrelation kept incrementally over a short window, with
// parabolic peak refinement and a guard against locking onto subharmonics.
//
// Everything is sized at construction (the record holds no heap memory);
// stepping and reset never allocate, lock or block.
#include <array>
#include <cstdint>

#include "fft-core/design/state_variable_filter.hpp"

namespace fx_core::pitch {

inline constexpr std::size_t kOctaveRingFrames = 512;
inline constexpr std::size_t kOctaveMaxLag = 275;

enum class DetectionKind : std::uint8_t {
  NoPitch = 0,     // analysed, no pitch
  Pitch = 1,       // analysed, pitch found
  NoAnalysis = 2,  // nothing analysed at this sample
};

struct OctaveDetection {
  DetectionKind kind = DetectionKind::NoAnalysis;
  double frequency_hz = 0.0;
  double clarity = 0.0;  // at most 1
};

struct OctaveDetectorChannel {
  fft_core::design::StateVariableFilter dc_block;                // high-pass, 12 Hz
  std::array<fft_core::design::StateVariableFilter, 4> lowpass;  // 8th-order Butterworth
};

struct OctaveDetector {
  std::array<OctaveDetectorChannel, 2> channels{};
  std::uint32_t decimation = 1;      // D
  double analysis_rate_hz = 3000.0;  // c = rate / D
  double antialias_hz = 840.0;
  std::uint32_t window = 108;   // W, decimated frames
  std::uint32_t hop = 11;       // H
  std::uint32_t max_lag = 138;  // K
  // The decimated frames, the newest at `newest` and each older one a place
  // further on: each channel's sample and the frame's energy, every frame
  // written at p and p + kOctaveRingFrames, so that a run of lags reads
  // forward without wrapping.
  std::array<double, 2 * kOctaveRingFrames> ring_left{};
  std::array<double, 2 * kOctaveRingFrames> ring_right{};
  std::array<double, 2 * kOctaveRingFrames> ring_energy{};
  std::uint32_t newest = 0;
  std::uint32_t fill = 0;
  std::array<double, kOctaveMaxLag + 1> r{};  // index = lag
  std::array<double, kOctaveMaxLag + 1> e1{};
  std::array<double, kOctaveMaxLag + 1> e2{};
  std::uint32_t decimation_countdown = 1;
  std::uint32_t hop_countdown = 1;
  // The right channel's filters equal the left's but are not kept up to
  // date (mono steps filter the left only); a stereo step copies them over.
  bool right_follows_left = false;
};

// Rate clamped to 8000..384000 Hz (48000 when not finite).
OctaveDetector octave_detector_new(float sample_rate_hz);

// Back to the state after construction.
void octave_detector_reset(OctaveDetector& d);

// One full-rate frame; `ceiling_hz` is the tracking ceiling the guard uses.
OctaveDetection octave_detector_step(OctaveDetector& d, double left, double right, double ceiling_hz);

// The step (x, x), with the result and state of octave_detector_step bit
// for bit, filtering one channel once both channels' filters are equal.
OctaveDetection octave_detector_step_mono(OctaveDetector& d, double x, double ceiling_hz);

}  // namespace fx_core::pitch
