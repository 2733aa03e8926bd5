#include "pitch-core/tuner/fft.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <vector>

#include "fft-core/fft/hann_magnitudes.hpp"

namespace pitch_core::tuner {
namespace {

constexpr double kTiny = 2.220446049250313e-16;  // 2^-52
constexpr std::size_t kMinSamples = 512;
constexpr std::size_t kMaxAnalysed = 4096;
constexpr const char* kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Low-pass and decimate by `factor`, keeping the newest sample aligned: each
// output is a triangular (twice-boxcar) average of 2*factor - 1 inputs,
// whose response has double zeros at every multiple of the new rate, where
// the aliases into the tuner's band come from. Output oldest first.
std::vector<float> decimate(std::span<const float> x, std::size_t factor) {
  const std::size_t taps = 2 * factor - 1;
  if (x.size() < taps) {
    return {};
  }
  const std::size_t count = (x.size() - taps) / factor + 1;
  std::vector<double> weights(taps);
  for (std::size_t i = 0; i < taps; ++i) {
    const double distance = std::abs(static_cast<double>(i) - static_cast<double>(factor - 1));
    weights[i] = (static_cast<double>(factor) - distance) / static_cast<double>(factor * factor);
  }
  std::vector<float> out(count);
  for (std::size_t j = 0; j < count; ++j) {
    const std::size_t newest = x.size() - 1 - j * factor;
    double sum = 0.0;
    for (std::size_t i = 0; i < taps; ++i) {
      sum += weights[i] * x[newest - i];
    }
    out[count - 1 - j] = static_cast<float>(sum);
  }
  return out;
}

// Below this many periods in the analysed window, the interpolated peak of
// the spectrum is pulled by the window's own leakage (B0 in 4096 samples at
// 48 kHz is 2.6 periods and reads 2 to 3 cents flat), so the estimate is
// refined over a longer stretch.
constexpr double kMinPeriodsAnalysed = 4.0;
constexpr std::size_t kMaxRefined = 8192;

// |DTFT|^2 at `freq` of already windowed samples.
double windowed_power_at(const std::vector<double>& v, double freq, double rate) {
  const double w = 2.0 * M_PI * freq / rate;
  const double cos_w = std::cos(w), sin_w = std::sin(w);
  double re = 0.0, im = 0.0;
  double c = 1.0, s = 0.0;  // e^{-i w k}, advanced by rotation
  for (std::size_t k = 0; k < v.size(); ++k) {
    re += v[k] * c;
    im -= v[k] * s;
    const double next_c = c * cos_w - s * sin_w;
    s = s * cos_w + c * sin_w;
    c = next_c;
  }
  return re * re + im * im;
}

// The frequency within [freq - span, freq + span] at which the longer
// window's spectrum peaks (golden-section search; the interval lies inside
// the main lobe, where the power has one maximum).
double refine_peak(std::span<const float> x, double freq, double span, double rate) {
  double mean = 0.0;
  for (float v : x) mean += static_cast<double>(v);
  mean /= static_cast<double>(x.size());
  // Mean removed and the symmetric Hann window, as the spectrum has them.
  std::vector<double> v(x.size());
  const double last = static_cast<double>(x.size() - 1);
  for (std::size_t k = 0; k < x.size(); ++k)
    v[k] = (0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(k) / last)) * (static_cast<double>(x[k]) - mean);
  constexpr double kRatio = 0.6180339887498949;
  double a = freq - span, b = freq + span;
  double c = b - kRatio * (b - a), d = a + kRatio * (b - a);
  double pc = windowed_power_at(v, c, rate), pd = windowed_power_at(v, d, rate);
  while (b - a > 1e-5) {
    if (pc > pd) {
      b = d;
      d = c;
      pd = pc;
      c = b - kRatio * (b - a);
      pc = windowed_power_at(v, c, rate);
    } else {
      a = c;
      c = d;
      pc = pd;
      d = a + kRatio * (b - a);
      pd = windowed_power_at(v, d, rate);
    }
  }
  return 0.5 * (a + b);
}

std::optional<TunerPitch> analyze_at_rate(std::span<const float> samples, double rate, double level,
                                          const TunerConfig& config) {
  const double lo = std::max(config.min_hz, 1.0);
  const double hi = std::min(config.max_hz, 0.5 * rate);
  if (!(lo < hi)) {
    return std::nullopt;
  }
  const std::size_t n = samples.size();
  const double needed = std::max(std::ceil(2.0 * rate / lo), static_cast<double>(kMinSamples));
  if (static_cast<double>(n) < needed) {
    return std::nullopt;
  }
  const std::size_t m = std::min(n, kMaxAnalysed);
  const std::size_t padded = std::max<std::size_t>(config.fft_size, 2048);
  const std::size_t fft_size = std::bit_ceil(std::min(padded, 4 * std::bit_ceil(m)));
  const std::vector<float> mags = fft_core::fft::hann_magnitudes(samples.last(m), fft_size);

  const double width = rate / static_cast<double>(fft_size);
  const auto first = static_cast<std::size_t>(std::max(1.0, std::ceil(lo / width)));
  const std::size_t last = std::min(static_cast<std::size_t>(std::floor(hi / width)), fft_size / 2 - 1);
  if (!(first < last)) {
    return std::nullopt;
  }
  auto power = [&](std::size_t k) { return static_cast<double>(mags[k]) * static_cast<double>(mags[k]); };
  std::size_t peak = first;
  double peak_power = power(first);
  double sum = 0.0;
  for (std::size_t k = first; k <= last; ++k) {
    const double p = power(k);
    if (p > peak_power) {
      peak_power = p;
      peak = k;
    }
    sum += p;
  }
  if (peak == 0 || !(peak_power > kTiny) || !(sum > kTiny)) {
    return std::nullopt;
  }
  const double below = power(peak - 1);
  const double above = power(peak + 1);
  const double q = below - 2.0 * peak_power + above;
  const double delta = std::abs(q) > kTiny ? std::clamp(0.5 * (below - above) / q, -0.5, 0.5) : 0.0;
  double freq = width * (static_cast<double>(peak) + delta);
  const std::size_t longer = std::min(n, kMaxRefined);
  if (static_cast<double>(m) * freq / rate < kMinPeriodsAnalysed && longer > m && freq > 0.0) {
    freq = refine_peak(samples.last(longer), freq, width, rate);
  }
  if (!(freq >= lo && freq <= hi)) {
    return std::nullopt;
  }
  const double mean = sum / static_cast<double>(last - first + 1);
  const double confidence = std::clamp((peak_power / std::max(mean, kTiny) - 1.0) / 20.0, 0.0, 1.0);
  if (!(confidence >= config.min_confidence)) {
    return std::nullopt;
  }
  auto [note, cents] = tuner_note_and_cents(freq);
  return TunerPitch{std::move(note), freq, cents, confidence, level};
}

}  // namespace

