#include "fx-core/reverb/room.hpp"

// Sections of this file, in order:
//   layout constants and histories ........... kEarlyTapsLeftMs ... kLn1000
//   coefficients ............................. exact_one_pole, tpt_gain,
//                                              update_coefficients, store_acoustic
//   reflection taps and reads (SSE) .......... place_reflection_taps,
//                                              reflections_at, hadamard4
//   per-frame steps shared by both paths ..... follow_size, follow_lfo_rate,
//                                              follow_whole_delays, lfo_trig
//   settled runs of the acoustic room ........ AcousticRun and its steps in
//                                              order: acoustic_run_length,
//                                              split_line_delays,
//                                              take_run_stretches,
//                                              read_run_inputs, read_run_lines,
//                                              mix_run_reflections,
//                                              run_recursions,
//                                              run_predelay_across, diffuse_run,
//                                              inject_and_mix_run; acoustic_run
//   construction and parameters .............. room_layout, room_new,
//                                              acoustic_room_new, room_set_params
//   the per-frame path ....................... room_process, steps 1-10
//   blocks and defaults ...................... room_process_block, room_defaults

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

#include <emmintrin.h>

#include "base/fatal.hpp"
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
  r.duck_factor = static_cast<float>(db_to_gain_f64(r.duck_depth_db) - 1.0);
  r.duck_release = static_cast<float>(time_coefficient(r.duck_recovery_ms, r.fs));
}

// The values the coefficients are computed from.
std::array<double, 8> watched_values(const RoomReverb& r, double current_size) {
  const auto& p = r.params;
  return {p[kRoomDecayS],
          current_size,
          p[kRoomHighRatio],
          p[kRoomCrossoverHz],
          p[kRoomLowCutHz],
          p[kRoomHighCutHz],
          r.acoustic ? r.bass_ratio : 1.0,
          r.acoustic ? r.bass_crossover_hz : 0.0};
}

// Recomputes the decay gains and filter coefficients when a watched value
// changed.
void update_coefficients(RoomReverb& r, double current_size) {
  const auto& p = r.params;
  const std::array<double, 8> w = watched_values(r, current_size);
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
  if (a.size() < kAcousticRoomParamCount) rk::fatal("acoustic room needs all its parameter values");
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
double slew(double v, double target, double max_step) { return v + std::clamp(target - v, -max_step, max_step); }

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
  if (n == 0 || n + 2 > h.length) [[unlikely]]
    rk::fatal("room tap read outside the valid delay range");
  // Older samples sit at lower indices: the four are contiguous unless they
  // straddle the ring's start.
  const std::uint64_t newest = h.index_at(n - 1);
  const float* s = h.samples.data();
  if (newest >= 3) [[likely]]
    return _mm_loadu_ps(s + (newest - 3));
  return _mm_setr_ps(s[h.index_at(n + 2)], s[h.index_at(n + 1)], s[h.index_at(n)], s[newest]);
}
inline __m128 tap_quad(const hi::HistoryBuffer& h, hi::CubicTap tap) { return tap_quad(h, tap.whole); }

// Catmull-Rom lane by lane from the samples at delays n + 2, n + 1, n and
// n - 1 of each lane: the same arithmetic as `history_read_cubic`.
inline __m128 cubic_lanes(__m128 y2, __m128 y1, __m128 y0, __m128 ym, __m128 t) {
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

// Catmull-Rom reads of four taps from their sample quads (oldest first).
inline __m128 cubic4(__m128 q0, __m128 q1, __m128 q2, __m128 q3, __m128 t) {
  _MM_TRANSPOSE4_PS(q0, q1, q2, q3);
  return cubic_lanes(q0, q1, q2, q3, t);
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
    _mm_store_ps(w.data(),
                 cubic4(right(taps[8]), right(taps[9]), left(taps[10]), left(taps[11]), fractions4(taps + 8)));
    out.cross = {0.24f * w[0] - 0.12f * w[1], 0.24f * w[2] - 0.12f * w[3]};
  }
  return out;
}

// Butterflies (a + b, a - b) of span 1, then 2, within four lines.
inline __m128 hadamard4(__m128 x) {
  __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
  const __m128 t = _mm_shuffle_ps(_mm_add_ps(x, swapped), _mm_sub_ps(swapped, x), _MM_SHUFFLE(3, 1, 2, 0));
  x = _mm_shuffle_ps(t, t, _MM_SHUFFLE(3, 1, 2, 0));
  swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 3, 2));
  return _mm_shuffle_ps(_mm_add_ps(x, swapped), _mm_sub_ps(swapped, x), _MM_SHUFFLE(3, 2, 1, 0));
}

// Blends a read at the previous and the current value by w.
template <class Read>
float blended(double previous, double current, float w, Read read) {
  if (w == 1.0f) return read(current);
  const float a = read(previous);
  return a + (read(current) - a) * w;
}

// The steps of a frame that follow the size: the reflection taps for the
// current size, and the coefficient update when the countdown ran out.
void follow_size(RoomReverb& r, double size_cur, double size_now) {
  const double scale = size_cur * r.samples_per_ms;
  if (scale != r.reflection_scale) {
    place_reflection_taps(r.reflection_taps, scale);
    r.reflection_scale = scale;
  }
  if (r.countdown == 0) {
    update_coefficients(r, size_now);
    r.countdown = r.countdown_reload;
  }
}

