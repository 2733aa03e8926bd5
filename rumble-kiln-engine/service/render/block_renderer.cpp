#include "rumble-kiln-engine/service/render/block_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine::service::render {
namespace {

// Rounded half away from zero and converted with saturation; NaN reads 0.
std::int32_t quantise(float value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(static_cast<double>(value));
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(r);
}

// A rising raised cosine over the table's length, strictly between 0 and 1.
void fill_rising_fade(std::vector<float>& gain) {
  const double n = static_cast<double>(gain.size());
  for (std::size_t i = 0; i < gain.size(); ++i)
    gain[i] = static_cast<float>(0.5 - 0.5 * std::cos(3.14159265358979323846 * (static_cast<double>(i) + 0.5) / n));
}

}  // namespace

MeterNotifier meter_notifier_new(std::uint32_t sample_rate) {
  MeterNotifier n;
  const std::uint32_t k = sample_rate / 1000;
  n.fast_threshold = k == 0 ? 1 : 33 * k;
  n.slow_threshold = std::max(250 * k, n.fast_threshold);
  return n;
}

bool meter_notify_due(MeterNotifier& notifier, const chain::ChainMeterReading& m, std::uint32_t frames) {
  const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - notifier.counter;
  notifier.counter += std::min(frames, room);
  const std::array<std::int32_t, MeterNotifier::kValues> q = {
      quantise(m.input_db * 2.0f),          quantise(m.output_db * 2.0f),  quantise(m.ceiling_db * 2.0f),
      quantise(m.gain_reduction_db * 2.0f), quantise(m.octave_a * 10.0f),  quantise(m.octave_b * 20.0f),
      quantise(m.envelope_a / 5.0f),        quantise(m.envelope_b / 5.0f), m.clip ? 1 : 0};
  const bool moved = !notifier.previous || *notifier.previous != q;
  const std::uint32_t threshold = moved ? notifier.fast_threshold : notifier.slow_threshold;
  if (notifier.counter < threshold) return false;
  notifier.counter = 0;
  notifier.previous = q;
  return true;
}

BacklogPolicy backlog_policy(std::size_t output_block, std::size_t capture_period, std::size_t fade_frames) {
  const std::size_t period = capture_period > 0 ? capture_period : output_block;
  return {output_block + period, std::max(period, fade_frames)};
}

std::size_t live_latency_frames(std::size_t output_period, std::size_t capture_period, std::size_t chain_latency) {
  return 2 * output_period + backlog_policy(output_period, capture_period, 0).target + chain_latency;
}

std::size_t backlog_fade_frames(std::uint32_t sample_rate) {
  return std::clamp<std::size_t>(sample_rate / 200, 16, 1024);
}

BlockRenderer::BlockRenderer(std::uint32_t sample_rate, const RackState& rack, RendererLinks links,
                             const chain::ModuleBuilder& builder)
    : chain_(sample_rate, rack, builder),
      input_(kChunkFrames),
      riff_(demo_riff_new(sample_rate)),
      links_(std::move(links)),
      notifier_(meter_notifier_new(sample_rate)),
      fade_from_(backlog_fade_frames(sample_rate)),
      fade_gain_(fade_from_.size()),
      fade_at_(fade_from_.size()),
      sample_rate_(sample_rate == 0 ? 48000 : sample_rate),
      persist_frames_(static_cast<std::size_t>(sample_rate_) * kBacklogPersistMs / 1000),
      applied_(rack),
      pending_(rack),
      switch_gain_(switch_fade_frames(sample_rate)) {
  fill_rising_fade(fade_gain_);
  fill_rising_fade(switch_gain_);
  switch_at_ = switch_gain_.size();
}

std::size_t switch_fade_frames(std::uint32_t sample_rate) {
  return std::clamp<std::size_t>(sample_rate / 50, 16, 4 * BlockRenderer::kChunkFrames);
}

