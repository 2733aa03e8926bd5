#include "fx-core/convolver/engine.hpp"

#include <algorithm>
#include <bit>

#include "fx-core/convolver/kernels.hpp"

namespace fx_core::convolver {
namespace {

constexpr std::size_t kMinBlock = 16;
constexpr std::size_t kMaxBlock = 4096;

}  // namespace

PartitionedConvolver convolver_new(std::span<const float> response, std::size_t block) {
  PartitionedConvolver c;
  const std::size_t b = std::bit_ceil(std::clamp(block, kMinBlock, kMaxBlock));
  c.block_ = b;
  c.fft_ = fft_core::fft::prepared_fft_new(2 * b);
  c.head_reversed_.assign(b, 0.0f);
  c.head_ring_.assign(2 * b, 0.0f);
  c.acc_re_.assign(b + 1, 0.0f);
  c.acc_im_.assign(b + 1, 0.0f);
  c.scratch_re_.assign(2 * b, 0.0f);
  c.scratch_im_.assign(2 * b, 0.0f);
  c.previous_block_.assign(b, 0.0f);
  c.current_block_.assign(b, 0.0f);
  c.tail_output_.assign(b, 0.0f);
  convolver_load_ir(c, response);
  return c;
}

void convolver_load_ir(PartitionedConvolver& c, std::span<const float> response) {
  const std::size_t b = c.block_;
  const std::size_t bins = b + 1;
  c.ir_length_ = response.size();
  const std::size_t head = std::min(b, response.size());
  std::fill(c.head_reversed_.begin(), c.head_reversed_.end(), 0.0f);
  for (std::size_t i = 0; i < head; ++i) {
    c.head_reversed_[b - 1 - i] = response[i];
  }
  // Zero taps add nothing: the dot product covers the filled end of the
  // reversed head only, rounded up to whole vectors.
  c.head_taps_ = std::min(b, (head + 7) / 8 * 8);

  c.partitions_ = response.size() > b ? (response.size() - b + b - 1) / b : 0;
  c.partition_spectra_.assign(c.partitions_ * 2 * bins, 0.0f);
  for (std::size_t p = 0; p < c.partitions_; ++p) {
    std::fill(c.scratch_re_.begin(), c.scratch_re_.end(), 0.0f);
    std::fill(c.scratch_im_.begin(), c.scratch_im_.end(), 0.0f);
    const std::size_t first = b * (p + 1);
    const std::size_t count = std::min(b, response.size() - first);
    std::copy_n(response.begin() + static_cast<std::ptrdiff_t>(first), count, c.scratch_re_.begin());
    fft_core::fft::prepared_fft_forward(c.fft_, c.scratch_re_, c.scratch_im_);
    float* spectrum = c.partition_spectra_.data() + p * 2 * bins;
    std::copy_n(c.scratch_re_.begin(), bins, spectrum);
    std::copy_n(c.scratch_im_.begin(), bins, spectrum + bins);
  }
  c.delay_line_.assign(std::max<std::size_t>(c.partitions_, 1) * 2 * bins, 0.0f);
  convolver_reset(c);
}

void convolver_reset(PartitionedConvolver& c) {
  std::fill(c.head_ring_.begin(), c.head_ring_.end(), 0.0f);
  c.write_index_ = 0;
  std::fill(c.delay_line_.begin(), c.delay_line_.end(), 0.0f);
  c.delay_index_ = 0;
  std::fill(c.previous_block_.begin(), c.previous_block_.end(), 0.0f);
  std::fill(c.current_block_.begin(), c.current_block_.end(), 0.0f);
  std::fill(c.tail_output_.begin(), c.tail_output_.end(), 0.0f);
  c.position_ = 0;
}

void convolver_process(PartitionedConvolver& c, std::span<float> samples) {
  const std::size_t b = c.block_;
  const std::size_t taps = c.head_taps_;
  const float* head = c.head_reversed_.data() + (b - taps);
  float* ring = c.head_ring_.data();
  for (float& sample : samples) {
    const float x = sample;
    c.current_block_[c.position_] = x;
    ring[c.write_index_] = x;
    ring[c.write_index_ + b] = x;
    // Newest `taps` inputs end at ring[write_index + B].
    const float* window = ring + c.write_index_ + 1 + (b - taps);
    sample = c.tail_output_[c.position_] + dot_product(head, window, taps);
    c.write_index_ = c.write_index_ + 1 == b ? 0 : c.write_index_ + 1;
    if (++c.position_ == b) {
      c.finish_block();
      c.position_ = 0;
    }
  }
}

// Block boundary: transform the last 2B inputs, multiply-accumulate every
// partition against the delay line and keep the valid half of the inverse.
// The tail output stays zero from reset while there are no partitions.
void PartitionedConvolver::finish_block() {
  const std::size_t b = block_;
  const std::size_t n = 2 * b;
  const std::size_t bins = b + 1;
  if (partitions_ == 0) {
    // The head holds the whole response: the tail stays silent and the
    // delay line is never read, so no transform is needed.
    return;
  }
  std::copy(previous_block_.begin(), previous_block_.end(), scratch_re_.begin());
  std::copy(current_block_.begin(), current_block_.end(), scratch_re_.begin() + static_cast<std::ptrdiff_t>(b));
  std::fill(scratch_im_.begin(), scratch_im_.end(), 0.0f);
  previous_block_.swap(current_block_);
  fft_core::fft::prepared_fft_forward(fft_, scratch_re_, scratch_im_);
  const std::size_t lines = partitions_;
  float* newest = delay_line_.data() + delay_index_ * 2 * bins;
  std::copy_n(scratch_re_.begin(), bins, newest);
  std::copy_n(scratch_im_.begin(), bins, newest + bins);
  std::fill(acc_re_.begin(), acc_re_.end(), 0.0f);
  std::fill(acc_im_.begin(), acc_im_.end(), 0.0f);
  for (std::size_t p = 0; p < partitions_; ++p) {
    const std::size_t line = (delay_index_ + lines - p) % lines;
    const float* x = delay_line_.data() + line * 2 * bins;
    const float* h = partition_spectra_.data() + p * 2 * bins;
    complex_multiply_accumulate(acc_re_.data(), acc_im_.data(), x, x + bins, h, h + bins, bins);
  }
  delay_index_ = (delay_index_ + 1) % lines;
  std::copy(acc_re_.begin(), acc_re_.end(), scratch_re_.begin());
  std::copy(acc_im_.begin(), acc_im_.end(), scratch_im_.begin());
  for (std::size_t j = 1; j < b; ++j) {
    scratch_re_[n - j] = acc_re_[j];
    scratch_im_[n - j] = -acc_im_[j];
  }
  fft_core::fft::prepared_fft_inverse(fft_, scratch_re_, scratch_im_);
  std::copy(scratch_re_.begin() + static_cast<std::ptrdiff_t>(b), scratch_re_.end(), tail_output_.begin());
}

}  // namespace fx_core::convolver