// The LFO steps for the rate parameter.
void follow_lfo_rate(RoomReverb& r) {
  const double rate_hz = r.params[kRoomModRateHz];
  if (!(rate_hz == r.lfo_rate_hz)) {
    r.lfo_rate_hz = rate_hz;
    r.lfo_step = {rate_hz * 1.0 / r.fs, rate_hz * 1.317 / r.fs};
  }
}

// The acoustic lines' whole-sample delays for a size.
void follow_whole_delays(RoomReverb& r, double size_now) {
  if (size_now == r.whole_delay_size) return;
  for (std::size_t k = 0; k < kRoomLines; ++k) {
    r.whole_delay[k] = std::round(size_now * r.line_samples[k]);
    r.whole_delay_n[k] = static_cast<std::uint64_t>(r.whole_delay[k]);
  }
  r.whole_delay_size = size_now;
}

// sin and cos of the two LFOs at their phases (sin 1, cos 1, sin 2,
// cos 2), which then advance by one frame.
std::array<double, 4> lfo_trig(std::array<double, 2>& phase, const std::array<double, 2>& step) {
  const double theta1 = 2.0 * std::numbers::pi * phase[0];
  const double theta2 = 2.0 * std::numbers::pi * phase[1];
  for (std::size_t i = 0; i < 2; ++i) {
    phase[i] += step[i];
    if (phase[i] >= 1.0) phase[i] -= 1.0;
  }
  // The LFO in single precision: its error (1e-7 of the depth, a few
  // samples at most) is far below any audible or measurable change.
  const float t1 = static_cast<float>(theta1);
  const float t2 = static_cast<float>(theta2);
  return {std::sin(t1), std::cos(t1), std::sin(t2), std::cos(t2)};
}

// Line k's modulation is its depth sign times LFO value kLfoOfLine[k].
constexpr std::array<std::size_t, kRoomLines> kLfoOfLine = {0, 1, 0, 1, 2, 3, 2, 3};
constexpr std::array<double, kRoomLines> kDepthSigns = {1, -1, -1, 1, 1, -1, -1, 1};

// The lines' modulations in samples at the LFO phases, which then advance
// by one frame.
std::array<double, kRoomLines> lfo_modulations(std::array<double, 2>& phase, const std::array<double, 2>& step,
                                               double depth) {
  const std::array<double, 4> trig = lfo_trig(phase, step);
  std::array<double, kRoomLines> mod;
  for (std::size_t k = 0; k < kRoomLines; ++k) mod[k] = (kDepthSigns[k] * depth) * trig[kLfoOfLine[k]];
  return mod;
}

// --- Settled runs of the acoustic room --------------------------------------
//
// While the size rests, a run of frames is computed stage by stage across
// its frames instead of frame by frame. Every read of a reflection, diffuser
// or network ring lies deeper than the run is long, so no read of the run
// sees one of its writes: each ring's reads for the whole run come first
// (from one contiguous stretch), its writes last. Only the recursions (input
// low cut, predelay, ducking envelope, output high cut, the lines' decay
// filters) step frame by frame. Every sample goes through the same float
// operations as in `room_process`, so the results are the same bit for bit.

constexpr std::size_t kRunFrames = 64;
// Room on the stack for the copies of stretches that straddle a ring's
// start; a run that would need more goes frame by frame instead.
constexpr std::size_t kArenaFloats = 2048;

// Contiguous stretches of ring samples for the reads of one run. The
// stretch for reads up to `oldest` samples back holds, at element i, the
// sample at delay oldest - i seen from the run's first frame, so frame j's
// read at delay m is element j + oldest - m. A stretch that straddles the
// ring's start is copied into the arena.
struct RunStretches {
  std::array<float, kArenaFloats>& arena;
  std::size_t used = 0;

  // Null when the arena is full.
  const float* take(const hi::HistoryBuffer& h, std::uint64_t oldest, std::size_t count) {
    const std::uint64_t start = h.index_at(oldest);
    const float* s = h.samples.data();
    if (start + count <= h.length) return s + start;
    if (count > kArenaFloats - used) return nullptr;
    float* out = arena.data() + used;
    const std::size_t head = static_cast<std::size_t>(h.length - start);
    std::copy_n(s + start, head, out);
    std::copy_n(s, count - head, out + head);
    used += count;
    return out;
  }
};

// Writes a run of samples, wrapping at the ring's end (count <= length).
void write_run(hi::HistoryBuffer& h, const float* v, std::size_t count) {
  const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(count, h.length - h.write_position));
  std::copy_n(v, head, h.samples.data() + h.write_position);
  std::copy_n(v + head, count - head, h.samples.data());
  h.write_position += count;
  if (h.write_position >= h.length) h.write_position -= h.length;
}

inline __m128 load4(const float* p) { return _mm_loadu_ps(p); }
inline void store4(float* p, __m128 v) { _mm_storeu_ps(p, v); }

// m = (a + b) / 2, s = (a - b) / 2 x width; a = m + s, b = m - s.
inline void widen4(__m128& a, __m128& b, double width) {
  if (width == 1.0) return;
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 m = _mm_mul_ps(_mm_add_ps(a, b), half);
  const __m128 s = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(a, b), half), _mm_set1_ps(static_cast<float>(width)));
  a = _mm_add_ps(m, s);
  b = _mm_sub_ps(m, s);
}

// Rows of one run, one per line, channel or tap, kRunFrames frames each.
template <std::size_t N>
using Rows = std::array<std::array<float, kRunFrames>, N>;

