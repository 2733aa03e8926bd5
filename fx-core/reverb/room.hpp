#pragma once
// Room and acoustic room: one engine of an input low cut, a predelay, four
// early-reflection taps per side, three series all-pass diffusers per side
// and an eight-line feedback delay network (Hadamard mixing, modulated line
// lengths, frequency-dependent decay per line), an early/late balance, an
// output high cut, stereo width and a dry/wet mix.
//
// The acoustic room runs the same engine in acoustic mode: three-band
// instead of two-band decay, crossfaded instead of slewed predelay and size
// changes, whole-sample plus cubic reads of the network lines, cross-channel
// reflections, separate reflection and tail widths, and ducking of the wet
// signal by the input.
//
// The 18 histories are allocated by `room_new` / `acoustic_room_new` from a
// layout computed beforehand. Setting parameters, processing and reset
// never allocate, lock or block; they run on the one audio thread that owns
// the room.
#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "base/expected.hpp"
#include "fx-core/history/buffer.hpp"
#include "fx-core/history/fractional_reads.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::reverb {

// Engine parameter slots; the room's 13 parameters are these, in order.
enum RoomParam : std::size_t {
  kRoomDryWet = 0,
  kRoomPredelayMs = 1,
  kRoomDecayS = 2,  // RT60
  kRoomSize = 3,
  kRoomDiffusion = 4,
  kRoomEarlyLate = 5,
  kRoomHighRatio = 6,
  kRoomCrossoverHz = 7,
  kRoomLowCutHz = 8,
  kRoomHighCutHz = 9,
  kRoomWidth = 10,
  kRoomModRateHz = 11,
  kRoomModDepthMs = 12,
  kRoomParamCount = 13,
};

// The acoustic room's 18 parameters, in order.
enum AcousticRoomParam : std::size_t {
  kAcDryWet = 0,
  kAcMidDecayS = 1,
  kAcPredelayMs = 2,
  kAcSize = 3,
  kAcReflectionWidth = 4,
  kAcEarlyLate = 5,
  kAcDiffusion = 6,
  kAcTailWidth = 7,
  kAcModRateHz = 8,
  kAcModDepthMs = 9,
  kAcBassRatio = 10,
  kAcBassCrossoverHz = 11,
  kAcTrebleRatio = 12,
  kAcTrebleCrossoverHz = 13,
  kAcLowCutHz = 14,
  kAcHighCutHz = 15,
  kAcDuckDepthDb = 16,
  kAcDuckRecoveryMs = 17,
  kAcousticRoomParamCount = 18,
};

inline constexpr std::size_t kRoomHistoryCount = 18;
inline constexpr std::size_t kRoomLines = 8;

// The 18 histories for a rate (clamped to 8000..384000 Hz, 48000 when not
// finite): predelay pair (250 ms each), early-reflection pair (54.6 and
// 63.4 ms), six diffusers, eight network lines of 2 x length + 2 ms.
rk::expected<history::HistoryLayout, history::StorageError> room_layout(float sample_rate_hz);

struct RoomReverb {
  bool acoustic = false;
  std::vector<history::HistoryBuffer> histories;  // kRoomHistoryCount, in layout order
  double fs = 48000.0;
  double samples_per_ms = 48.0;
  std::array<double, kRoomLines> line_samples{};  // at size 1
  std::array<double, 6> diffuser_samples{};
  std::array<history::CubicTap, 6> diffuser_taps{};  // the diffuser delays, split once
  double predelay_samples = 0.0;                     // current (room mode)
  double size = 1.0;                                 // current (room mode)
  std::array<double, 2> lfo_phase{};
  // Per-frame phase steps of the LFOs for `lfo_rate_hz`.
  double lfo_rate_hz = std::numeric_limits<double>::quiet_NaN();
  std::array<double, 2> lfo_step{};
  std::array<float, 2> low_cut_state{};
  std::array<float, 2> high_cut_state{};
  std::array<float, kRoomLines> crossover_state{};  // room mode
  std::array<float, kRoomLines> gain_a_minus_b{};   // room mode
  std::array<float, kRoomLines> gain_b{};
  std::array<float, kRoomLines> gain_bass{};  // acoustic mode
  std::array<float, kRoomLines> gain_mid{};
  std::array<float, kRoomLines> gain_treble{};
  std::array<float, kRoomLines> bass_state{};
  std::array<float, kRoomLines> treble_state{};
  float low_cut_coef = 0.0f;
  float high_cut_coef = 1.0f;
  float crossover_coef = 1.0f;    // room mode
  float bass_crossover_g = 0.0f;  // acoustic mode
  float treble_crossover_g = 0.0f;
  std::array<double, kRoomParamCount> params{};
  std::array<double, 8> watched{};  // NaN after construction
  std::uint32_t countdown = 0;
  std::uint32_t countdown_reload = 24;
  // Acoustic mode only.
  history::DelayCrossfade<double> predelay_fade{};
  history::DelayCrossfade<double> size_fade{};
  double reflection_width = 1.0;
  double bass_ratio = 1.0;
  double bass_crossover_hz = 0.0;
  double duck_depth_db = 0.0;
  double duck_recovery_ms = 0.0;
  float duck_env = 0.0f;
  float duck_attack = 1.0f;
  float duck_release = 1.0f;
  float duck_factor = 0.0f;
  std::array<double, kRoomLines> whole_delay{};           // round(size x line), for `whole_delay_size`
  std::array<std::uint64_t, kRoomLines> whole_delay_n{};  // the same as counts
  double whole_delay_size = -1.0;
  // The reflection taps (early left, early right, cross left, cross right)
  // placed for `reflection_scale` (size x samples per ms).
  std::array<history::CubicTap, 12> reflection_taps{};
  double reflection_scale = -1.0;
};

// A room from its layout and 13 parameters.
RoomReverb room_new(const history::HistoryLayout& layout, std::span<const double> params);
// An acoustic room from its layout and 18 parameters.
RoomReverb acoustic_room_new(const history::HistoryLayout& layout, std::span<const double> params);

// The room's 13 values, stored as they are.
void room_set_params(RoomReverb& room, std::span<const double> params);
// The acoustic room's 18 values; aborts ("acoustic room") on a room that is
// not in acoustic mode.
void acoustic_room_set_params(RoomReverb& room, std::span<const double> params);

void room_reset(RoomReverb& room);

stereo::StereoFrame room_process(RoomReverb& room, float left, float right);
// `room_process` over a run of frames in place (min(left.size(),
// right.size()) of them), with the parameters as they stand; the same
// results bit for bit. An acoustic room whose size rests runs up to 64
// frames at a time across the frames.
void room_process_block(RoomReverb& room, std::span<float> left, std::span<float> right);

// Default values of each kind, from the graph descriptor table.
std::array<double, kRoomParamCount> room_defaults();
std::array<double, kAcousticRoomParamCount> acoustic_room_defaults();

}  // namespace fx_core::reverb
