#include "fx-core/dynamics/compressor.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include <xmmintrin.h>

#include "fx-core/dsp_math.hpp"
#include "fx-core/dynamics/fast_db.hpp"
#include "fx-core/lane_clamp.hpp"

namespace fx_core::dynamics {
namespace {

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// One-pole coefficient of a time in ms at the channel's rate.
float time_coef(float ms, float rate) {
  const float t = std::max(ms / 1000.0f, 0.000001f);
  return 1.0f - std::exp(-1.0f / (t * rate));
}

// The settings as two overlapping four-lane vectors within the record:
// fields 0..3 (threshold, ratio, attack, release) and fields 2..5 (attack,
// release, knee, makeup).
static_assert(sizeof(CompressorSettings) == 6 * sizeof(float) && offsetof(CompressorSettings, threshold_db) == 0 &&
              offsetof(CompressorSettings, ratio) == 4 && offsetof(CompressorSettings, attack_ms) == 8 &&
              offsetof(CompressorSettings, release_ms) == 12 && offsetof(CompressorSettings, knee_db) == 16 &&
              offsetof(CompressorSettings, makeup_db) == 20);

struct SettingsLanes {
  __m128 low;   // fields 0..3
  __m128 high;  // fields 2..5
};

SettingsLanes lanes_of(const CompressorSettings& s) {
  SettingsLanes v;
  std::memcpy(&v.low, &s, sizeof v.low);
  std::memcpy(&v.high, reinterpret_cast<const unsigned char*>(&s) + 8, sizeof v.high);
  return v;
}

// One bit per field (bit i for field i) where the two records differ as
// floats compare (a NaN differs from everything).
constexpr unsigned kThresholdBit = 1u << 0, kAttackBit = 1u << 2, kReleaseBit = 1u << 3, kKneeBit = 1u << 4,
                   kMakeupBit = 1u << 5;
constexpr unsigned kAllFields = 0x3f;

unsigned fields_differing(const CompressorSettings& a, const CompressorSettings& b) {
  const SettingsLanes x = lanes_of(a), y = lanes_of(b);
  const auto low = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpneq_ps(x.low, y.low)));
  const auto high = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpneq_ps(x.high, y.high)));
  return low | (high << 2);
}

// A non-finite field takes its default, then each field is clamped to its
// range.
CompressorSettings sanitized(const CompressorSettings& s) {
  // Defaults and ranges, field by field: threshold -20 in -120..0, ratio 4
  // in 1..100, attack 10 in 0.01..1000, release 120 in 1..5000, knee 6 in
  // 0..48, makeup 0 in -24..48.
  const SettingsLanes v = lanes_of(s);
  const __m128 low =
      clamp_finite_lanes(v.low, _mm_setr_ps(-20.0f, 4.0f, 10.0f, 120.0f), _mm_setr_ps(-120.0f, 1.0f, 0.01f, 1.0f),
                         _mm_setr_ps(0.0f, 100.0f, 1000.0f, 5000.0f));
  const __m128 high =
      clamp_finite_lanes(v.high, _mm_setr_ps(10.0f, 120.0f, 6.0f, 0.0f), _mm_setr_ps(0.01f, 1.0f, 0.0f, -24.0f),
                         _mm_setr_ps(1000.0f, 5000.0f, 48.0f, 48.0f));
  // The overlapping attack and release lanes hold the same values.
  CompressorSettings out;
  std::memcpy(reinterpret_cast<unsigned char*>(&out) + 8, &high, sizeof high);
  std::memcpy(static_cast<void*>(&out), &low, sizeof low);
  return out;
}

// The coefficients of the channel's settings that the fields in `changed`
// (bits as fields_differing gives them) feed, at the channel's rate; the
// rest are left as they were derived.
void derive_changed(CompressorChannel& ch, unsigned changed) {
  const float rate = ch.sample_rate_hz;
  const CompressorSettings& s = ch.settings;
  if ((changed & kAttackBit) != 0) ch.attack_coef = time_coef(s.attack_ms, rate);
  if ((changed & kReleaseBit) != 0) {
    ch.release_coef = time_coef(s.release_ms, rate);
    ch.slow_release_coef = time_coef(4.0f * s.release_ms, rate);
  }
  if ((changed & kMakeupBit) != 0) ch.makeup_gain = db_to_gain_f32(s.makeup_db);
  // 0.999 of the knee's lower corner in linear terms keeps a margin far
  // wider than the rounding of either the logarithm or the power.
  if ((changed & (kThresholdBit | kKneeBit)) != 0) {
    ch.quiet_level = 0.999f * db_to_gain_f32(s.threshold_db - std::max(s.knee_db, 0.0f) / 2.0f);
  }
}