// What the steps of one run share: its length and the first frame's
// values, the ring stretches it reads (taken before any write) and the rows
// each step leaves for the next. Lives on the audio thread's stack.
struct AcousticRun {
  std::size_t k = 0;  // frames, a multiple of four
  double size_now = 0.0;
  double depth = 0.0;             // modulation depth in samples
  std::array<double, 2> phase{};  // the LFO phases after the run
  alignas(16) Rows<kRoomLines> fraction_rows;
  alignas(16) std::array<std::array<std::int32_t, kRunFrames>, kRoomLines> whole_rows;
  alignas(16) std::array<std::array<std::uint32_t, kRunFrames>, kRoomLines> modulated_rows;
  std::array<float, kArenaFloats> arena;
  std::array<const float*, 12> reflection_at;
  std::array<const float*, kRoomLines> line_at;
  std::array<std::uint64_t, kRoomLines> line_oldest;
  std::array<const float*, 6> diffuser_at;
  double pre_target = 0.0;
  hi::CubicTap pre_tap;
  bool pre_across = false;  // the predelay rests at least the run's length back
  std::array<const float*, 2> predelay_at{};
  alignas(16) Rows<2> pre_rows;  // the predelay's inputs when it runs across
  alignas(16) Rows<2> in;
  alignas(16) std::array<float, kRunFrames> duck_target;
  alignas(16) Rows<kRoomLines> tap_rows;
  alignas(16) Rows<2> wet_in;
  alignas(16) Rows<2> pd;
  alignas(16) Rows<2> wet;
  alignas(16) std::array<float, kRunFrames> duck_env;
  alignas(16) Rows<kRoomLines> mixed;
  alignas(16) Rows<2> diffused;
};

// Step 1: the first frame's steps that hold for the whole run, and the
// run's length (0 when the next frame must run alone).
std::size_t acoustic_run_length(RoomReverb& r, std::size_t n, AcousticRun& run) {
  const auto& p = r.params;
  const double u = r.samples_per_ms;
  if (!r.acoustic || r.size_fade.running() || clamped_size(p[kRoomSize]) != r.size_fade.current) return 0;
  std::size_t k = std::min(n, kRunFrames) & ~std::size_t{3};
  if (k == 0) return 0;

  // The first frame's steps that hold for the whole run.
  // A run starts only while the size rests, when the fade's step weight is
  // 1: the size now is the per-frame path's blend at that weight.
  const double size_prev = r.size_fade.previous, size_cur = r.size_fade.current;
  run.size_now = size_prev + (size_cur - size_prev);
  const double size_now = run.size_now;
  follow_size(r, size_cur, size_now);
  follow_lfo_rate(r);
  follow_whole_delays(r, size_now);
  run.depth = clamped_depth_ms(p[kRoomModDepthMs]) * u;
  const double depth = run.depth;

  // How long the run may be: shorter than every read's delay, and ending
  // before a coefficient update that would change something.
  const auto& taps = r.reflection_taps;
  std::uint64_t reach = std::numeric_limits<std::uint64_t>::max();
  for (const hi::CubicTap& t : taps) reach = std::min(reach, t.whole - 1);  // the newest sample of a cubic read
  for (const hi::CubicTap& t : r.diffuser_taps) reach = std::min(reach, t.whole);
  const double shallowest_line = *std::min_element(r.whole_delay.begin(), r.whole_delay.end());
  // A modulated read sits at least floor(whole - depth) samples back; its
  // newest sample one nearer.
  const double line_reach = std::floor(shallowest_line - depth) - 1.0;
  reach = std::min<std::uint64_t>(reach, line_reach > 0.0 ? static_cast<std::uint64_t>(line_reach) : 0);
  if (!(watched_values(r, size_now) == r.watched)) reach = std::min<std::uint64_t>(reach, r.countdown);
  return std::min<std::uint64_t>(k, reach) & ~std::uint64_t{3};
}

// Step 2: the LFO values frame by frame, then each network line's read
// delays split across the frames.
void split_line_delays(const RoomReverb& r, AcousticRun& run) {
  const std::size_t k = run.k;
  const double depth = run.depth;
  auto& fraction_rows = run.fraction_rows;
  auto& whole_rows = run.whole_rows;
  auto& modulated_rows = run.modulated_rows;
  run.phase = r.lfo_phase;
  std::array<double, 2>& phase = run.phase;
  alignas(16) std::array<std::array<double, kRunFrames>, 4> trig_rows;
  for (std::size_t j = 0; j < k; ++j) {
    const std::array<double, 4> trig = lfo_trig(phase, r.lfo_step);
    for (std::size_t i = 0; i < 4; ++i) trig_rows[i][j] = trig[i];
  }
  for (std::size_t line = 0; line < kRoomLines; ++line) {
    const __m128d line_depth = _mm_set1_pd(kDepthSigns[line] * depth);
    const __m128d whole = _mm_set1_pd(r.whole_delay[line]);
    const double* trig = trig_rows[kLfoOfLine[line]].data();
    for (std::size_t j = 0; j < k; j += 4) {
      const __m128d m0 = _mm_mul_pd(line_depth, _mm_load_pd(trig + j));
      const __m128d m1 = _mm_mul_pd(line_depth, _mm_load_pd(trig + j + 2));
      const __m128d d0 = _mm_add_pd(whole, m0), d1 = _mm_add_pd(whole, m1);
      const __m128i n0 = _mm_cvttpd_epi32(d0), n1 = _mm_cvttpd_epi32(d1);
      store4(fraction_rows[line].data() + j, _mm_movelh_ps(_mm_cvtpd_ps(_mm_sub_pd(d0, _mm_cvtepi32_pd(n0))),
                                                           _mm_cvtpd_ps(_mm_sub_pd(d1, _mm_cvtepi32_pd(n1)))));
      _mm_store_si128(reinterpret_cast<__m128i*>(whole_rows[line].data() + j), _mm_unpacklo_epi64(n0, n1));
      const __m128d zero = _mm_setzero_pd();
      _mm_store_ps(reinterpret_cast<float*>(modulated_rows[line].data() + j),
                   _mm_shuffle_ps(_mm_castpd_ps(_mm_cmpneq_pd(m0, zero)), _mm_castpd_ps(_mm_cmpneq_pd(m1, zero)),
                                  _MM_SHUFFLE(2, 0, 2, 0)));
    }
  }
}