bool rack_switches_sound(const RackState& from, const RackState& to) {
  if (std::memcmp(&from.chain, &to.chain, sizeof(from.chain)) != 0) return true;
  if (from.limiter != to.limiter || from.guard.mode != to.guard.mode) return true;
  std::size_t moved = 0;
  for (std::size_t k = 0; k < from.modules.size(); ++k) {
    if (from.modules[k].enabled != to.modules[k].enabled) return true;
    if (std::memcmp(from.modules[k].values.data(), to.modules[k].values.data(), sizeof(from.modules[k].values)) != 0)
      ++moved;
  }
  return moved >= 2;
}

// Runs before the block's first pop. A backlog that stayed above the target
// plus the margin is cut back to the target by the excess it kept all that
// time: the next `fade` frames are kept aside as the fade's start, the rest
// of the excess is discarded, and the block then fades from the kept frames
// into the ones after the cut. A fade still running from the last cut lets
// this block pass.
void BlockRenderer::hold_backlog(std::size_t block) {
  if (!links_.capture || fade_at_ < fade_gain_.size()) return;
  const std::size_t period =
      links_.capture_clock ? links_.capture_clock->period_frames.load(std::memory_order_relaxed) : 0;
  const BacklogPolicy policy = backlog_policy(block, period, fade_from_.size());
  const std::size_t held = links_.capture->size();
  const std::size_t age = held + std::min(waiting_since_last_push(), period);
  if (age <= policy.target + policy.margin) {
    over_frames_ = 0;
    return;
  }
  over_min_age_ = over_frames_ == 0 ? age : std::min(over_min_age_, age);
  over_frames_ += block;
  if (over_frames_ < persist_frames_) return;
  over_frames_ = 0;
  const std::size_t fade = fade_from_.size();
  const std::size_t cut = std::min(over_min_age_ - policy.target, held);
  if (cut < fade) return;
  std::size_t discard = cut - fade;
  if (links_.capture->pop(fade_from_.data(), fade) != fade) return;
  dropped_frames_ += fade + discard;
  while (discard > 0) {
    const std::size_t got = links_.capture->pop(input_.data(), std::min(discard, input_.size()));
    if (got == 0) break;
    discard -= got;
  }
  fade_at_ = 0;
}

// Frames of time since the capture's last push (0 when it never pushed).
std::size_t BlockRenderer::waiting_since_last_push() const {
  if (!links_.capture_clock) return 0;
  const std::int64_t pushed = links_.capture_clock->last_push_ns.load(std::memory_order_relaxed);
  if (pushed == 0) return 0;
  const std::int64_t since = capture_clock_now_ns() - pushed;
  if (since <= 0) return 0;
  return static_cast<std::size_t>(static_cast<double>(since) * 1e-9 * static_cast<double>(sample_rate_));
}

void BlockRenderer::fade_from_dropped(std::span<StereoFrame> input, std::size_t got) {
  for (std::size_t i = 0; i < got && fade_at_ < fade_gain_.size(); ++i, ++fade_at_) {
    const float g = fade_gain_[fade_at_];
    const StereoFrame& from = fade_from_[fade_at_];
    input[i] = {from.left + (input[i].left - from.left) * g, from.right + (input[i].right - from.right) * g};
  }
}

// While a switch fades out, newer racks wait in the mailbox (the newest of
// them is taken once the switch is done).
void BlockRenderer::take_new_racks() {
  if (switch_pending_) return;
  sync_core::channel::take_new_snapshots(links_.mailbox, [this](const RackState& rack) { take_rack(rack); });
}

void BlockRenderer::take_rack(const RackState& rack) {
  if (switch_pending_) {
    pending_ = rack;  // a newer one in the same intake replaces it
  } else if (rack_switches_sound(applied_, rack)) {
    pending_ = rack;
    switch_pending_ = true;
    // A fade-in still running turns round where it stands.
    switch_at_ = switch_at_ < switch_gain_.size() && switch_fading_in_ ? switch_gain_.size() - 1 - switch_at_ : 0;
    switch_fading_in_ = false;
  } else {
    chain_.apply(rack);
    applied_ = rack;
  }
}