// Every coefficient of the channel's settings.
void derive(CompressorChannel& ch) {
  derive_changed(ch, kAllFields);
  ch.program_coef = 1.0f - std::exp(-1.0f / (0.12f * ch.sample_rate_hz));
}

// The settings and the coefficients derived from them.
void copy_derived(const CompressorChannel& from, CompressorChannel& to) {
  to.settings = from.settings;
  to.attack_coef = from.attack_coef;
  to.release_coef = from.release_coef;
  to.slow_release_coef = from.slow_release_coef;
  to.program_coef = from.program_coef;
  to.makeup_gain = from.makeup_gain;
  to.quiet_level = from.quiet_level;
}

constexpr float kNepersPerDb = 0.115129255f;  // ln 10 / 20

// 10^(g/20) as e^(g ln 10 / 20).
float gain_of(float g) { return exp_of(g * kNepersPerDb); }

// gain_of, remembering the last g asked for (a settled gain costs none).
float gain_factor(StudioCompressor& c, float g) {
  if (g != c.last_gain_db) {
    c.last_gain_db = g;
    c.last_gain = gain_of(g);
  }
  return c.last_gain;
}

// Every field equal, floats as floats compare (a NaN never equals): the
// eight floats as two four-lane vectors.
static_assert(offsetof(CompressorParams, sidechain_low_cut_hz) == 0 && offsetof(CompressorParams, stereo_link) == 28 &&
              offsetof(CompressorParams, listen) == 32);

bool same_params(const CompressorParams& a, const CompressorParams& b) {
  __m128 a_low, a_high, b_low, b_high;
  std::memcpy(&a_low, &a, sizeof a_low);
  std::memcpy(&a_high, reinterpret_cast<const unsigned char*>(&a) + 16, sizeof a_high);
  std::memcpy(&b_low, &b, sizeof b_low);
  std::memcpy(&b_high, reinterpret_cast<const unsigned char*>(&b) + 16, sizeof b_high);
  const __m128 differ = _mm_or_ps(_mm_cmpneq_ps(a_low, b_low), _mm_cmpneq_ps(a_high, b_high));
  return _mm_movemask_ps(differ) == 0 && a.listen == b.listen;
}

double clamp01(double v, double fallback) {
  if (!std::isfinite(v)) return fallback;
  return std::min(std::max(v, 0.0), 1.0);
}

}  // namespace

CompressorSettings compressor_settings_sanitize(const CompressorSettings& s) { return sanitized(s); }
CompressorChannel compressor_channel_new(const CompressorSettings& settings, float sample_rate_hz) {
  CompressorChannel ch;
  ch.settings = compressor_settings_sanitize(settings);
  ch.sample_rate_hz = std::isnan(sample_rate_hz) ? 1000.0f : std::max(sample_rate_hz, 1000.0f);
  derive(ch);
  return ch;
}

void compressor_channel_set_settings(CompressorChannel& ch, const CompressorSettings& settings) {
  ch.settings = compressor_settings_sanitize(settings);
  derive(ch);
}

void compressor_channel_set_limits(CompressorChannel& ch, float reduction_limit_db, float hold_ms,
                                   float program_release) {
  ch.reduction_limit_db = std::min(std::max(finite_or_zero(reduction_limit_db), 0.0f), 72.0f);
  const float hold = std::min(std::max(finite_or_zero(hold_ms), 0.0f), 500.0f);
  ch.hold_samples = static_cast<std::uint64_t>(std::round(hold * 0.001f * ch.sample_rate_hz));
  ch.hold_countdown = std::min(ch.hold_countdown, ch.hold_samples);
  ch.program_release = std::min(std::max(finite_or_zero(program_release), 0.0f), 1.0f);
}