// Step 3: every ring stretch the run reads; false when one does not fit the
// arena (the frames then run one by one).
bool take_run_stretches(const RoomReverb& r, AcousticRun& run) {
  const std::size_t k = run.k;
  const auto& p = r.params;
  const double u = r.samples_per_ms;
  const auto& taps = r.reflection_taps;
  auto& reflection_at = run.reflection_at;
  auto& line_at = run.line_at;
  auto& line_oldest = run.line_oldest;
  auto& diffuser_at = run.diffuser_at;
  auto& predelay_at = run.predelay_at;
  const auto& whole_rows = run.whole_rows;
  RunStretches stretches{run.arena};
  for (std::size_t i = 0; i < 12; ++i) {
    // Early left 0..3 and cross right 10..11 read the left line.
    const hi::HistoryBuffer& h = r.histories[kEarly + (i < 4 || i >= 10 ? 0 : 1)];
    if (taps[i].whole == 0 || taps[i].whole + 2 > h.length) [[unlikely]]
      rk::fatal("room early tap outside the valid delay range");
    reflection_at[i] = stretches.take(h, taps[i].whole + 2, k + 3);
    if (reflection_at[i] == nullptr) return false;
  }
  for (std::size_t line = 0; line < kRoomLines; ++line) {
    const hi::HistoryBuffer& h = r.histories[kLine + line];
    const auto [lo, hi] = std::minmax_element(whole_rows[line].begin(), whole_rows[line].begin() + k);
    const std::uint64_t nearest = static_cast<std::uint64_t>(std::max(*lo, 0));
    const std::uint64_t farthest = static_cast<std::uint64_t>(std::max(*hi, 0));
    const std::uint64_t whole = r.whole_delay_n[line];
    if (nearest == 0 || farthest + 2 > h.length || whole > h.length) [[unlikely]]
      rk::fatal("room line read outside the valid delay range");
    const std::uint64_t oldest = std::max(farthest + 2, whole);
    const std::uint64_t newest = std::min(nearest - 1, whole);
    if (newest < k) [[unlikely]]
      rk::fatal("room line block longer than its free delay range");
    line_oldest[line] = oldest;
    line_at[line] = stretches.take(h, oldest, static_cast<std::size_t>(oldest - newest) + k);
    if (line_at[line] == nullptr) return false;
  }
  for (std::size_t i = 0; i < 6; ++i) {
    const hi::HistoryBuffer& h = r.histories[kDiffuser + i];
    if (r.diffuser_taps[i].whole == 0 || r.diffuser_taps[i].whole >= h.length) [[unlikely]]
      rk::fatal("room diffuser tap outside the valid delay range");
    diffuser_at[i] = stretches.take(h, r.diffuser_taps[i].whole + 1, k + 1);
    if (diffuser_at[i] == nullptr) return false;
  }
  // The predelay runs across the frames when it rests at least the run's
  // length back (its reads are then linear ones of earlier samples).
  run.pre_target = clamped_predelay_ms(p[kRoomPredelayMs]) * u;
  run.pre_tap = hi::cubic_tap(r.predelay_fade.current);
  const double pre_target = run.pre_target;
  const hi::CubicTap pre_tap = run.pre_tap;
  run.pre_across = !r.predelay_fade.running() && pre_target == r.predelay_fade.current &&
                   r.predelay_fade.current >= 1.0 && pre_tap.whole >= k;
  if (run.pre_across) {
    for (std::size_t ch = 0; ch < 2; ++ch) {
      const hi::HistoryBuffer& h = r.histories[kPredelay + ch];
      if (pre_tap.whole >= h.length) [[unlikely]]
        rk::fatal("room pre-delay tap outside the valid delay range");
      predelay_at[ch] = stretches.take(h, pre_tap.whole + 1, k + 1);
      if (predelay_at[ch] == nullptr) return false;
    }
  }
  return true;
}

// Step 4: the inputs (non-finite ones as 0) and the ducking targets.
void read_run_inputs(AcousticRun& run, const float* left, const float* right) {
  const std::size_t k = run.k;
  auto& in = run.in;
  auto& duck_target = run.duck_target;
  const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
  for (std::size_t j = 0; j < k; j += 4) {
    const __m128 l = load4(left + j), rr = load4(right + j);
    const __m128 al = _mm_and_ps(l, abs_mask), ar = _mm_and_ps(rr, abs_mask);
    const __m128 fl = _mm_and_ps(l, _mm_cmplt_ps(al, infinity)), fr = _mm_and_ps(rr, _mm_cmplt_ps(ar, infinity));
    store4(in[0].data() + j, fl);
    store4(in[1].data() + j, fr);
    const __m128 level = _mm_max_ps(_mm_and_ps(fl, abs_mask), _mm_and_ps(fr, abs_mask));
    store4(duck_target.data() + j, _mm_div_ps(level, _mm_add_ps(_mm_set1_ps(0.125f), level)));
  }
}

