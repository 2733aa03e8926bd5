#pragma once
// Allocation-free power-of-two complex FFT for the audio thread.
//
// All twiddles and bit-reversal swaps are computed once by
// prepared_fft_new(); the transforms then neither allocate nor evaluate
// trigonometry. Data are split real/imaginary f32 arrays of length N,
// transformed in place. Forward: X[k] = sum x[n] e^(-2 pi i k n / N),
// unscaled; inverse: e^(+...), scaled by 1/N.
//
// A PreparedFft is immutable after construction and may be shared by any
// number of threads.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fft_core::fft {

struct FftSwapPair {
  std::uint32_t first;
  std::uint32_t second;
};

struct PreparedFft {
  std::size_t size = 0;  // N, a power of two >= 2
  // One block per butterfly stage, largest first: the block of half-span h
  // starts at N - 2h and holds cos/sin(2 pi k / 2h) for k < h. N - 1 each.
  std::vector<float> cos_table;
  std::vector<float> sin_table;
  // (i, bitreverse(i)) for every i whose reversal is greater, increasing i.
  std::vector<FftSwapPair> swaps;
};

struct FftTableSizes {
  std::size_t cos_entries;
  std::size_t sin_entries;
  std::size_t swap_pairs;
};

// Progress of a forward transform spread over several calls. Zero it to
// start (or restart) a transform.
struct FftProgress {
  std::size_t swaps_done = 0;
  std::size_t half_span = 0;  // 0 reads as 1
  std::size_t butterflies_done = 0;
};

// Ends the thread unless n is a power of two >= 2 that fits 32-bit indices.
PreparedFft prepared_fft_new(std::size_t n);
FftTableSizes prepared_fft_table_sizes(std::size_t n);

// Both arrays must have length N (else the thread ends). Real-time safe.
void prepared_fft_forward(const PreparedFft& fft, std::span<float> re, std::span<float> im);
void prepared_fft_inverse(const PreparedFft& fft, std::span<float> re, std::span<float> im);
// N times the inverse: the same butterflies without the final 1/N pass, for
// callers that fold the scale into work they do anyway.
void prepared_fft_inverse_unscaled(const PreparedFft& fft, std::span<float> re, std::span<float> im);

// The same transforms on values stored as pairs of real and imaginary
// parts, as a real transform keeps them, with the same bits as copying them
// to and from split arrays around the calls above. Forward: the N values of
// `pairs` (2N floats) into `re` and `im`. Inverse, unscaled: the result
// into `pairs`, all N values, or with N floats the second half alone
// (values N/2 .. N - 1); `re` and `im` are the working space and are left
// overwritten. `pairs` must not overlap `re` or `im`. Real-time safe.
void prepared_fft_forward_pairs(const PreparedFft& fft, std::span<const float> pairs, std::span<float> re,
                                std::span<float> im);
void prepared_fft_inverse_unscaled_pairs(const PreparedFft& fft, std::span<float> re, std::span<float> im,
                                         std::span<float> pairs);

// Performs at most `budget` work units (one swap or one butterfly each) of a
// forward transform; returns true once the transform is complete. A whole
// transform costs swaps + (N/2) log2 N units, and the slices together give
// exactly the result of prepared_fft_forward. Real-time safe.
bool prepared_fft_forward_step(const PreparedFft& fft, std::span<float> re, std::span<float> im, FftProgress& progress,
                               std::size_t budget);

}  // namespace fft_core::fft
