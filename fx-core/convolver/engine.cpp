#include "fx-core/convolver/engine.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <utility>

#include "fx-core/convolver/kernels.hpp"

namespace fx_core::convolver {
namespace {

constexpr std::size_t kMinBlock = 16;
constexpr std::size_t kMaxBlock = 4096;
constexpr std::size_t kHeads[] = {16, 32, 64, 128, 256};
// A level below B with more partitions than this is never the cheaper
// choice; the bound keeps the planning search small.
constexpr std::size_t kMaxInnerPartitions = 64;
constexpr std::size_t kBinGroup = 8;
constexpr std::size_t kLineFloats = 16;

using fft_core::fft::real_fft_forward;
using fft_core::fft::real_fft_inverse;

// Estimated cost per input sample, in nanoseconds, fitted to timings of
// these kernels and transforms on an x86-64 core with AVX-512 and FMA: the
// direct taps (square blocks of 128 taps and more take fewer multiplies),
// one level's transforms (a forward and an inverse real transform of 2b and
// the bookkeeping of its boundary) and its products per partition.
double head_cost(std::size_t taps) {
  // Measured at 16, 32, ..., 256 taps; linear in between.
  constexpr double kMeasured[] = {0.45, 0.75, 1.05, 1.85, 3.0};
  if (taps <= 16) return kMeasured[0] * static_cast<double>(taps) / 16.0;
  const std::size_t low = std::bit_floor(taps);
  const auto at = static_cast<std::size_t>(std::countr_zero(low)) - 4;
  if (at + 1 >= std::size(kMeasured)) return kMeasured[std::size(kMeasured) - 1];
  const double t = static_cast<double>(taps - low) / static_cast<double>(low);
  return kMeasured[at] + t * (kMeasured[at + 1] - kMeasured[at]);
}

double level_cost(std::size_t b, std::size_t partitions) {
  const double n = static_cast<double>(2 * b);
  const double transforms = 100.0 + 0.105 * n * std::log2(n) + 0.3 * static_cast<double>(b);
  const double bins = static_cast<double>((b + 1 + kBinGroup - 1) / kBinGroup * kBinGroup);
  const double products = static_cast<double>(partitions) * (5.0 + 0.16 * bins);
  return (transforms + products) / static_cast<double>(b);
}

struct LevelPlan {
  std::size_t block = 0;
  std::size_t offset = 0;
  std::size_t partitions = 0;
};

struct Plan {
  double cost = 0.0;
  std::vector<LevelPlan> levels;
};

// The cheapest ladder covering the taps [offset, length), its first level
// of block `b` (offset a multiple of b, at least b) and every later level of
// a larger block up to `top`.
class Planner {
 public:
  Planner(std::size_t length, std::size_t top) : length_(length), top_(top) {}

  Plan best(std::size_t offset, std::size_t b) {
    const auto key = std::make_pair(offset, b);
    if (const auto it = memo_.find(key); it != memo_.end()) return it->second;
    // This level takes everything left.
    Plan result{level_cost(b, (length_ - offset + b - 1) / b), {{b, offset, (length_ - offset + b - 1) / b}}};
    for (std::size_t next = 2 * b; next <= top_; next *= 2) {
      // This level stops where a larger one takes over (or is left out).
      std::size_t end = std::max(next, (offset + next - 1) / next * next);
      for (; end < length_ && end - offset <= kMaxInnerPartitions * b; end += next) {
        const std::size_t partitions = (end - offset) / b;
        Plan rest = best(end, next);
        const double cost = rest.cost + (partitions > 0 ? level_cost(b, partitions) : 0.0);
        if (cost < result.cost) {
          result.cost = cost;
          result.levels.clear();
          if (partitions > 0) result.levels.push_back({b, offset, partitions});
          result.levels.insert(result.levels.end(), rest.levels.begin(), rest.levels.end());
        }
      }
    }
    memo_.emplace(key, result);
    return result;
  }

