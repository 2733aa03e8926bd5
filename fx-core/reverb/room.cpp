#include "fx-core/reverb/room.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

#include <emmintrin.h>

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

void place_reflection_taps(std::array<hi::CubicTap, 12>& taps, double scale) {
  place_taps(taps.data(), kEarlyTapsLeftMs, scale);
  place_taps(taps.data() + 4, kEarlyTapsRightMs, scale);
  place_taps(taps.data() + 8, kCrossLeftMs, scale);
  place_taps(taps.data() + 10, kCrossRightMs, scale);
}
// The four samples around a tap as one vector, oldest first: delays
// n + 2, n + 1, n and n - 1.
inline __m128 tap_quad(const hi::HistoryBuffer& h, std::uint64_t n) {
  if (n == 0 || n + 2 > h.length) [[unlikely]] std::abort();
  // Older samples sit at lower indices: the four are contiguous unless they
  // straddle the ring's start.
  const std::uint64_t newest = h.index_at(n - 1);
  const float* s = h.samples.data();
  if (newest >= 3) [[likely]] return _mm_loadu_ps(s + (newest - 3));
  return _mm_setr_ps(s[h.index_at(n + 2)], s[h.index_at(n + 1)], s[h.index_at(n)], s[newest]);
}
inline __m128 tap_quad(const hi::HistoryBuffer& h, hi::CubicTap tap) { return tap_quad(h, tap.whole); }

// Catmull-Rom reads of four taps (their sample quads and fractions), lane
// by lane the same arithmetic as `history_read_cubic`.
inline __m128 cubic4(__m128 q0, __m128 q1, __m128 q2, __m128 q3, __m128 t) {
  _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
  const __m128 y2 = q0, y1 = q1, y0 = q2, ym = q3;
  const __m128 half = _mm_set1_ps(0.5f), two = _mm_set1_ps(2.0f), three = _mm_set1_ps(3.0f);
  const __m128 m0 = _mm_mul_ps(_mm_sub_ps(y1, ym), half);
  const __m128 m1 = _mm_mul_ps(_mm_sub_ps(y2, y0), half);
  const __m128 s = _mm_sub_ps(y1, y0);
  const __m128 a = _mm_sub_ps(_mm_add_ps(m1, m0), _mm_mul_ps(two, s));
  const __m128 b = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(three, s), _mm_mul_ps(two, m0)), m1);
  __m128 v = _mm_add_ps(_mm_mul_ps(a, t), b);
  v = _mm_add_ps(_mm_mul_ps(v, t), m0);
  return _mm_add_ps(_mm_mul_ps(v, t), y0);
}

inline __m128 fractions4(const hi::CubicTap* taps) {
  return _mm_setr_ps(taps[0].fraction, taps[1].fraction, taps[2].fraction, taps[3].fraction);
}

// |v| below the smallest normal becomes 0, lane by lane (NaN stays).
inline __m128 flush4(__m128 v) {
  const __m128 magnitude = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
  return _mm_and_ps(v, _mm_cmpnlt_ps(magnitude, _mm_set1_ps(kMinNormalF32)));
}

// The reflection reads of one frame at one set of taps: the early sum of
// each side (gains in tap order) and the cross reflections (acoustic).
struct Reflections {
  std::array<float, 2> early;
  std::array<float, 2> cross;
};

// Sample quads of one ring for taps between `shallowest` and `deepest`
// whole samples: when none of them straddles the ring's start this frame
// (one check for all), each quad is a single load.
struct RingQuads {
  const hi::HistoryBuffer& h;
  bool direct;
  __m128 operator()(hi::CubicTap tap) const {
    if (direct) return _mm_loadu_ps(h.samples.data() + (h.write_position - tap.whole - 2));
    return tap_quad(h, tap);
  }
};

RingQuads ring_quads(const hi::HistoryBuffer& h, std::uint64_t shallowest, std::uint64_t deepest) {
  return {h, shallowest >= 1 && deepest + 2 <= h.length && deepest + 2 <= h.write_position};
}

