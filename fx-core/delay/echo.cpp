#include "base/fatal.hpp"
#include "fx-core/delay/echo.hpp"

#include <algorithm>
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
  constexpr float kLimit = static_cast<float>((std::uint64_t{1} << 61) - 4);
  if (!(frames < kLimit)) return rk::unexpected(std::string(kEchoLayoutError));
  const auto n = static_cast<std::uint64_t>(frames);
  EchoLayout layout;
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
  feedback_ = dynamics::Smoother{kDefaultFeedback, kDefaultFeedback, one_pole_seconds(0.015, rate_)};
  mix_ = dynamics::Smoother{0.25, 0.25, one_pole_seconds(0.015, rate_)};
  samples_per_ms_ = std::isfinite(rate_) ? std::max(rate_, 8000.0) / 1000.0 : 48.0;
  offset_coefficient_ = 1.0 - std::exp(-1.0 / (24.0 * samples_per_ms_));
  wet_ = wet_stage_new(rate_);
  set_params_snapped(settings);
}

void Echo::set_params(const EchoSettings& s) {
  const double max_delay = static_cast<double>(length_ - 2);
  double d = s.delay_ms;
  if (!std::isfinite(d)) d = 350.0;
  if (d < 0.0) d = 0.0;
  delay_target_ = std::min(max_delay, std::max(1.0, d * rate_ / 1000.0));

  const double t = std::isfinite(s.delay_time_constant_ms) ? std::clamp(s.delay_time_constant_ms, 0.0, 5000.0) : 80.0;
  glide_ = t == 0.0 ? 1.0 : 1.0 - std::exp(-1.0 / (t / 1000.0 * rate_));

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
  if (!std::isfinite(offset)) return;
  offset_target_ = offset;
  if (!offset_started_) offset_current_ = offset;
}

void Echo::process(std::span<float> left, std::span<float> right) {
  has_run_ = true;
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n; ++i) process_frame(left[i], right[i]);
}

void Echo::process_frame(float& left, float& right) {
  const double l = left;
  const double r = right;
  const double max_delay = static_cast<double>(length_ - 2);

  if (glide_ < 1.0) {
    delay_current_ += std::clamp(glide_ * (delay_target_ - delay_current_), -0.5, 0.5);
  } else {
    delay_current_ = delay_target_;
  }
  offset_started_ = true;
  offset_current_ += std::clamp((offset_target_ - offset_current_) * offset_coefficient_, -0.25, 0.25);

  double d_l = std::min(max_delay, delay_current_ + std::max(-offset_current_, 0.0));
  double d_r = std::min(max_delay, delay_current_ + std::max(offset_current_, 0.0));
  if (std::isnan(d_l)) d_l = max_delay;
  if (std::isnan(d_r)) d_r = max_delay;

  // Reads before this frame's writes: delay k was written k frames ago.
  const auto read = [](const history::HistoryBuffer& h, double d) {
    const double whole = std::floor(d);
    const double f = d - whole;
    const auto k = static_cast<std::uint64_t>(whole);
    const double a = h.samples[h.index_at(k)];
    const double b = h.samples[h.index_at(k + 1)];
    return b * f + (1.0 - f) * a;
  };
  const double delayed_l = read(left_, d_l);
  const double delayed_r = read(right_, d_r);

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

void Echo::reset() {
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
