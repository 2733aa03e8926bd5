#include "fx-core/reverb/room.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

#include "fx-core/dsp_math.hpp"
#include "fx-core/envelope/defaults.hpp"

namespace fx_core::reverb {
namespace hi = fx_core::history;
namespace {

constexpr std::array<double, 4> kEarlyTapsLeftMs = {3.7, 8.6, 16.1, 27.3};
constexpr std::array<double, 4> kEarlyTapsRightMs = {4.9, 10.1, 19.8, 31.7};
constexpr std::array<float, 4> kEarlyGains = {0.57f, -0.29f, 0.22f, 0.15f};
constexpr std::array<double, 6> kDiffuserMs = {2.31, 4.93, 8.17, 2.83, 5.59, 9.71};
constexpr std::array<float, 3> kDiffuserCoefs = {0.71f, -0.67f, 0.64f};
constexpr std::array<double, 2> kCrossLeftMs = {7.9, 15.6};   // read from the right early line
constexpr std::array<double, 2> kCrossRightMs = {9.1, 20.6};  // read from the left early line
constexpr std::array<double, kRoomLines> kLineMs = {21.48, 25.77, 31.23, 36.1, 41.65, 48.73, 55.9, 62.98};
constexpr std::array<float, kRoomLines> kRightSigns = {1, -1, 1, -1, -1, 1, -1, 1};
constexpr std::array<bool, kRoomLines> kInjectSide = {false, true, false, true, true, false, true, false};
constexpr float kHalfSqrtHalf = 0.35355338f;
constexpr double kLn1000 = 6.907755278982137;

// Histories in layout order.
constexpr std::size_t kPredelay = 0;  // left, right
constexpr std::size_t kEarly = 2;     // left, right
constexpr std::size_t kDiffuser = 4;  // three left, three right
constexpr std::size_t kLine = 10;

double rate_of(float sample_rate_hz) { return stereo::processor_rate_hz(sample_rate_hz); }

// Exact one-pole low-pass coefficient at f, limited to 0.45 fs.
float exact_one_pole(double f, double fs) {
  return static_cast<float>(one_pole_lowpass_coefficient(std::min(f, 0.45 * fs), fs));
}

float tpt_gain(double f, double fs) {
  const double t = std::tan(std::numbers::pi * std::min(f, 0.45 * fs) / fs);
  return static_cast<float>(t / (1.0 + t));
}

// Parameters used as delays are held inside the ranges the layout holds.
double clamped_size(double v) { return std::isfinite(v) ? std::clamp(v, 0.5, 2.0) : 1.0; }
double clamped_predelay_ms(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 250.0) : 0.0; }
double clamped_depth_ms(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 2.0) : 0.0; }

void update_ducking(RoomReverb& r) {
  r.duck_factor = static_cast<float>(std::pow(10.0, r.duck_depth_db / 20.0) - 1.0);
  r.duck_release = static_cast<float>(1.0 - std::exp(-1000.0 / (r.fs * r.duck_recovery_ms)));
}