namespace {

// 20 log10 of a detector level as the gain computer reads it: -120 when
// the level is not finite or lies below the knee.
float level_db(const CompressorChannel& ch, float level) {
  const float magnitude = std::fabs(level);
  return !std::isfinite(magnitude)    ? -120.0f
         : magnitude < ch.quiet_level ? -120.0f
                                      : db_of_positive(std::max(magnitude, 0.000001f));
}

// level_db over a block, four levels at a time (the same bits per level).
// Reads the levels up to n rounded up to 4.
void levels_db(const CompressorChannel& ch, const float* level, float* db, std::size_t n) {
  const I4 abs_mask = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
  for (std::size_t i = 0; i < n; i += 4) {
    const F4 magnitude = reinterpret_cast<F4>(reinterpret_cast<I4>(f4_load(level + i)) & abs_mask);
    const F4 safe = magnitude < 0.000001f ? 0.000001f : magnitude;
    const F4 value = db_of_positive(safe);
    const auto keep = (magnitude <= std::numeric_limits<float>::max()) & (magnitude >= ch.quiet_level);
    f4_store(db + i, keep ? value : -120.0f);
  }
}

// The gain computer's target for a level in dB: the static curve
// (threshold, ratio, knee) and the reduction limit.
float target_of_db(const CompressorChannel& ch, float level_db) {
  const float over = level_db - ch.settings.threshold_db;
  const float slope = 1.0f / ch.settings.ratio - 1.0f;
  const float knee = ch.settings.knee_db;
  float target;
  if (knee > 0.0f && std::fabs(over) < knee / 2.0f) {
    const float t = over + knee / 2.0f;
    target = slope * t * t / (2.0f * knee);
  } else {
    target = over > 0.0f ? slope * over : 0.0f;
  }
  const float limit = ch.reduction_limit_db;
  if (limit > 0.0f) target = std::isnan(target) ? -limit : std::max(target, -limit);
  return target;
}

// Moves the gain toward a target: attack, hold, then (program-dependent)
// release. Returns the new gain in dB.
float follow_target(CompressorChannel& ch, float target) {
  const float program = ch.program_release;
  if (program > 0.0f) {
    ch.program_level += (std::min(std::max(target / -12.0f, 0.0f), 1.0f) - ch.program_level) * ch.program_coef;
  } else {
    ch.program_level = 0.0f;
  }

  float coef;
  if (target < 0.0f && ch.gain_db >= target) {
    coef = ch.attack_coef;
    ch.hold_countdown = ch.hold_samples;
  } else if (ch.hold_countdown > 0) {
    --ch.hold_countdown;
    coef = 0.0f;
  } else {
    coef = ch.release_coef + ch.program_level * program * (ch.slow_release_coef - ch.release_coef);
  }
  ch.gain_db = ch.gain_db + (target - ch.gain_db) * coef;
  return ch.gain_db;
}

}  // namespace

float compressor_gain_step(CompressorChannel& ch, float level) {
  return follow_target(ch, target_of_db(ch, level_db(ch, level)));
}

StudioCompressor studio_compressor_new(const CompressorSettings& settings, float sample_rate_hz) {
  StudioCompressor c;
  const double rate = std::isfinite(sample_rate_hz)
                          ? std::min(std::max(static_cast<double>(sample_rate_hz), 8000.0), 384000.0)
                          : 48000.0;
  c.sample_rate_hz = rate;
  c.sidechain = filters::cut_filter_pair_new(rate);
  c.rms_coef = smoother_new_ms(time_coefficient(12.0, rate), 12.0, rate);
  c.blend = smoother_new_ms(0.0, 12.0, rate);
  c.link = smoother_new_ms(1.0, 16.0, rate);
  c.listen = smoother_new_ms(0.0, 8.0, rate);
  c.channels = smoother_new_ms(1.0, 12.0, rate);
  const auto rate_f = static_cast<float>(rate);
  c.linked = compressor_channel_new(settings, rate_f);
  c.left = compressor_channel_new(settings, rate_f);
  c.right = compressor_channel_new(settings, rate_f);
  return c;
}

void studio_compressor_set_settings(StudioCompressor& c, const CompressorSettings& settings) {
  const CompressorSettings s = sanitized(settings);
  CompressorChannel& linked = c.linked;
  const unsigned changed = fields_differing(s, linked.settings);
  if (changed == 0) return;
  const CompressorSettings before = linked.settings;
  linked.settings = s;
  derive_changed(linked, changed);
  for (CompressorChannel* ch : {&c.left, &c.right}) {
    // Channels that were set together share the linked channel's result.
    if (fields_differing(ch->settings, before) == 0 && ch->sample_rate_hz == linked.sample_rate_hz) {
      copy_derived(linked, *ch);
    } else {
      compressor_channel_set_settings(*ch, settings);
    }
  }
}

