#pragma once
// Look-ahead, true-peak-aware brickwall limiter. It works in blocks of 128
// frames with a fixed latency of 384 frames at every rate: each frame's
// 8x-reconstructed bound lowers the candidate gains of the blocks its
// window touches, a block's gain is closed once every frame that can reach
// it has been seen, and the gain crosses from one block to the next along
// the same in-block fade that the prediction used. No inter-sample peak of
// the output exceeds the ceiling target.
//
// All memory is inside the object; process, set and reset never allocate.
// Construct off the audio thread (the first construction builds the shared
// interpolation table).
#include <array>
#include <cstdint>
#include <span>

#include "fx-core/dynamics/true_peak_reconstructor.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::dynamics {

inline constexpr int kLimiterBlockFrames = 128;
inline constexpr int kLimiterLatencyFrames = 384;

// A non-finite field takes its default, then each field is clamped.
struct LimiterSettings {
  float input_trim_db = 0.0f;     // -24 .. 24
  float ceiling_db = -1.0f;       // true peak, -24 .. 0
  float release_ms = 75.0f;       // 5 .. 1000
  float hold_ms = 0.0f;           // 0 .. 200
  float program_release = 0.35f;  // 0 .. 1
  float transient_link = 1.0f;    // 0 .. 1
  float release_link = 1.0f;      // 0 .. 1
  float gain_contour = 0.65f;     // 0 straight ramp .. 1 fifth-order smooth step
  friend bool operator==(const LimiterSettings&, const LimiterSettings&) = default;
};

LimiterSettings limiter_settings_sanitize(const LimiterSettings& s);

// The studio limiter kind's 8 parameter values, in descriptor order (input
// trim, true-peak ceiling, release, gain hold, program release, gain
// contour, transient link, release link), as settings by name. Fewer than
// 8 values is a programming error.
LimiterSettings limiter_settings_from_values(std::span<const double> values);

struct LimiterSlot {
  float candidate_left = 1.0f;
  float candidate_right = 1.0f;
  float final_left = 1.0f;
  float final_right = 1.0f;
};

struct StudioLimiter {
  TruePeakReconstructor reconstructor;
  LimiterSettings settings;
  std::array<TruePeakEntry, kLimiterLatencyFrames> ring{};
  std::array<LimiterSlot, 8> slots{};
  std::uint64_t frame = 0;
  std::uint64_t non_silent_entries = 0;  // ring entries with a non-zero a
  float final_left = 1.0f;
  float final_right = 1.0f;
  std::uint32_t hold_left = 0;  // blocks
  std::uint32_t hold_right = 0;
  float program_left = 0.0f;
  float program_right = 0.0f;
  float sample_rate_hz = 48000.0f;
  float block_ms = 128000.0f / 48000.0f;
  float program_coef = 0.0f;  // per block, 120 ms
  float trim_current = 1.0f;  // linear
  float trim_target = 1.0f;
  float trim_coef = 0.0f;       // per frame, 6 ms
  float ceiling_target = 0.0f;  // linear, with its safety margin
};

StudioLimiter studio_limiter_new(const LimiterSettings& settings, float sample_rate_hz);
void studio_limiter_set_params(StudioLimiter& l, const LimiterSettings& settings);
// studio_limiter_set_params for settings that limiter_settings_sanitize
// leaves as they are (the caller's guarantee); skips the sanitising.
void studio_limiter_set_sanitized_params(StudioLimiter& l, const LimiterSettings& settings);
void studio_limiter_reset(StudioLimiter& l);
// The limited frame that entered 384 calls earlier; (0, 0) during the first
// 384 calls after construction or reset.
stereo::StereoFrame studio_limiter_process(StudioLimiter& l, float left, float right);
// studio_limiter_process over a run of frames: out[i] is what the i-th of
// the calls one by one would return, bit for bit. Frames in groups that lie
// in one 128-frame block are reconstructed together. The three spans have
// the same length.
void studio_limiter_process_block(StudioLimiter& l, std::span<const float> left, std::span<const float> right,
                                  std::span<stereo::StereoFrame> out);

}  // namespace fx_core::dynamics