// Step 5: the network line reads (the modulated cubic taps) and the tails.
void read_run_lines(const RoomReverb& r, AcousticRun& run) {
  const std::size_t k = run.k;
  auto& tap_rows = run.tap_rows;
  const auto& line_at = run.line_at;
  const auto& line_oldest = run.line_oldest;
  const auto& whole_rows = run.whole_rows;
  const auto& fraction_rows = run.fraction_rows;
  const auto& modulated_rows = run.modulated_rows;
  for (std::size_t line = 0; line < kRoomLines; ++line) {
    const float* s = line_at[line];
    const std::uint64_t oldest = line_oldest[line];
    const std::uint64_t whole_n = r.whole_delay_n[line];
    for (std::size_t j = 0; j < k; j += 4) {
      const std::int32_t* w = whole_rows[line].data() + j;
      const __m128 t = load4(fraction_rows[line].data() + j);
      // Quad of frame j + i starts at element j + i + oldest - (n + 2).
      const auto at = [&](std::size_t i) { return s + (j + i + oldest - static_cast<std::uint64_t>(w[i]) - 2); };
      __m128 cubic;
      if (w[0] == w[1] && w[0] == w[2] && w[0] == w[3]) {
        const float* q = at(0);
        cubic = cubic_lanes(load4(q), load4(q + 1), load4(q + 2), load4(q + 3), t);
      } else {
        cubic = cubic4(load4(at(0)), load4(at(1)), load4(at(2)), load4(at(3)), t);
      }
      const __m128 whole = load4(s + (j + oldest - whole_n));
      const __m128 use_cubic =
          _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(modulated_rows[line].data() + j)));
      store4(tap_rows[line].data() + j, _mm_or_ps(_mm_and_ps(use_cubic, cubic), _mm_andnot_ps(use_cubic, whole)));
    }
  }
}

// Step 6: reflections, tails, widths and the wet balance, frames across.
void mix_run_reflections(const RoomReverb& r, AcousticRun& run) {
  const std::size_t k = run.k;
  const auto& p = r.params;
  const auto& taps = r.reflection_taps;
  auto& wet_in = run.wet_in;
  const auto& reflection_at = run.reflection_at;
  const auto& tap_rows = run.tap_rows;
  {
    const __m128 c = _mm_set1_ps(kHalfSqrtHalf);
    const float balance = static_cast<float>(p[kRoomEarlyLate]);
    const __m128 bal = _mm_set1_ps(balance), rest = _mm_set1_ps(1.0f - balance);
    for (std::size_t j = 0; j < k; j += 4) {
      __m128 refl[12];
      for (std::size_t i = 0; i < 12; ++i) {
        const float* q = reflection_at[i] + j;
        refl[i] = cubic_lanes(load4(q), load4(q + 1), load4(q + 2), load4(q + 3), _mm_set1_ps(taps[i].fraction));
      }
      __m128 early[2];
      for (std::size_t ch = 0; ch < 2; ++ch) {
        __m128 sum = _mm_setzero_ps();
        for (std::size_t i = 0; i < 4; ++i)
          sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(kEarlyGains[i]), refl[4 * ch + i]));
        early[ch] = sum;
      }
      const __m128 g1 = _mm_set1_ps(0.24f), g2 = _mm_set1_ps(0.12f), e = _mm_set1_ps(0.89f);
      __m128 el = _mm_add_ps(_mm_mul_ps(e, early[0]), _mm_sub_ps(_mm_mul_ps(g1, refl[8]), _mm_mul_ps(g2, refl[9])));
      __m128 er = _mm_add_ps(_mm_mul_ps(e, early[1]), _mm_sub_ps(_mm_mul_ps(g1, refl[10]), _mm_mul_ps(g2, refl[11])));
      __m128 tl = _mm_setzero_ps(), tr = _mm_setzero_ps();
      for (std::size_t line = 0; line < kRoomLines; ++line) {
        const __m128 t = load4(tap_rows[line].data() + j);
        tl = _mm_add_ps(tl, _mm_mul_ps(t, c));
        tr = _mm_add_ps(tr, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(kRightSigns[line]), t), c));
      }
      widen4(el, er, r.reflection_width);
      widen4(tl, tr, p[kRoomWidth]);
      store4(wet_in[0].data() + j, _mm_add_ps(_mm_mul_ps(tl, bal), _mm_mul_ps(el, rest)));
      store4(wet_in[1].data() + j, _mm_add_ps(_mm_mul_ps(tr, bal), _mm_mul_ps(er, rest)));
    }
  }
}

