#include "rumble-kiln-engine/service/modules/tone_modules.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>
#include <utility>

#include "fft-core/design/biquad.hpp"
#include "fx-core/cabinet/response.hpp"
#include "rumble-kiln-engine/service/modules/control_reading.hpp"

namespace engine::service::modules {
namespace {

namespace design = fft_core::design;

void clear_sections(std::span<BiquadSectionF32> sections) {
  for (BiquadSectionF32& s : sections) {
    s.clear();
  }
}

// Preamp voicings: "Clean DI", "Warm Tube", "Vintage Stack", "Modern".
constexpr int kPreampVoicings = 4;
constexpr float kBassOffsetDb[kPreampVoicings] = {0.0f, 0.8f, 1.5f, 0.0f};
constexpr float kMidOffsetDb[kPreampVoicings] = {0.0f, 0.6f, 2.2f, -1.8f};
constexpr float kTrebleOffsetDb[kPreampVoicings] = {0.0f, 0.0f, -0.8f, 2.5f};
constexpr float kMidHz[kPreampVoicings] = {500.0f, 500.0f, 420.0f, 560.0f};
constexpr float kDriveScale[kPreampVoicings] = {1.1f, 3.8f, 5.2f, 4.4f};
constexpr float kDriveBase[kPreampVoicings] = {1.0f, 1.2f, 1.4f, 1.2f};
constexpr float kAsymmetry[kPreampVoicings] = {0.03f, 0.14f, 0.18f, 0.08f};
constexpr float kPreampCeiling = 1.8f;
constexpr float kToneStackLimitDb = 14.0f;

enum EqControl : std::size_t { kEqLow, kEqLowMid, kEqHighMid, kEqHigh, kEqHpf };
constexpr std::string_view kEqKeys[] = {"low", "low_mid", "high_mid", "high", "hpf"};

enum PreampControl : std::size_t { kPreampGain, kPreampGrit, kPreampLevel, kPreampVoicing, kPreampBass, kPreampMid,
                                   kPreampTreble };
constexpr std::string_view kPreampKeys[] = {"gain", "grit", "level", "voicing", "bass", "mid", "treble"};

enum CabControl : std::size_t { kCabVoicing, kCabLevel };
constexpr std::string_view kCabKeys[] = {"voicing", "level"};

}  // namespace

// ---- eq ---------------------------------------------------------------------

EqModule::EqModule(float sample_rate_hz) : sample_rate_hz_(sample_rate_hz), slots_(ModuleKind::kEq, kEqKeys) {}

void EqModule::apply_params(ModuleValues values, const ModuleDescriptor& descriptor) {
  const auto value = slots_.reader(values, descriptor);
  const std::array<float, 5> v = {value(kEqLow), value(kEqLowMid), value(kEqHighMid), value(kEqHigh),
                                  value(kEqHpf)};
  if (v == designed_) {
    return;  // a NaN never compares equal, so it always redesigns
  }
  // The first design makes every band; after it, a band whose value is the
  // one it was designed from keeps its coefficients (the design is a pure
  // function of the value).
  const bool all = !designed_once_;
  designed_once_ = true;
  const double fs = sample_rate_hz_;
  for (std::size_t k = 0; k < v.size(); ++k) {
    if (!all && v[k] == designed_[k]) continue;
    designed_[k] = v[k];
    switch (k) {
      case kEqLow:
        sections_[k].coefficients = design::narrow(design::design_low_shelf(60.0, v[k], fs, double{0.7f}));
        break;
      case kEqLowMid:
        sections_[k].coefficients = design::narrow(design::design_peak(250.0, v[k], fs, double{0.9f}));
        break;
      case kEqHighMid:
        sections_[k].coefficients = design::narrow(design::design_peak(900.0, v[k], fs, double{1.0f}));
        break;
      case kEqHigh:
        sections_[k].coefficients = design::narrow(design::design_high_shelf(4000.0, v[k], fs, double{0.7f}));
        break;
      default:
        sections_[k].coefficients = design::narrow(design::design_highpass(v[k], fs, double{0.707f}));
        break;
    }
  }
}

namespace {

// Calls f(std::integral_constant<std::size_t, K>{}) for K = 0 .. N - 1.
template <std::size_t N, class F>
inline void for_each_index(F&& f) {
  [&]<std::size_t... K>(std::index_sequence<K...>) { (f(std::integral_constant<std::size_t, K>{}), ...); }(
      std::make_index_sequence<N>{});
}

// Runs samples through N sections in series, staggered by one sample: in
// step i section k takes sample i - k, which section k - 1 finished in step
// i - 1. Each sample still meets the sections in order with the same
// arithmetic, while the N recursions, held in registers, run side by side.
template <std::size_t N>
void run_cascade(std::span<BiquadSectionF32> active, std::span<float> samples) {
  if constexpr (N == 0) {
    for (float& x : samples) x = std::isfinite(x) ? x : 0.0f;
  } else {
    std::array<BiquadSectionF32, N> s;
    for_each_index<N>([&](auto k) { s[k] = active[k]; });
    float* const d = samples.data();
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(samples.size());
    const auto edge_step = [&](std::ptrdiff_t i) {
      for_each_index<N>([&](auto k) {
        const std::ptrdiff_t j = i - static_cast<std::ptrdiff_t>(k());
        if (j >= 0 && j < n) d[j] = s[k].process(d[j]);
      });
    };
    const std::ptrdiff_t last = n + static_cast<std::ptrdiff_t>(N) - 1;  // steps 0 .. last - 1
    const std::ptrdiff_t full_from = std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(N) - 1, n);
    const std::ptrdiff_t full_to = std::max(full_from, n);  // steps where every section has a sample
    std::ptrdiff_t i = 0;
    for (; i < full_from; ++i) edge_step(i);
    for (; i < full_to; ++i) {
      for_each_index<N>([&](auto k) {
        float& x = d[i - static_cast<std::ptrdiff_t>(k())];
        x = k() == 0 ? s[k].process(x) : s[k].process_finite(x);  // later inputs are section outputs
      });
    }
    for (; i < last; ++i) edge_step(i);
    for_each_index<N>([&](auto k) { active[k] = s[k]; });
  }
}

}  // namespace

