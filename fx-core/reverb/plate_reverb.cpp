#include "fx-core/reverb/plate_reverb.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/fatal.hpp"
#include "fx-core/dsp_math.hpp"

namespace fx_core::reverb {
namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr std::array<float, 4> kLfoStart = {0.0f, kPi / 3.0f, 2.0f * kPi / 3.0f, kPi};
constexpr std::array<float, 4> kDiffuserGain = {0.75f, 0.75f, 0.625f, 0.625f};

// Allpass on a ring read at its full length (the sample about to be
// overwritten): y = v - g u, and u + g y goes back in.
float allpass(history::HistoryBuffer& h, float g, float u) {
  const float v = h.samples[h.write_position];
  const float y = v - g * u;
  history::history_write(h, u + g * y);
  return y;
}

// The damping and DC-blocker states are flushed to 0 below 1e-24. Near the
// smallest normal float their one-pole increments underflow (with
// flush-to-zero) while the states stay non-zero; the stuck DC blocker would
// then feed a constant back into the tank forever and the tail would never
// reach silence.
float flush_tiny(float state) { return std::fabs(state) < 1e-24f ? 0.0f : state; }

float damping_coefficient_for(float damping, float rate) {
  return 1.0f - std::exp(-kTwoPi * ((1.0f - damping) * 9500.0f + 1500.0f) / rate);
}

}  // namespace

std::uint64_t PlateLayout::total_samples() const {
  std::uint64_t n = predelay;
  for (std::size_t i = 0; i < 4; ++i) n += input_diffusers[i] + tank_allpass_history(i) + tank_lines[i];
  n += 2 * (output_allpasses[0] + output_allpasses[1]);
  return n;
}

history::StorageSize PlateLayout::storage() const { return {total_samples() * 4, 17}; }

rk::expected<PlateLayout, history::StorageError> plate_reverb_layout(float sample_rate) {
  const double r = processor_rate_hz_f64(sample_rate);
  const double s = r / 48000.0;
  const auto scaled = [s](double n) { return static_cast<std::uint64_t>(std::max(std::round(n * s), 1.0)); };
  PlateLayout layout;
  layout.sample_rate = r;
  layout.predelay = scaled(3072) + static_cast<std::uint64_t>(std::trunc(r)) / 5;
  layout.input_diffusers = {scaled(142 + 5), scaled(107 + 5), scaled(379 + 5), scaled(277 + 5)};
  layout.tank_allpass_base = {scaled(142), scaled(107), scaled(379), scaled(277)};
  layout.modulation_depth = scaled(4);
  layout.tank_lines = {scaled(672), scaled(4453), scaled(1800), scaled(3720)};
  layout.output_allpasses = {scaled(677), scaled(913)};
  const float per_rate = static_cast<float>(48000.0 / r);
  layout.lfo_increments = {0.00053f * per_rate, 0.00089f * per_rate, 0.00101f * per_rate, 0.00121f * per_rate};
  // Lengths are bounded by the rate clamp; the byte count cannot overflow.
  if (layout.total_samples() >= (std::uint64_t{1} << 61))
    return rk::unexpected(history::StorageError::CapacityOverflow);
  return layout;
}

LfoOffset::LfoOffset(float depth, float step)
    : depth_(depth),
      // A float phase step adds at most half a unit in the last place of a
      // phase below 8 to the step itself.
      per_frame_(0.5 * static_cast<double>(depth) * (static_cast<double>(step) + 2.4e-7)) {}

float LfoOffset::look(float phase) {
  const float x = (std::sin(phase) + 1.0f) * 0.5f * depth_;
  offset_ = std::max(std::round(x), 0.0f);
  // Finite, a depth the bound holds for, and a real step: look ahead.
  if (std::isfinite(x) && depth_ <= 64.0f && per_frame_ > 0.0) {
    const double room = 0.5 - std::fabs(static_cast<double>(x) - static_cast<double>(offset_)) - 1e-4;
    if (room > 0.0) frames_ = static_cast<std::uint32_t>(std::min(room / per_frame_, 1e6));
  }
  return offset_;
}

namespace {

// Each tank allpass's offset at the layout's depth and its LFO's step.
std::array<LfoOffset, 4> lfo_offsets(const PlateLayout& layout) {
  const auto depth = static_cast<float>(layout.modulation_depth);
  const auto& steps = layout.lfo_increments;
  return {LfoOffset(depth, steps[0]), LfoOffset(depth, steps[1]), LfoOffset(depth, steps[2]),
          LfoOffset(depth, steps[3])};
}

}  // namespace