 private:
  std::size_t length_;
  std::size_t top_;
  std::map<std::pair<std::size_t, std::size_t>, Plan> memo_;
};

// The head length and levels of least estimated cost for `length` taps at
// block `block`.
std::pair<std::size_t, std::vector<LevelPlan>> plan_ladder(std::size_t length, std::size_t block) {
  std::size_t best_head = 0;
  Plan best;
  Planner planner(length, block);
  for (std::size_t head : kHeads) {
    if (head > block) break;  // B >= the shortest head
    Plan plan{head_cost(std::min(head, length)), {}};
    if (length > head) {
      Plan levels = planner.best(head, kMinBlock);
      plan.cost += levels.cost;
      plan.levels = std::move(levels.levels);
    }
    if (best_head == 0 || plan.cost < best.cost) {
      best = std::move(plan);
      best_head = head;
    }
  }
  return {best_head, std::move(best.levels)};
}

std::size_t spectrum_floats(const ConvolverLevel& level) { return 2 * level.im; }

// Sets up `level` for its partitions of `response`.
void level_load(ConvolverLevel& level, const LevelPlan& plan, std::span<const float> response) {
  const std::size_t b = plan.block;
  const std::size_t bins = b + 1;
  level.block = b;
  level.offset = plan.offset;
  level.partitions = plan.partitions;
  level.bins = (bins + kBinGroup - 1) / kBinGroup * kBinGroup;
  level.im = (level.bins + kLineFloats - 1) / kLineFloats * kLineFloats;
  level.fft = fft_core::fft::prepared_real_fft_new(2 * b);
  const std::size_t stride = spectrum_floats(level);
  level.acc.assign(stride, 0.0f);
  level.input.assign(2 * b, 0.0f);
  level.output.assign(b, 0.0f);
  level.spectra.assign(level.partitions * stride, 0.0f);
  for (std::size_t p = 0; p < level.partitions; ++p) {
    std::fill(level.input.begin(), level.input.end(), 0.0f);
    const std::size_t first = plan.offset + b * p;
    const std::size_t count = first < response.size() ? std::min(b, response.size() - first) : 0;
    std::copy_n(response.begin() + static_cast<std::ptrdiff_t>(first), count, level.input.begin());
    float* spectrum = level.spectra.data() + p * stride;
    real_fft_forward(level.fft, level.input, {spectrum, bins}, {spectrum + level.im, bins});
  }
  level.lines = plan.offset / b - 1 + plan.partitions;
  level.delay_line.assign(2 * level.lines * stride, 0.0f);
}

void level_reset(ConvolverLevel& level) {
  std::fill(level.delay_line.begin(), level.delay_line.end(), 0.0f);
  level.delay_index = 0;
  std::fill(level.input.begin(), level.input.end(), 0.0f);
  std::fill(level.output.begin(), level.output.end(), 0.0f);
  level.position = 0;
}

// Block boundary: transform the last 2b inputs (`window`, else the level's
// own copy of them) into the delay line, sum
// every partition's product with its delayed input spectrum and keep the
// second half of the inverse, the next block's output.
void level_finish_block(ConvolverLevel& level, const float* window) {
  const std::size_t b = level.block;
  const std::size_t bins = b + 1;
  const std::size_t stride = spectrum_floats(level);
  const std::size_t lines = level.lines;
  float* newest = level.delay_line.data() + level.delay_index * stride;
  if (window != nullptr) {
    real_fft_forward(level.fft, {window, 2 * b}, {newest, bins}, {newest + level.im, bins});
  } else {
    real_fft_forward(level.fft, level.input, {newest, bins}, {newest + level.im, bins});
    std::copy_n(level.input.begin() + static_cast<std::ptrdiff_t>(b), b, level.input.begin());
  }
  std::copy_n(newest, stride, newest + lines * stride);
  // Partition p meets the input spectrum offset / b - 1 + p blocks old.
  const std::size_t first_delay = level.offset / b - 1;
  const float* x = level.delay_line.data() + (level.delay_index + lines - first_delay) * stride;
  spectral_sum(level.acc.data(), {x, -static_cast<std::ptrdiff_t>(stride)},
               {level.spectra.data(), static_cast<std::ptrdiff_t>(stride)}, level.partitions, level.bins, level.im);
  level.delay_index = level.delay_index + 1 == lines ? 0 : level.delay_index + 1;
  real_fft_inverse(level.fft, {level.acc.data(), bins}, {level.acc.data() + level.im, bins}, level.output);
}

// Adds the level's output over `out` (the next out.size() samples, within
// its current block) and takes in the matching inputs; or, with a `window`,
// reads the last 2b inputs from there when the block ends.
void level_run(ConvolverLevel& level, std::span<const float> in, std::span<float> out, const float* window) {
  const std::size_t at = level.block + level.position;
  if (window == nullptr) std::copy(in.begin(), in.end(), level.input.begin() + static_cast<std::ptrdiff_t>(at));
  add_to(out.data(), level.output.data() + level.position, out.size());
  level.position += in.size();
  if (level.position == level.block) {
    level_finish_block(level, window);
    level.position = 0;
  }
}

}  // namespace

PartitionedConvolver convolver_new(std::span<const float> response, std::size_t block) {
  PartitionedConvolver c;
  c.block_ = std::bit_ceil(std::clamp(block, kMinBlock, kMaxBlock));
  const std::size_t widest = std::min(c.block_, kHeads[std::size(kHeads) - 1]);
  c.head_reversed_.assign(widest, 0.0f);
  c.head_line_.assign(2 * widest, 0.0f);
  convolver_load_ir(c, response);
  return c;
}

void convolver_load_ir(PartitionedConvolver& c, std::span<const float> response) {
  const std::size_t b = c.block_;
  c.ir_length_ = response.size();
  c.partition_count_ = response.size() > b ? (response.size() - 1) / b : 0;
  auto [head, plans] = plan_ladder(response.size(), b);
  c.head_ = head;
  const std::size_t s = head;
  const std::size_t taps = std::min(s, response.size());
  std::fill(c.head_reversed_.begin(), c.head_reversed_.end(), 0.0f);
  for (std::size_t i = 0; i < taps; ++i) {
    c.head_reversed_[s - 1 - i] = response[i];
  }
  // Zero taps add nothing: the dot product covers the filled end of the
  // reversed head only, rounded up to whole vectors.
  c.head_taps_ = std::min(s, (taps + 7) / 8 * 8);
  c.levels_.clear();
  c.levels_.resize(plans.size());
  for (std::size_t i = 0; i < plans.size(); ++i) level_load(c.levels_[i], plans[i], response);
  c.unit_ = c.levels_.empty() ? s : c.levels_.front().block;
  convolver_reset(c);
}

void convolver_reset(PartitionedConvolver& c) {
  std::fill(c.head_line_.begin(), c.head_line_.end(), 0.0f);
  c.phase_ = 0;
  for (auto& level : c.levels_) level_reset(level);
}

void convolver_process(PartitionedConvolver& c, std::span<float> samples) {
  const std::size_t s = c.head_;
  const std::size_t taps = c.head_taps_;
  const float* head = c.head_reversed_.data() + (s - taps);
  float* line = c.head_line_.data();
  // Runs end where the first level's block does (every later level's
  // boundary is one too, its block being a multiple); the unit is at most S.
  std::size_t done = 0;
  while (done < samples.size()) {
    const std::size_t phase = c.phase_;
    const std::size_t run = std::min(samples.size() - done, c.unit_ - phase);
    const std::span<float> out = samples.subspan(done, run);
    float* at = line + s + phase;
    std::copy(out.begin(), out.end(), at);
    // The head works on whole units (the input meeting head[0] for output i
    // of the unit sits at line[s + i]), so a unit split over several calls
    // gives the same bits.
    fir_run(head, taps, line + (s - taps + 1), c.unit_, phase, out.data(), run);
    const std::span<const float> in(at, run);
    // The first level's block is the unit: its last 2b inputs end the line.
    const float* window = line + s - c.unit_;
    for (std::size_t i = 0; i < c.levels_.size(); ++i) level_run(c.levels_[i], in, out, i == 0 ? window : nullptr);
    if (phase + run == c.unit_) {
      // Keep the last S inputs in front of the next unit.
      std::copy_n(line + c.unit_, s, line);
      c.phase_ = 0;
    } else {
      c.phase_ = phase + run;
    }
    done += run;
  }
}

}  // namespace fx_core::convolver