void EqModule::process_mono(std::span<float> samples) {
  // Flat bands pass the signal through exactly instead of adding their
  // recursions' rounding; only the last two samples walk them, so that a
  // band that leaves 0 dB starts from the history it would have had.
  std::array<std::size_t, 5> index{};
  std::array<BiquadSectionF32, 5> active{};
  std::size_t count = 0;
  for (std::size_t k = 0; k < sections_.size(); ++k) {
    if (sections_[k].passes_through()) continue;
    index[count] = k;
    active[count++] = sections_[k];
  }
  const std::size_t n = samples.size();
  const std::size_t head = n > 2 ? n - 2 : 0;
  const std::span<float> head_samples = samples.first(head);
  switch (count) {
    case 0: run_cascade<0>(active, head_samples); break;
    case 1: run_cascade<1>(active, head_samples); break;
    case 2: run_cascade<2>(active, head_samples); break;
    case 3: run_cascade<3>(active, head_samples); break;
    case 4: run_cascade<4>(active, head_samples); break;
    default: run_cascade<5>(active, head_samples); break;
  }
  for (std::size_t k = 0; k < count; ++k) sections_[index[k]] = active[k];
  for (std::size_t i = head; i < n; ++i) {
    float y = samples[i];
    for (BiquadSectionF32& s : sections_) y = s.passes_through() ? s.pass(y) : s.process(y);
    samples[i] = y;
  }
}

void EqModule::reset() { clear_sections(sections_); }

// ---- preamp -----------------------------------------------------------------