// Recomputes the decay gains and filter coefficients when a watched value
// changed.
void update_coefficients(RoomReverb& r, double current_size) {
  const auto& p = r.params;
  const std::array<double, 8> w = {p[kRoomDecayS],    current_size,       p[kRoomHighRatio],
                                   p[kRoomCrossoverHz], p[kRoomLowCutHz],  p[kRoomHighCutHz],
                                   r.acoustic ? r.bass_ratio : 1.0, r.acoustic ? r.bass_crossover_hz : 0.0};
  if (w == r.watched) return;
  r.watched = w;
  const double fs = r.fs;
  const double low_cut = p[kRoomLowCutHz];
  r.low_cut_coef = low_cut > 0.0 ? static_cast<float>(one_pole_exp_coefficient(low_cut, fs)) : 0.0f;
  r.high_cut_coef = exact_one_pole(p[kRoomHighCutHz], fs);
  const double rt60 = p[kRoomDecayS];
  if (!r.acoustic) {
    r.crossover_coef = exact_one_pole(p[kRoomCrossoverHz], fs);
    for (std::size_t k = 0; k < kRoomLines; ++k) {
      const double t = kLineMs[k] * current_size * 0.001;
      const double a = std::exp(-kLn1000 * t / rt60);
      const double b = std::exp(-kLn1000 * t / (rt60 * p[kRoomHighRatio]));
      r.gain_a_minus_b[k] = static_cast<float>(a - b);
      r.gain_b[k] = static_cast<float>(b);
    }
  } else {
    r.bass_crossover_g = tpt_gain(r.bass_crossover_hz, fs);
    r.treble_crossover_g = tpt_gain(p[kRoomCrossoverHz], fs);
    for (std::size_t k = 0; k < kRoomLines; ++k) {
      const double n = std::round(kLineMs[k] * current_size * r.samples_per_ms);
      const double m = -kLn1000 * n / fs / rt60;
      r.gain_bass[k] = static_cast<float>(std::exp(m / r.bass_ratio));
      r.gain_mid[k] = static_cast<float>(std::exp(m));
      r.gain_treble[k] = static_cast<float>(std::exp(m / p[kRoomHighRatio]));
    }
  }
}

void store_acoustic(RoomReverb& r, std::span<const double> a) {
  if (a.size() < kAcousticRoomParamCount) std::abort();
  auto& p = r.params;
  p[kRoomDryWet] = a[kAcDryWet];
  p[kRoomPredelayMs] = a[kAcPredelayMs];
  p[kRoomDecayS] = a[kAcMidDecayS];
  p[kRoomSize] = a[kAcSize];
  p[kRoomDiffusion] = a[kAcDiffusion];
  p[kRoomEarlyLate] = a[kAcEarlyLate];
  p[kRoomHighRatio] = a[kAcTrebleRatio];
  p[kRoomCrossoverHz] = a[kAcTrebleCrossoverHz];
  p[kRoomLowCutHz] = a[kAcLowCutHz];
  p[kRoomHighCutHz] = a[kAcHighCutHz];
  p[kRoomWidth] = a[kAcTailWidth];
  p[kRoomModRateHz] = a[kAcModRateHz];
  p[kRoomModDepthMs] = a[kAcModDepthMs];
  r.reflection_width = a[kAcReflectionWidth];
  r.bass_ratio = a[kAcBassRatio];
  r.bass_crossover_hz = a[kAcBassCrossoverHz];
}

void settle_position(RoomReverb& r) {
  r.predelay_samples = clamped_predelay_ms(r.params[kRoomPredelayMs]) * r.samples_per_ms;
  r.size = clamped_size(r.params[kRoomSize]);
  r.predelay_fade.snap(r.predelay_samples);
  r.size_fade.snap(r.size);
}

// Moves v toward target by at most max_step.
double slew(double v, double target, double max_step) {
  return v + std::clamp(target - v, -max_step, max_step);
}

// The reflection taps at a size scale (samples per ms times size): four
// early taps per side, then the two cross taps of each side.
template <std::size_t N>
void place_taps(hi::CubicTap* out, const std::array<double, N>& taps_ms, double scale) {
  for (std::size_t i = 0; i < N; ++i) out[i] = hi::cubic_tap(taps_ms[i] * scale);
}

void place_reflection_taps(RoomReverb& r, double scale) {
  place_taps(r.reflection_taps.data(), kEarlyTapsLeftMs, scale);
  place_taps(r.reflection_taps.data() + 4, kEarlyTapsRightMs, scale);
  place_taps(r.reflection_taps.data() + 8, kCrossLeftMs, scale);
  place_taps(r.reflection_taps.data() + 10, kCrossRightMs, scale);
  r.reflection_scale = scale;
}

float cubic_sum(const hi::HistoryBuffer& h, const hi::CubicTap* taps) {
  float e = 0.0f;
  for (std::size_t i = 0; i < 4; ++i) e += kEarlyGains[i] * hi::history_read_cubic(h, taps[i]);
  return e;
}