// The fade acts on the chain's input as well as on its output, so that a
// module switched on meets a signal that rises from silence: a delay line
// that starts from nothing would otherwise replay the input from a sudden
// start once its delay has passed, after the output's fade is over.
void BlockRenderer::process_with_switch(std::span<float> left, std::span<float> right) {
  const std::size_t fade = switch_gain_.size();
  auto gain_at = [&](std::size_t at, bool rising) { return switch_gain_[rising ? at : fade - 1 - at]; };
  auto run = [&](std::size_t from, std::size_t to, bool rising) {
    for (std::size_t i = from, at = switch_at_; i < to && at < fade; ++i, ++at) {
      left[i] *= gain_at(at, rising);
      right[i] *= gain_at(at, rising);
    }
    chain_.process(left.subspan(from, to - from), right.subspan(from, to - from));
    for (std::size_t i = from; i < to && switch_at_ < fade; ++i, ++switch_at_) {
      left[i] *= gain_at(switch_at_, rising);
      right[i] *= gain_at(switch_at_, rising);
    }
  };
  std::size_t i = 0;
  if (switch_pending_) {
    i = std::min(left.size(), fade - switch_at_);
    run(0, i, false);
    if (switch_at_ < fade) return;
    chain_.apply(pending_);
    applied_ = pending_;
    switch_pending_ = false;
    switch_fading_in_ = true;
    switch_at_ = 0;
  }
  if (i < left.size()) run(i, left.size(), true);
  if (switch_at_ >= fade) switch_fading_in_ = false;
}

void BlockRenderer::render_block(std::span<float> left, std::span<float> right) {
  take_new_racks();
  const bool bypass = links_.bypass && links_.bypass->load(std::memory_order_relaxed);
  const bool playing = links_.riff_playing && links_.riff_playing->load(std::memory_order_relaxed);
  const unsigned variant = links_.riff_variant ? links_.riff_variant->load(std::memory_order_relaxed) : 0;
  chain_.set_bypass(bypass);

  const std::size_t n = std::min(left.size(), right.size());
  hold_backlog(n);
  for (std::size_t at = 0; at < n; at += kChunkFrames) {
    const std::size_t c = std::min(kChunkFrames, n - at);
    render_chunk(left.subspan(at, c), right.subspan(at, c), bypass, playing, variant);
  }
  std::fill(left.begin() + static_cast<std::ptrdiff_t>(n), left.end(), 0.0f);
  std::fill(right.begin() + static_cast<std::ptrdiff_t>(n), right.end(), 0.0f);
}

void BlockRenderer::render_chunk(std::span<float> left, std::span<float> right, bool bypass, bool playing,
                                 unsigned variant) {
  const std::size_t c = left.size();
  const std::span<StereoFrame> input = std::span(input_).first(c);
  const std::size_t got = links_.capture ? links_.capture->pop(input.data(), c) : 0;
  std::fill(input.begin() + static_cast<std::ptrdiff_t>(got), input.end(), StereoFrame{});
  fade_from_dropped(input, got);

  // The left output stages the instrument's mono mix for the tuner; the
  // chain's own mono mode gets it too unless bypass or stereo keep the sides.
  const bool keep_sides = bypass || chain_.stereo();
  for (std::size_t i = 0; i < c; ++i) {
    const float mono = (input[i].left + input[i].right) * 0.5f;
    left[i] = mono;
    if (!keep_sides) input[i] = StereoFrame{mono, mono};
  }
  // Only the frames that arrived: the zeros that pad a short capture ring
  // were never played, and the tuner would read them as part of the note.
  if (links_.analysis) links_.analysis->push(left.data(), got);

  demo_riff_mix(riff_, input.data(), c, playing, variant);
  for (std::size_t i = 0; i < c; ++i) {
    left[i] = input[i].left;
    right[i] = input[i].right;
  }
  if (switch_pending_ || switch_fading_in_) {
    process_with_switch(left, right);
  } else {
    chain_.process(left, right);
  }

  if (links_.repaint && *links_.repaint) {
    const chain::ChainMeterReading meters = chain_.meters()->load();
    if (meter_notify_due(notifier_, meters, static_cast<std::uint32_t>(c))) (*links_.repaint)();
  }
}

}  // namespace engine::service::render
