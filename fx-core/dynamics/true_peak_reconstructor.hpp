#pragma once
// Upper bound of the reconstructed (8x interpolated) signal over the last
// 129 entries, for any combination of three block gains in [0, 1]. The
// studio limiter feeds it every frame and chooses block gains that keep the
// true peak under its ceiling.
//
// The shared interpolation table (8 phases x 129 taps, tap-major) is built
// once per process on first use and read-only afterwards. Construct
// reconstructors off the audio thread so the first use happens there.
// Reconstruction is allocation-free; silent windows cost nothing, and the
// phase loop runs in AVX vectors when the CPU has them, else in SSE ones
// (the shared run-time tier check of fft-core/fft/vector_ops.hpp). Every
// path gives the scalar loop's bits: each phase accumulates in its order.
#include <array>
#include <cstdint>

namespace fx_core::dynamics {

inline constexpr int kTruePeakTaps = 129;
inline constexpr int kTruePeakPhases = 8;

// Element tap * 8 + phase.
using InterpolationTable = std::array<float, kTruePeakTaps * kTruePeakPhases>;
const InterpolationTable& interpolation_table();

// a: the signal as it sounds with the older block's gain; c: the part of it
// that takes the next block's gain.
struct TruePeakEntry {
  float a_left;
  float a_right;
  float c_left;
  float c_right;
};

struct TruePeakBounds {
  float left;
  float right;
  bool prev_part;
  bool mid_part;
  bool next_part;
};

// kScalar is the plain reference loop, kept for tests and benchmarks.
enum class SimdPath : std::uint8_t { kScalar, kSse, kAvx };

// The fastest path this CPU runs (under RK_VECTOR_TIER).
SimdPath best_simd_path();
bool simd_path_supported(SimdPath path);

struct TruePeakReconstructor {
  const InterpolationTable* table = nullptr;
  // Entries as (a - c, c) per channel, stored twice so the 129 newest are
  // one contiguous run from the oldest.
  alignas(32) std::array<float, 4 * 2 * kTruePeakTaps> ring{};
  std::array<std::uint8_t, kTruePeakTaps> non_silent{};
  int position = 0;
  int non_silent_count = 0;
  SimdPath path = SimdPath::kScalar;
};

TruePeakReconstructor true_peak_reconstructor_new();
TruePeakReconstructor true_peak_reconstructor_new(SimdPath path);
void true_peak_reconstructor_reset(TruePeakReconstructor& r);

// One call per frame. `split` (1..129) is the number of entries, counted
// from the oldest, that belong to the older of the two blocks the window
// spans.
TruePeakBounds true_peak_reconstruct(TruePeakReconstructor& r, const TruePeakEntry& entry, int split);

// The frames one grouped call takes.
inline constexpr int kTruePeakGroup = 4;

// kTruePeakGroup calls of true_peak_reconstruct in one: entries[i] with
// split `split - i` gives out[i], bit for bit as the calls one by one would.
// The windows share their loads and run side by side, so the sums of one
// frame no longer wait on each other. `split` must be kTruePeakGroup or
// more (the group lies in one block of the limiter).
void true_peak_reconstruct_group(TruePeakReconstructor& r, const TruePeakEntry* entries, int split,
                                 TruePeakBounds* out);

}  // namespace fx_core::dynamics
