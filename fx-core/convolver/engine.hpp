#pragma once
// Zero-latency partitioned convolution of a mono signal with a fixed
// impulse response.
//
// The first B taps (B = block size) are applied directly per sample; the
// rest, in partitions of B taps, by uniformly partitioned overlap-save with
// a frequency-domain delay line, computed in the call that completes each
// block of B inputs. Head and tail together equal the full linear
// convolution with no added latency.
//
// Ownership and threads: built off the audio thread (convolver_new and
// convolver_load_ir allocate); convolver_process and convolver_reset are
// real-time safe. One thread at a time.
#include <cstddef>
#include <span>
#include <vector>

#include "fft-core/fft/prepared_fft.hpp"

namespace fx_core::convolver {

class PartitionedConvolver {
 public:
  std::size_t block_size() const { return block_; }
  std::size_t ir_length() const { return ir_length_; }
  std::size_t partition_count() const { return partitions_; }

 private:
  friend PartitionedConvolver convolver_new(std::span<const float> response, std::size_t block);
  friend void convolver_load_ir(PartitionedConvolver& c, std::span<const float> response);
  friend void convolver_process(PartitionedConvolver& c, std::span<float> samples);
  friend void convolver_reset(PartitionedConvolver& c);
  void finish_block();

  std::size_t block_ = 16;  // B
  std::size_t ir_length_ = 0;
  std::size_t partitions_ = 0;  // P
  std::size_t head_taps_ = 0;   // non-zero head taps used by the dot product
  fft_core::fft::PreparedFft fft_;
  // Head taps reversed, so the newest input meets head[0] at the end.
  std::vector<float> head_reversed_;
  // The last B inputs, written twice (at w and w + B) so that the newest B
  // are always contiguous at [w + 1, w + B].
  std::vector<float> head_ring_;
  std::size_t write_index_ = 0;
  // P spectra, each bins 0..B real parts then imaginary parts.
  std::vector<float> partition_spectra_;
  std::vector<float> delay_line_;  // max(P, 1) input spectra
  std::size_t delay_index_ = 0;
  std::vector<float> acc_re_;
  std::vector<float> acc_im_;
  std::vector<float> scratch_re_;
  std::vector<float> scratch_im_;
  std::vector<float> previous_block_;
  std::vector<float> current_block_;
  std::vector<float> tail_output_;
  std::size_t position_ = 0;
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