// Step 7: the recursions, frame by frame: input low cut, predelay (unless
// it rests deeper than the run, then it runs across the frames in step 8),
// ducking envelope, output high cut, and the lines' decay filters with the
// Hadamard mixing (lines across; its sums kept as rows for the injection).
void run_recursions(RoomReverb& r, AcousticRun& run) {
  const std::size_t k = run.k;
  const double pre_target = run.pre_target;
  const bool pre_across = run.pre_across;
  auto& pd = run.pd;
  auto& wet = run.wet;
  auto& duck_env = run.duck_env;
  auto& mixed = run.mixed;
  auto& pre_rows = run.pre_rows;
  const auto& in = run.in;
  const auto& wet_in = run.wet_in;
  const auto& duck_target = run.duck_target;
  const auto& line_at = run.line_at;
  const auto& line_oldest = run.line_oldest;
  float pre_weight = 1.0f;
  {
    const __m128 gb = _mm_set1_ps(r.bass_crossover_g), gt = _mm_set1_ps(r.treble_crossover_g);
    __m128 bass_lo = load4(r.bass_state.data()), bass_hi = load4(r.bass_state.data() + 4);
    __m128 treble_lo = load4(r.treble_state.data()), treble_hi = load4(r.treble_state.data() + 4);
    const __m128 mid_lo = load4(r.gain_mid.data()), mid_hi = load4(r.gain_mid.data() + 4);
    const __m128 treble_gain_lo = load4(r.gain_treble.data()), treble_gain_hi = load4(r.gain_treble.data() + 4);
    const __m128 bass_mid_lo = _mm_sub_ps(load4(r.gain_bass.data()), mid_lo);
    const __m128 bass_mid_hi = _mm_sub_ps(load4(r.gain_bass.data() + 4), mid_hi);
    const __m128 mid_treble_lo = _mm_sub_ps(mid_lo, treble_gain_lo), mid_treble_hi = _mm_sub_ps(mid_hi, treble_gain_hi);
    // One line quad's decay filters on its unmodulated read x.
    const auto decay = [&](__m128 x, __m128& bass_state, __m128& treble_state, __m128 bass_mid, __m128 mid_treble,
                           __m128 treble_gain) {
      const __m128 vb = _mm_mul_ps(_mm_sub_ps(x, bass_state), gb);
      const __m128 lp_b = _mm_add_ps(bass_state, vb);
      bass_state = flush4(_mm_add_ps(lp_b, vb));
      const __m128 vt = _mm_mul_ps(_mm_sub_ps(x, treble_state), gt);
      const __m128 lp_t = _mm_add_ps(treble_state, vt);
      treble_state = flush4(_mm_add_ps(lp_t, vt));
      return _mm_add_ps(_mm_add_ps(_mm_mul_ps(lp_b, bass_mid), _mm_mul_ps(lp_t, mid_treble)),
                        _mm_mul_ps(x, treble_gain));
    };
    float* const pre_in[2] = {pre_rows[0].data(), pre_rows[1].data()};
    for (std::size_t j0 = 0; j0 < k; j0 += 4) {
      for (std::size_t j = j0; j < j0 + 4; ++j) {
        if (!pre_across) {
          r.predelay_fade.request(pre_target);
          pre_weight = r.predelay_fade.step_weight();
        }
        const double pre_prev = r.predelay_fade.previous, pre_cur = r.predelay_fade.current;
        for (std::size_t ch = 0; ch < 2; ++ch) {
          float x = in[ch][j];
          if (r.low_cut_coef != 0.0f) {
            r.low_cut_state[ch] = flush_below_normal(r.low_cut_state[ch] + r.low_cut_coef * (x - r.low_cut_state[ch]));
            x -= r.low_cut_state[ch];
          }
          if (pre_across) {
            pre_in[ch][j] = x;
          } else {
            hi::HistoryBuffer& pre = r.histories[kPredelay + ch];
            pd[ch][j] =
                blended(pre_prev, pre_cur, pre_weight, [&](double d) { return hi::history_read_subsample(pre, d, x); });
            hi::history_write(pre, x);
          }
          r.high_cut_state[ch] =
              flush_below_normal(r.high_cut_state[ch] + (wet_in[ch][j] - r.high_cut_state[ch]) * r.high_cut_coef);
          wet[ch][j] = r.high_cut_state[ch];
        }
        const float target = duck_target[j];
        r.duck_env = flush_below_normal(r.duck_env +
                                        (target - r.duck_env) * (r.duck_env < target ? r.duck_attack : r.duck_release));
        duck_env[j] = r.duck_env;
      }
      // The unmodulated reads of four frames, turned to lines across.
      __m128 lo[4], hi[4];
      const auto whole_read = [&](std::size_t line) {
        return load4(line_at[line] + (j0 + line_oldest[line] - r.whole_delay_n[line]));
      };
      for (std::size_t i = 0; i < 4; ++i) {
        lo[i] = whole_read(i);
        hi[i] = whole_read(4 + i);
      }
      _MM_TRANSPOSE4_PS(lo[0], lo[1], lo[2], lo[3]);
      _MM_TRANSPOSE4_PS(hi[0], hi[1], hi[2], hi[3]);
      for (std::size_t f = 0; f < 4; ++f) {
        const __m128 a = hadamard4(decay(lo[f], bass_lo, treble_lo, bass_mid_lo, mid_treble_lo, treble_gain_lo));
        const __m128 b = hadamard4(decay(hi[f], bass_hi, treble_hi, bass_mid_hi, mid_treble_hi, treble_gain_hi));
        lo[f] = _mm_add_ps(a, b);
        hi[f] = _mm_sub_ps(a, b);
      }
      _MM_TRANSPOSE4_PS(lo[0], lo[1], lo[2], lo[3]);
      _MM_TRANSPOSE4_PS(hi[0], hi[1], hi[2], hi[3]);
      for (std::size_t i = 0; i < 4; ++i) {
        store4(mixed[i].data() + j0, lo[i]);
        store4(mixed[4 + i].data() + j0, hi[i]);
      }
    }
    store4(r.bass_state.data(), bass_lo);
    store4(r.bass_state.data() + 4, bass_hi);
    store4(r.treble_state.data(), treble_lo);
    store4(r.treble_state.data() + 4, treble_hi);
  }
}