PreampModule::PreampModule(float sample_rate_hz)
    : sample_rate_hz_(std::max(sample_rate_hz, 8000.0f)),
      split_coefficient_(static_cast<float>(1.0 - std::exp(-2.0 * M_PI * 105.0 / sample_rate_hz_))),
      slots_(ModuleKind::kPreamp, kPreampKeys) {
  const auto rate = static_cast<float>(sample_rate_hz_);
  sections_[0].coefficients = design::design_low_shelf_f32(80.0f, 2.0f, rate, 0.707f);
  sections_[1].coefficients = design::design_peak_f32(500.0f, 1.0f, rate, 0.9f);
  sections_[2].coefficients = design::design_high_shelf_f32(3200.0f, 1.5f, rate, 0.707f);
  designed_.fill(std::numeric_limits<float>::quiet_NaN());
}

void PreampModule::apply_params(ModuleValues values, const ModuleDescriptor& descriptor) {
  const auto value = slots_.reader(values, descriptor);
  follow_gain(value(kPreampGain), input_gain_db_, input_gain_);
  grit_ = std::clamp(value(kPreampGrit), 0.0f, 1.0f);
  follow_gain(value(kPreampLevel), output_level_db_, output_level_);
  voicing_ = choice_index(value(kPreampVoicing), kPreampVoicings - 1);

  const std::array<float, 3> controls = {value(kPreampBass), value(kPreampMid), value(kPreampTreble)};
  const std::array<float, 3> offsets = {kBassOffsetDb[voicing_], kMidOffsetDb[voicing_],
                                        kTrebleOffsetDb[voicing_]};
  const double fs = sample_rate_hz_;
  for (std::size_t i = 0; i < 3; ++i) {
    // Written so that a NaN last design (never designed) redesigns.
    const bool unchanged = std::abs(controls[i] - designed_[i]) <= 0.01f && voicing_ == designed_voicing_;
    if (unchanged) {
      continue;
    }
    const double gain = std::clamp(controls[i] + offsets[i], -kToneStackLimitDb, kToneStackLimitDb);
    design::BiquadCoefficients c;
    switch (i) {
      case 0:
        c = design::design_low_shelf(82.0, gain, fs, double{0.7f});
        break;
      case 1:
        c = design::design_peak(kMidHz[voicing_], gain, fs, double{0.9f});
        break;
      default:
        c = design::design_high_shelf(3200.0, gain, fs, double{0.707f});
        break;
    }
    sections_[i].coefficients = design::narrow(c);
    designed_[i] = controls[i];
  }
  designed_voicing_ = voicing_;
}

void PreampModule::process_mono(std::span<float> samples) {
  const float drive = grit_ * kDriveScale[voicing_] + kDriveBase[voicing_];
  const float asymmetry = kAsymmetry[voicing_];
  const float sat_norm = 1.0f + 0.22f * drive;
  const float sat_mix = 0.35f + 0.65f * grit_;
  const float k = split_coefficient_;
  for (float& x : samples) {
    // A non-finite input is read as 0 so that it cannot poison the split.
    const float f = (std::isfinite(x) ? x : 0.0f) * input_gain_;
    split_low_ = split_low_ + (f - split_low_) * k;
    const float high = f - split_low_;
    const float u = drive * high;
    const float sat = std::tanh(u + std::abs(u) * asymmetry * u) / sat_norm;
    float y = std::tanh(0.96f * split_low_) + high + sat_mix * (sat - high);
    for (BiquadSectionF32& s : sections_) {
      y = s.process(y);
    }
    x = std::clamp(y * output_level_, -kPreampCeiling, kPreampCeiling);
  }
  if (!std::isfinite(split_low_)) {
    split_low_ = 0.0f;
  }
}

void PreampModule::reset() {
  split_low_ = 0.0f;
  clear_sections(sections_);
}

// ---- cab --------------------------------------------------------------------