void studio_compressor_apply_params(StudioCompressor& c, const CompressorParams& p) {
  if (c.params_applied && same_params(p, c.params)) return;
  c.params = p;
  c.params_applied = true;
  filters::cut_filter_pair_set(c.sidechain, c.started, p.sidechain_low_cut_hz, p.sidechain_high_cut_hz);
  const double ms =
      std::isfinite(p.rms_average_ms) ? std::min(std::max(static_cast<double>(p.rms_average_ms), 1.0), 80.0) : 12.0;
  c.rms_coef.target = time_coefficient(ms, c.sample_rate_hz);
  c.blend.target = clamp01(p.peak_rms_blend, 0.0);
  c.link.target = clamp01(p.stereo_link, 1.0);
  c.listen.target = p.listen ? 1.0 : 0.0;
  if (!c.started) {
    for (Smoother* s : {&c.rms_coef, &c.blend, &c.link, &c.listen}) smoother_jump(*s);
  }
  for (CompressorChannel* ch : {&c.linked, &c.left, &c.right}) {
    compressor_channel_set_limits(*ch, p.reduction_limit_db, p.gain_hold_ms, p.program_release);
  }
}

void studio_compressor_set_channels(StudioCompressor& c, double amount) {
  c.channels.target = amount;
  if (!c.started) smoother_jump(c.channels);
}

namespace {

// The channels control on a frame: 1 keeps it, 0 sums it to mono.
void apply_channels(StudioCompressor& c, float& left, float& right) {
  const double width = smoother_step(c.channels);
  if (width != 1.0) {
    const double m = (static_cast<double>(left) + static_cast<double>(right)) / 2.0;
    if (width == 0.0) {
      left = right = static_cast<float>(m);
    } else {
      left = static_cast<float>(m + width * (left - m));
      right = static_cast<float>(m + width * (right - m));
    }
  }
}

// The detector level of one channel's filtered sidechain sample.
float detector_level(double& mean_square, double s, double k_rms, double b) {
  double ms = mean_square + k_rms * (s * s - mean_square);
  if (ms < 1e-24) ms = 0.0;
  mean_square = ms;
  const double a = std::fabs(s);
  return static_cast<float>(b == 0.0 ? a : a + b * (std::sqrt(ms) - a));
}

// Steps the link glide; the per-channel computers take the linked state
// when the link starts to loosen. Returns the link amount.
float step_link(StudioCompressor& c) {
  const double previous_link = c.link.current;
  const double k = smoother_step(c.link);
  if (previous_link == 1.0 && k < 0.9999999701976776) {
    for (CompressorChannel* ch : {&c.left, &c.right}) {
      ch->gain_db = c.linked.gain_db;
      ch->program_level = c.linked.program_level;
      ch->hold_countdown = c.linked.hold_countdown;
    }
  }
  return static_cast<float>(k);
}

float step_listen(StudioCompressor& c) {
  smoother_step(c.listen);
  if (c.listen.target == 0.0 && c.listen.current < 1e-8) c.listen.current = 0.0;
  return static_cast<float>(c.listen.current);
}

}  // namespace

CompressorOutput studio_compressor_process(StudioCompressor& c, float left, float right) {
  c.started = true;
  apply_channels(c, left, right);

  double sl = std::isfinite(left) ? static_cast<double>(left) : 0.0;
  double sr = std::isfinite(right) ? static_cast<double>(right) : 0.0;
  filters::cut_filter_pair_process_both(c.sidechain, sl, sr);

  const double k_rms = smoother_step(c.rms_coef);
  const double b = smoother_step(c.blend);
  const float level[2] = {detector_level(c.mean_square[0], sl, k_rms, b),
                          detector_level(c.mean_square[1], sr, k_rms, b)};

  const float kf = step_link(c);
  const float linked_level = std::isnan(level[0]) ? level[1] : std::max(level[0], level[1]);
  const float g = compressor_gain_step(c.linked, linked_level);
  const float makeup = c.linked.makeup_gain;
  float gain_left, gain_right;
  if (kf == 1.0f) {
    gain_left = gain_right = gain_factor(c, g) * makeup;
    c.gain_reduction_db = g;
  } else {
    const float gl = compressor_gain_step(c.left, level[0]);
    const float gr = compressor_gain_step(c.right, level[1]);
    const float gl2 = gl + kf * (g - gl);
    const float gr2 = gr + kf * (g - gr);
    gain_left = gain_factor(c, gl2) * makeup;
    gain_right = (gr2 == gl2 ? gain_factor(c, gl2) : gain_of(gr2)) * makeup;
    c.gain_reduction_db = std::min(gl2, gr2);
  }

  const float listen = step_listen(c);
  return CompressorOutput{left, right, gain_left, gain_right, static_cast<float>(sl), static_cast<float>(sr), listen};
}