std::uint32_t tuner_decimation_factor(std::uint32_t sample_rate_hz) {
  return std::max<std::uint32_t>(1, sample_rate_hz / 44100);
}

std::optional<TunerPitch> analyze_tuner_pitch(std::span<const float> samples, std::uint32_t sample_rate_hz,
                                              const TunerConfig& config) {
  if (samples.empty() || sample_rate_hz == 0) {
    return std::nullopt;
  }
  double energy = 0.0;
  for (float x : samples) {
    energy += static_cast<double>(x) * static_cast<double>(x);
  }
  const double level = std::min(std::sqrt(energy / static_cast<double>(samples.size())), 1.0);
  if (!(level >= config.min_level)) {
    return std::nullopt;
  }
  const std::uint32_t factor = tuner_decimation_factor(sample_rate_hz);
  if (factor == 1) {
    return analyze_at_rate(samples, static_cast<double>(sample_rate_hz), level, config);
  }
  const std::vector<float> decimated = decimate(samples, factor);
  return analyze_at_rate(decimated, static_cast<double>(sample_rate_hz) / factor, level, config);
}

std::pair<std::string, double> tuner_note_and_cents(double freq_hz) {
  const double x = std::round(12.0 * std::log2(freq_hz / 440.0) + 69.0);
  long long n = 0;
  if (std::isnan(x)) {
    n = 0;
  } else if (x >= static_cast<double>(INT_MAX)) {
    n = INT_MAX;
  } else if (x <= static_cast<double>(INT_MIN)) {
    n = INT_MIN;
  } else {
    n = static_cast<long long>(x);
  }
  const long long index = ((n % 12) + 12) % 12;
  const long long octave = (n >= 0 ? n / 12 : -((-n + 11) / 12)) - 1;
  std::string text = kNoteNames[index];
  text += std::to_string(octave);
  const double cents = 1200.0 * std::log2(freq_hz / (440.0 * std::pow(2.0, static_cast<double>(n - 69) / 12.0)));
  return {std::move(text), cents};
}

}  // namespace pitch_core::tuner