float cross_reflection(const hi::HistoryBuffer& h, const hi::CubicTap* taps) {
  return 0.24f * hi::history_read_cubic(h, taps[0]) - 0.12f * hi::history_read_cubic(h, taps[1]);
}

// Reflection reads at a scale: the placed taps when it is theirs.
template <std::size_t N, class Sum>
float reflection_read(const RoomReverb& r, std::size_t first, const std::array<double, N>& taps_ms, double scale,
                      Sum sum) {
  if (scale == r.reflection_scale) return sum(r.reflection_taps.data() + first);
  std::array<hi::CubicTap, N> taps;
  place_taps(taps.data(), taps_ms, scale);
  return sum(taps.data());
}

// Blends a read at the previous and the current value by w.
template <class Read>
float blended(double previous, double current, float w, Read read) {
  if (w == 1.0f) return read(current);
  const float a = read(previous);
  return a + (read(current) - a) * w;
}

}  // namespace

rk::expected<hi::HistoryLayout, hi::StorageError> room_layout(float sample_rate_hz) {
  std::array<double, kRoomHistoryCount> ms{};
  ms[0] = ms[1] = 250.0;
  ms[2] = 54.6;
  ms[3] = 63.4;
  std::copy(kDiffuserMs.begin(), kDiffuserMs.end(), ms.begin() + kDiffuser);
  for (std::size_t k = 0; k < kRoomLines; ++k) ms[kLine + k] = 2.0 * kLineMs[k] + 2.0;
  return hi::history_layout_from_ms(ms, rate_of(sample_rate_hz));
}

RoomReverb room_new(const hi::HistoryLayout& layout, std::span<const double> params) {
  if (layout.lengths.size() != kRoomHistoryCount) std::abort();
  RoomReverb r;
  r.histories = hi::alloc_history_group(layout);
  r.fs = rate_of(static_cast<float>(layout.sample_rate));
  r.samples_per_ms = r.fs * 0.001;
  for (std::size_t k = 0; k < kRoomLines; ++k) r.line_samples[k] = kLineMs[k] * r.samples_per_ms;
  for (std::size_t i = 0; i < 6; ++i) r.diffuser_samples[i] = kDiffuserMs[i] * r.samples_per_ms;
  r.countdown_reload = static_cast<std::uint32_t>(std::floor(r.fs / 2000.0));
  const std::size_t crossfade = static_cast<std::size_t>(std::round(0.024 * r.fs));
  r.predelay_fade.length = crossfade;
  r.size_fade.length = crossfade;
  room_set_params(r, params);
  settle_position(r);
  r.watched.fill(std::numeric_limits<double>::quiet_NaN());
  update_coefficients(r, r.size);
  return r;
}

RoomReverb acoustic_room_new(const hi::HistoryLayout& layout, std::span<const double> params) {
  if (params.size() < kAcousticRoomParamCount) std::abort();
  std::array<double, kRoomParamCount> engine{};
  RoomReverb mapped;
  store_acoustic(mapped, params);
  engine = mapped.params;
  RoomReverb r = room_new(layout, engine);
  r.acoustic = true;
  store_acoustic(r, params);
  r.duck_depth_db = params[kAcDuckDepthDb];
  r.duck_recovery_ms = params[kAcDuckRecoveryMs];
  r.duck_attack = static_cast<float>(1.0 - std::exp(-1000.0 / (6.0 * r.fs)));
  update_ducking(r);
  settle_position(r);
  r.watched.fill(std::numeric_limits<double>::quiet_NaN());
  update_coefficients(r, r.size);
  return r;
}

void room_set_params(RoomReverb& r, std::span<const double> params) {
  if (params.size() < kRoomParamCount) std::abort();
  std::copy_n(params.begin(), kRoomParamCount, r.params.begin());
}