// Step 8: the predelay across the frames, when it rests deep enough.
void run_predelay_across(RoomReverb& r, AcousticRun& run) {
  const std::size_t k = run.k;
  const hi::CubicTap pre_tap = run.pre_tap;
  auto& pd = run.pd;
  const auto& predelay_at = run.predelay_at;
  const auto& pre_rows = run.pre_rows;
  if (run.pre_across) {
    const __m128 t = _mm_set1_ps(pre_tap.fraction);
    for (std::size_t ch = 0; ch < 2; ++ch) {
      const float* s = predelay_at[ch];
      for (std::size_t j = 0; j < k; j += 4) {
        const __m128 a = load4(s + j + 1), b = load4(s + j);
        store4(pd[ch].data() + j, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t)));
      }
      write_run(r.histories[kPredelay + ch], pre_rows[ch].data(), k);
    }
  }
}

// Step 9: diffusion, stage by stage with the frames across, then the early
// lines' writes.
void diffuse_run(RoomReverb& r, AcousticRun& run) {
  const std::size_t k = run.k;
  const auto& p = r.params;
  auto& diffused = run.diffused;
  const auto& pd = run.pd;
  const auto& diffuser_at = run.diffuser_at;
  {
    const float diffusion = static_cast<float>(p[kRoomDiffusion]);
    alignas(16) std::array<float, kRunFrames> written;
    for (std::size_t ch = 0; ch < 2; ++ch) {
      std::copy_n(pd[ch].data(), k, diffused[ch].data());
      for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t stage = 3 * ch + i;
        const float* s = diffuser_at[stage];
        const __m128 g = _mm_set1_ps(kDiffuserCoefs[i] * diffusion);
        const __m128 t = _mm_set1_ps(r.diffuser_taps[stage].fraction);
        for (std::size_t j = 0; j < k; j += 4) {
          const __m128 a = load4(s + j + 1), b = load4(s + j);
          const __m128 d = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
          const __m128 v = flush4(_mm_add_ps(load4(diffused[ch].data() + j), _mm_mul_ps(g, d)));
          store4(written.data() + j, v);
          store4(diffused[ch].data() + j, _mm_sub_ps(d, _mm_mul_ps(g, v)));
        }
        write_run(r.histories[kDiffuser + stage], written.data(), k);
      }
      const __m128 amount = _mm_set1_ps(diffusion);
      for (std::size_t j = 0; j < k; j += 4) {
        const __m128 x = load4(pd[ch].data() + j);
        store4(diffused[ch].data() + j,
               _mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(load4(diffused[ch].data() + j), x), amount)));
      }
      write_run(r.histories[kEarly + ch], pd[ch].data(), k);
    }
  }
}

// Step 10: injection and the network writes; ducking and the mix.
void inject_and_mix_run(RoomReverb& r, const AcousticRun& run, float* left, float* right) {
  const std::size_t k = run.k;
  const auto& p = r.params;
  const auto& diffused = run.diffused;
  const auto& mixed = run.mixed;
  const auto& duck_env = run.duck_env;
  const auto& in = run.in;
  const auto& wet = run.wet;
  {
    const __m128 c = _mm_set1_ps(kHalfSqrtHalf), side_gain = _mm_set1_ps(0.67f);
    alignas(16) Rows<2> injection;  // mid, side
    for (std::size_t j = 0; j < k; j += 4) {
      const __m128 l = load4(diffused[0].data() + j), rr = load4(diffused[1].data() + j);
      store4(injection[0].data() + j, _mm_mul_ps(_mm_mul_ps(_mm_add_ps(l, rr), c), side_gain));
      store4(injection[1].data() + j, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(l, rr), c), side_gain));
    }
    constexpr std::array<std::size_t, kRoomLines> kInjection = {0, 1, 0, 1, 1, 0, 1, 0};
    alignas(16) std::array<float, kRunFrames> into;
    for (std::size_t line = 0; line < kRoomLines; ++line) {
      for (std::size_t j = 0; j < k; j += 4) {
        store4(into.data() + j, flush4(_mm_add_ps(_mm_mul_ps(load4(mixed[line].data() + j), c),
                                                  load4(injection[kInjection[line]].data() + j))));
      }
      write_run(r.histories[kLine + line], into.data(), k);
    }
    const double mix = p[kRoomDryWet];
    const float mf = static_cast<float>(mix);
    const __m128 one = _mm_set1_ps(1.0f), factor = _mm_set1_ps(r.duck_factor);
    const __m128 dry = _mm_set1_ps(1.0f - mf), wet_gain = _mm_set1_ps(mf);
    for (std::size_t j = 0; j < k; j += 4) {
      const __m128 duck = _mm_div_ps(one, _mm_add_ps(_mm_mul_ps(load4(duck_env.data() + j), factor), one));
      const __m128 l = load4(in[0].data() + j), rr = load4(in[1].data() + j);
      if (mix == 0.0) {
        store4(left + j, l);
        store4(right + j, rr);
        continue;
      }
      const __m128 wl = _mm_mul_ps(load4(wet[0].data() + j), duck), wr = _mm_mul_ps(load4(wet[1].data() + j), duck);
      store4(left + j, _mm_add_ps(_mm_mul_ps(l, dry), _mm_mul_ps(wl, wet_gain)));
      store4(right + j, _mm_add_ps(_mm_mul_ps(rr, dry), _mm_mul_ps(wr, wet_gain)));
    }
  }
}

