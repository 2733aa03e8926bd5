#include "rumble-kiln-engine/service/render/block_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine::service::render {
namespace {

using chain::fill_rising_fade;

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
      fade_len_(fade_from_.size()),
      sample_rate_(sample_rate == 0 ? 48000 : sample_rate),
      persist_frames_(static_cast<std::size_t>(sample_rate_) * kBacklogPersistMs / 1000),
      mono_(kChunkFrames),
      drift_(drift_loop_new(sample_rate_)),
      resampler_(std::max(kChunkFrames, fade_from_.size())) {
  fill_rising_fade(fade_gain_);
  rise_at_ = fade_gain_.size();
  fall_at_ = fade_gain_.size();
}

// Runs before the block's first pop. A backlog that stayed above the target
// plus the margin is cut back to the target by the excess it kept all that
// time: the next `fade` frames are kept aside as the fade's start, the rest
// of the excess is discarded, and the block then fades from the kept frames
// into the ones after the cut. A fade still running from the last cut lets
// this block pass.
void BlockRenderer::hold_backlog(std::size_t block) {
  if (!links_.capture || fade_at_ < fade_len_) return;
  const std::size_t period =
      links_.capture_clock ? links_.capture_clock->period_frames.load(std::memory_order_relaxed) : 0;
  const BacklogPolicy policy = backlog_policy(block, period, fade_from_.size());
  refill_ = policy.target;
  if (cut_to_hole()) {
    over_frames_ = 0;
    return;
  }
  const std::size_t held = links_.capture->size();
  const std::size_t age = held + std::min(waiting_since_last_push(), period);
  // Once the output runs at its pace again after an underrun, whatever the
  // ring gained meanwhile goes at once, behind a fade as long as the excess
  // where that is shorter than the usual one.
  if (after_gap_ > 0 && --after_gap_ == 0 && !starved_ && age > policy.target) {
    const std::size_t excess = std::min(age - policy.target, held);
    if (excess >= fade_from_.size() / 4) {
      over_frames_ = 0;
      cut(excess - std::min(excess, fade_from_.size()), std::min(excess, fade_from_.size()));
      return;
    }
  }
  const double distance = static_cast<double>(age) - static_cast<double>(policy.target);
  // The backlog tells of the clocks, clamped to the margin on either side
  // (a dry ring counts as the lowest), but for the blocks between an
  // underrun and its cut.
  if (after_gap_ == 0) {
    const auto margin = static_cast<double>(policy.margin);
    const bool steady = !starved_ && std::fabs(distance) <= margin;
    drift_loop_observe(drift_, starved_ ? -margin : std::clamp(distance, -margin, margin), block, steady);
    if (links_.capture_clock)
      links_.capture_clock->read_offset_ppm.store(static_cast<std::int32_t>(std::lround((drift_.ratio - 1.0) * 1e6)),
                                                  std::memory_order_relaxed);
  }
  if (age <= policy.target + policy.margin) {
    over_frames_ = 0;
    return;
  }
  over_min_age_ = over_frames_ == 0 ? age : std::min(over_min_age_, age);
  over_frames_ += block;
  if (over_frames_ < persist_frames_) return;
  over_frames_ = 0;
  const std::size_t fade = fade_from_.size();
  const std::size_t excess = std::min(over_min_age_ - policy.target, held);
  if (excess < fade) return;
  cut(excess - fade, fade);
}

// The frames up to the hole are all older than those after it, so the cut
// leaves the backlog the capture has pushed since: what came after a long
// stall, held from then on as any other.
bool BlockRenderer::cut_to_hole() {
  if (starved_) return false;
  const std::size_t before = frames_before_hole();
  if (before == 0) return false;
  const std::size_t fade = fade_from_.size();
  cut(before > fade ? before - fade : 0, fade);
  return true;
}

std::size_t BlockRenderer::frames_before_hole() const {
  if (!links_.capture_clock) return 0;
  const std::uint64_t hole = links_.capture_clock->hole_at.load(std::memory_order_acquire);
  if (hole == 0) return 0;
  // Pushed first, then the ring's size: frames pushed in between make the
  // estimate of what was popped lower, so the cut reaches the hole or past it.
  const std::uint64_t pushed = links_.capture_clock->pushed_frames.load(std::memory_order_relaxed);
  const std::size_t held = links_.capture->size();
  const std::uint64_t popped = pushed > held ? pushed - held : 0;
  if (hole <= popped) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(hole - popped, held));
}

