#pragma once
// The feed-forward stereo compressor and its gain computer.
//
// `CompressorChannel` is one gain computer (threshold, ratio, knee, attack,
// release, optional reduction limit, gain hold and program-dependent
// release) working in dB. `StudioCompressor` runs a filtered peak/RMS
// sidechain into a linked and two per-channel gain computers and returns
// linear gains; the owner applies them, its dry/wet and the sidechain
// listening.
//
// Real time: everything is sized at construction; set, apply, process and
// reset never allocate. The owner serialises the calls (audio thread only).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "fx-core/dynamics/smoother.hpp"
#include "fx-core/filters/cut_filter_pair.hpp"

namespace fx_core::dynamics {

// A non-finite field takes its default, then each field is clamped.
struct CompressorSettings {
  float threshold_db = -20.0f;  // -120 .. 0
  float ratio = 4.0f;           // 1 .. 100
  float attack_ms = 10.0f;      // 0.01 .. 1000
  float release_ms = 120.0f;    // 1 .. 5000
  float knee_db = 6.0f;         // full width, 0 .. 48
  float makeup_db = 0.0f;       // -24 .. 48
  friend bool operator==(const CompressorSettings&, const CompressorSettings&) = default;
};

CompressorSettings compressor_settings_sanitize(const CompressorSettings& s);

struct CompressorChannel {
  CompressorSettings settings;  // sanitised
  std::uint64_t hold_samples = 0;
  std::uint64_t hold_countdown = 0;
  float reduction_limit_db = 0.0f;  // 0 = off
  float program_release = 0.0f;     // 0 .. 1
  float program_level = 0.0f;       // 0 .. 1
  float program_coef = 0.0f;
  float slow_release_coef = 0.0f;
  float sample_rate_hz = 48000.0f;  // at least 1000
  float attack_coef = 0.0f;
  float release_coef = 0.0f;
  float makeup_gain = 1.0f;  // linear
  float gain_db = 0.0f;      // current gain, <= 0 in normal use
  // Detector levels below this never reach the knee (their gain target is
  // 0 whatever their exact dB value), so they skip the logarithm.
  float quiet_level = 0.0f;
};

CompressorChannel compressor_channel_new(const CompressorSettings& settings, float sample_rate_hz);
// Keeps the running state and the limits; uses the stored rate.
void compressor_channel_set_settings(CompressorChannel& ch, const CompressorSettings& settings);
// Non-finite values count as 0. Limit 0..72 dB, hold 0..500 ms, program 0..1.
void compressor_channel_set_limits(CompressorChannel& ch, float reduction_limit_db, float hold_ms,
                                   float program_release);
// One detector level in, the new gain in dB out.
float compressor_gain_step(CompressorChannel& ch, float level);

struct CompressorParams {
  float sidechain_low_cut_hz = 0.0f;
  float sidechain_high_cut_hz = 0.0f;
  float rms_average_ms = 12.0f;
  float peak_rms_blend = 0.0f;
  float reduction_limit_db = 0.0f;
  float gain_hold_ms = 0.0f;
  float program_release = 0.0f;
  float stereo_link = 1.0f;
  bool listen = false;
};

struct CompressorOutput {
  float left;  // the frame after the channels control
  float right;
  float gain_left;  // linear, makeup included
  float gain_right;
  float sidechain_left;  // the filtered detector input
  float sidechain_right;
  float listen;  // 0 .. 1
};

struct StudioCompressor {
  double mean_square[2] = {0.0, 0.0};
  filters::CutFilterPair sidechain;
  double sample_rate_hz = 48000.0;
  Smoother rms_coef;
  Smoother blend;
  Smoother link;
  Smoother listen;
  Smoother channels;  // 1 stereo .. 0 summed to mono
  CompressorChannel linked;
  CompressorChannel left;
  CompressorChannel right;
  CompressorParams params;
  bool params_applied = false;
  float gain_reduction_db = 0.0f;  // the meter reading
  bool started = false;
  // The last gain turned into a linear factor, and that factor.
  float last_gain_db = 0.0f;
  float last_gain = 1.0f;
};

StudioCompressor studio_compressor_new(const CompressorSettings& settings, float sample_rate_hz);
// New settings for the three gain computers; derives only what they
// change, once, and shares it between channels that were set together.
void studio_compressor_set_settings(StudioCompressor& c, const CompressorSettings& settings);
void studio_compressor_apply_params(StudioCompressor& c, const CompressorParams& p);
CompressorOutput studio_compressor_process(StudioCompressor& c, float left, float right);
// The frame (x, x) with the operations of one channel: the same output as
// studio_compressor_process(c, x, x) while the two channels' states are
// equal, and the right channel's state kept equal to the left's.
CompressorOutput studio_compressor_process_mono(StudioCompressor& c, float x);

// Frames per call of the block path.
inline constexpr std::size_t kCompressorBlock = 64;

// Per frame of a block: what studio_compressor_process_mono returns beside
// the frame itself.
struct CompressorBlockOutput {
  std::array<float, kCompressorBlock> gain;       // linear, makeup included
  std::array<float, kCompressorBlock> sidechain;  // the filtered detector input
  std::array<float, kCompressorBlock> listen;     // 0 .. 1
};

// studio_compressor_process_mono on each of up to kCompressorBlock frames:
// the same gains, sidechain and listen amounts, and the same state after.
// While every glide has settled the block runs stage by stage (sidechain,
// detector, gain targets, gain recursion, linear gains).
void studio_compressor_process_mono_block(StudioCompressor& c, std::span<const float> x, CompressorBlockOutput& out);

// Per frame of a block: what studio_compressor_process returns.
struct CompressorStereoBlockOutput {
  std::array<float, kCompressorBlock> left;  // the frame after the channels control
  std::array<float, kCompressorBlock> right;
  std::array<float, kCompressorBlock> gain_left;  // linear, makeup included
  std::array<float, kCompressorBlock> gain_right;
  std::array<float, kCompressorBlock> sidechain_left;  // the filtered detector input
  std::array<float, kCompressorBlock> sidechain_right;
  std::array<float, kCompressorBlock> listen;  // 0 .. 1
};

// studio_compressor_process on each of up to min(left.size(), right.size(),
// kCompressorBlock) frames: the same outputs and the same state after.
// While every glide has settled the block runs stage by stage; summed to
// mono with both channels' states equal, it runs the mono block on the
// mid signal.
void studio_compressor_process_stereo_block(StudioCompressor& c, std::span<const float> left,
                                            std::span<const float> right, CompressorStereoBlockOutput& out);
void studio_compressor_reset(StudioCompressor& c);
// The channels control (1 = stereo, 0 = summed to mono). Before the first
// frame the value is taken at once.
void studio_compressor_set_channels(StudioCompressor& c, double amount);

// One band of the multiband compressor.
struct BandCompressorRecord {
  float threshold_db;
  float ratio;
  float attack_ms;
  float release_ms;
  float knee_db;
  float reduction_cap_db;
  float makeup_db;
  float rms_blend;
  float rms_time_ms;
};

struct BandCompressor {
  StudioCompressor compressor;
  float gain_floor = 1.0f;  // 10^((makeup - cap) / 20): the band's gain never falls below it
  float floor_makeup_db = 0.0f;
  float floor_cap_db = 0.0f;
};

BandCompressor band_compressor_new(const BandCompressorRecord& band, float sample_rate_hz, float stereo_link);
// Applies a band's record to its compressor (settings and detector params;
// a cap of 0 runs the band at ratio 1); the gain floor is left as it is.
void band_compressor_set_record(BandCompressor& band, const BandCompressorRecord& record, float stereo_link);
// Recomputes the gain floor only when the makeup or the cap changed.
void band_compressor_set_floor(BandCompressor& band, float makeup_db, float reduction_cap_db);

}  // namespace fx_core::dynamics
