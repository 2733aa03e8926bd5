/*
 * Renders a voicing from tables: its number picks a row of kRecipes, which gives the length, the
 * reflections and the filter chain. build_cabinet_ir writes the impulses into one buffer, runs
 * each section over that buffer in place, then normalises it. The order matters: reflections go in
 * before the filters so that they are coloured like the direct sound, and the level is set last
 * because the sections change it.
 */
#include "fx-core/cabinet/cabinet_ir.hpp"

#include <algorithm>
#include <cmath>
#include <span>

#include "fft-core/design/biquad.hpp"
#include "fx-core/cabinet/normalize.hpp"
#include "fx-core/cabinet/section.hpp"

namespace fx_core::cabinet {
namespace {

namespace design = fft_core::design;

enum class SectionKind : std::uint8_t { kLowpass, kHighpass, kPeak };

struct Reflection {
  float delay_ms;
  float gain;
};

struct SectionRecipe {
  SectionKind kind;
  float cap_hz;
  float gain_db;  // peaks only
  float q;
};

// The spans view the constexpr arrays below, which live as long as the program, so a recipe owns
// nothing.
struct Recipe {
  float length_s;
  std::span<const Reflection> reflections;
  std::span<const SectionRecipe> sections;
};

constexpr SectionKind LP = SectionKind::kLowpass;
constexpr SectionKind HP = SectionKind::kHighpass;
constexpr SectionKind PK = SectionKind::kPeak;

constexpr Reflection kFifteenReflections[] = {{0.6f, 0.22f}, {1.7f, -0.1f}, {3.4f, 0.08f}};
constexpr SectionRecipe kFifteenSections[] = {{LP, 3400.0f, 0.0f, 1.0f}, {LP, 4100.0f, 0.0f, 0.7f},
                                              {HP, 62.0f, 0.0f, 0.8f},   {PK, 150.0f, 2.5f, 0.85f},
                                              {PK, 700.0f, -1.0f, 1.0f}, {PK, 1800.0f, 1.0f, 1.2f}};

constexpr Reflection kStudioDiReflections[] = {{0.2f, 0.06f}};
constexpr SectionRecipe kStudioDiSections[] = {
    {HP, 70.0f, 0.0f, 0.7f}, {LP, 6800.0f, 0.0f, 0.7f}, {PK, 3000.0f, 1.0f, 1.5f}};

constexpr Reflection kVintageReflections[] = {{0.45f, 0.2f}, {1.25f, -0.12f}, {2.5f, 0.08f}};
constexpr SectionRecipe kVintageSections[] = {
    {LP, 4400.0f, 0.0f, 0.85f}, {HP, 74.0f, 0.0f, 0.8f},   {PK, 110.0f, 2.0f, 0.8f},  {PK, 420.0f, 1.0f, 1.0f},
    {PK, 900.0f, 1.5f, 1.05f},  {PK, 2700.0f, 1.5f, 1.3f}, {PK, 3700.0f, -2.0f, 2.0f}};

constexpr Reflection kDarkReflections[] = {{0.4f, 0.2f}, {1.1f, -0.12f}, {2.3f, 0.07f}};
constexpr SectionRecipe kDarkSections[] = {
    {LP, 4200.0f, 0.0f, 1.05f}, {LP, 4900.0f, 0.0f, 0.7f}, {HP, 96.0f, 0.0f, 0.8f},   {PK, 125.0f, 2.0f, 0.9f},
    {PK, 480.0f, -1.5f, 1.0f},  {PK, 1600.0f, 2.5f, 1.1f}, {PK, 3000.0f, 1.5f, 1.6f}, {PK, 4100.0f, -3.0f, 2.2f}};

constexpr Reflection kBrightReflections[] = {{0.35f, 0.18f}, {0.95f, -0.1f}, {2.0f, 0.06f}};
constexpr SectionRecipe kBrightSections[] = {{LP, 5200.0f, 0.0f, 0.75f}, {HP, 92.0f, 0.0f, 0.9f},
                                             {PK, 310.0f, -1.0f, 1.1f},  {PK, 760.0f, -2.5f, 1.0f},
                                             {PK, 3200.0f, 3.5f, 1.4f},  {PK, 4500.0f, 2.0f, 2.2f}};

// Indexed by the voicing's number, so rows must keep the enum's order. A forgotten row would still
// compile, as zero length and empty spans, and render a bare 64-sample impulse.
constexpr Recipe kRecipes[kCabinetVoicingCount] = {
    {0.06f, kFifteenReflections, kFifteenSections}, {0.02f, kStudioDiReflections, kStudioDiSections},
    {0.05f, kVintageReflections, kVintageSections}, {0.05f, kDarkReflections, kDarkSections},
    {0.04f, kBrightReflections, kBrightSections},
};

design::BiquadCoefficientsF32 design_section(const SectionRecipe& s, float rate) {
  // Keeps the design frequency below half the rate: at 8000 Hz the limit is 3600, so a 6800 Hz
  // lowpass moves down to 3600 while a 3000 Hz peak stays.
  const double freq = static_cast<double>(std::min(0.45f * rate, s.cap_hz));
  const double fs = static_cast<double>(rate);
  switch (s.kind) {
    case SectionKind::kLowpass: return design::narrow(design::design_lowpass(freq, fs, static_cast<double>(s.q)));
    case SectionKind::kHighpass: return design::narrow(design::design_highpass(freq, fs, static_cast<double>(s.q)));
    case SectionKind::kPeak: break;
  }
  return design::narrow(design::design_peak(freq, static_cast<double>(s.gain_db), fs, static_cast<double>(s.q)));
}

}  // namespace

CabinetResponseSet build_cabinet_ir(CabinetVoicing voicing, std::uint32_t sample_rate_hz) {
  const std::uint32_t rate_hz = std::max<std::uint32_t>(sample_rate_hz, 8000);
  const auto rate = static_cast<float>(rate_hz);
  // A value past the last voicing picks the last recipe instead of reading beyond the table.
  const Recipe& recipe = kRecipes[std::min<int>(static_cast<int>(voicing), kCabinetVoicingCount - 1)];

  // 0.05 s at 48000 Hz gives 2400 samples. The minimum of 64 keeps response[0] and n - 1 valid for
  // any length.
  const auto n = std::max<std::size_t>(static_cast<std::size_t>(std::round(recipe.length_s * rate)), 64);
  std::vector<float> response(n, 0.0f);
  response[0] = 1.0f;
  for (const Reflection& r : recipe.reflections) {
    const float at = std::round(r.delay_ms * rate / 1000.0f);
    // 0.45 ms at 48000 Hz is 21.6, so sample 22. A delay beyond the end lands on the last sample,
    // and adding rather than assigning keeps whatever is already there.
    const std::size_t index = at > 0.0f ? std::min(static_cast<std::size_t>(at), n - 1) : 0;
    response[index] += r.gain;
  }
  for (const SectionRecipe& s : recipe.sections) {
    // A new section per pass starts with zero history, so nothing leaks from the previous filter.
    // Overwriting x is fine because the section keeps its own past inputs.
    BiquadSectionF32 section;
    section.coefficients = design_section(s, rate);
    for (float& x : response) {
      x = section.process(x);
    }
  }
  // Takes the raised rate, not the caller's, since the band's position depends on the rate the
  // samples were rendered at.
  normalize_cabinet_ir(response, rate_hz);

  CabinetResponseSet set;
  set.responses.push_back(std::move(response));
  set.sample_rate_hz = rate_hz;
  return set;
}

}  // namespace fx_core::cabinet
