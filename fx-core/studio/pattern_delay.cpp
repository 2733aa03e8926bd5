/*
 * Reads eight crossfaded taps from a pair of delay lines, pans and sums them into the wet signal,
 * and feeds one tap back into the lines. set_params just stores values: process reads most of them
 * directly each frame, while filter, ducking and trim settings are derived in decimated_update at
 * a lower rate. Each frame reads the taps before it writes the lines. started_ is false until the
 * first frame after construction or reset, which makes delays and tap selection jump instead of
 * fade.
 */
#include "fx-core/studio/pattern_delay.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "fx-core/studio/stereo_lines.hpp"
#include "fx-core/studio/studio_math.hpp"
#include "fx-core/graph/studio.hpp"

namespace fx_core::studio {
namespace fh = fx_core::history;
namespace {

// Positions of the watched values in `watched_`, and the parameters they watch.
constexpr std::array<std::size_t, 8> kWatched{
    kPdFeedbackLowCutHz, kPdFeedbackHighCutHz, kPdWetLowCutHz, kPdWetHighCutHz,
    kPdDuckDepthDb,      kPdDuckRecoveryMs,    kPdWidth,       kPdWetTrimDb};

// Linear read of one tap with its own delay crossfade applied.
float tap_linear(const fh::HistoryBuffer& line, const fh::DelayCrossfade<double>& xf, float w) {
  const float cur = fh::history_read_linear(line, xf.current);
  // At full weight the previous position no longer contributes, so the second read is skipped.
  if (w == 1.0f) return cur;
  const float prev = fh::history_read_linear(line, xf.previous);
  return prev + (cur - prev) * w;
}

}  // namespace

std::array<double, kPatternDelayParamCount> pattern_delay_defaults() {
  return kind_defaults<kPatternDelayParamCount>(graph::NodeCode::PatternDelay);
}

// 6000 ms covers the longest tap, a 1500 ms base time at factor 4.
rk::expected<fh::HistoryLayout, fh::StorageError> pattern_delay_layout(double sample_rate) {
  return stereo_lines_layout(6000.0, sample_rate);
}

// A one-beat division at 120 BPM gives 60000 / 120 = 500 ms. Division values are rounded, and
// those above 7 use row 7.
double pattern_delay_base_ms(double base_ms, double division, double bpm) {
  const double d = std::round(division);
  double ms = base_ms;
  // NaN must not reach the integer conversion below.
  if (d != 0.0 && !std::isnan(d)) {
    const double tempo = (std::isfinite(bpm) && bpm > 0.0) ? bpm : 120.0;
    const std::size_t row = d < 0.0 ? 0 : static_cast<std::size_t>(std::min(d, 7.0));
    ms = graph::timing_divisions[row].beats * 60000.0 / tempo;
    // Negative divisions also end up in row 0 and use the free time.
    if (row == 0) ms = base_ms;
  }
  // std::clamp would pass NaN through, so it is caught first.
  return std::isnan(ms) ? 360.0 : std::clamp(ms, 20.0, 1500.0);
}

PatternDelay::PatternDelay(const fh::HistoryLayout& layout, std::span<const double> values)
    : lines_(alloc_stereo_lines(layout)),
      fs_(layout.sample_rate),
      feedback_filters_(filters::cut_filter_pair_new(layout.sample_rate)),
      wet_(delay::wet_stage_new(layout.sample_rate)) {
  // Fades last 24 ms, 1152 frames at 48 kHz, and at least one frame.
  const auto n = std::max<std::uint64_t>(static_cast<std::uint64_t>(std::round(0.024 * fs_)), 1);
  for (auto& t : taps_) {
    t.length = n;
    t.counter = n;
  }
  selection_.length = n;
  selection_.counter = n;
  duck_attack_ = static_cast<float>(stereo::time_coefficient(4.0, fs_));
  // NaN never compares equal, so the first decimated_update derives all watched settings.
  watched_.fill(std::numeric_limits<double>::quiet_NaN());
  set_params(values);
}

void PatternDelay::set_params(std::span<const double> values) {
  assert(values.size() >= kPatternDelayParamCount);
  std::copy_n(values.begin(), kPatternDelayParamCount, params_.begin());
}

// Keeps params_. The cleared countdown and the NaN values make the next process call derive the
// settings again before it uses them.
void PatternDelay::reset() {
  for (auto& l : lines_) fh::history_clear(l);
  filters::cut_filter_pair_snap(feedback_filters_);
  delay::wet_stage_reset(wet_);
  envelope_ = 0.0f;
  countdown_ = 0;
  started_ = false;
  watched_.fill(std::numeric_limits<double>::quiet_NaN());
}

void PatternDelay::decimated_update() {
  if (countdown_ != 0) {
    --countdown_;
    return;
  }
  // At 48 kHz this is 24 - 1 = 23, so the check runs on each 24th frame. The rate must be at least
  // 2000 Hz or the unsigned subtraction wraps.
  countdown_ = static_cast<std::uint64_t>(std::floor(fs_ / 2000.0)) - 1;
  std::array<bool, 8> changed{};
  bool any = false;
  for (std::size_t i = 0; i < kWatched.size(); ++i) {
    changed[i] = !(params_[kWatched[i]] == watched_[i]);
    any = any || changed[i];
  }
  if (!any) return;
  if (changed[0] || changed[1]) {
    filters::cut_filter_pair_set(feedback_filters_, started_, params_[kPdFeedbackLowCutHz],
                                 params_[kPdFeedbackHighCutHz]);
  }
  if (changed[2] || changed[3] || changed[6]) {
    delay::wet_stage_set(wet_, params_[kPdWetLowCutHz], params_[kPdWetHighCutHz], params_[kPdWidth]);
  }
  // The envelope scales this excess over 1 in the divisor used by process. A 6 dB depth gives
  // about 0.995, so an envelope of 1 divides by 1.995 and an envelope of 0 by 1.
  if (changed[4]) duck_factor_ = static_cast<float>(db_to_gain_f64(params_[kPdDuckDepthDb]) - 1.0);
  if (changed[5]) duck_release_ = static_cast<float>(stereo::time_coefficient(params_[kPdDuckRecoveryMs], fs_));
  if (changed[7]) trim_gain_ = static_cast<float>(db_to_gain_f64(params_[kPdWetTrimDb]));
  for (std::size_t i = 0; i < kWatched.size(); ++i) watched_[i] = params_[kWatched[i]];
}

stereo::StereoFrame PatternDelay::process(float left, float right, double bpm) {
  decimated_update();

  // Tap delays with their crossfades; before the first frame they jump.
  const double base = fs_ * 0.001 * pattern_delay_base_ms(params_[kPdBaseTimeMs], params_[kPdDivision], bpm);
  std::array<float, kPatternTapCount> weight{};
  for (std::size_t k = 0; k < kPatternTapCount; ++k) {
    // The lower limit keeps a tap at least 20 * 0.125 = 2.5 ms behind the write.
    const double factor = std::clamp(params_[kPdFirstTap + k * kPdTapStride], 0.125, 4.0);
    const double target = factor * base;
    if (!started_) {
      taps_[k].snap(target);
    } else {
      taps_[k].request(target);
    }
    // Stepped once and kept, since the feedback path below uses the same weights. Taps at level 0
    // are stepped too, because one of them may feed back.
    weight[k] = taps_[k].step_weight();
  }

  // Feedback tap selection.
  const double f_value = params_[kPdFeedbackTap];
  const std::uint64_t f = f_value > 0.0 ? std::min<std::uint64_t>(static_cast<std::uint64_t>(f_value), 7) : 0;
  if (!started_) {
    selection_.snap(f);
    // Set after decimated_update and the tap loop, which both need to see the first frame as not
    // started.
    started_ = true;
  } else {
    selection_.request(f);
  }
  const float selection_weight = selection_.step_weight();

  // Tap outputs (taps at level 0 are not read).
  float sum_l = 0.0f;
  float sum_r = 0.0f;
  for (std::size_t k = 0; k < kPatternTapCount; ++k) {
    const auto level = static_cast<float>(params_[kPdFirstTap + k * kPdTapStride + 1]);
    if (level == 0.0f) continue;
    const fh::DelayCrossfade<double>& xf = taps_[k];
    const float l = fh::history_read_crossfaded(lines_[0], xf.previous, xf.current, weight[k]);
    const float r = fh::history_read_crossfaded(lines_[1], xf.previous, xf.current, weight[k]);
    const auto pan = static_cast<float>(params_[kPdFirstTap + k * kPdTapStride + 2]);
    const float a = std::fabs(pan);
    // Panning moves a mono sum to one side instead of just lowering the other. At pan -1 the left
    // gets 0.707 * (l + r) and the right gets nothing; at pan 0 both sides pass unchanged.
    const float m = (l + r) * 0.70710677f * a;
    sum_l += level * (l * (1.0f - a) + (pan < 0.0f ? m : 0.0f));
    sum_r += level * (r * (1.0f - a) + (pan >= 0.0f ? m : 0.0f));
  }

  // Feedback signal from the selected tap (crossfaded between taps while the
  // selection changes), through the feedback cut filters.
  std::array<double, 2> fb{};
  for (std::size_t side = 0; side < 2; ++side) {
    const std::size_t cur = selection_.current;
    float v = tap_linear(lines_[side], taps_[cur], weight[cur]);
    // This fade between taps lies on top of each tap's own delay fade, so up to four reads per
    // side are blended.
    if (selection_weight != 1.0f) {
      const std::size_t prev = selection_.previous;
      const float pv = tap_linear(lines_[side], taps_[prev], weight[prev]);
      v = pv + (v - pv) * selection_weight;
    }
    fb[side] = v;
  }
  filters::cut_filter_pair_process_both(feedback_filters_, fb[0], fb[1]);
  const auto fl = static_cast<float>(fb[0]);
  const auto fr = static_cast<float>(fb[1]);

  // Writes with crossfeed and the soft clipper.
  const auto cross = static_cast<float>(params_[kPdCrossfeed]);
  const auto feedback = static_cast<float>(params_[kPdFeedback]);
  // A crossfeed of 0 keeps the sides apart and 1 swaps them. The clipper bounds what recirculates:
  // an input of 4 becomes 2 - 1/4 = 1.75.
  const float yl = pattern_soft_clip((1.0f - cross) * fl + cross * fr);
  const float yr = pattern_soft_clip((1.0f - cross) * fr + cross * fl);
  fh::history_write(lines_[0], flush_f32(left + feedback * yl));
  fh::history_write(lines_[1], flush_f32(right + feedback * yr));

  // Ducking envelope.
  const float al = std::fabs(left);
  const float ar = std::fabs(right);
  // If one side is NaN the other is used. The limit of 1 keeps the ducking within its set depth.
  const float level = std::min(std::isnan(al) ? ar : std::max(al, ar), 1.0f);
  envelope_ = flush_f32(envelope_ + (level - envelope_) * (envelope_ < level ? duck_attack_ : duck_release_));

  // Wet stage, then the mix.
  const auto [wl, wr] = delay::wet_stage_process(wet_, sum_l, sum_r);
  const auto mix = static_cast<float>(params_[kPdDryWet]);
  // Returns the dry input only after the lines, envelope and wet stage have advanced, so raising
  // the mix later brings in a current wet signal.
  if (mix == 0.0f) return {left, right};
  const float gain = trim_gain_ / (envelope_ * duck_factor_ + 1.0f);
  return {left * (1.0f - mix) + wl * gain * mix, right * (1.0f - mix) + wr * gain * mix};
}

}  // namespace fx_core::studio