Reflections reflections_at(const RoomReverb& r, const hi::CubicTap* taps, bool cross) {
  // Taps ascend within each group: early left 0..3, early right 4..7, cross
  // left 8..9 (on the right line), cross right 10..11 (on the left line).
  const auto deepest = [&](std::size_t a, std::size_t b) { return std::max(taps[a].whole, taps[b].whole); };
  const auto shallowest = [&](std::size_t a, std::size_t b) { return std::min(taps[a].whole, taps[b].whole); };
  const RingQuads left = ring_quads(r.histories[kEarly], shallowest(0, 10), deepest(3, 11));
  const RingQuads right = ring_quads(r.histories[kEarly + 1], shallowest(4, 8), deepest(7, 9));
  const __m128 gains = _mm_loadu_ps(kEarlyGains.data());
  alignas(16) std::array<float, 8> v;
  _mm_store_ps(v.data(),
               _mm_mul_ps(gains, cubic4(left(taps[0]), left(taps[1]), left(taps[2]), left(taps[3]), fractions4(taps))));
  _mm_store_ps(v.data() + 4, _mm_mul_ps(gains, cubic4(right(taps[4]), right(taps[5]), right(taps[6]), right(taps[7]),
                                                      fractions4(taps + 4))));
  Reflections out{};
  for (std::size_t c = 0; c < 2; ++c) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < 4; ++i) sum += v[4 * c + i];
    out.early[c] = sum;
  }
  if (cross) {
    // Left from the right line, right from the left line.
    alignas(16) std::array<float, 4> w;
    _mm_store_ps(w.data(), cubic4(right(taps[8]), right(taps[9]), left(taps[10]), left(taps[11]), fractions4(taps + 8)));
    out.cross = {0.24f * w[0] - 0.12f * w[1], 0.24f * w[2] - 0.12f * w[3]};
  }
  return out;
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
  for (std::size_t i = 0; i < 6; ++i) {
    r.diffuser_samples[i] = kDiffuserMs[i] * r.samples_per_ms;
    r.diffuser_taps[i] = hi::cubic_tap(r.diffuser_samples[i]);
  }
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

  if (size_cur * u != r.reflection_scale) {
    place_reflection_taps(r.reflection_taps, size_cur * u);
    r.reflection_scale = size_cur * u;
  }

  // 2. Decimated coefficient update.
  if (r.countdown == 0) {
    update_coefficients(r, size_now);
    r.countdown = r.countdown_reload;
  }
  --r.countdown;

  // 3. Reflection reads. Each early line is read before its channel writes
  // it, and the cross reads of the other side come first, so all of them
  // can be read here; a running size crossfade blends the reads at the
  // previous size into those at the current one.
  Reflections refl = reflections_at(r, r.reflection_taps.data(), r.acoustic);
  if (w_size != 1.0f) {
    std::array<hi::CubicTap, 12> taps;
    place_reflection_taps(taps, size_prev * u);
    const Reflections a = reflections_at(r, taps.data(), r.acoustic);
    for (std::size_t c = 0; c < 2; ++c) {
      refl.early[c] = a.early[c] + (refl.early[c] - a.early[c]) * w_size;
      refl.cross[c] = a.cross[c] + (refl.cross[c] - a.cross[c]) * w_size;
    }
  }

  // 4. Per channel: low cut, predelay, early-line write; then the
  // diffusion stages, both channels side by side.
  std::array<float, 2> pd;
  const float diffusion = static_cast<float>(p[kRoomDiffusion]);
  for (std::size_t c = 0; c < 2; ++c) {
    float x = in[c];
    if (r.low_cut_coef != 0.0f) {
      r.low_cut_state[c] = flush_below_normal(r.low_cut_state[c] + r.low_cut_coef * (x - r.low_cut_state[c]));
      x -= r.low_cut_state[c];
    }
    hi::HistoryBuffer& pre = r.histories[kPredelay + c];
    pd[c] = blended(pre_prev, pre_cur, w_pre, [&](double d) { return hi::history_read_subsample(pre, d, x); });
    hi::history_write(pre, x);
    hi::history_write(r.histories[kEarly + c], pd[c]);
  }
  std::array<float, 2> y = pd;
  for (std::size_t i = 0; i < 3; ++i) {
    const float g = kDiffuserCoefs[i] * diffusion;
    for (std::size_t c = 0; c < 2; ++c) {
      hi::HistoryBuffer& h = r.histories[kDiffuser + 3 * c + i];
      const float d = hi::history_read_linear(h, r.diffuser_taps[3 * c + i]);
      const float v = flush_below_normal(y[c] + g * d);
      hi::history_write(h, v);
      y[c] = d - g * v;
    }
  }
  const std::array<float, 2> diffused = {pd[0] + (y[0] - pd[0]) * diffusion, pd[1] + (y[1] - pd[1]) * diffusion};

  // 5. Network line reads with their modulation and decay.
  const double theta1 = 2.0 * std::numbers::pi * r.lfo_phase[0];
  const double theta2 = 2.0 * std::numbers::pi * r.lfo_phase[1];
  const double rate_hz = p[kRoomModRateHz];
  if (!(rate_hz == r.lfo_rate_hz)) {
    r.lfo_rate_hz = rate_hz;
    r.lfo_step = {rate_hz * 1.0 / r.fs, rate_hz * 1.317 / r.fs};
  }
  for (std::size_t i = 0; i < 2; ++i) {
    r.lfo_phase[i] += r.lfo_step[i];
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
  std::array<float, kRoomLines> tap;
  std::array<float, kRoomLines> decayed;
  if (!r.acoustic) {
    std::array<float, kRoomLines> a, b, t;
    for (std::size_t k = 0; k < kRoomLines; ++k) {
      const hi::HistoryBuffer& h = r.histories[kLine + k];
      const double d = size_now * r.line_samples[k] + mod[k];
      const std::uint64_t n = hi::saturating_floor_u64(d);
      if (n == 0 || n >= h.length) [[unlikely]] std::abort();
      const std::uint64_t i = h.index_at(n);
      t[k] = static_cast<float>(d - static_cast<double>(n));
      a[k] = h.samples[i];
      b[k] = h.samples[i != 0 ? i - 1 : h.length - 1];
    }
    for (std::size_t k = 0; k < kRoomLines; ++k) {
      const float l = a[k] + (b[k] - a[k]) * t[k];
      const float lp = flush_below_normal(r.crossover_state[k] + (l - r.crossover_state[k]) * r.crossover_coef);
      r.crossover_state[k] = lp;
      tap[k] = l;
      decayed[k] = l * r.gain_b[k] + lp * r.gain_a_minus_b[k];
    }
  } else {
    if (size_now != r.whole_delay_size) {
      for (std::size_t k = 0; k < kRoomLines; ++k) {
        r.whole_delay[k] = std::round(size_now * r.line_samples[k]);
        r.whole_delay_n[k] = static_cast<std::uint64_t>(r.whole_delay[k]);
      }
      r.whole_delay_size = size_now;
    }
    // The whole-sample reads r feed the decay filters; the cubic reads at
    // the modulated delay (the whole one when the modulation is 0) the tails.
    // Delays stay between 1 and 2^31 samples, so truncating to 32 bits is
    // the floor; an unmodulated line reads at its whole delay, fraction 0.
    alignas(16) std::array<std::int32_t, kRoomLines> whole_n;
    __m128 fraction[2];
    __m128 modulated[2];
    std::array<float, kRoomLines> rv;
    for (std::size_t q = 0; q < kRoomLines; q += 4) {
      const __m128d m0 = _mm_loadu_pd(mod.data() + q), m1 = _mm_loadu_pd(mod.data() + q + 2);
      const __m128d d0 = _mm_add_pd(_mm_loadu_pd(r.whole_delay.data() + q), m0);
      const __m128d d1 = _mm_add_pd(_mm_loadu_pd(r.whole_delay.data() + q + 2), m1);
      const __m128i n0 = _mm_cvttpd_epi32(d0), n1 = _mm_cvttpd_epi32(d1);
      fraction[q / 4] = _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(d0, _mm_cvtepi32_pd(n0))),
                                      _mm_cvtpd_ps(_mm_sub_pd(d1, _mm_cvtepi32_pd(n1))));
      _mm_store_si128(reinterpret_cast<__m128i*>(whole_n.data() + q), _mm_unpacklo_epi64(n0, n1));
      const __m128d zero = _mm_setzero_pd();
      modulated[q / 4] = _mm_shuffle_ps(_mm_castpd_ps(_mm_cmpneq_pd(m0, zero)), _mm_castpd_ps(_mm_cmpneq_pd(m1, zero)),
                                        _MM_SHUFFLE(2, 0, 2, 0));
    }
    for (std::size_t k = 0; k < kRoomLines; ++k) rv[k] = r.histories[kLine + k].at_delay(r.whole_delay_n[k]);
    const __m128 gb = _mm_set1_ps(r.bass_crossover_g), gt = _mm_set1_ps(r.treble_crossover_g);
    for (std::size_t q = 0; q < kRoomLines; q += 4) {
      const hi::HistoryBuffer* h = &r.histories[kLine + q];
      const std::int32_t* n = whole_n.data() + q;
      const __m128 cubic = cubic4(tap_quad(h[0], static_cast<std::uint64_t>(n[0])), tap_quad(h[1], static_cast<std::uint64_t>(n[1])),
                                  tap_quad(h[2], static_cast<std::uint64_t>(n[2])), tap_quad(h[3], static_cast<std::uint64_t>(n[3])),
                                  fraction[q / 4]);
      const __m128 whole = _mm_setr_ps(rv[q], rv[q + 1], rv[q + 2], rv[q + 3]);
      const __m128 use_cubic = modulated[q / 4];
      _mm_storeu_ps(tap.data() + q, _mm_or_ps(_mm_and_ps(use_cubic, cubic), _mm_andnot_ps(use_cubic, whole)));
      const __m128 sb = _mm_loadu_ps(r.bass_state.data() + q);
      const __m128 vb = _mm_mul_ps(_mm_sub_ps(whole, sb), gb);
      const __m128 lp_b = _mm_add_ps(sb, vb);
      _mm_storeu_ps(r.bass_state.data() + q, flush4(_mm_add_ps(lp_b, vb)));
      const __m128 st = _mm_loadu_ps(r.treble_state.data() + q);
      const __m128 vt = _mm_mul_ps(_mm_sub_ps(whole, st), gt);
      const __m128 lp_t = _mm_add_ps(st, vt);
      _mm_storeu_ps(r.treble_state.data() + q, flush4(_mm_add_ps(lp_t, vt)));
      const __m128 bass = _mm_loadu_ps(r.gain_bass.data() + q);
      const __m128 mid = _mm_loadu_ps(r.gain_mid.data() + q);
      const __m128 treble = _mm_loadu_ps(r.gain_treble.data() + q);
      const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lp_b, _mm_sub_ps(bass, mid)), _mm_mul_ps(lp_t, _mm_sub_ps(mid, treble))),
                                  _mm_mul_ps(whole, treble));
      _mm_storeu_ps(decayed.data() + q, d);
    }
  }

  // 6. Tails from the line reads.
  float tail_l = 0.0f, tail_r = 0.0f;
  for (std::size_t k = 0; k < kRoomLines; ++k) {
    tail_l += tap[k] * kHalfSqrtHalf;
    tail_r += kRightSigns[k] * tap[k] * kHalfSqrtHalf;
  }

  // 7. Hadamard mixing (butterflies of span 1, 2, then 4) and injection:
  // mid into lines 0, 2, 5, 7, side into lines 1, 3, 4, 6.
  const auto span1 = [](__m128 x) {
    const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 t = _mm_shuffle_ps(_mm_add_ps(x, swapped), _mm_sub_ps(swapped, x), _MM_SHUFFLE(3, 1, 2, 0));
    return _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 2, 0));
  };
  const auto span2 = [](__m128 x) {
    const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 3, 2));
    return _mm_shuffle_ps(_mm_add_ps(x, swapped), _mm_sub_ps(swapped, x), _MM_SHUFFLE(3, 2, 1, 0));
  };
  const __m128 lo = span2(span1(_mm_loadu_ps(decayed.data())));
  const __m128 hi4 = span2(span1(_mm_loadu_ps(decayed.data() + 4)));
  const float mid = (diffused[0] + diffused[1]) * kHalfSqrtHalf * 0.67f;
  const float side = (diffused[0] - diffused[1]) * kHalfSqrtHalf * 0.67f;
  const __m128 scale = _mm_set1_ps(kHalfSqrtHalf);
  alignas(16) std::array<float, kRoomLines> into;
  _mm_store_ps(into.data(), flush4(_mm_add_ps(_mm_mul_ps(_mm_add_ps(lo, hi4), scale), _mm_setr_ps(mid, side, mid, side))));
  _mm_store_ps(into.data() + 4,
               flush4(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(lo, hi4), scale), _mm_setr_ps(side, mid, side, mid))));
  for (std::size_t k = 0; k < kRoomLines; ++k) hi::history_write(r.histories[kLine + k], into[k]);

  // 8. Early signal (and acoustic widths).
  float el = refl.early[0], erv = refl.early[1];
  if (r.acoustic) {
    el = 0.89f * refl.early[0] + refl.cross[0];
    erv = 0.89f * refl.early[1] + refl.cross[1];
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

void room_process_block(RoomReverb& r, std::span<float> left, std::span<float> right) {
  stereo::process_frames(left, right, [&r](float in_l, float in_r) { return room_process(r, in_l, in_r); });
}

std::array<double, kRoomParamCount> room_defaults() {
  return envelope::table_defaults<kRoomParamCount>(graph::NodeCode::Room);
}

std::array<double, kAcousticRoomParamCount> acoustic_room_defaults() {
  return envelope::table_defaults<kAcousticRoomParamCount>(graph::NodeCode::AcousticRoom);
}

}  // namespace fx_core::reverb
