#include "fx-core/gate/expander.hpp"

#include <algorithm>
#include <cmath>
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

// A detector level standing for any level at or above the open level.
constexpr double kOpenDb = 1000.0;

// 1 - exp(-1000 / (rate x ms)), or 1 for a time of 0.
double time_coefficient(double ms, double rate) { return ms == 0.0 ? 1.0 : 1.0 - std::exp(-1000.0 / (rate * ms)); }

}  // namespace

std::size_t lookahead_length(std::uint8_t mode) {
  constexpr std::size_t kLengths[] = {0, 96, 240, 480};
  return kLengths[std::min<std::uint8_t>(mode, 3)];
}

LookaheadDelay::LookaheadDelay(std::uint8_t mode) : ring_(lookahead_length(mode), Entry{}) {}

LookaheadDelay::Entry LookaheadDelay::push(const Entry& entry) {
  if (ring_.empty()) return entry;
  const Entry old = ring_[position_];
  ring_[position_] = entry;
  position_ = position_ + 1 == ring_.size() ? 0 : position_ + 1;
  return old;
}

void LookaheadDelay::clear() {
  std::fill(ring_.begin(), ring_.end(), Entry{});
  position_ = 0;
}

void expander_gain_step(ExpanderGainState& s, const ExpanderGainSettings& g, double x) {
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
  open_level_ = std::isfinite(open_db) && std::isfinite(gain_.ratio) ? std::pow(10.0, (open_db + 0.01) / 20.0)
                                                                       : std::numeric_limits<double>::infinity();
  std::copy(v.begin(), v.end(), values_.begin());
}

output::StereoSample Expander::process(float left, float right) {
  // The detectors read non-finite samples as silence.
  double s[2] = {std::isfinite(left) ? left : 0.0, std::isfinite(right) ? right : 0.0};
  filters::cut_filter_pair_process_both(sidechain_, s[0], s[1]);

  const double blend = values_[kBlend];
  double level[2];
  const auto detect = [&](std::size_t c) {
    peak_[c] = std::max(std::fabs(s[c]), peak_[c] * peak_decay_);
    mean_square_[c] += rms_coefficient_ * (s[c] * s[c] - mean_square_[c]);
    if (peak_[c] < 1e-12) peak_[c] = 0.0;
    if (mean_square_[c] < 1e-24) mean_square_[c] = 0.0;
    level[c] = std::max(blend == 0.0 ? peak_[c] : peak_[c] + blend * (std::sqrt(mean_square_[c]) - peak_[c]), 1e-12);
  };
  // Equal channels in equal detectors (a mono signal) detect once.
  const bool equal = s[1] == s[0] && peak_[1] == peak_[0] && mean_square_[1] == mean_square_[0];
  detect(0);
  if (equal) {
    peak_[1] = peak_[0];
    mean_square_[1] = mean_square_[0];
    level[1] = level[0];
  } else {
    detect(1);
  }
  // Equal levels (a mono signal) share one logarithm; open levels need
  // none (kOpenDb leads every gain step to the same state as their dB
  // value would).
  const auto to_db = [this](double l) { return l >= open_level_ ? kOpenDb : 20.0 * std::log10(l); };
  const double db0 = to_db(level[0]);
  const double level_db[2] = {db0, level[1] == level[0] ? db0 : to_db(level[1])};
  step_gain_computers(level_db);

  const LookaheadDelay::Entry d =
      lookahead_.push({left, right, static_cast<float>(s[0]), static_cast<float>(s[1])});

  const double w = dynamics::glide_step(listen_);
  const double mix = values_[kDryWet];
  if (w == 1.0) return {d[2], d[3]};
  if (w == 0.0 && mix == 0.0) return {d[0], d[1]};

  const double k = values_[kLink];
  const double linked = states_[2].attenuation_db;
  const double a0 = linked + (1.0 - k) * (states_[0].attenuation_db - linked);
  const double a1 = linked + (1.0 - k) * (states_[1].attenuation_db - linked);
  const double g0 = attenuation_gain(a0);
  const double gain[2] = {g0, a1 == a0 ? g0 : attenuation_gain(a1)};
  float out[2];
  for (std::size_t c = 0; c < 2; ++c) {
    const double wet = d[c] * (1.0 + mix * (gain[c] - 1.0));
    out[c] = static_cast<float>(wet + w * (d[2 + c] - wet));
  }
  return {out[0], out[1]};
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

double Expander::attenuation_gain(double attenuation_db) {
  if (attenuation_db != last_attenuation_db_) {
    last_attenuation_db_ = attenuation_db;
    // In single precision: the gain scales a float sample, so a float
    // power is as exact as the output can show.
    last_gain_ = std::pow(10.0f, static_cast<float>(-attenuation_db / 20.0));
  }
  return last_gain_;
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