void BlockRenderer::cut(std::size_t discard, std::size_t fade) {
  fade_len_ = std::clamp<std::size_t>(fade, 1, fade_from_.size());
  const std::size_t kept = read_source(std::span(fade_from_).first(fade_len_));
  feed_analysis(std::span(fade_from_).first(kept));
  const StereoFrame hold = kept > 0 ? fade_from_[kept - 1] : last_frame_;
  std::fill(fade_from_.begin() + static_cast<std::ptrdiff_t>(kept),
            fade_from_.begin() + static_cast<std::ptrdiff_t>(fade_len_), hold);
  dropped_frames_ += kept + discard;
  discard_oldest(discard);
  fade_at_ = 0;
}

void BlockRenderer::discard_oldest(std::size_t discard) {
  while (discard > 0) {
    const std::size_t got = links_.capture->pop(input_.data(), std::min(discard, input_.size()));
    if (got == 0) break;
    feed_analysis(std::span(input_).first(got));
    discard -= got;
  }
  resampler_.reset();  // the frames after the cut start a new window
  drift_loop_settle(drift_);
}

std::size_t BlockRenderer::read_source(std::span<StereoFrame> out) {
  if (!drift_.engaged) return links_.capture->pop(out.data(), out.size());
  return resampler_.read(*links_.capture, out, drift_.ratio);
}

void BlockRenderer::feed_analysis(std::span<const StereoFrame> frames) {
  if (!links_.analysis) return;
  for (std::size_t at = 0; at < frames.size(); at += mono_.size()) {
    const std::size_t n = std::min(mono_.size(), frames.size() - at);
    for (std::size_t i = 0; i < n; ++i) mono_[i] = (frames[at + i].left + frames[at + i].right) * 0.5f;
    links_.analysis->push(mono_.data(), n);
  }
}

// Pops a chunk's input (none while a dry spell waits for the target), pads
// a shortfall with silence and runs the fade over a cut.
std::size_t BlockRenderer::pop_input(std::span<StereoFrame> input) {
  if (!links_.capture) {
    std::fill(input.begin(), input.end(), StereoFrame{});
    return 0;
  }
  const std::size_t held = links_.capture->size();
  const std::size_t enough = std::max<std::size_t>(refill_, 1);
  if (starved_ && held >= enough) {
    // The input rises from silence: what the ring holds beyond the target's
    // age (the capture may have pushed up to a period before this block)
    // goes first, with nothing to fade over, so the backlog starts on the
    // target rather than up to a period above it; so does everything before
    // a hole the capture left meanwhile, which the rise would play across.
    // Short of the target after that, the dry spell goes on.
    const std::size_t period =
        links_.capture_clock ? links_.capture_clock->period_frames.load(std::memory_order_relaxed) : 0;
    const std::size_t age = held + std::min(waiting_since_last_push(), period);
    const std::size_t trim = std::max(std::min(age - refill_, held - refill_), frames_before_hole());
    if (held - std::min(trim, held) >= enough) {
      starved_ = false;
      rise_at_ = 0;
      fall_at_ = fade_gain_.size();
    }
    discard_oldest(std::min(trim, held));
  }
  const std::size_t got = starved_ ? 0 : read_source(input);
  std::fill(input.begin() + static_cast<std::ptrdiff_t>(got), input.end(), StereoFrame{});
  // The tuner hears every frame the capture gave, in order and unfaded:
  // those played, those a cut dropped, none of the padding.
  feed_analysis(input.first(got));
  fade_from_dropped(input, got);
  return got;
}