// Flattened: the glides, filters and gain step inline into one loop body.
[[gnu::flatten]] CompressorOutput studio_compressor_process_mono(StudioCompressor& c, float x) {
  c.started = true;
  float right = x;
  apply_channels(c, x, right);

  double s = std::isfinite(x) ? static_cast<double>(x) : 0.0;
  filters::cut_filter_pair_process_mono(c.sidechain, s);

  const double k_rms = smoother_step(c.rms_coef);
  const double b = smoother_step(c.blend);
  const float level = detector_level(c.mean_square[0], s, k_rms, b);
  c.mean_square[1] = c.mean_square[0];

  const float kf = step_link(c);
  const float g = compressor_gain_step(c.linked, level);
  float gain;
  if (kf == 1.0f) {
    gain = gain_factor(c, g) * c.linked.makeup_gain;
    c.gain_reduction_db = g;
  } else {
    const float gl = compressor_gain_step(c.left, level);
    c.right.gain_db = c.left.gain_db;
    c.right.program_level = c.left.program_level;
    c.right.hold_countdown = c.left.hold_countdown;
    const float gl2 = gl + kf * (g - gl);
    gain = gain_factor(c, gl2) * c.linked.makeup_gain;
    c.gain_reduction_db = gl2;
  }

  const float listen = step_listen(c);
  const auto side = static_cast<float>(s);
  return CompressorOutput{x, x, gain, gain, side, side, listen};
}

namespace {

// A glide whose next step leaves it where it is stays there: its value holds
// for a whole block.
bool settled(const Smoother& s) {
  Smoother next = s;
  return smoother_step(next) == s.current;
}

bool listen_settled(const StudioCompressor& c) {
  Smoother next = c.listen;
  smoother_step(next);
  if (next.target == 0.0 && next.current < 1e-8) next.current = 0.0;
  return next.current == c.listen.current;
}

// A sidechain section that is faded out, or fully in with a settled
// coefficient.
struct SettledSection {
  bool on = false;
  double d = 0.0;  // glide position, the same every frame
  double g = 0.0;  // coefficient
};

bool section_settled(const filters::CutFilterSection& s, SettledSection& out) {
  if (s.enable.target == 0.0) {
    out.on = false;
    return s.enable.current == 0.0;
  }
  Smoother enable = s.enable;
  Smoother coefficient = s.coefficient;
  out.on = true;
  out.d = smoother_step(enable);
  out.g = smoother_step(coefficient);
  return out.d == s.enable.current && out.g == s.coefficient.current;
}

// The sidechain sections and the detector over a block of kChannels
// channels (the first ones of the compressor's two), in one loop, so that
// the recursions of sections, channels and detector overlap instead of
// running one after another. s: the channels' samples, filtered in place;
// level: their detector levels.
template <std::size_t kChannels>
void sidechain_block(StudioCompressor& c, const SettledSection& low, const SettledSection& high,
                     double (&s)[kChannels][kCompressorBlock], float (&level)[kChannels][kCompressorBlock],
                     std::size_t n) {
  double lo[kChannels], hi[kChannels], ms[kChannels];
  for (std::size_t ch = 0; ch < kChannels; ++ch) {
    lo[ch] = c.sidechain.low_cut.state[ch];
    hi[ch] = c.sidechain.high_cut.state[ch];
    ms[ch] = c.mean_square[ch];
  }
  const double k_rms = c.rms_coef.current;
  const double b = c.blend.current;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t ch = 0; ch < kChannels; ++ch) {
      double x = s[ch][i];
      if (low.on) x = filters::cut_section_sample(lo[ch], x, low.d, low.g, true);
      if (high.on) x = filters::cut_section_sample(hi[ch], x, high.d, high.g, false);
      s[ch][i] = x;
      level[ch][i] = detector_level(ms[ch], x, k_rms, b);
    }
  }
  // A section faded out holds no state; with one channel the right state
  // follows the left.
  for (std::size_t ch = 0; ch < 2; ++ch) {
    const std::size_t from = std::min(ch, kChannels - 1);
    c.sidechain.low_cut.state[ch] = low.on ? lo[from] : 0.0;
    c.sidechain.high_cut.state[ch] = high.on ? hi[from] : 0.0;
    c.mean_square[ch] = ms[from];
  }
}