PlateReverb plate_reverb_new(float sample_rate) {
  auto layout = plate_reverb_layout(sample_rate);
  if (!layout) rk::fatal(kPlateLayoutError);
  return PlateReverb(*layout);
}

PlateReverb::PlateReverb(const PlateLayout& layout)
    : layout_(layout),
      rate_(static_cast<float>(layout.sample_rate)),
      predelay_(history::alloc_history(layout.predelay)),
      offsets_(lfo_offsets(layout)),
      dc_coefficient_(1.0f - std::exp(-kTwoPi * 25.0f / rate_)),
      wet_(delay::wet_stage_new(layout.sample_rate)) {
  for (std::size_t i = 0; i < 4; ++i) {
    diffusers_[i] = history::alloc_history(layout.input_diffusers[i]);
    tank_allpasses_[i] = history::alloc_history(layout.tank_allpass_history(i));
    lines_[i] = history::alloc_history(layout.tank_lines[i]);
    outputs_[i] = history::alloc_history(layout.output_allpasses[i % 2]);
  }
  phase_ = kLfoStart;
  const float n = 0.018f * std::max(rate_, 1.0f);
  diffusion_coefficient_ = n <= 1.1920929e-7f ? 1.0f : 1.0f - std::exp(-1.0f / n);
  set_damping(damping_);
}

void PlateReverb::set_decay(float decay) {
  if (std::isfinite(decay)) decay_ = std::clamp(decay, 0.0f, 0.999f);
}

void PlateReverb::set_mix(float mix) {
  if (std::isfinite(mix)) mix_ = std::clamp(mix, 0.0f, 1.0f);
}

void PlateReverb::set_predelay_ms(float ms) {
  if (std::isfinite(ms)) predelay_ms_ = std::clamp(ms, 0.0f, 200.0f);
}

void PlateReverb::set_damping(float damping) {
  if (std::isfinite(damping)) damping_ = std::clamp(damping, 0.0f, 0.999f);
  damping_coefficient_ = damping_coefficient_for(damping_, rate_);
}

void PlateReverb::set_diffusion(float input, float tank) {
  const float in = std::clamp(input, 0.0f, 1.0f);
  const float tk = std::clamp(tank, 0.0f, 1.0f);
  if (std::isfinite(in)) input_diffusion_.target = in;
  if (std::isfinite(tk)) tank_diffusion_.target = tk;
  if (!has_run_) {
    input_diffusion_.current = input_diffusion_.target;
    tank_diffusion_.current = tank_diffusion_.target;
  }
}

stereo::StereoFrame PlateReverb::process(float l, float r_in) {
  process_block({&l, 1}, {&r_in, 1});
  return {l, r_in};
}