// A ring that runs dry fades out: over the last frames that came when a
// fade's worth came, else from the last frame played, held and falling over
// a fade (into the next chunks if need be). Once the ring holds the target
// again the input fades back in.
void BlockRenderer::fade_dry_spells(std::span<StereoFrame> input, std::size_t got) {
  const std::size_t c = input.size();
  const std::size_t fade = fade_gain_.size();
  if (!links_.capture) return;
  for (std::size_t i = 0; i < got && rise_at_ < fade; ++i, ++rise_at_) {
    input[i].left *= fade_gain_[rise_at_];
    input[i].right *= fade_gain_[rise_at_];
  }
  if (got < c && !starved_) {
    starved_ = true;
    ++underflows_;
    if (links_.capture_clock) links_.capture_clock->input_underflows.store(underflows_, std::memory_order_relaxed);
    fade_at_ = fade_len_;  // a cut's fade ends with the input
    rise_at_ = fade;
    if (got >= fade) {
      for (std::size_t i = 0; i < fade; ++i) {
        input[got - fade + i].left *= fade_gain_[fade - 1 - i];
        input[got - fade + i].right *= fade_gain_[fade - 1 - i];
      }
      fall_at_ = fade;
    } else {
      fall_from_ = got > 0 ? input[got - 1] : last_frame_;
      fall_at_ = 0;
    }
  }
  for (std::size_t i = got; i < c && fall_at_ < fade; ++i, ++fall_at_) {
    const float g = fade_gain_[fade - 1 - fall_at_];
    input[i] = {fall_from_.left * g, fall_from_.right * g};
  }
  if (c > 0) last_frame_ = input[c - 1];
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
  const std::size_t full = fade_gain_.size();
  for (std::size_t i = 0; i < got && fade_at_ < fade_len_; ++i, ++fade_at_) {
    const float g = fade_gain_[fade_len_ == full ? fade_at_ : fade_at_ * full / fade_len_];
    const StereoFrame& from = fade_from_[fade_at_];
    input[i] = {from.left + (input[i].left - from.left) * g, from.right + (input[i].right - from.right) * g};
  }
}

// Calls further apart than two blocks (the output's whole buffer) mean the
// output ran dry: the backlog is brought back to the target on the third
// block after, once the refill of the output's buffer has passed.
void BlockRenderer::watch_output_pace(std::size_t block) {
  if (!links_.output_paced || block == 0) return;
  const std::int64_t now = capture_clock_now_ns();
  const auto buffer_ns = static_cast<std::int64_t>(2 * block * 1'000'000'000ull / sample_rate_);
  if (last_call_ns_ != 0 && now - last_call_ns_ > buffer_ns) after_gap_ = 3;
  last_call_ns_ = now;
}

void BlockRenderer::take_new_racks() {
  sync_core::channel::take_new_snapshots(links_.mailbox, [this](const RackState& rack) { chain_.apply(rack); });
}

void BlockRenderer::render_block(std::span<float> left, std::span<float> right) {
  take_new_racks();
  watch_output_pace(std::min(left.size(), right.size()));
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
  const std::size_t got = pop_input(input);

  // The chain's own mono mode gets the mix unless bypass or stereo keep the
  // sides.
  if (!(bypass || chain_.stereo())) {
    for (std::size_t i = 0; i < c; ++i) {
      const float mono = (input[i].left + input[i].right) * 0.5f;
      input[i] = StereoFrame{mono, mono};
    }
  }
  // The tuner hears a dry spell as a pause, the player as a fade.
  fade_dry_spells(input, got);

  demo_riff_mix(riff_, input.data(), c, playing, variant);
  for (std::size_t i = 0; i < c; ++i) {
    left[i] = input[i].left;
    right[i] = input[i].right;
  }
  chain_.process(left, right);

  if (links_.repaint && *links_.repaint) {
    const chain::ChainMeterReading meters = chain_.meters()->load();
    if (meter_notify_due(notifier_, meters, static_cast<std::uint32_t>(c))) (*links_.repaint)();
  }
}

}  // namespace engine::service::render