CabModule::CabModule(std::size_t max_block, float sample_rate_hz)
    : scratch_(std::max<std::size_t>(max_block, 1), 0.0f),
      max_block_(std::max<std::size_t>(max_block, 1)),
      slots_(ModuleKind::kCab, kCabKeys) {
  const auto rate_hz = static_cast<std::uint32_t>(std::round(std::max(sample_rate_hz, 8000.0f)));
  for (std::size_t v = 0; v < kVoicings; ++v) {
    responses_[v] = fx_core::cabinet::average_impulse_responses(
        fx_core::cabinet::build_cabinet_ir(static_cast<fx_core::cabinet::CabinetVoicing>(v), rate_hz));
    convolvers_[v] = fx_core::convolver::convolver_new(responses_[v], 128);
  }
  const float time_constant = std::max(sample_rate_hz, 1.0f) * 0.012f;  // samples
  level_coefficient_ = time_constant > 1.1920929e-7f ? 1.0f - std::exp(-1.0f / time_constant) : 1.0f;
  for (std::size_t j = 0; j <= kFadeSamples; ++j) {
    const float angle = static_cast<float>(j) / static_cast<float>(kFadeSamples) * 1.5707964f;
    fade_in_[j] = std::sin(angle);
    fade_out_[j] = std::cos(angle);
  }
  // The end of the fade is exactly the new voicing (cos of the f32 pi/2 is
  // not quite 0), so the output does not depend on where blocks split.
  fade_in_[kFadeSamples] = 1.0f;
  fade_out_[kFadeSamples] = 0.0f;
}

void CabModule::apply_params(ModuleValues values, const ModuleDescriptor& descriptor) {
  const auto value = slots_.reader(values, descriptor);
  const float voicing = std::round(value(kCabVoicing));
  const std::size_t v =
      std::isfinite(voicing) ? static_cast<std::size_t>(std::clamp(voicing, 0.0f, float{kVoicings - 1})) : 0;
  if (v != selected_) {
    previous_ = selected_;
    selected_ = v;
    fading_ = true;
    fade_left_ = kFadeSamples;
  }
  const float level = value(kCabLevel);
  if (std::isfinite(level)) {
    level_target_ = std::clamp(level, 0.0f, 1.0f);
  }
}

void CabModule::process_mono(std::span<float> samples) {
  for (std::size_t start = 0; start < samples.size(); start += max_block_) {
    process_block(samples.subspan(start, std::min(max_block_, samples.size() - start)));
  }
}

void CabModule::process_block(std::span<float> samples) {
  const std::size_t n = samples.size();
  if (fading_ && previous_ != selected_ && fade_left_ > 0) {
    std::span<float> incoming(scratch_.data(), n);
    std::copy(samples.begin(), samples.end(), incoming.begin());
    fx_core::convolver::convolver_process(convolvers_[previous_], samples);
    fx_core::convolver::convolver_process(convolvers_[selected_], incoming);
    const std::size_t r = fade_left_;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = std::min(kFadeSamples, i + kFadeSamples - r);
      samples[i] = incoming[i] * fade_in_[j] + samples[i] * fade_out_[j];
    }
    fade_left_ = r > n ? r - n : 0;
    if (n >= r) {
      fading_ = false;
    }
  } else {
    fx_core::convolver::convolver_process(convolvers_[selected_], samples);
    fading_ = false;
  }
  for (float& x : samples) {
    level_ = level_ + (level_target_ - level_) * level_coefficient_;
    x *= level_;
  }
}

void CabModule::reset() {
  for (auto& c : convolvers_) {
    fx_core::convolver::convolver_reset(c);
  }
  fading_ = false;
  fade_left_ = 0;
  level_ = level_target_;
}

// ---- family -----------------------------------------------------------------

std::unique_ptr<RackModule> build_tone_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz) {
  switch (kind) {
    case ModuleKind::kEq:
      return std::make_unique<EqModule>(sample_rate_hz);
    case ModuleKind::kPreamp:
      return std::make_unique<PreampModule>(sample_rate_hz);
    case ModuleKind::kCab:
      return std::make_unique<CabModule>(max_block, sample_rate_hz);
    default:
      return nullptr;
  }
}

}  // namespace engine::service::modules
