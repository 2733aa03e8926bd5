#include "fx-core/convolver/engine.hpp"

#include <algorithm>
#include <bit>

#include "fx-core/convolver/kernels.hpp"

namespace fx_core::convolver {
namespace {

constexpr std::size_t kMinBlock = 16;
constexpr std::size_t kMaxBlock = 4096;
constexpr std::size_t kMaxHead = 32;

using fft_core::fft::real_fft_forward;
using fft_core::fft::real_fft_inverse;

// Sets up `level` (block b) for the taps [b, segment.size()) of `segment`.
void level_load(ConvolverLevel& level, std::size_t b, std::span<const float> segment) {
  const std::size_t bins = b + 1;
  if (level.block != b) {
    level.block = b;
    level.fft = fft_core::fft::prepared_real_fft_new(2 * b);
    level.acc_re.assign(bins, 0.0f);
    level.acc_im.assign(bins, 0.0f);
    level.input.assign(2 * b, 0.0f);
    level.output.assign(2 * b, 0.0f);
  }
  level.partitions = segment.size() > b ? (segment.size() - 1) / b : 0;
  level.spectra.assign(level.partitions * 2 * bins, 0.0f);
  for (std::size_t p = 0; p < level.partitions; ++p) {
    std::fill(level.input.begin(), level.input.end(), 0.0f);
    const std::size_t first = b * (p + 1);
    const std::size_t count = std::min(b, segment.size() - first);
    std::copy_n(segment.begin() + static_cast<std::ptrdiff_t>(first), count, level.input.begin());
    float* spectrum = level.spectra.data() + p * 2 * bins;
    real_fft_forward(level.fft, level.input, {spectrum, bins}, {spectrum + bins, bins});
  }
  level.delay_line.assign(level.partitions * 2 * bins, 0.0f);
}

void level_reset(ConvolverLevel& level) {
  std::fill(level.delay_line.begin(), level.delay_line.end(), 0.0f);
  level.delay_index = 0;
  std::fill(level.input.begin(), level.input.end(), 0.0f);
  std::fill(level.output.begin(), level.output.end(), 0.0f);
  level.position = 0;
}

// Block boundary: transform the last 2b inputs, multiply-accumulate every
// partition against the delay line and keep the inverse, whose second half
// is the next block's output.
void level_finish_block(ConvolverLevel& level) {
  const std::size_t b = level.block;
  const std::size_t bins = b + 1;
  const std::size_t lines = level.partitions;
  float* newest = level.delay_line.data() + level.delay_index * 2 * bins;
  real_fft_forward(level.fft, level.input, {newest, bins}, {newest + bins, bins});
  std::copy_n(level.input.begin() + static_cast<std::ptrdiff_t>(b), b, level.input.begin());
  std::fill(level.acc_re.begin(), level.acc_re.end(), 0.0f);
  std::fill(level.acc_im.begin(), level.acc_im.end(), 0.0f);
  for (std::size_t p = 0; p < lines; ++p) {
    const std::size_t line = level.delay_index >= p ? level.delay_index - p : level.delay_index + lines - p;
    const float* x = level.delay_line.data() + line * 2 * bins;
    const float* h = level.spectra.data() + p * 2 * bins;
    complex_multiply_accumulate(level.acc_re.data(), level.acc_im.data(), x, x + bins, h, h + bins, bins);
  }
  level.delay_index = level.delay_index + 1 == lines ? 0 : level.delay_index + 1;
  real_fft_inverse(level.fft, level.acc_re, level.acc_im, level.output);
}

// Adds the level's output over `out` (the next out.size() samples, within
// its current block) and takes in the matching inputs.
void level_run(ConvolverLevel& level, std::span<const float> in, std::span<float> out) {
  if (level.partitions == 0) return;
  const std::size_t at = level.block + level.position;
  std::copy(in.begin(), in.end(), level.input.begin() + static_cast<std::ptrdiff_t>(at));
  const float* y = level.output.data() + at;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] += y[i];
  level.position += in.size();
  if (level.position == level.block) {
    level_finish_block(level);
    level.position = 0;
  }
}

}  // namespace

PartitionedConvolver convolver_new(std::span<const float> response, std::size_t block) {
  PartitionedConvolver c;
  const std::size_t b = std::bit_ceil(std::clamp(block, kMinBlock, kMaxBlock));
  c.block_ = b;
  c.head_ = std::min(b, kMaxHead);
  c.head_reversed_.assign(c.head_, 0.0f);
  c.head_line_.assign(2 * c.head_ - 1, 0.0f);
  convolver_load_ir(c, response);
  return c;
}

void convolver_load_ir(PartitionedConvolver& c, std::span<const float> response) {
  const std::size_t s = c.head_;
  c.ir_length_ = response.size();
  const std::size_t head = std::min(s, response.size());
  std::fill(c.head_reversed_.begin(), c.head_reversed_.end(), 0.0f);
  for (std::size_t i = 0; i < head; ++i) {
    c.head_reversed_[s - 1 - i] = response[i];
  }
  // Zero taps add nothing: the dot product covers the filled end of the
  // reversed head only, rounded up to whole vectors.
  c.head_taps_ = std::min(s, (head + 7) / 8 * 8);
  level_load(c.inner_, s, response.first(std::min(response.size(), c.block_)));
  if (c.block_ == s) c.inner_.partitions = 0;  // the head covers the whole block
  level_load(c.outer_, c.block_, response);
  convolver_reset(c);
}

void convolver_reset(PartitionedConvolver& c) {
  std::fill(c.head_line_.begin(), c.head_line_.end(), 0.0f);
  level_reset(c.inner_);
  level_reset(c.outer_);
}

void convolver_process(PartitionedConvolver& c, std::span<float> samples) {
  const std::size_t s = c.head_;
  const std::size_t taps = c.head_taps_;
  const float* head = c.head_reversed_.data() + (s - taps);
  float* line = c.head_line_.data();
  // Runs end where the inner level's block does (every outer boundary is
  // one too, B being a multiple of S).
  std::size_t done = 0;
  while (done < samples.size()) {
    const std::size_t run = std::min(samples.size() - done, s - c.inner_.position % s);
    const std::span<float> out = samples.subspan(done, run);
    std::copy(out.begin(), out.end(), line + (s - 1));
    // The input meeting head[0] for out[i] sits at line[s - 1 + i].
    fir_run(head, taps, line + (s - taps), out.data(), run);
    const std::span<const float> in(line + (s - 1), run);
    level_run(c.inner_, in, out);
    level_run(c.outer_, in, out);
    if (c.inner_.partitions == 0) c.inner_.position = (c.inner_.position + run) % s;
    // Keep the last S - 1 inputs in front of the next run.
    std::copy_n(line + run, s - 1, line);
    done += run;
  }
}

}  // namespace fx_core::convolver
