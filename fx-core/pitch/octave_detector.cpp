#include "fx-core/pitch/octave_detector.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "fft-core/fft/vector_ops.hpp"
#include "fx-core/stereo/stereo_frame.hpp"

namespace fx_core::pitch {
namespace fd = fft_core::design;
namespace {

constexpr double kButterworthQ[4] = {0.5097955791041592, 0.6013448869350453, 0.8999762231364156, 2.5629154477415055};

// A section at exactly this cutoff and Q (the detector's DC blocker sits
// below the clamped range of `svf_set_cutoff_q`).
fd::StateVariableFilter section(double rate, double cutoff_hz, double q) {
  fd::StateVariableFilter f = fd::svf_new(static_cast<float>(rate));
  f.sample_rate_hz = rate;
  f.cutoff_hz = cutoff_hz;
  f.k = 1.0 / q;
  f.g = std::tan(std::numbers::pi * cutoff_hz / rate);
  f.a1 = 1.0 / (1.0 + f.g * (f.g + f.k));
  f.a2 = f.g * f.a1;
  f.a3 = f.g * f.a2;
  return f;
}

std::uint32_t round_u32(double v) { return static_cast<std::uint32_t>(std::round(v)); }

double frame_energy(const std::array<double, 2>& a) { return a[0] * a[0] + a[1] * a[1]; }

struct Candidate {
  double frequency_hz;
  double clarity;
};

}  // namespace

OctaveDetector octave_detector_new(float sample_rate_hz) {
  OctaveDetector d;
  const double rate = stereo::processor_rate_hz(sample_rate_hz);
  d.decimation = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(rate / 3000.0));
  const double c = rate / d.decimation;
  d.analysis_rate_hz = c;
  d.antialias_hz = std::min(0.28 * c, 920.0);
  d.window = round_u32(0.036 * c);
  d.hop = std::max<std::uint32_t>(round_u32(0.0035 * c), 1);
  d.max_lag = static_cast<std::uint32_t>(std::ceil(c / 22.0)) + 1;
  for (OctaveDetectorChannel& ch : d.channels) {
    ch.dc_block = section(rate, 12.0, 0.7071067811865476);
    for (std::size_t i = 0; i < 4; ++i) ch.lowpass[i] = section(rate, d.antialias_hz, kButterworthQ[i]);
  }
  octave_detector_reset(d);
  return d;
}

void octave_detector_reset(OctaveDetector& d) {
  for (OctaveDetectorChannel& ch : d.channels) {
    fd::svf_reset(ch.dc_block);
    for (auto& s : ch.lowpass) fd::svf_reset(s);
  }
  d.ring_left = {};
  d.ring_right = {};
  d.ring_energy = {};
  d.newest = 0;
  d.fill = 0;
  d.r = {};
  d.e1 = {};
  d.e2 = {};
  d.decimation_countdown = d.decimation;
  d.hop_countdown = 1;
  d.right_follows_left = false;
}

namespace {

// One channel through the DC blocker and the anti-alias low-pass.
double filter_channel(OctaveDetectorChannel& ch, double x) {
  double y = fd::svf_step(ch.dc_block, x).high;
  fd::svf_flush_subnormal(ch.dc_block);
  for (auto& s : ch.lowpass) {
    y = fd::svf_step(s, y).low;
    fd::svf_flush_subnormal(s);
  }
  return y;
}

// The decimated analysis of one filtered frame.
OctaveDetection analyse(OctaveDetector& d, const std::array<double, 2>& x, double ceiling_hz);

}  // namespace

OctaveDetection octave_detector_step(OctaveDetector& d, double left, double right, double ceiling_hz) {
  if (d.right_follows_left) {
    d.channels[1] = d.channels[0];
    d.right_follows_left = false;
  }
  return analyse(d, {filter_channel(d.channels[0], left), filter_channel(d.channels[1], right)}, ceiling_hz);
}

OctaveDetection octave_detector_step_mono(OctaveDetector& d, double x, double ceiling_hz) {
  if (!d.right_follows_left) {
    const OctaveDetection result = octave_detector_step(d, x, x, ceiling_hz);
    d.right_follows_left = std::memcmp(&d.channels[0], &d.channels[1], sizeof d.channels[0]) == 0;
    return result;
  }
  const double y = filter_channel(d.channels[0], x);
  return analyse(d, {y, y}, ceiling_hz);
}

