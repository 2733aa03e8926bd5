#include "fx-core/gate/expander.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "fx-core/dsp_math.hpp"

namespace fx_core::gate {
namespace {

enum Param : std::size_t {
  kThreshold = 0,
  kRatio = 1,
  kKnee = 2,
  kMaxAttenuation = 3,
  kHysteresis = 4,
  kAttack = 5,
  kHold = 6,
  kRelease = 7,
  kPeakDecay = 8,
  kBlend = 9,
  kRmsTime = 10,
  kLowCut = 11,
  kHighCut = 12,
  kLink = 13,
  kListen = 14,
  kDryWet = 15,
};

// Detector levels standing for any level at or above the open level and
// for any below the closed level.
constexpr double kOpenDb = 1000.0;
constexpr double kClosedDb = -1000.0;
// 20 log10(2): dB per doubling.
constexpr double kDbPerLog2 = 6.020599913279624;

// expander_gain_step, inlined into the frame loops.
[[gnu::always_inline]] inline void gain_step(ExpanderGainState& s, const ExpanderGainSettings& g, double x) {
  const double close = g.threshold_db - g.hysteresis_db;
  double reference = g.threshold_db;
  bool holding = false;
  if (x >= g.threshold_db) {
    s.open = 1;
    s.countdown = g.hold_length;
    reference = close;
  } else if (s.open != 0 && x >= close) {
    s.countdown = g.hold_length;
    reference = close;
  } else if (s.open != 0) {
    s.countdown = std::min(s.countdown, g.hold_length);
    if (s.countdown > 0) {
      --s.countdown;
      holding = true;  // the target stays as it was
    } else {
      s.open = 0;
    }
  }
  if (!holding) {
    const double d = reference - x;
    const double h = g.knee_db / 2.0;
    double e;
    if (d <= -h) {
      e = 0.0;
    } else if (d >= h) {
      e = d;
    } else {
      e = (d + h) * (d + h) / (2.0 * g.knee_db);
    }
    const double target = std::min(g.max_attenuation_db, (g.ratio - 1.0) * e);
    s.target_db = std::isnan(target) ? g.max_attenuation_db : target;
  }
  const double effective = g.ratio == 1.0 ? 0.0 : std::min(g.max_attenuation_db, s.target_db);
  const double c = s.attenuation_db <= effective ? g.release_coefficient : g.attack_coefficient;
  s.attenuation_db += (effective - s.attenuation_db) * c;
}

// One detector step on a sidechain sample; the level, at least 1e-12.
[[gnu::always_inline]] inline double detect(double& peak, double& mean_square, double s, double decay,
                                            double rms_coefficient, double blend) {
  peak = std::max(std::fabs(s), peak * decay);
  mean_square += rms_coefficient * (s * s - mean_square);
  if (peak < 1e-12) peak = 0.0;
  if (mean_square < 1e-24) mean_square = 0.0;
  return std::max(blend == 0.0 ? peak : peak + blend * (std::sqrt(mean_square) - peak), 1e-12);
}

// One output sample from the delayed input x and sidechain s.
[[gnu::always_inline]] inline float mixed_output(float x, float s, double gain, double mix, double w) {
  const double wet = x * (1.0 + mix * (gain - 1.0));
  return static_cast<float>(wet + w * (s - wet));
}

// A channel's attenuation: the linked computer's, moved towards the
// channel's own by 1 - link.
[[gnu::always_inline]] inline double linked_attenuation(double linked, double own, double link) {
  return linked + (1.0 - link) * (own - linked);
}

}  // namespace

std::size_t lookahead_length(std::uint8_t mode) {
  constexpr std::size_t kLengths[] = {0, 96, 240, 480};
  return kLengths[std::min<std::uint8_t>(mode, 3)];
}

LookaheadDelay::LookaheadDelay(std::uint8_t mode) : ring_(lookahead_length(mode), Entry{}) {}

void LookaheadDelay::clear() {
  std::fill(ring_.begin(), ring_.end(), Entry{});
  position_ = 0;
}

void expander_gain_step(ExpanderGainState& s, const ExpanderGainSettings& g, double x) { gain_step(s, g, x); }

Expander::Expander(ExpanderValues values, std::uint8_t lookahead_mode, double sample_rate_hz)
    : lookahead_(lookahead_mode),
      sample_rate_hz_(processor_rate_hz_f64(sample_rate_hz)),
      sidechain_(filters::cut_filter_pair_new(sample_rate_hz_)) {
  filters::cut_filter_pair_set(sidechain_, false, values[kLowCut], values[kHighCut]);
  derive(values, true);
  listen_ = dynamics::smoother_new_ms(values[kListen], 4.0, sample_rate_hz_);
}

void Expander::set_params(ExpanderValues values) {
  if (std::equal(values.begin(), values.end(), values_.begin())) return;
  if (values[kLowCut] != values_[kLowCut] || values[kHighCut] != values_[kHighCut]) {
    filters::cut_filter_pair_set(sidechain_, true, values[kLowCut], values[kHighCut]);
  }
  derive(values, false);
}

void Expander::derive(ExpanderValues v, bool all) {
  const double rate = sample_rate_hz_;
  const auto changed = [&](std::size_t i) { return all || v[i] != values_[i]; };
  if (changed(kAttack)) gain_.attack_coefficient = time_coefficient(v[kAttack], rate);
  if (changed(kRelease)) gain_.release_coefficient = time_coefficient(v[kRelease], rate);
  if (changed(kRmsTime)) rms_coefficient_ = time_coefficient(v[kRmsTime], rate);
  if (changed(kHold)) {
    gain_.hold_length = static_cast<std::uint64_t>(std::round(0.001 * v[kHold] * rate)) + lookahead_.length();
  }
  if (changed(kPeakDecay)) peak_decay_ = v[kPeakDecay] == 0.0 ? 0.0 : std::exp(-1000.0 / (rate * v[kPeakDecay]));
  gain_.threshold_db = v[kThreshold];
  gain_.hysteresis_db = v[kHysteresis];
  gain_.ratio = v[kRatio];
  gain_.knee_db = v[kKnee];
  gain_.max_attenuation_db = v[kMaxAttenuation];
  if (std::isfinite(v[kListen])) listen_.target = v[kListen];
  // At or above both the threshold and the closing level plus half the
  // knee, a gain step opens with a target of 0; 0.01 dB of margin covers
  // the rounding of the logarithm. A non-finite setting disables the skip.
  const double open_db = std::max(gain_.threshold_db, gain_.threshold_db - gain_.hysteresis_db + gain_.knee_db / 2.0);
  open_level_ = std::isfinite(open_db) && std::isfinite(gain_.ratio) ? db_to_gain_f64(open_db + 0.01)
                                                                     : std::numeric_limits<double>::infinity();
  // Below the lower of the threshold and the closing level by half the knee
  // and by the depth at which the ratio reaches the maximum attenuation, a
  // step that sets a target sets the maximum; 0.01 dB of margin again.
  // Ratio 1 (and any non-finite setting) disables this skip.
  const double depth = std::max(gain_.knee_db / 2.0, gain_.max_attenuation_db / (gain_.ratio - 1.0));
  const double closed_db = std::min(gain_.threshold_db, gain_.threshold_db - gain_.hysteresis_db) - depth - 0.01;
  closed_level_ = gain_.ratio > 1.0 && std::isfinite(closed_db) ? db_to_gain_f64(closed_db) : 0.0;
  std::copy(v.begin(), v.end(), values_.begin());
}

[[gnu::always_inline]] inline double Expander::level_db(double level) const {
  if (level >= open_level_) return kOpenDb;
  if (level < closed_level_) return kClosedDb;
  return kDbPerLog2 * std::log2(level);
}

[[gnu::always_inline]] inline double Expander::attenuation_gain(double attenuation_db) {
  if (attenuation_db != last_attenuation_db_) {
    last_attenuation_db_ = attenuation_db;
    // In single precision: the gain scales a float sample, so a float
    // power is as exact as the output can show.
    last_gain_ = std::pow(10.0f, static_cast<float>(-attenuation_db / 20.0));
  }
  return last_gain_;
}

double Expander::channel_attenuation(std::size_t c) const {
  return linked_attenuation(states_[2].attenuation_db, states_[c].attenuation_db, values_[kLink]);
}

stereo::StereoFrame Expander::frame(float left, float right) {
  // The detectors read non-finite samples as silence.
  double s[2] = {std::isfinite(left) ? left : 0.0, std::isfinite(right) ? right : 0.0};
  filters::cut_filter_pair_process_both(sidechain_, s[0], s[1]);

  const double blend = values_[kBlend];
  // Equal channels in equal detectors (a mono signal) detect once.
  const bool equal = s[1] == s[0] && peak_[1] == peak_[0] && mean_square_[1] == mean_square_[0];
  double level[2];
  level[0] = detect(peak_[0], mean_square_[0], s[0], peak_decay_, rms_coefficient_, blend);
  if (equal) {
    peak_[1] = peak_[0];
    mean_square_[1] = mean_square_[0];
    level[1] = level[0];
  } else {
    level[1] = detect(peak_[1], mean_square_[1], s[1], peak_decay_, rms_coefficient_, blend);
  }
  // Equal levels (a mono signal) share one logarithm.
  const double db0 = level_db(level[0]);
  const double levels_db[2] = {db0, level[1] == level[0] ? db0 : level_db(level[1])};
  step_gain_computers(levels_db);

  const LookaheadDelay::Entry d = lookahead_.push({left, right, static_cast<float>(s[0]), static_cast<float>(s[1])});

  const double w = dynamics::glide_step(listen_);
  const double mix = values_[kDryWet];
  if (w == 1.0) return {d[2], d[3]};
  if (w == 0.0 && mix == 0.0) return {d[0], d[1]};
  const double a0 = channel_attenuation(0);
  const double a1 = channel_attenuation(1);
  const double g0 = attenuation_gain(a0);
  return {mixed_output(d[0], d[2], g0, mix, w), mixed_output(d[1], d[3], a1 == a0 ? g0 : attenuation_gain(a1), mix, w)};
}

stereo::StereoFrame Expander::process(float left, float right) { return frame(left, right); }

void Expander::process_block(std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  // The same samples on both sides into channels in the same state (a
  // mono source before any stereo effect) leave both sides equal: the
  // left is worked out once, as a mono block, and copied.
  if (n > 0 && channels_mirrored() && states_[0] == states_[1] &&
      std::memcmp(left.data(), right.data(), n * sizeof(float)) == 0) {
    process_mono_block(left.first(n));
    std::copy_n(left.data(), n, right.data());
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const stereo::StereoFrame o = frame(left[i], right[i]);
    left[i] = o.left;
    right[i] = o.right;
  }
}

// The right channel's sidechain and detectors hold the left's values, as a
// mono signal from a clean start leaves them.
bool Expander::channels_mirrored() const {
  return peak_[1] == peak_[0] && mean_square_[1] == mean_square_[0] &&
         sidechain_.low_cut.state[1] == sidechain_.low_cut.state[0] &&
         sidechain_.high_cut.state[1] == sidechain_.high_cut.state[0];
}

void Expander::process_mono_block(std::span<float> samples) {
  std::size_t i = 0;
  // After stereo frames the right channel differs until the mono signal has
  // drawn it level; till then both channels run.
  for (; i < samples.size() && !channels_mirrored(); ++i) samples[i] = frame(samples[i], samples[i]).left;
  while (i < samples.size()) {
    const std::size_t n = std::min(kMonoChunk, samples.size() - i);
    mono_chunk(samples.subspan(i, n));
    i += n;
  }
}

// The frame's stages one after another over the chunk, on the left
// channel only; the right's sidechain and detectors take the left's
// values, and the gain computers step on equal levels, as (x, x) frames
// leave them.
void Expander::mono_chunk(std::span<float> x) {
  const std::size_t n = x.size();
  double s[kMonoChunk];
  for (std::size_t i = 0; i < n; ++i) s[i] = std::isfinite(x[i]) ? x[i] : 0.0;
  if (!filters::cut_section_idle(sidechain_.low_cut) || !filters::cut_section_idle(sidechain_.high_cut)) {
    for (std::size_t i = 0; i < n; ++i) filters::cut_filter_pair_process_mono(sidechain_, s[i]);
  }

  double db[kMonoChunk];
  double peak = peak_[0];
  double mean_square = mean_square_[0];
  const double decay = peak_decay_;
  const double rms = rms_coefficient_;
  const double blend = values_[kBlend];
  for (std::size_t i = 0; i < n; ++i) db[i] = detect(peak, mean_square, s[i], decay, rms, blend);
  peak_ = {peak, peak};
  mean_square_ = {mean_square, mean_square};
  for (std::size_t i = 0; i < n; ++i) db[i] = level_db(db[i]);

  double attenuation[kMonoChunk];
  if (values_[kLink] == 1.0) {
    // Only the linked computer runs (see step_gain_computers).
    ExpanderGainState linked = states_[2];
    const ExpanderGainSettings g = gain_;
    const double own = states_[0].attenuation_db;
    for (std::size_t i = 0; i < n; ++i) {
      gain_step(linked, g, db[i]);
      attenuation[i] = linked_attenuation(linked.attenuation_db, own, 1.0);
    }
    states_[2] = linked;
    per_channel_stale_ = true;
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const double levels_db[2] = {db[i], db[i]};
      step_gain_computers(levels_db);
      attenuation[i] = channel_attenuation(0);
    }
  }

