#pragma once
// Zero-latency partitioned convolution of a mono signal with a fixed
// impulse response.
//
// The first S taps (S = a power of two from 16 to 256, at most the block size B)
// are applied directly per sample; the rest of the response in a ladder of
// uniform partition levels of growing blocks b (powers of two up to B), each by
// overlap-save with a frequency-domain delay line and real-input
// transforms, computed in the call that completes each block of b inputs.
// A level of block b starts at a multiple of b no earlier than tap b, so its
// output is ready when it is due; the ladder is chosen at load time by the
// estimated cost for the response length and B. Head and levels together
// equal the full linear convolution with no added latency.
//
// Ownership and threads: built off the audio thread (convolver_new and
// convolver_load_ir allocate); convolver_process and convolver_reset are
// real-time safe. One thread at a time.
#include <cstddef>
#include <new>
#include <span>
#include <vector>

#include "fft-core/fft/real_fft.hpp"

namespace fx_core::convolver {

// Allocates on cache-line boundaries, so whole vectors of an aligned run
// never straddle two lines.
template <class T>
struct CacheLineAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlign{64};
  CacheLineAllocator() = default;
  template <class U>
  CacheLineAllocator(const CacheLineAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlign)); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, kAlign); }
  friend bool operator==(const CacheLineAllocator&, const CacheLineAllocator&) { return true; }
};

using AlignedFloats = std::vector<float, CacheLineAllocator<float>>;

// One uniform partition level: the taps [offset, offset + P b) of the
// response in P partitions of b taps, b the level's block.
struct ConvolverLevel {
  std::size_t block = 0;   // b
  std::size_t offset = 0;  // a multiple of b, at least b
  std::size_t partitions = 0;
  std::size_t bins = 0;                // b + 1 rounded up to whole vectors
  std::size_t im = 0;                  // offset of the imaginary parts: bins rounded up to a cache line
  fft_core::fft::PreparedRealFft fft;  // of 2b
  // P spectra of 2 * im floats: real parts, then imaginary parts.
  AlignedFloats spectra;
  // The last D = offset / b - 1 + P input spectra, twice over (entry i and
  // i + D are the same), so the D newest read as one run backwards.
  AlignedFloats delay_line;
  std::size_t lines = 0;  // D
  std::size_t delay_index = 0;
  AlignedFloats acc;  // one spectrum
  // The previous block of inputs, then the current one (unused by the
  // first level, which reads them from the head's line).
  AlignedFloats input;
  // The second half of the last boundary's inverse transform: the level's
  // output over the current block.
  AlignedFloats output;
  std::size_t position = 0;
};

class PartitionedConvolver {
 public:
  std::size_t block_size() const { return block_; }
  std::size_t ir_length() const { return ir_length_; }
  // Partitions of B taps after the first B taps: the block-sized
  // transforms a uniform scheme with a B-tap direct head would need.
  std::size_t partition_count() const { return partition_count_; }
  // Taps applied directly, and the levels after them (by growing block).
  std::size_t head_length() const { return head_; }
  std::span<const ConvolverLevel> levels() const { return levels_; }

 private:
  friend PartitionedConvolver convolver_new(std::span<const float> response, std::size_t block);
  friend void convolver_load_ir(PartitionedConvolver& c, std::span<const float> response);
  friend void convolver_process(PartitionedConvolver& c, std::span<float> samples);
  friend void convolver_reset(PartitionedConvolver& c);

  std::size_t block_ = 16;  // B
  std::size_t head_ = 16;   // S
  std::size_t ir_length_ = 0;
  std::size_t partition_count_ = 0;
  std::size_t head_taps_ = 0;  // non-zero head taps used by the dot product
  // Head taps reversed, so the newest input meets head[0] at the end.
  std::vector<float> head_reversed_;
  // The last S inputs before the current unit, then its inputs so far.
  std::vector<float> head_line_;
  std::size_t unit_ = 16;  // runs end at multiples of this (the first level's block, else S)
  std::size_t phase_ = 0;  // inputs into the current unit
  std::vector<ConvolverLevel> levels_;
};

// B = the smallest power of two >= clamp(block, 16, 4096). The response may
// have any length, also 0. Returns a reset convolver.
PartitionedConvolver convolver_new(std::span<const float> response, std::size_t block);
// Replaces the response (allocates) and resets.
void convolver_load_ir(PartitionedConvolver& c, std::span<const float> response);
// Convolves in place; call lengths need not be multiples of B.
void convolver_process(PartitionedConvolver& c, std::span<float> samples);
// Clears the signal state and keeps the response.
void convolver_reset(PartitionedConvolver& c);

}  // namespace fx_core::convolver