// The gain targets of a block of levels.
// target_of_db four levels at a time, the same operations in each lane
// (both sides of the knee are computed and one is picked); reads and
// writes up to n rounded up to 4.
void targets_of_levels(const CompressorChannel& ch, const float* level, float* target, std::size_t n) {
  levels_db(ch, level, target, n);
  const float threshold = ch.settings.threshold_db;
  const float slope = 1.0f / ch.settings.ratio - 1.0f;
  const float knee = ch.settings.knee_db;
  const float limit = ch.reduction_limit_db;
  const I4 abs_mask = {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff};
  for (std::size_t i = 0; i < n; i += 4) {
    const F4 over = f4_load(target + i) - threshold;
    const F4 zero = {};
    F4 t = over > 0.0f ? slope * over : zero;
    if (knee > 0.0f) {
      const F4 magnitude = reinterpret_cast<F4>(reinterpret_cast<I4>(over) & abs_mask);
      const F4 k = over + knee / 2.0f;
      const F4 curve = slope * k * k / (2.0f * knee);
      t = magnitude < knee / 2.0f ? curve : t;
    }
    if (limit > 0.0f) {
      const F4 floor = zero - limit;
      t = t != t ? floor : (t < floor ? floor : t);
    }
    f4_store(target + i, t);
  }
}

// The gain recursion of one channel over a block of targets.
void follow_targets(CompressorChannel& ch, const float* target, float* gain, std::size_t n) {
  if (ch.program_release == 0.0f && ch.hold_samples == 0 && ch.hold_countdown == 0) {
    // Neither hold nor program release: the attack or the release
    // coefficient, and the countdown stays at 0.
    float g = ch.gain_db;
    const float attack = ch.attack_coef;
    const float release = ch.release_coef;
    for (std::size_t i = 0; i < n; ++i) {
      const float t = target[i];
      const float coef = t < 0.0f && g >= t ? attack : release;
      g = g + (t - g) * coef;
      gain[i] = g;
    }
    ch.gain_db = g;
    ch.program_level = 0.0f;
    return;
  }
  for (std::size_t i = 0; i < n; ++i) gain[i] = follow_target(ch, target[i]);
}

// The block with every glide settled, stage by stage.
// Linear gains, makeup included, of a block of gains in dB; reads g up to
// n rounded up to 4.
void linear_gains(const StudioCompressor& c, const float* g, float* gain, std::size_t n) {
  const float makeup = c.linked.makeup_gain;
  for (std::size_t i = 0; i < n; i += 4) f4_store(gain + i, exp_of(f4_load(g + i) * kNepersPerDb) * makeup);
}

// What gain_factor keeps of the block's last frame.
void remember_gain(StudioCompressor& c, float g) {
  c.last_gain_db = g;
  c.last_gain = gain_of(g);
}

// The block's outputs, one array per field.
struct BlockOutputs {
  float* gain;
  float* sidechain;
  float* listen;
};

void mono_block_settled(StudioCompressor& c, const float* x, std::size_t n, const SettledSection& low,
                        const SettledSection& high, const BlockOutputs& out) {
  c.started = true;
  // The channels control leaves equal channels as they are, so only its
  // (settled) glide would move, and it does not.
  double sides[1][kCompressorBlock];
  double* s = sides[0];
  for (std::size_t i = 0; i < n; ++i) s[i] = std::isfinite(x[i]) ? static_cast<double>(x[i]) : 0.0;
  float levels[1][kCompressorBlock] = {};  // zeros past n: the four-lane stages read them
  const float* level = levels[0];
  sidechain_block(c, low, high, sides, levels, n);

  float target[kCompressorBlock];
  float g[kCompressorBlock] = {};
  targets_of_levels(c.linked, level, target, n);
  follow_targets(c.linked, target, g, n);

  const float kf = static_cast<float>(c.link.current);
  if (kf != 1.0f) {
    float gl[kCompressorBlock];
    if (c.left.settings != c.linked.settings || c.left.reduction_limit_db != c.linked.reduction_limit_db ||
        c.left.quiet_level != c.linked.quiet_level) {
      targets_of_levels(c.left, level, target, n);
    }
    follow_targets(c.left, target, gl, n);
    for (std::size_t i = 0; i < n; ++i) g[i] = gl[i] + kf * (g[i] - gl[i]);
    c.right.gain_db = c.left.gain_db;
    c.right.program_level = c.left.program_level;
    c.right.hold_countdown = c.left.hold_countdown;
  }
  linear_gains(c, g, out.gain, n);
  if (n > 0) {
    c.gain_reduction_db = g[n - 1];
    remember_gain(c, g[n - 1]);
  }

  const auto listen = static_cast<float>(c.listen.current);
  for (std::size_t i = 0; i < n; ++i) {
    out.sidechain[i] = static_cast<float>(s[i]);
    out.listen[i] = listen;
  }
}

