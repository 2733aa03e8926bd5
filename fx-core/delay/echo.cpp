/*
 * Delays two channels through a pair of history lines, feeds low-passed echoes back into them and
 * mixes the delayed signal with the dry input. Settings move targets, and process_frame steps the
 * current values towards them before it reads the taps, filters, writes both lines and mixes.
 * process works that way until at_rest finds nothing left to move, then gives the rest of the
 * buffer to process_at_rest. Both paths must keep the same arithmetic, or the output would change
 * where one takes over.
 */
#include "base/fatal.hpp"
#include "fx-core/delay/echo.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>

#include "fx-core/dsp_math.hpp"

namespace fx_core::delay {
namespace {

constexpr double kDefaultFeedback = static_cast<double>(0.35f);

// 1 - exp(-1 / (seconds * max(rate, 1))), or 1 when that time is not finite
// or at most 2^-52 samples.
double one_pole_seconds(double seconds, double rate) {
  const double n = seconds * std::max(rate, 1.0);
  if (!std::isfinite(n) || n <= 2.220446049250313e-16) return 1.0;
  return 1.0 - std::exp(-1.0 / n);
}

}  // namespace

rk::expected<EchoLayout, std::string> echo_layout(float capacity_ms, float sample_rate) {
  const float rate = std::isfinite(sample_rate) ? std::max(sample_rate, 1000.0f) : 48000.0f;
  const float frames = std::ceil(std::max(capacity_ms, 1.0f) * rate / 1000.0f);
  // Rounds to 2^61 as a float; the next float down is 2^61 - 2^37, so length * 8 below still fits
  // in 64 bits.
  constexpr float kLimit = static_cast<float>((std::uint64_t{1} << 61) - 4);
  // Written as a negated comparison so that a NaN capacity, which std::max passes through, is
  // refused as well.
  if (!(frames < kLimit)) return rk::unexpected(std::string(kEchoLayoutError));
  const auto n = static_cast<std::uint64_t>(frames);
  EchoLayout layout;
  // 1000 ms at 48000 Hz gives 48000 frames, a length of 48004 and 384032 bytes for the pair.
  layout.history_length = std::max<std::uint64_t>(n, 12) + 4;
  layout.bytes_per_history = layout.history_length * 4;
  layout.bytes = layout.history_length * 8;
  layout.channels = 2;
  layout.sample_rate = rate;
  return layout;
}

Echo echo_new(float capacity_ms, float sample_rate) {
  auto layout = echo_layout(capacity_ms, sample_rate);
  if (!layout) rk::fatal(kEchoLayoutError);
  return Echo(*layout, EchoSettings{});
}

Echo::Echo(const EchoLayout& layout, const EchoSettings& settings)
    : left_(history::alloc_history(layout.history_length)),
      right_(history::alloc_history(layout.history_length)),
      length_(layout.history_length),
      rate_(layout.sample_rate) {
  // At 48000 Hz, 0.015 s is 720 samples, a coefficient of about 0.00139 per frame.
  feedback_ = dynamics::Smoother{kDefaultFeedback, kDefaultFeedback, one_pole_seconds(0.015, rate_)};
  mix_ = dynamics::Smoother{0.25, 0.25, one_pole_seconds(0.015, rate_)};
  samples_per_ms_ = std::isfinite(rate_) ? std::max(rate_, 8000.0) / 1000.0 : 48.0;
  offset_coefficient_ = 1.0 - std::exp(-1.0 / (24.0 * samples_per_ms_));
  wet_ = wet_stage_new(rate_);
  // Comes last: it needs length_ and rate_, and writes into the smoothers built above.
  set_params_snapped(settings);
}

void Echo::set_params(const EchoSettings& s) {
  const double max_delay = static_cast<double>(length_ - 2);
  double d = s.delay_ms;
  if (!std::isfinite(d)) d = 350.0;
  if (d < 0.0) d = 0.0;
  // 350 ms at 48000 Hz is 16800 samples. The floor of 1 is the newest sample, as reads precede the
  // frame's write; the ceiling of length_ - 2 leaves room for the second sample read_tap takes at
  // whole + 1.
  delay_target_ = std::min(max_delay, std::max(1.0, d * rate_ / 1000.0));

  const double t = std::isfinite(s.delay_time_constant_ms) ? std::clamp(s.delay_time_constant_ms, 0.0, 5000.0) : 80.0;
  glide_ = t == 0.0 ? 1.0 : 1.0 - std::exp(-1.0 / (t / 1000.0 * rate_));

  // std::clamp needs its low bound no higher than its high one; echo_layout's minimum rate of 1000
  // Hz puts the latter at 450.
  const double f =
      std::isfinite(s.feedback_lowpass_hz) ? std::clamp(s.feedback_lowpass_hz, 200.0, 0.45 * rate_) : 4500.0;
  lowpass_ = one_pole_exp_coefficient(f, rate_);

  feedback_.target = std::isfinite(s.feedback) ? std::clamp(s.feedback, 0.0, 0.98) : kDefaultFeedback;
  mix_.target = std::isfinite(s.mix) ? std::clamp(s.mix, 0.0, 1.0) : 0.25;
  cross_feed_ = s.cross_feed;
  if (!has_run_) delay_current_ = delay_target_;
}

void Echo::set_params_snapped(const EchoSettings& s) {
  set_params(s);
  feedback_.current = feedback_.target;
  mix_.current = mix_.target;
  delay_current_ = delay_target_;
}

void Echo::set_offset_samples(double offset) {
  // A non-finite offset leaves the previous target in force.
  if (!std::isfinite(offset)) return;
  offset_target_ = offset;
  if (!offset_started_) offset_current_ = offset;
}

void Echo::process(std::span<float> left, std::span<float> right) {
  has_run_ = true;
  const std::size_t n = std::min(left.size(), right.size());
  std::size_t i = 0;
  // Rest is tested before each frame; once reached it lasts for the call, since a resting frame
  // moves none of the values tested.
  for (; i < n && !at_rest(); ++i) process_frame(left[i], right[i]);
  if (i < n) process_at_rest(left.subspan(i, n - i), right.subspan(i, n - i));
}

double Echo::next_delay() const {
  // The limit of half a sample per frame bounds the pitch shift of a glide. At 48000 Hz and 80 ms,
  // a gap of 4800 samples asks for about 1.25 and gets 0.5. A glide_ of 1 jumps without the limit.
  if (glide_ < 1.0) return delay_current_ + std::clamp(glide_ * (delay_target_ - delay_current_), -0.5, 0.5);
  return delay_target_;
}

double Echo::next_offset() const {
  // With next_delay's 0.5, a gliding tap drifts at most 0.75 sample per frame, so its read
  // position still moves forward.
  return offset_current_ + std::clamp((offset_target_ - offset_current_) * offset_coefficient_, -0.25, 0.25);
}

std::pair<Echo::Tap, Echo::Tap> Echo::taps() const {
  const double max_delay = static_cast<double>(length_ - 2);
  // The offset only ever adds delay, to one side: delay 100 with offset -2.5 reads left at 102.5
  // (whole 102, fraction 0.5) and right at 100.
  double d_l = std::min(max_delay, delay_current_ + std::max(-offset_current_, 0.0));
  double d_r = std::min(max_delay, delay_current_ + std::max(offset_current_, 0.0));
  if (std::isnan(d_l)) d_l = max_delay;
  if (std::isnan(d_r)) d_r = max_delay;
  const auto tap = [](double d) {
    const double whole = std::floor(d);
    return Tap{static_cast<std::uint64_t>(whole), d - whole};
  };
  return {tap(d_l), tap(d_r)};
}

namespace {

// The sample `tap` back, before this frame's write: delay k was written k
// frames ago.
[[gnu::always_inline]] inline double read_tap(const history::HistoryBuffer& h, std::uint64_t whole, double fraction) {
  const double a = h.samples[h.index_at(whole)];
  const double b = h.samples[h.index_at(whole + 1)];
  // The fraction weights the older sample: 102.25 back is a quarter of delay 103 plus three
  // quarters of delay 102.
  return b * fraction + (1.0 - fraction) * a;
}

// Unlike ==, this tells -0.0 from 0.0, which at_rest needs for its bit-exact promise.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

}  // namespace

bool Echo::at_rest() const {
  // Tries the next glide steps without storing them, so a step too small to change the double
  // counts as rest even short of the target. The wet stage must be transparent because
  // process_at_rest bypasses it.
  return same_bits(next_delay(), delay_current_) && same_bits(next_offset(), offset_current_) &&
         dynamics::smoother_at_rest(feedback_) && dynamics::smoother_at_rest(mix_) && wet_stage_transparent(wet_);
}

void Echo::process_frame(float& left, float& right) {
  has_run_ = true;
  const double l = left;
  const double r = right;
  delay_current_ = next_delay();
  offset_started_ = true;
  offset_current_ = next_offset();
  const auto [tap_l, tap_r] = taps();
  // Both lines are read before either is written, so cross-feed sees the same moment on both
  // sides.
  const double delayed_l = read_tap(left_, tap_l.whole, tap_l.fraction);
  const double delayed_r = read_tap(right_, tap_r.whole, tap_r.fraction);

  // Filters the feedback alone: the wet output takes the unfiltered delayed samples, so the first
  // echo is bright and later ones grow darker.
  lowpass_state_[0] += (delayed_l - lowpass_state_[0]) * lowpass_;
  lowpass_state_[1] += (delayed_r - lowpass_state_[1]) * lowpass_;
  const double g = dynamics::smoother_step(feedback_);

  double into_l, into_r;
  if (!cross_feed_) {
    into_l = l + g * lowpass_state_[0];
    into_r = r + g * lowpass_state_[1];
  } else if (!ping_pong_) {
    into_l = l + g * lowpass_state_[1];
    into_r = r + g * lowpass_state_[0];
  } else {
    // The mono sum enters the left line only. Ignoring the low-pass, an impulse of 1 on both
    // inputs returns as 1 on the left, g on the right one delay later, then g * g on the left.
    into_l = (l + r) / 2.0 + g * lowpass_state_[1];
    into_r = g * lowpass_state_[0];
  }
  // Both lines share one write position.
  history::history_write(left_, static_cast<float>(into_l));
  history::history_write(right_, static_cast<float>(into_r));

  const double w = dynamics::smoother_step(mix_);
  const auto [wet_l, wet_r] = wet_stage_process(wet_, delayed_l, delayed_r);
  left = static_cast<float>(wet_l * w + l * (1.0 - w));
  right = static_cast<float>(wet_r * w + r * (1.0 - w));
}

// process_frame with the resting values held: the same operations on the
// same values, so the same bits.
void Echo::process_at_rest(std::span<float> left, std::span<float> right) {
  // Sets the flags process_frame and wet_stage_process would have set, so later changes glide
  // instead of jumping.
  offset_started_ = true;
  wet_.started = true;
  const auto [tap_l, tap_r] = taps();
  const double g = feedback_.current;
  const double w = mix_.current;
  const double dry = 1.0 - w;
  const double k = lowpass_;
  double lp_l = lowpass_state_[0];
  double lp_r = lowpass_state_[1];
  // ping_pong_ has an effect only while cross_feed_ is on, as in process_frame.
  const int routing = !cross_feed_ ? 0 : (!ping_pong_ ? 1 : 2);
  for (std::size_t i = 0; i < left.size(); ++i) {
    const double l = left[i];
    const double r = right[i];
    const double delayed_l = read_tap(left_, tap_l.whole, tap_l.fraction);
    const double delayed_r = read_tap(right_, tap_r.whole, tap_r.fraction);
    lp_l += (delayed_l - lp_l) * k;
    lp_r += (delayed_r - lp_r) * k;
    double into_l, into_r;
    if (routing == 0) {
      into_l = l + g * lp_l;
      into_r = r + g * lp_r;
    } else if (routing == 1) {
      into_l = l + g * lp_r;
      into_r = r + g * lp_l;
    } else {
      into_l = (l + r) / 2.0 + g * lp_r;
      into_r = g * lp_l;
    }
    history::history_write(left_, static_cast<float>(into_l));
    history::history_write(right_, static_cast<float>(into_r));
    left[i] = static_cast<float>(delayed_l * w + l * dry);
    right[i] = static_cast<float>(delayed_r * w + r * dry);
  }
  // The filter state lived in locals during the loop; without this the next call would resume from
  // old values.
  lowpass_state_[0] = lp_l;
  lowpass_state_[1] = lp_r;
}

void Echo::reset() {
  // Settings survive a reset: current values land on their targets, and the cleared flags let
  // changes made before the next frame jump.
  offset_current_ = offset_target_;
  offset_started_ = false;
  wet_stage_reset(wet_);
  history::history_clear(left_);
  history::history_clear(right_);
  lowpass_state_[0] = lowpass_state_[1] = 0.0;
  delay_current_ = delay_target_;
  has_run_ = false;
  if (std::isfinite(feedback_.target)) feedback_.current = feedback_.target;
  if (std::isfinite(mix_.target)) mix_.current = mix_.target;
}

}  // namespace fx_core::delay