// Runs up to `n` frames of a settled acoustic room in place and returns
// how many it ran (a multiple of four, 0 when the next frame must run alone).
std::size_t acoustic_run(RoomReverb& r, float* left, float* right, std::size_t n) {
  AcousticRun run;
  run.k = acoustic_run_length(r, n, run);
  const std::size_t k = run.k;
  if (k == 0) return 0;
  split_line_delays(r, run);
  if (!take_run_stretches(r, run)) return 0;
  r.lfo_phase = run.phase;
  read_run_inputs(run, left, right);
  read_run_lines(r, run);
  mix_run_reflections(r, run);
  run_recursions(r, run);
  run_predelay_across(r, run);
  diffuse_run(r, run);
  inject_and_mix_run(r, run, left, right);

  // The countdown as the frames would have left it (the updates inside the
  // run change nothing).
  --r.countdown;
  for (std::size_t j = 1; j < k; ++j) {
    if (r.countdown == 0) {
      update_coefficients(r, run.size_now);
      r.countdown = r.countdown_reload;
    }
    --r.countdown;
  }
  return k;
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
  if (layout.lengths.size() != kRoomHistoryCount) rk::fatal("room needs its full history layout");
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
  if (params.size() < kAcousticRoomParamCount) rk::fatal("acoustic room needs all its parameter values");
  std::array<double, kRoomParamCount> engine{};
  RoomReverb mapped;
  store_acoustic(mapped, params);
  engine = mapped.params;
  RoomReverb r = room_new(layout, engine);
  r.acoustic = true;
  store_acoustic(r, params);
  r.duck_depth_db = params[kAcDuckDepthDb];
  r.duck_recovery_ms = params[kAcDuckRecoveryMs];
  r.duck_attack = static_cast<float>(time_coefficient(6.0, r.fs));
  update_ducking(r);
  settle_position(r);
  r.watched.fill(std::numeric_limits<double>::quiet_NaN());
  update_coefficients(r, r.size);
  return r;
}

void room_set_params(RoomReverb& r, std::span<const double> params) {
  if (params.size() < kRoomParamCount) rk::fatal("room needs all its parameter values");
  std::copy_n(params.begin(), kRoomParamCount, r.params.begin());
}

void acoustic_room_set_params(RoomReverb& r, std::span<const double> params) {
  if (!r.acoustic) rk::fatal("acoustic room");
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

  // 2. Reflection taps for the size, decimated coefficient update.
  follow_size(r, size_cur, size_now);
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
  follow_lfo_rate(r);
  const std::array<double, kRoomLines> mod =
      lfo_modulations(r.lfo_phase, r.lfo_step, clamped_depth_ms(p[kRoomModDepthMs]) * u);
  std::array<float, kRoomLines> tap;
  std::array<float, kRoomLines> decayed;
  if (!r.acoustic) {
    std::array<float, kRoomLines> a, b, t;
    for (std::size_t k = 0; k < kRoomLines; ++k) {
      const hi::HistoryBuffer& h = r.histories[kLine + k];
      const double d = size_now * r.line_samples[k] + mod[k];
      const std::uint64_t n = hi::saturating_floor_u64(d);
      if (n == 0 || n >= h.length) [[unlikely]]
        rk::fatal("room delay line read outside the valid delay range");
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
    follow_whole_delays(r, size_now);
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
      const __m128 cubic =
          cubic4(tap_quad(h[0], static_cast<std::uint64_t>(n[0])), tap_quad(h[1], static_cast<std::uint64_t>(n[1])),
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
      const __m128 d =
          _mm_add_ps(_mm_add_ps(_mm_mul_ps(lp_b, _mm_sub_ps(bass, mid)), _mm_mul_ps(lp_t, _mm_sub_ps(mid, treble))),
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
  const __m128 lo = hadamard4(_mm_loadu_ps(decayed.data()));
  const __m128 hi4 = hadamard4(_mm_loadu_ps(decayed.data() + 4));
  const float mid = (diffused[0] + diffused[1]) * kHalfSqrtHalf * 0.67f;
  const float side = (diffused[0] - diffused[1]) * kHalfSqrtHalf * 0.67f;
  const __m128 scale = _mm_set1_ps(kHalfSqrtHalf);
  alignas(16) std::array<float, kRoomLines> into;
  _mm_store_ps(into.data(),
               flush4(_mm_add_ps(_mm_mul_ps(_mm_add_ps(lo, hi4), scale), _mm_setr_ps(mid, side, mid, side))));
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
    r.duck_env =
        flush_below_normal(r.duck_env + (target - r.duck_env) * (r.duck_env < target ? r.duck_attack : r.duck_release));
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
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t i = 0; i < n;) {
    const std::size_t ran = acoustic_run(r, left.data() + i, right.data() + i, n - i);
    if (ran != 0) {
      i += ran;
      continue;
    }
    const stereo::StereoFrame out = room_process(r, left[i], right[i]);
    left[i] = out.left;
    right[i] = out.right;
    ++i;
  }
}

std::array<double, kRoomParamCount> room_defaults() {
  return envelope::table_defaults<kRoomParamCount>(graph::NodeCode::Room);
}

std::array<double, kAcousticRoomParamCount> acoustic_room_defaults() {
  return envelope::table_defaults<kAcousticRoomParamCount>(graph::NodeCode::AcousticRoom);
}

}  // namespace fx_core::reverb