// The per-channel gains of a block of one channel's levels, blended toward
// the linked gains by the link amount kf.
void unlinked_gains(CompressorChannel& ch, const float* level, const float* g, float kf, float* blended,
                    std::size_t n) {
  float target[kCompressorBlock];
  float own[kCompressorBlock];
  targets_of_levels(ch, level, target, n);
  follow_targets(ch, target, own, n);
  for (std::size_t i = 0; i < n; ++i) blended[i] = own[i] + kf * (g[i] - own[i]);
}

// The mono block on the mid signal stands for the stereo frames when the
// channels control sums them and every state it would step twice is equal
// between the channels.
bool channels_alike(const StudioCompressor& c) {
  const auto same = [](const CompressorChannel& a, const CompressorChannel& b) {
    return a.gain_db == b.gain_db && a.program_level == b.program_level && a.hold_countdown == b.hold_countdown &&
           a.settings == b.settings && a.reduction_limit_db == b.reduction_limit_db && a.quiet_level == b.quiet_level &&
           a.hold_samples == b.hold_samples && a.program_release == b.program_release;
  };
  return c.mean_square[0] == c.mean_square[1] && c.sidechain.low_cut.state[0] == c.sidechain.low_cut.state[1] &&
         c.sidechain.high_cut.state[0] == c.sidechain.high_cut.state[1] && same(c.left, c.right);
}

// The stereo block with every glide settled, stage by stage.
void stereo_block_settled(StudioCompressor& c, const float* left, const float* right, std::size_t n,
                          const SettledSection& low, const SettledSection& high, CompressorStereoBlockOutput& out) {
  const double width = c.channels.current;
  if (width == 0.0 && channels_alike(c)) {
    for (std::size_t i = 0; i < n; ++i) {
      out.left[i] = static_cast<float>((static_cast<double>(left[i]) + static_cast<double>(right[i])) / 2.0);
    }
    mono_block_settled(c, out.left.data(), n, low, high,
                       BlockOutputs{out.gain_left.data(), out.sidechain_left.data(), out.listen.data()});
    std::copy_n(out.left.data(), n, out.right.data());
    std::copy_n(out.gain_left.data(), n, out.gain_right.data());
    std::copy_n(out.sidechain_left.data(), n, out.sidechain_right.data());
    return;
  }
  c.started = true;
  for (std::size_t i = 0; i < n; ++i) {
    float l = left[i], r = right[i];
    if (width != 1.0) {
      const double m = (static_cast<double>(l) + static_cast<double>(r)) / 2.0;
      if (width == 0.0) {
        l = r = static_cast<float>(m);
      } else {
        l = static_cast<float>(m + width * (l - m));
        r = static_cast<float>(m + width * (r - m));
      }
    }
    out.left[i] = l;
    out.right[i] = r;
  }
  double sides[2][kCompressorBlock];
  double* sl = sides[0];
  double* sr = sides[1];
  for (std::size_t i = 0; i < n; ++i) {
    sl[i] = std::isfinite(out.left[i]) ? static_cast<double>(out.left[i]) : 0.0;
    sr[i] = std::isfinite(out.right[i]) ? static_cast<double>(out.right[i]) : 0.0;
  }
  // Zeros past n: the four-lane stages read them.
  float levels[2][kCompressorBlock] = {};
  const float* level_l = levels[0];
  const float* level_r = levels[1];
  sidechain_block(c, low, high, sides, levels, n);
  float level[kCompressorBlock] = {};
  for (std::size_t i = 0; i < n; ++i) {
    level[i] = std::isnan(level_l[i]) ? level_r[i] : std::max(level_l[i], level_r[i]);
  }

  float target[kCompressorBlock];
  float g[kCompressorBlock] = {};
  targets_of_levels(c.linked, level, target, n);
  follow_targets(c.linked, target, g, n);

  const float kf = static_cast<float>(c.link.current);
  if (kf == 1.0f) {
    linear_gains(c, g, out.gain_left.data(), n);
    std::copy_n(out.gain_left.data(), n, out.gain_right.data());
    if (n > 0) {
      c.gain_reduction_db = g[n - 1];
      remember_gain(c, g[n - 1]);
    }
  } else {
    float gl[kCompressorBlock] = {}, gr[kCompressorBlock] = {};
    unlinked_gains(c.left, level_l, g, kf, gl, n);
    unlinked_gains(c.right, level_r, g, kf, gr, n);
    linear_gains(c, gl, out.gain_left.data(), n);
    linear_gains(c, gr, out.gain_right.data(), n);
    if (n > 0) {
      c.gain_reduction_db = std::min(gl[n - 1], gr[n - 1]);
      remember_gain(c, gl[n - 1]);
    }
  }

  const auto listen = static_cast<float>(c.listen.current);
  for (std::size_t i = 0; i < n; ++i) {
    out.sidechain_left[i] = static_cast<float>(sl[i]);
    out.sidechain_right[i] = static_cast<float>(sr[i]);
    out.listen[i] = listen;
  }
}