void acoustic_room_set_params(RoomReverb& r, std::span<const double> params) {
  if (!r.acoustic) {
    std::fputs("acoustic room\n", stderr);
    std::abort();
  }
  store_acoustic(r, params);
  const double depth = params[kAcDuckDepthDb];
  const double recovery = params[kAcDuckRecoveryMs];
  if (depth != r.duck_depth_db || recovery != r.duck_recovery_ms) {
    r.duck_depth_db = depth;
    r.duck_recovery_ms = recovery;
    update_ducking(r);
  }
}

void room_reset(RoomReverb& r) {
  for (hi::HistoryBuffer& h : r.histories) hi::history_clear(h);
  r.lfo_phase = {};
  r.low_cut_state = {};
  r.high_cut_state = {};
  r.crossover_state = {};
  r.bass_state = {};
  r.treble_state = {};
  r.duck_env = 0.0f;
  settle_position(r);
  r.countdown = 0;
}

stereo::StereoFrame room_process(RoomReverb& r, float left, float right) {
  const std::array<float, 2> in = {std::isfinite(left) ? left : 0.0f, std::isfinite(right) ? right : 0.0f};
  const auto& p = r.params;
  const double u = r.samples_per_ms;

  // 1. Predelay and size movement.
  double pre_prev, pre_cur, size_prev, size_cur, size_now;
  float w_pre = 1.0f, w_size = 1.0f;
  if (!r.acoustic) {
    r.predelay_samples = slew(r.predelay_samples, clamped_predelay_ms(p[kRoomPredelayMs]) * u, 0.45);
    r.size = slew(r.size, clamped_size(p[kRoomSize]), 0.25 / (62.98 * u));
    pre_prev = pre_cur = r.predelay_samples;
    size_prev = size_cur = size_now = r.size;
  } else {
    r.predelay_fade.request(clamped_predelay_ms(p[kRoomPredelayMs]) * u);
    r.size_fade.request(clamped_size(p[kRoomSize]));
    w_pre = r.predelay_fade.step_weight();
    w_size = r.size_fade.step_weight();
    pre_prev = r.predelay_fade.previous;
    pre_cur = r.predelay_fade.current;
    size_prev = r.size_fade.previous;
    size_cur = r.size_fade.current;
    size_now = size_prev + (size_cur - size_prev) * w_size;
  }

  if (size_cur * u != r.reflection_scale) place_reflection_taps(r, size_cur * u);

  // 2. Decimated coefficient update.
  if (r.countdown == 0) {
    update_coefficients(r, size_now);
    r.countdown = r.countdown_reload;
  }
  --r.countdown;

  // 3. Cross reflections (acoustic), read before this frame's writes.
  std::array<float, 2> cross{};
  if (r.acoustic) {
    const hi::HistoryBuffer& early_l = r.histories[kEarly];
    const hi::HistoryBuffer& early_r = r.histories[kEarly + 1];
    cross[0] = blended(size_prev * u, size_cur * u, w_size, [&](double s) {
      return reflection_read(r, 8, kCrossLeftMs, s, [&](const hi::CubicTap* t) { return cross_reflection(early_r, t); });
    });
    cross[1] = blended(size_prev * u, size_cur * u, w_size, [&](double s) {
      return reflection_read(r, 10, kCrossRightMs, s, [&](const hi::CubicTap* t) { return cross_reflection(early_l, t); });
    });
  }

  // 4. Per channel: low cut, predelay, early reflections, diffusion.
  std::array<float, 2> early{};
  std::array<float, 2> diffused{};
  const float diffusion = static_cast<float>(p[kRoomDiffusion]);
  for (std::size_t c = 0; c < 2; ++c) {
    float x = in[c];
    if (r.low_cut_coef != 0.0f) {
      r.low_cut_state[c] = flush_below_normal(r.low_cut_state[c] + r.low_cut_coef * (x - r.low_cut_state[c]));
      x -= r.low_cut_state[c];
    }
    hi::HistoryBuffer& pre = r.histories[kPredelay + c];
    const float pd = blended(pre_prev, pre_cur, w_pre, [&](double d) { return hi::history_read_subsample(pre, d, x); });
    hi::history_write(pre, x);

    hi::HistoryBuffer& er = r.histories[kEarly + c];
    const auto& taps = c == 0 ? kEarlyTapsLeftMs : kEarlyTapsRightMs;
    early[c] = blended(size_prev * u, size_cur * u, w_size, [&](double s) {
      return reflection_read(r, 4 * c, taps, s, [&](const hi::CubicTap* t) { return cubic_sum(er, t); });
    });
    hi::history_write(er, pd);

    float y = pd;
    for (std::size_t i = 0; i < 3; ++i) {
      hi::HistoryBuffer& h = r.histories[kDiffuser + 3 * c + i];
      const float g = kDiffuserCoefs[i] * diffusion;
      const float d = hi::history_read_linear(h, r.diffuser_samples[3 * c + i]);
      const float v = flush_below_normal(y + g * d);
      hi::history_write(h, v);
      y = d - g * v;
    }
    diffused[c] = pd + (y - pd) * diffusion;
  }

  // 5. Network line reads with their modulation and decay.
  const double theta1 = 2.0 * std::numbers::pi * r.lfo_phase[0];
  const double theta2 = 2.0 * std::numbers::pi * r.lfo_phase[1];
  const double rate_hz = p[kRoomModRateHz];
  for (std::size_t i = 0; i < 2; ++i) {
    r.lfo_phase[i] += rate_hz * (i == 0 ? 1.0 : 1.317) / r.fs;
    if (r.lfo_phase[i] >= 1.0) r.lfo_phase[i] -= 1.0;
  }
  const double depth = clamped_depth_ms(p[kRoomModDepthMs]) * u;
  // The LFO in single precision: its error (1e-7 of the depth, a few
  // samples at most) is far below any audible or measurable change.
  const float t1 = static_cast<float>(theta1);
  const float t2 = static_cast<float>(theta2);
  const double s1 = std::sin(t1), c1 = std::cos(t1), s2 = std::sin(t2), c2 = std::cos(t2);
  const std::array<double, kRoomLines> mod = {depth * s1, -depth * c1, -depth * s1, depth * c1,
                                              depth * s2, -depth * c2, -depth * s2, depth * c2};
  if (r.acoustic && size_now != r.whole_delay_size) {
    for (std::size_t k = 0; k < kRoomLines; ++k) r.whole_delay[k] = std::round(size_now * r.line_samples[k]);
    r.whole_delay_size = size_now;
  }
  std::array<float, kRoomLines> tap{};
  std::array<float, kRoomLines> decayed{};
  for (std::size_t k = 0; k < kRoomLines; ++k) {
    const hi::HistoryBuffer& h = r.histories[kLine + k];
    if (!r.acoustic) {
      const float l = hi::history_read_linear(h, size_now * r.line_samples[k] + mod[k]);
      r.crossover_state[k] = flush_below_normal(r.crossover_state[k] + (l - r.crossover_state[k]) * r.crossover_coef);
      tap[k] = l;
      decayed[k] = l * r.gain_b[k] + r.crossover_state[k] * r.gain_a_minus_b[k];
    } else {
      const double whole = r.whole_delay[k];
      const float rv = h.at_delay(static_cast<std::uint64_t>(whole));
      tap[k] = mod[k] != 0.0 ? hi::history_read_cubic(h, whole + mod[k]) : rv;
      const float vb = (rv - r.bass_state[k]) * r.bass_crossover_g;
      const float lp_b = r.bass_state[k] + vb;
      r.bass_state[k] = flush_below_normal(lp_b + vb);
      const float vt = (rv - r.treble_state[k]) * r.treble_crossover_g;
      const float lp_t = r.treble_state[k] + vt;
      r.treble_state[k] = flush_below_normal(lp_t + vt);
      decayed[k] = lp_b * (r.gain_bass[k] - r.gain_mid[k]) + lp_t * (r.gain_mid[k] - r.gain_treble[k]) +
                   rv * r.gain_treble[k];
    }
  }

  // 6. Tails from the line reads.
  float tail_l = 0.0f, tail_r = 0.0f;
  for (std::size_t k = 0; k < kRoomLines; ++k) {
    tail_l += tap[k] * kHalfSqrtHalf;
    tail_r += kRightSigns[k] * tap[k] * kHalfSqrtHalf;
  }

  // 7. Hadamard mixing and injection.
  std::array<float, kRoomLines> h = decayed;
  for (std::size_t span = 1; span < kRoomLines; span *= 2) {
    for (std::size_t i = 0; i < kRoomLines; i += 2 * span) {
      for (std::size_t j = i; j < i + span; ++j) {
        const float a = h[j], b = h[j + span];
        h[j] = a + b;
        h[j + span] = a - b;
      }
    }
  }
  const float mid = (diffused[0] + diffused[1]) * kHalfSqrtHalf * 0.67f;
  const float side = (diffused[0] - diffused[1]) * kHalfSqrtHalf * 0.67f;
  for (std::size_t k = 0; k < kRoomLines; ++k) {
    hi::history_write(r.histories[kLine + k], flush_below_normal(h[k] * kHalfSqrtHalf + (kInjectSide[k] ? side : mid)));
  }

  // 8. Early signal (and acoustic widths).
  float el = early[0], erv = early[1];
  if (r.acoustic) {
    el = 0.89f * early[0] + cross[0];
    erv = 0.89f * early[1] + cross[1];
    const auto widen = [](float& a, float& b, double width) {
      if (width == 1.0) return;
      const float m = (a + b) * 0.5f;
      const float s = (a - b) * 0.5f * static_cast<float>(width);
      a = m + s;
      b = m - s;
    };
    widen(el, erv, r.reflection_width);
    widen(tail_l, tail_r, p[kRoomWidth]);
  }

  // 9. Wet: balance, high cut, ducking.
  const float balance = static_cast<float>(p[kRoomEarlyLate]);
  std::array<float, 2> wet = {tail_l * balance + el * (1.0f - balance), tail_r * balance + erv * (1.0f - balance)};
  for (std::size_t c = 0; c < 2; ++c) {
    r.high_cut_state[c] = flush_below_normal(r.high_cut_state[c] + (wet[c] - r.high_cut_state[c]) * r.high_cut_coef);
    wet[c] = r.high_cut_state[c];
  }
  if (r.acoustic) {
    const float level = std::max(std::fabs(in[0]), std::fabs(in[1]));
    const float target = level / (0.125f + level);
    r.duck_env = flush_below_normal(r.duck_env + (target - r.duck_env) * (r.duck_env < target ? r.duck_attack : r.duck_release));
    const float duck = 1.0f / (r.duck_env * r.duck_factor + 1.0f);
    wet[0] *= duck;
    wet[1] *= duck;
  }

  // 10. Mix.
  const double mix = p[kRoomDryWet];
  if (mix == 0.0) return {in[0], in[1]};
  if (!r.acoustic && p[kRoomWidth] != 1.0) {
    const float m = (wet[0] + wet[1]) * 0.5f;
    const float s = (wet[0] - wet[1]) * 0.5f * static_cast<float>(p[kRoomWidth]);
    wet = {m + s, m - s};
  }
  const float mf = static_cast<float>(mix);
  return {in[0] * (1.0f - mf) + wet[0] * mf, in[1] * (1.0f - mf) + wet[1] * mf};
}

std::array<double, kRoomParamCount> room_defaults() {
  return envelope::table_defaults<kRoomParamCount>(graph::NodeCode::Room);
}

std::array<double, kAcousticRoomParamCount> acoustic_room_defaults() {
  return envelope::table_defaults<kAcousticRoomParamCount>(graph::NodeCode::AcousticRoom);
}

}  // namespace fx_core::reverb