namespace {

namespace vec = fft_core::vec;

// The running sums of the lags [from, to) for a new frame (x0, x1) of
// energy e_new; with `slide`, also the frame leaving the window (energy
// e_leaving) against its partners W frames further on. Each lag takes the
// scalar sums in the scalar order, so every lane gives the same bits.
struct LagRun {
  double* r;
  double* e1;
  double* e2;
  const double* left;  // left[j]: lag j's frame
  const double* right;
  const double* energy;
  double x0, x1, e_new;
  double leaving0, leaving1, e_leaving;
  std::uint32_t window;
};

// Lags j .. j + lanes - 1, lanes being V's (double: one lag); scalars
// apply to every lane as they are.
template <class V, bool slide>
RK_INLINE void lag_step(const LagRun& a, std::uint32_t j) {
  V r = vec::load<V>(a.r + j) + (a.x0 * vec::load<V>(a.left + j) + a.x1 * vec::load<V>(a.right + j));
  V e1 = vec::load<V>(a.e1 + j) + a.e_new;
  V e2 = vec::load<V>(a.e2 + j) + vec::load<V>(a.energy + j);
  if constexpr (slide) {
    const std::uint32_t k = j + a.window;
    r -= a.leaving0 * vec::load<V>(a.left + k) + a.leaving1 * vec::load<V>(a.right + k);
    e1 -= a.e_leaving;
    e2 -= vec::load<V>(a.energy + k);
  }
  vec::store(a.r + j, r);
  vec::store(a.e1 + j, e1);
  vec::store(a.e2 + j, e2);
}

template <class V, bool slide>
RK_INLINE void lag_sums(const LagRun& a, std::uint32_t from, std::uint32_t to) {
  constexpr std::uint32_t n = sizeof(V) / sizeof(double);
  std::uint32_t j = from;
  for (; j + n <= to; j += n) lag_step<V, slide>(a, j);
  for (; j < to; ++j) lag_step<double, slide>(a, j);
}

// Lags 1 ..= sliding take both frames, the rest up to `lags` the new one.
template <class V>
RK_INLINE void all_lag_sums(const LagRun& a, std::uint32_t sliding, std::uint32_t lags) {
  lag_sums<V, true>(a, 1, sliding + 1);
  lag_sums<V, false>(a, sliding + 1, lags + 1);
}

void all_lag_sums_sse(const LagRun& a, std::uint32_t sliding, std::uint32_t lags) {
  all_lag_sums<vec::D2>(a, sliding, lags);
}

RK_AVX void all_lag_sums_avx(const LagRun& a, std::uint32_t sliding, std::uint32_t lags) {
  all_lag_sums<vec::D4>(a, sliding, lags);
}

OctaveDetection analyse(OctaveDetector& d, const std::array<double, 2>& x, double ceiling_hz) {
  const std::uint32_t was = d.decimation_countdown--;
  if (was != 1) return {};
  d.decimation_countdown = d.decimation;

  // The new frame goes one place before the last; lag j's frame is then j
  // places after it.
  constexpr std::uint32_t kMask = kOctaveRingFrames - 1;
  const std::uint32_t p = (d.newest - 1) & kMask;
  d.newest = p;
  const double e_new = frame_energy(x);
  for (const std::uint32_t at : {p, p + static_cast<std::uint32_t>(kOctaveRingFrames)}) {
    d.ring_left[at] = x[0];
    d.ring_right[at] = x[1];
    d.ring_energy[at] = e_new;
  }
  const std::uint32_t m = d.fill;
  const std::uint32_t lags = std::min(d.max_lag, m);
  const std::uint32_t W = d.window;
  // A lag j has a partner W frames before its frame once m >= j + W.
  const std::uint32_t sliding = m >= W ? std::min(lags, m - W) : 0;
  const LagRun run{
      d.r.data(), d.e1.data(), d.e2.data(), d.ring_left.data() + p, d.ring_right.data() + p, d.ring_energy.data() + p,
      x[0],       x[1],        e_new,       d.ring_left[p + W],     d.ring_right[p + W],     d.ring_energy[p + W],
      W};
  if (vec::kHasAvx) {
    all_lag_sums_avx(run, sliding, lags);
  } else {
    all_lag_sums_sse(run, sliding, lags);
  }
  d.fill = std::min<std::uint32_t>(m + 1, kOctaveRingFrames);

  const std::uint32_t hop_was = d.hop_countdown--;
  if (hop_was != 1) return {};
  d.hop_countdown = d.hop;

  const double c = d.analysis_rate_hz;
  const long long fill = d.fill;
  const long long settle = std::max<long long>(fill - static_cast<long long>(std::round(0.012 * c)), 0);
  const long long lag_range = std::min({settle, static_cast<long long>(d.max_lag), 2 * fill / 3});
  if (lag_range < 3) return {DetectionKind::NoPitch, 0.0, 0.0};

  const auto n = [&](long long j) {
    const double e = d.e1[j] + d.e2[j];
    return e <= 1e-10 ? 0.0 : std::clamp(2.0 * d.r[j] / e, -1.0, 1.0);
  };
  std::array<Candidate, kOctaveMaxLag> cands;
  std::size_t count = 0;
  double best = 0.0;
  for (long long a = 2; a <= lag_range - 1; ++a) {
    const double g = n(a - 1), f = n(a), e = n(a + 1);
    if (!(f >= 0.55 && g < f && f > e)) continue;
    const double delta = std::clamp(0.5 * (g - e) / (g - 2.0 * f + e), -0.5, 0.5);
    const double clarity = std::min(f - 0.25 * (g - e) * delta, 1.0);
    cands[count++] = {c / (static_cast<double>(a) + delta), clarity};
    best = std::max(best, clarity);
  }
  const Candidate* chosen = nullptr;
  for (std::size_t i = 0; i < count && chosen == nullptr; ++i) {
    const double ratio = cands[i].frequency_hz / c;
    if (cands[i].clarity >= (0.993 - std::min(9.0 * ratio * ratio * ratio * ratio, 0.05)) * best) chosen = &cands[i];
  }
  if (chosen == nullptr) return {DetectionKind::NoPitch, 0.0, 0.0};

  Candidate result = *chosen;
  if (result.frequency_hz <= ceiling_hz) {
    // A strong harmonic above the ceiling means the choice is a subharmonic.
    for (std::size_t i = 0; i < count; ++i) {
      const Candidate& k = cands[i];
      if (k.frequency_hz <= ceiling_hz) break;
      const double multiple = k.frequency_hz / result.frequency_hz;
      if (multiple >= 1.95 && std::fabs(multiple - std::round(multiple)) <= 0.05 &&
          k.clarity >= 0.965 * result.clarity) {
        result = k;
        break;
      }
    }
  }
  return {DetectionKind::Pitch, result.frequency_hz, result.clarity};
}

}  // namespace

}  // namespace fx_core::pitch