// The frame's helpers inline into the loop bodies, and the state the frames
// carry stays in locals for the block (the ring writes could otherwise
// overwrite the members, as far as the compiler knows, so every frame would
// load and store them again). A chunk of frames goes through the input
// diffusers, then the tank, then the output allpasses and the wet stage:
// each stage runs its frames in order on state of its own and takes from
// the one before only that frame's value, so every operation is the frame
// loop's, while the frames of one stage, which depend on each other only
// through rings longer than a chunk and a few one-pole states, overlap in
// the processor.
[[gnu::flatten]] void PlateReverb::process_block(std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  if (n == 0) return;
  has_run_ = true;

  // Pre-delay: written first, so d = 0 reads the sample just written.
  const float wanted = std::trunc(predelay_ms_ * rate_ / 1000.0f);
  const auto d = std::min<std::uint64_t>(predelay_.length - 1, static_cast<std::uint64_t>(wanted));
  const float decay = decay_;
  const float damping_coefficient = damping_coefficient_;
  const float dc_coefficient = dc_coefficient_;
  const float diffusion_coefficient = diffusion_coefficient_;
  const float mix = mix_;
  Glide input_diffusion = input_diffusion_;
  Glide tank_diffusion = tank_diffusion_;
  std::array<float, 4> damping_state = damping_state_;
  std::array<float, 4> dc_state = dc_state_;
  std::array<float, 4> phase = phase_;

  constexpr std::size_t kChunk = 64;
  std::array<float, kChunk> diffused;
  std::array<std::array<float, 4>, kChunk> tank_out;
  for (std::size_t base = 0; base < n; base += kChunk) {
    const std::size_t count = std::min(kChunk, n - base);
    const float* in_left = left.data() + base;
    const float* in_right = right.data() + base;

    for (std::size_t frame = 0; frame < count; ++frame) {
      predelay_.samples[predelay_.write_position] = (in_left[frame] + in_right[frame]) / 2.0f;
      const float p = predelay_.samples[predelay_.index_at(d)];
      if (++predelay_.write_position == predelay_.length) predelay_.write_position = 0;

      const float q = input_diffusion.step(diffusion_coefficient);
      float t = p;
      for (std::size_t i = 0; i < 4; ++i) t = allpass(diffusers_[i], kDiffuserGain[i] * q, t);
      diffused[frame] = t;
    }

    for (std::size_t frame = 0; frame < count; ++frame) {
      const float w = 0.618f * tank_diffusion.step(diffusion_coefficient);
      std::array<float, 4>& y = tank_out[frame];
      for (std::size_t i = 0; i < 4; ++i) {
        history::HistoryBuffer& line = lines_[i];
        const float a = line.samples[line.write_position];
        damping_state[i] = flush_tiny(damping_state[i] + (a - damping_state[i]) * damping_coefficient);
        dc_state[i] = flush_tiny(dc_state[i] + (damping_state[i] - dc_state[i]) * dc_coefficient);
        const float z = damping_state[i] - dc_state[i];

        const float m = offsets_[i].at(phase[i]);
        phase[i] += layout_.lfo_increments[i];
        if (phase[i] > kTwoPi) {
          phase[i] -= kTwoPi;
          offsets_[i].restart();
        }

        history::HistoryBuffer& ap = tank_allpasses_[i];
        const std::uint64_t k =
            layout_.tank_allpass_base[i] + std::min(layout_.modulation_depth, static_cast<std::uint64_t>(m));
        const float v = ap.samples[ap.index_at(k)];
        y[i] = v - w * z;
        history::history_write(ap, w * y[i] + z);
      }

      const float t = diffused[frame];
      const float h0 = 0.5f * y[0], h1 = 0.5f * y[1], h2 = 0.5f * y[2], h3 = 0.5f * y[3];
      history::history_write(lines_[0], decay * (-h0 + h1 + h2 + h3) + t);
      history::history_write(lines_[1], decay * (h0 - h1 + h2 + h3));
      history::history_write(lines_[2], decay * (h0 + h1 - h2 + h3) + t);
      history::history_write(lines_[3], decay * (h0 + h1 + h2 - h3));
    }

    std::array<float, kChunk> wet_left, wet_right;
    for (std::size_t frame = 0; frame < count; ++frame) {
      const std::array<float, 4>& y = tank_out[frame];
      wet_left[frame] = allpass(outputs_[1], 0.5f, allpass(outputs_[0], 0.5f, 0.7f * (y[0] + y[1])));
      wet_right[frame] = allpass(outputs_[3], 0.5f, allpass(outputs_[2], 0.5f, 0.7f * (y[2] + y[3])));
    }
    delay::wet_stage_process_block(wet_, std::span(wet_left).first(count), std::span(wet_right).first(count));

    // Mix 0 passes the dry input bit for bit, whatever the tank holds.
    if (mix != 0.0f) {
      for (std::size_t frame = 0; frame < count; ++frame) {
        const float l = left[base + frame];
        const float r_in = right[base + frame];
        left[base + frame] = wet_left[frame] * mix + l * (1.0f - mix);
        right[base + frame] = wet_right[frame] * mix + r_in * (1.0f - mix);
      }
    }
  }

  input_diffusion_ = input_diffusion;
  tank_diffusion_ = tank_diffusion;
  damping_state_ = damping_state;
  dc_state_ = dc_state;
  phase_ = phase;
}

void PlateReverb::reset() {
  has_run_ = false;
  if (std::isfinite(input_diffusion_.target)) input_diffusion_.current = input_diffusion_.target;
  if (std::isfinite(tank_diffusion_.target)) tank_diffusion_.current = tank_diffusion_.target;
  delay::wet_stage_reset(wet_);
  history::history_clear(predelay_);
  for (std::size_t i = 0; i < 4; ++i) {
    history::history_clear(diffusers_[i]);
    history::history_clear(tank_allpasses_[i]);
    history::history_clear(lines_[i]);
    history::history_clear(outputs_[i]);
  }
  damping_state_ = {};
  dc_state_ = {};
  phase_ = kLfoStart;
  for (LfoOffset& o : offsets_) o.restart();
}

}  // namespace fx_core::reverb
