#pragma once
// Polyphase half-band oversampling by 2 or 4 around a caller's nonlinearity.
//
// Up: one or two half-band interpolation stages (47-tap Kaiser half-band,
// only the 24 non-zero odd taps computed). Down: for 4x a half-band
// decimation stage, then always the 79-tap Kaiser windowed-sinc final
// decimator (cut-off 0.435 x the base rate). Latency in base-rate samples is
// 0, 31 or 42 for factors none, 2x and 4x (`oversampling_latency`).
//
// Real time: the coefficient tables, histories and block scratch are built
// at construction. `process_block` never allocates: a block longer than the
// reserved size runs through in reserved-size pieces (the same output, since
// every stage keeps its history across pieces). Owners reserve their usual
// block so that it runs in one piece. One owner, one thread.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fx-core/saturation/fir_kernels.hpp"

namespace fx_core::saturation {

enum class OversamplingFactor : std::uint8_t { kNone = 0, kTwo = 1, kFour = 2 };

// 1, 2 or 4.
constexpr std::size_t oversampling_multiplier(OversamplingFactor f) {
  switch (f) {
    case OversamplingFactor::kTwo: return 2;
    case OversamplingFactor::kFour: return 4;
    default: return 1;
  }
}

// The whole chain's delay in base-rate samples: 0, 31 or 42.
constexpr std::size_t oversampling_latency(OversamplingFactor f) {
  switch (f) {
    case OversamplingFactor::kTwo: return 31;
    case OversamplingFactor::kFour: return 42;
    default: return 0;
  }
}

// Zeroth-order modified Bessel function of the first kind (power series).
double bessel_i0(double x);

inline constexpr std::size_t kHalfbandTaps = 24;    // the non-zero odd taps
inline constexpr std::size_t kDecimationTaps = 79;  // final decimator

// h[j] for e = 2j - 23: sin(e pi/2)/(e pi) * I0(8 sqrt(1 - (e/23)^2)) / I0(8).
std::array<float, kHalfbandTaps> halfband_coefficients();
// d[i] for c = i - 39: sin(0.435 pi c)/(pi c) * I0(7 sqrt(1 - (c/39)^2)) / I0(7);
// d[39] = 0.435.
std::array<float, kDecimationTaps> decimation_fir();

class Oversampler {
 public:
  static constexpr std::size_t kMinReservedBlock = 64;

  // `reserve_block` presizes the block scratch for blocks of that many base
  // samples, at least kMinReservedBlock (allocates here, at construction).
  explicit Oversampler(OversamplingFactor factor, std::size_t reserve_block = 0,
                       const FirKernels& kernels = fir_kernels());

  OversamplingFactor factor() const { return factor_; }
  // Takes the new factor and clears every history (even when unchanged).
  void set_factor(OversamplingFactor factor);
  // Grows the scratch for blocks of `block` base samples. Allocates: set-up
  // only.
  void reserve(std::size_t block);
  // Base samples that run through process_block in one piece.
  std::size_t reserved_block() const { return reserved_; }
  const FirKernels& kernels() const { return *kernels_; }

  // The block, raised to the high rate, handed to `nonlinearity` as
  // std::span<float> pieces of at most 4 x reserved_block() samples to shape
  // in place, oldest first, and brought back over the input. Real-time safe.
  template <class Nonlinearity>
  void process_block(std::span<float> samples, Nonlinearity&& nonlinearity) {
    if (factor_ == OversamplingFactor::kNone) {
      if (!samples.empty()) nonlinearity(samples);
      return;
    }
    for (std::size_t at = 0; at < samples.size(); at += reserved_) {
      process_piece(samples.subspan(at, std::min(reserved_, samples.size() - at)), nonlinearity);
    }
  }

  // One base sample to four at 4x, oldest first (both stages interpolating).
  std::array<float, 4> up_4x(float x);
  // Four shaped 4x samples, oldest first, back to one base sample.
  float down_4x(const std::array<float, 4>& shaped);

  // Clears every history and position; the factor and coefficients stay.
  void reset();

 private:
  // One piece of at most reserved_block() samples at 2x or 4x.
  template <class Nonlinearity>
  void process_piece(std::span<float> samples, Nonlinearity& nonlinearity) {
    const std::size_t n = samples.size();
    switch (factor_) {
      case OversamplingFactor::kTwo: {
        const std::span<float> s2(scratch2_.data(), 2 * n);
        interpolate(stage1_up_, samples, s2);
        nonlinearity(s2);
        decimate_final(s2, samples);
        break;
      }
      case OversamplingFactor::kFour: {
        const std::span<float> s2(scratch2_.data(), 2 * n);
        const std::span<float> s4(scratch4_.data(), 4 * n);
        interpolate(stage1_up_, samples, s2);
        interpolate(stage2_up_, s2, s4);
        nonlinearity(s4);
        decimate_halfband(s4, s2);
        decimate_final(s2, samples);
        break;
      }
      default: nonlinearity(samples); break;
    }
  }

  // One half-band interpolation stage: a ring of 32 held twice over so that
  // the newest 24 samples are always contiguous.
  struct InterpolatorStage {
    alignas(32) std::array<float, 64> ring{};
    std::uint8_t position = 0;
  };
  // The half-band decimation stage, split by phase: the second sample of
  // each pair meets the odd taps, the first the centre tap.
  struct HalfbandDecimator {
    alignas(32) std::array<float, 64> second{};
    alignas(32) std::array<float, 64> first{};
    std::uint8_t position = 0;
  };
  // The final decimator, split by phase like the half-band one (40 even-index
  // and 39 odd-index taps, the odd phase padded with one zero tap).
  struct FinalDecimator {
    alignas(32) std::array<float, 128> second{};
    alignas(32) std::array<float, 128> first{};
    std::uint8_t position = 0;
  };

  // Block forms: the history is taken from the rings into linear buffers,
  // the FIR runs vectorised across outputs, and the rings take the block.
  void interpolate(InterpolatorStage& stage, std::span<const float> in, std::span<float> out);
  void decimate_halfband(std::span<const float> in, std::span<float> out);
  void decimate_final(std::span<const float> in, std::span<float> out);
  // Per-sample forms on the rings.
  void interpolate_one(InterpolatorStage& stage, float x, float* out);
  float decimate_halfband_one(float first, float second);
  float decimate_final_one(float first, float second);

  OversamplingFactor factor_;
  const FirKernels* kernels_;
  alignas(32) std::array<float, kFirDotShort> interp_taps_{};    // 2 h, reversed
  alignas(32) std::array<float, kFirDotShort> halfband_taps_{};  // h, reversed
  alignas(32) std::array<float, kFirDotLong> final_second_taps_{};
  alignas(32) std::array<float, kFirDotLong> final_first_taps_{};
  InterpolatorStage stage1_up_;
  InterpolatorStage stage2_up_;
  HalfbandDecimator stage2_down_;
  FinalDecimator final_;
  std::size_t reserved_ = 0;
  std::vector<float> scratch2_;
  std::vector<float> scratch4_;
  // Linear work buffers of the block forms (history + block each).
  std::vector<float> work_a_;
  std::vector<float> work_b_;
  std::vector<float> work_out_;
};

}  // namespace fx_core::saturation
