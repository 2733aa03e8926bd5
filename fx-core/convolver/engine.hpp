#pragma once
// Zero-latency partitioned convolution of a mono signal with a fixed
// impulse response.
//
// The first taps (up to S = min(B, 32), B = block size) are applied
// directly per sample; the taps S..B-1 in partitions of S taps and the rest
// in partitions of B taps, each level by uniformly partitioned overlap-save
// with a frequency-domain delay line and real-input transforms, computed in
// the call that completes each block of S (or B) inputs. Head and levels
// together equal the full linear convolution with no added latency.
//
// Ownership and threads: built off the audio thread (convolver_new and
// convolver_load_ir allocate); convolver_process and convolver_reset are
// real-time safe. One thread at a time.
#include <cstddef>
#include <span>
#include <vector>

#include "fft-core/fft/real_fft.hpp"

namespace fx_core::convolver {

// One uniform partition level: taps [b, b + P b) of its response segment in
// P partitions of b taps, b the level's block.
struct ConvolverLevel {
  std::size_t block = 0;  // b
  std::size_t partitions = 0;
  fft_core::fft::PreparedRealFft fft;  // of 2b
  // P spectra, each bins 0..b real parts then imaginary parts.
  std::vector<float> spectra;
  std::vector<float> delay_line;  // P input spectra
  std::size_t delay_index = 0;
  std::vector<float> acc_re;
  std::vector<float> acc_im;
  // The previous block of inputs, then the current one.
  std::vector<float> input;
  // The inverse transform of the last boundary; its second half is the
  // level's output over the current block.
  std::vector<float> output;
  std::size_t position = 0;
};

class PartitionedConvolver {
 public:
  std::size_t block_size() const { return block_; }
  std::size_t ir_length() const { return ir_length_; }
  // Partitions of B taps.
  std::size_t partition_count() const { return outer_.partitions; }

 private:
  friend PartitionedConvolver convolver_new(std::span<const float> response, std::size_t block);
  friend void convolver_load_ir(PartitionedConvolver& c, std::span<const float> response);
  friend void convolver_process(PartitionedConvolver& c, std::span<float> samples);
  friend void convolver_reset(PartitionedConvolver& c);

  std::size_t block_ = 16;  // B
  std::size_t head_ = 16;   // S
  std::size_t ir_length_ = 0;
  std::size_t head_taps_ = 0;  // non-zero head taps used by the dot product
  // Head taps reversed, so the newest input meets head[0] at the end.
  std::vector<float> head_reversed_;
  // The last S - 1 inputs before the current run, then the run.
  std::vector<float> head_line_;
  ConvolverLevel inner_;  // block S, taps S..B-1
  ConvolverLevel outer_;  // block B, taps B..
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