bool block_settled(const StudioCompressor& c, SettledSection& low, SettledSection& high) {
  return settled(c.channels) && settled(c.rms_coef) && settled(c.blend) && settled(c.link) && listen_settled(c) &&
         section_settled(c.sidechain.low_cut, low) && section_settled(c.sidechain.high_cut, high);
}

}  // namespace

void studio_compressor_process_stereo_block(StudioCompressor& c, std::span<const float> left,
                                            std::span<const float> right, CompressorStereoBlockOutput& out) {
  const std::size_t n = std::min({left.size(), right.size(), kCompressorBlock});
  SettledSection low, high;
  if (block_settled(c, low, high)) {
    stereo_block_settled(c, left.data(), right.data(), n, low, high, out);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const CompressorOutput o = studio_compressor_process(c, left[i], right[i]);
    out.left[i] = o.left;
    out.right[i] = o.right;
    out.gain_left[i] = o.gain_left;
    out.gain_right[i] = o.gain_right;
    out.sidechain_left[i] = o.sidechain_left;
    out.sidechain_right[i] = o.sidechain_right;
    out.listen[i] = o.listen;
  }
}

void studio_compressor_process_mono_block(StudioCompressor& c, std::span<const float> x, CompressorBlockOutput& out) {
  const std::size_t n = std::min(x.size(), kCompressorBlock);
  SettledSection low, high;
  if (block_settled(c, low, high)) {
    mono_block_settled(c, x.data(), n, low, high,
                       BlockOutputs{out.gain.data(), out.sidechain.data(), out.listen.data()});
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const CompressorOutput o = studio_compressor_process_mono(c, x[i]);
    out.gain[i] = o.gain_left;
    out.sidechain[i] = o.sidechain_left;
    out.listen[i] = o.listen;
  }
}

void studio_compressor_reset(StudioCompressor& c) {
  c.started = false;
  for (CompressorChannel* ch : {&c.linked, &c.left, &c.right}) {
    ch->gain_db = 0.0f;
    ch->program_level = 0.0f;
    ch->hold_countdown = 0;
  }
  for (Smoother* s : {&c.rms_coef, &c.blend, &c.link, &c.listen, &c.channels}) smoother_jump(*s);
  filters::cut_filter_pair_snap(c.sidechain);
  c.mean_square[0] = c.mean_square[1] = 0.0;
  c.gain_reduction_db = 0.0f;
}

void band_compressor_set_record(BandCompressor& out, const BandCompressorRecord& band, float stereo_link) {
  const CompressorSettings settings{band.threshold_db, band.reduction_cap_db == 0.0f ? 1.0f : band.ratio,
                                    band.attack_ms,    band.release_ms,
                                    band.knee_db,      band.makeup_db};
  studio_compressor_set_settings(out.compressor, settings);
  CompressorParams p;
  p.sidechain_low_cut_hz = 0.0f;
  p.sidechain_high_cut_hz = 0.0f;
  p.rms_average_ms = band.rms_time_ms;
  p.peak_rms_blend = band.rms_blend;
  p.reduction_limit_db = band.reduction_cap_db;
  p.gain_hold_ms = 0.0f;
  p.program_release = 0.0f;
  p.stereo_link = stereo_link;
  p.listen = false;
  studio_compressor_apply_params(out.compressor, p);
}

BandCompressor band_compressor_new(const BandCompressorRecord& band, float sample_rate_hz, float stereo_link) {
  BandCompressor out;
  out.compressor = studio_compressor_new(CompressorSettings{}, sample_rate_hz);
  band_compressor_set_record(out, band, stereo_link);
  out.floor_makeup_db = band.makeup_db;
  out.floor_cap_db = band.reduction_cap_db;
  out.gain_floor = db_to_gain_f32(band.makeup_db - band.reduction_cap_db);
  return out;
}

void band_compressor_set_floor(BandCompressor& band, float makeup_db, float reduction_cap_db) {
  if (makeup_db == band.floor_makeup_db && reduction_cap_db == band.floor_cap_db) return;
  band.floor_makeup_db = makeup_db;
  band.floor_cap_db = reduction_cap_db;
  band.gain_floor = db_to_gain_f32(makeup_db - reduction_cap_db);
}

}  // namespace fx_core::dynamics