  const double mix = values_[kDryWet];
  for (std::size_t i = 0; i < n; ++i) {
    const auto sc = static_cast<float>(s[i]);
    const LookaheadDelay::Entry d = lookahead_.push({x[i], x[i], sc, sc});
    const double w = dynamics::glide_step(listen_);
    if (w == 1.0) {
      x[i] = d[2];
    } else if (w == 0.0 && mix == 0.0) {
      x[i] = d[0];
    } else {
      x[i] = mixed_output(d[0], d[2], attenuation_gain(attenuation[i]), mix, w);
    }
  }
}

// The per-channel computers only matter while the link is below 1 (the
// outputs and meters weigh them by 1 - link); computers in the same state
// fed the same level step once.
void Expander::step_gain_computers(const double (&level_db)[2]) {
  const double louder = std::isnan(level_db[0]) ? level_db[1] : std::max(level_db[0], level_db[1]);
  if (values_[kLink] == 1.0) {
    expander_gain_step(states_[2], gain_, louder);
    per_channel_stale_ = true;
    return;
  }
  if (per_channel_stale_) {
    states_[0] = states_[1] = states_[2];
    per_channel_stale_ = false;
  }
  const ExpanderGainState before = states_[0];
  expander_gain_step(states_[0], gain_, level_db[0]);
  if (level_db[1] == level_db[0] && states_[1] == before) {
    states_[1] = states_[0];
  } else {
    expander_gain_step(states_[1], gain_, level_db[1]);
  }
  if (louder == level_db[0] && states_[2] == before) {
    states_[2] = states_[0];
  } else {
    expander_gain_step(states_[2], gain_, louder);
  }
}

void Expander::reset() {
  peak_ = {};
  mean_square_ = {};
  states_ = {};
  per_channel_stale_ = false;
  filters::cut_filter_pair_snap(sidechain_);
  lookahead_.clear();
  dynamics::smoother_jump(listen_);
}

std::pair<float, float> Expander::attenuation_db() const {
  const double k = values_[kLink];
  const double linked = states_[2].attenuation_db;
  return {static_cast<float>(states_[0].attenuation_db * (1.0 - k) + linked * k),
          static_cast<float>(states_[1].attenuation_db * (1.0 - k) + linked * k)};
}

}  // namespace fx_core::gate
