#include "rumble-kiln-engine/service/modules/tone_modules.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "fft-core/design/biquad.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/tests/service/module_controls.hpp"
#include "tools/test-support/alloc_guard.hpp"
#include "tools/test-support/noise.hpp"

namespace engine::service::modules {
namespace {

namespace design = fft_core::design;
using domain::catalogue::module_descriptor;
using domain::catalogue::module_param_index;
using fx_core::cabinet::CabinetVoicing;

constexpr float kRate = 48000.0f;

using engine::service::test_controls::Controls;

std::vector<float> sine(double hz, std::size_t n, double amplitude = 0.1) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / kRate));
  }
  return v;
}

std::vector<float> noise(std::size_t n, unsigned seed, float scale = 0.3f) {
  return test_signals::uniform_noise(n, seed, scale);
}

// Peak level in dB of the second half of a processed sine.
double sine_level_db(RackModule& m, double hz) {
  m.reset();
  std::vector<float> x = sine(hz, 19200);
  for (std::size_t i = 0; i < x.size(); i += 960) {
    m.process_mono(std::span<float>(x).subspan(i, 960));
  }
  float peak = 0.0f;
  for (std::size_t i = x.size() / 2; i < x.size(); ++i) {
    peak = std::max(peak, std::abs(x[i]));
  }
  return 20.0 * std::log10(peak / 0.1);
}

bool same_coefficients(const design::BiquadCoefficientsF32& a, const design::BiquadCoefficientsF32& b) {
  return a == b;
}

// ---- eq ----

TEST(ToneEq, PassesAudioUnchangedBeforeFirstApply) {
  EqModule eq(kRate);
  std::vector<float> x = noise(500, 1);
  const std::vector<float> before = x;
  eq.process_mono(x);
  EXPECT_EQ(x, before);
}

TEST(ToneEq, FlatBandsLeaveOnlyTheHighPass) {
  EqModule eq(kRate);
  Controls(ModuleKind::kEq).set("hpf", 32.0f).apply(eq);
  fx_core::cabinet::BiquadSectionF32 hp;
  hp.coefficients = design::narrow(design::design_highpass(32.0, kRate, double{0.707f}));
  std::vector<float> x = noise(2000, 2);
  std::vector<float> want = x;
  for (float& v : want) {
    v = hp.process(v);
  }
  eq.process_mono(x);
  // The 0 dB sections have b = a, so they pass the signal within the
  // rounding of their f32 recursions (which the 60 Hz shelf's poles near
  // z = 1 amplify to about -70 dB).
  double err = 0.0;
  double ref = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    err += (x[i] - want[i]) * (x[i] - want[i]);
    ref += want[i] * want[i];
  }
  EXPECT_LT(std::sqrt(err / ref), 1e-3);
}

// Flat bands are skipped, yet a band that leaves 0 dB starts from the
// history it would have had: right after the change the output follows the
// five sections run throughout, where a band starting from silence would
// ring off by about the signal's own size.
TEST(ToneEq, BandLeavingFlatContinuesFromItsHistory) {
  EqModule eq(kRate);
  std::array<BiquadSectionF32, 5> all{};
  const auto design_all = [&](float low, float high_mid) {
    all[0].coefficients = design::narrow(design::design_low_shelf(60.0, low, kRate, double{0.7f}));
    all[1].coefficients = design::narrow(design::design_peak(250.0, 0.0, kRate, double{0.9f}));
    all[2].coefficients = design::narrow(design::design_peak(900.0, high_mid, kRate, double{1.0f}));
    all[3].coefficients = design::narrow(design::design_high_shelf(4000.0, 0.0, kRate, double{0.7f}));
    all[4].coefficients = design::narrow(design::design_highpass(40.0, kRate, double{0.707f}));
  };
  const std::vector<float> x = noise(1500, 9);
  std::vector<float> got = x;
  std::vector<float> want = x;
  for (const std::size_t block : {0u, 1u}) {
    const float high_mid = block == 0 ? 0.0f : 9.0f;
    Controls(ModuleKind::kEq).set("hpf", 40.0f).set("low", 4.0f).set("high_mid", high_mid).apply(eq);
    design_all(4.0f, high_mid);
    const auto part = std::span<float>(got).subspan(block * 1000, block == 0 ? 1000 : 500);
    eq.process_mono(part);
    for (std::size_t i = block * 1000; i < block * 1000 + part.size(); ++i) {
      for (BiquadSectionF32& sec : all) want[i] = sec.process(want[i]);
    }
  }
  for (std::size_t i = 1000; i < 1064; ++i) ASSERT_NEAR(got[i], want[i], 1e-3f) << i;
}

TEST(ToneEq, EachBandBoostsAtItsFrequency) {
  const struct {
    const char* key;
    double hz;
    double want_db;
    double tolerance_db;
  } bands[] = {{"low", 15.0, 12.0, 0.5},     {"low_mid", 250.0, 12.0, 0.1}, {"high_mid", 900.0, 12.0, 0.1},
               {"high", 16000.0, 12.0, 0.7}, {"low", 60.0, 6.0, 0.3},       {"high", 4000.0, 6.0, 0.3}};
  for (const auto& b : bands) {
    EqModule flat(kRate);
    EqModule boosted(kRate);
    Controls(ModuleKind::kEq).set("hpf", 24.0f).apply(flat);
    Controls(ModuleKind::kEq).set("hpf", 24.0f).set(b.key, 12.0f).apply(boosted);
    EXPECT_NEAR(sine_level_db(boosted, b.hz) - sine_level_db(flat, b.hz), b.want_db, b.tolerance_db)
        << b.key << " at " << b.hz;
  }
}

struct EqSettings {
  float low, low_mid, high_mid, high, hpf;
};

void apply_eq(EqModule& eq, const EqSettings& c) {
  Controls(ModuleKind::kEq)
      .set("low", c.low)
      .set("low_mid", c.low_mid)
      .set("high_mid", c.high_mid)
      .set("high", c.high)
      .set("hpf", c.hpf)
      .apply(eq);
}

// Each sample through the five sections in series, a flat one passing it.
std::vector<float> through_sections(std::array<BiquadSectionF32, 5>& sections, std::vector<float> x) {
  for (float& v : x) {
    for (BiquadSectionF32& sec : sections) v = sec.passes_through() ? sec.pass(v) : sec.process(v);
  }
  return x;
}

// Blocks of any length, with any set of active bands, give what running
// every sample through the five sections gives (flat ones passing it
// through), bit for bit; a non-finite sample is read as 0 and an
// overflowing band clears itself.
TEST(ToneEq, BlocksMatchTheSampleBySampleSections) {
  const EqSettings settings[] = {{0, 0, 0, 0, 32},  {6, 0, 0, 0, 32},   {0, -9, 4, 0, 32},
                                 {3, 0, -6, 9, 55}, {-4, 5, 2, -7, 24}, {12, -15, 15, 15, 120}};
  std::vector<float> x = noise(1400, 21, 0.6f);
  x[37] = std::numeric_limits<float>::quiet_NaN();
  x[700] = std::numeric_limits<float>::infinity();
  x[701] = 3e38f;
  x[702] = -3e38f;
  for (const auto& c : settings) {
    EqModule eq(kRate);
    apply_eq(eq, c);
    std::array<BiquadSectionF32, 5> want_sections = eq.sections();
    const std::vector<float> want = through_sections(want_sections, x);
    std::vector<float> got = x;
    std::size_t at = 0;
    for (const std::size_t block : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 64u, 256u, 1u, 0u, 300u}) {
      eq.process_mono(std::span<float>(got).subspan(at, block));
      at += block;
    }
    eq.process_mono(std::span<float>(got).subspan(at));
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(got[i], want[i]) << "sample " << i << " low " << c.low;
    for (std::size_t k = 0; k < 5; ++k) EXPECT_EQ(eq.sections()[k].y1, want_sections[k].y1) << k;
  }
}

// The active bands run side by side in vector lanes; whatever their number
// (0 before the first design, then the high-pass and up to four bands) and
// the block lengths, output and every section's history equal running each
// sample through the five sections in series (process, or pass for a flat
// one), bit for bit, with non-finite, denormal and overflowing inputs at
// every place in a block (its first and last samples among them).
TEST(ToneEq, LaneCascadeEqualsTheSectionsInSeries) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    int active;  // sections that are not flat, -1: never designed
    EqSettings bands;
  } settings[] = {{-1, {}},
                  {1, {0, 0, 0, 0, 32}},
                  {2, {6, 0, 0, 0, 32}},
                  {3, {0, -9, 0, 4, 55}},
                  {4, {-12, 15, 0, 9, 24}},
                  {5, {12, -15, 15, 15, 120}},
                  {5, {-15, 15, 15, -3, 40}}};  // a cut first, so a huge sample overflows a later band
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(), kInf,  -kInf, 1e-40f, -1e-42f, 3e38f, -3e38f,
                            std::numeric_limits<float>::max(),       -0.0f, 0.0f};
  std::vector<float> x = noise(9000, 44, 0.7f);
  for (std::size_t i = 5, k = 0; i < x.size(); i += 37 + k % 11, ++k) x[i] = specials[k % std::size(specials)];
  x[8000] = 3e38f;  // a run of huge samples: the bands overflow one after the other
  x[8001] = 3e38f;
  x[8002] = -3e38f;
  const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
  for (const auto& c : settings) {
    for (const std::size_t block : {0u, 1u, 2u, 3u, 5u, 9u, 17u, 63u, 64u, 65u, 4096u}) {
      SCOPED_TRACE(testing::Message() << c.active << " active, blocks of " << block);
      EqModule eq(kRate);
      if (c.active >= 0) apply_eq(eq, c.bands);
      std::array<BiquadSectionF32, 5> want_sections = eq.sections();
      ASSERT_EQ(std::count_if(want_sections.begin(), want_sections.end(),
                              [](const BiquadSectionF32& s) { return !s.passes_through(); }),
                std::max(c.active, 0));
      const std::vector<float> want = through_sections(want_sections, x);
      std::vector<float> got = x;
      const std::span<float> all(got);
      std::size_t at = 0;
      {
        test_support::AllocGuard guard;
        if (block == 0) {
          eq.process_mono(all.first(0));
          eq.process_mono(all);
          eq.process_mono(all.last(0));
        } else {
          for (; at < got.size(); at += block) eq.process_mono(all.subspan(at, std::min(block, got.size() - at)));
        }
        EXPECT_EQ(guard.total(), 0u);
      }
      for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(bits(got[i]), bits(want[i])) << "sample " << i;
      for (std::size_t k = 0; k < 5; ++k) {
        const BiquadSectionF32& g = eq.sections()[k];
        const BiquadSectionF32& w = want_sections[k];
        EXPECT_EQ(bits(g.x1), bits(w.x1)) << k;
        EXPECT_EQ(bits(g.x2), bits(w.x2)) << k;
        EXPECT_EQ(bits(g.y1), bits(w.y1)) << k;
        EXPECT_EQ(bits(g.y2), bits(w.y2)) << k;
      }
    }
  }
}

TEST(ToneEq, ResetClearsHistoryAndKeepsDesign) {
  EqModule eq(kRate);
  Controls(ModuleKind::kEq).set("low", 6.0f).apply(eq);
  std::vector<float> first = noise(300, 3);
  std::vector<float> again = first;
  eq.process_mono(first);
  std::vector<float> other = noise(300, 4);
  eq.process_mono(other);
  eq.reset();
  eq.process_mono(again);
  EXPECT_EQ(first, again);
}

// ---- preamp ----

TEST(TonePreamp, VoicingOffsetsAndToneStackLimit) {
  // The mid section: the voicing's frequency and offset, the sum limited to
  // +-14 dB.
  const struct {
    float voicing;
    float mid;
    double mid_hz;
    float offset_db;
  } cases[] = {{2.0f, 0.0f, 420.0, 2.2f}, {2.0f, 12.0f, 420.0, 2.2f}, {3.0f, -12.0f, 560.0, -1.8f},
               {1.0f, 1.0f, 500.0, 0.6f}, {0.0f, 0.0f, 500.0, 0.0f},  {2.6f, 3.0f, 560.0, -1.8f}};
  for (const auto& c : cases) {
    PreampModule preamp(kRate);
    Controls(ModuleKind::kPreamp).set("voicing", c.voicing).set("mid", c.mid).apply(preamp);
    const double gain = std::clamp(static_cast<double>(c.mid + c.offset_db), -14.0, 14.0);
    EXPECT_TRUE(same_coefficients(preamp.sections()[1].coefficients,
                                  design::narrow(design::design_peak(c.mid_hz, gain, kRate, double{0.9f}))))
        << "voicing " << c.voicing << " mid " << c.mid;
  }
}

TEST(TonePreamp, BassAndTrebleFollowVoicingAndRedesignOnlyOnChange) {
  PreampModule preamp(kRate);
  Controls c(ModuleKind::kPreamp);
  c.set("voicing", 3.0f).set("bass", 4.0f).set("treble", 11.0f).apply(preamp);
  EXPECT_TRUE(same_coefficients(preamp.sections()[0].coefficients,
                                design::narrow(design::design_low_shelf(82.0, 4.0, kRate, double{0.7f}))));
  EXPECT_TRUE(same_coefficients(preamp.sections()[2].coefficients,
                                design::narrow(design::design_high_shelf(3200.0, 13.5, kRate, double{0.707f}))));
  // A change of at most 0.01 dB keeps the last design.
  c.set("bass", 4.005f).apply(preamp);
  EXPECT_TRUE(same_coefficients(preamp.sections()[0].coefficients,
                                design::narrow(design::design_low_shelf(82.0, 4.0, kRate, double{0.7f}))));
  c.set("bass", 4.5f).apply(preamp);
  EXPECT_TRUE(same_coefficients(preamp.sections()[0].coefficients,
                                design::narrow(design::design_low_shelf(82.0, 4.5, kRate, double{0.7f}))));
}

TEST(TonePreamp, OutputStaysWithinCeilingWhateverTheSettings) {
  for (float voicing : {0.0f, 1.0f, 2.0f, 3.0f}) {
    PreampModule preamp(kRate);
    Controls(ModuleKind::kPreamp)
        .set("voicing", voicing)
        .set("gain", 18.0f)
        .set("grit", 1.0f)
        .set("bass", 12.0f)
        .set("treble", 12.0f)
        .set("level", 12.0f)
        .apply(preamp);
    std::vector<float> x = sine(60.0, 4800, 10.0);
    const std::vector<float> n = noise(4800, 5, 10.0f);
    x.insert(x.end(), n.begin(), n.end());
    preamp.process_mono(x);
    for (float y : x) {
      ASSERT_TRUE(std::isfinite(y));
      ASSERT_LE(std::abs(y), 1.8f) << voicing;
    }
  }
}

TEST(TonePreamp, NonFiniteInputDoesNotPoisonTheState) {
  PreampModule preamp(kRate);
  Controls(ModuleKind::kPreamp).apply(preamp);
  std::vector<float> x = sine(110.0, 2000);
  x[10] = std::nanf("");
  x[11] = INFINITY;
  preamp.process_mono(x);
  for (float y : x) {
    ASSERT_TRUE(std::isfinite(y));
  }
  EXPECT_GT(std::abs(x[1500]) + std::abs(x[1600]) + std::abs(x[1700]), 0.01f);
}

// Every output bit and the tone stack's history, over the voicings, drive
// and tone settings (some past the stack's limit), block lengths and
// non-finite and huge inputs, folded into one checksum: the preamp's
// arithmetic (and the order of its operations) stays exactly as it is.
TEST(TonePreamp, OutputIsPinnedBitForBit) {
  const struct {
    float gain, grit, bass, mid, treble, voicing, level;
  } settings[] = {{3, 0.22f, 2, 1, 1.5f, 1, 0},
                  {18, 1, 12, 12, 12, 2, 12},
                  {-12, 0, -12, -12, -12, 0, -12},
                  {9, 0.6f, -5, 7, 3, 3, 4},
                  {0, 0.8f, 6, -9, 11, 2, -3}};
  const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            3e38f,
                            -3e38f,
                            1e-40f,
                            -0.0f};
  std::vector<float> x = noise(3000, 71, 0.9f);
  for (std::size_t i = 3, k = 0; i < x.size(); i += 53 + k % 7, ++k) x[i] = specials[k % std::size(specials)];
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the bytes of each value
  const auto mix = [&](float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
      h ^= (bits >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  };
  for (const auto& c : settings) {
    for (const std::size_t block : {1u, 2u, 3u, 64u, 65u, 1000u}) {
      PreampModule preamp(kRate);
      Controls(ModuleKind::kPreamp)
          .set("gain", c.gain)
          .set("grit", c.grit)
          .set("bass", c.bass)
          .set("mid", c.mid)
          .set("treble", c.treble)
          .set("voicing", c.voicing)
          .set("level", c.level)
          .apply(preamp);
      std::vector<float> y = x;
      for (std::size_t at = 0; at < y.size(); at += block) {
        preamp.process_mono(std::span<float>(y).subspan(at, std::min(block, y.size() - at)));
      }
      for (float v : y) mix(v);
      for (const BiquadSectionF32& sec : preamp.sections()) {
        for (float v : {sec.x1, sec.x2, sec.y1, sec.y2}) mix(v);
      }
    }
  }
  EXPECT_EQ(h, 0xd272cf1823e33884ull);
}

// ---- cab ----

std::vector<float> convolve_from(const std::vector<float>& response, std::span<const float> x) {
  auto c = fx_core::convolver::convolver_new(response, 128);
  std::vector<float> y(x.begin(), x.end());
  fx_core::convolver::convolver_process(c, y);
  return y;
}

TEST(ToneCab, SteadyVoicingIsItsResponseAtTheLevel) {
  CabModule cab(1024, kRate);
  Controls c(ModuleKind::kCab);
  c.set("voicing", 3.0f).apply(cab);
  cab.reset();  // the level snaps to 0.85, no fade pending
  std::vector<float> impulse(3000, 0.0f);
  impulse[0] = 1.0f;
  const std::vector<float>& r = cab.response(CabinetVoicing::kDark2x12);
  ASSERT_EQ(r.size(), 2400u);
  for (std::size_t i = 0; i < impulse.size(); i += 127) {
    cab.process_mono(std::span<float>(impulse).subspan(i, std::min<std::size_t>(127, impulse.size() - i)));
  }
  for (std::size_t i = 0; i < impulse.size(); ++i) {
    ASSERT_NEAR(impulse[i], i < r.size() ? 0.85f * r[i] : 0.0f, 2e-6f) << i;
  }
}

// A voicing change fades from the old voicing (still running on its own
// history) to the new one (starting from its rest state) over exactly 256
// samples with an equal-power law, across block boundaries.
TEST(ToneCab, VoicingChangeCrossfadesOver256Samples) {
  CabModule cab(1024, kRate);
  Controls c(ModuleKind::kCab);
  c.apply(cab);
  cab.reset();
  const std::vector<float> x = noise(2000, 6);
  std::vector<float> y = x;
  cab.process_mono(std::span<float>(y).first(500));

  c.set("voicing", 1.0f).apply(cab);
  EXPECT_REALTIME_SAFE({
    for (std::size_t i = 500; i < y.size(); i += 96) {
      cab.process_mono(std::span<float>(y).subspan(i, std::min<std::size_t>(96, y.size() - i)));
    }
  });
  const std::vector<float> old_voicing = convolve_from(cab.response(CabinetVoicing::kFifteen), x);
  const std::vector<float> new_voicing =
      convolve_from(cab.response(CabinetVoicing::kStudioDi), std::span<const float>(x).subspan(500));
  for (std::size_t i = 500; i < y.size(); ++i) {
    const std::size_t j = i - 500;
    const double t = std::min(1.0, static_cast<double>(j) / 256.0);
    const double want = 0.85 * (new_voicing[j] * std::sin(t * M_PI / 2.0) + old_voicing[i] * std::cos(t * M_PI / 2.0));
    ASSERT_NEAR(y[i], want, 1e-5) << "fade sample " << j;
  }
  // At fade sample 128 both voicings weigh cos(pi/4) = sin(pi/4).
  const double mid = 0.85 * std::sqrt(0.5) * (new_voicing[128] + old_voicing[628]);
  EXPECT_NEAR(y[628], mid, 1e-5);
}

TEST(ToneCab, LevelZeroFadesOutWithA12msTimeConstant) {
  CabModule cab(1024, kRate);
  Controls c(ModuleKind::kCab);
  c.set("voicing", 1.0f).apply(cab);
  cab.reset();
  c.set("level", 0.0f).apply(cab);
  const std::vector<float> x = noise(1200, 7);
  std::vector<float> y = x;
  cab.process_mono(y);
  const std::vector<float> dry = convolve_from(cab.response(CabinetVoicing::kStudioDi), x);
  const double coefficient = 1.0 - std::exp(-1.0 / (48000.0 * 0.012));
  EXPECT_NEAR(cab.level_coefficient(), coefficient, 1e-7);
  double level = 0.85;
  for (std::size_t i = 0; i < y.size(); ++i) {
    level *= 1.0 - coefficient;
    ASSERT_NEAR(y[i], dry[i] * level, 1e-5) << i;
  }
  EXPECT_NEAR(level, 0.85 * std::exp(-1200.0 / 576.0), 1e-3);  // 25 ms = 2.08 time constants
}

TEST(ToneCab, ResetSilencesTailsAndEndsAFade) {
  CabModule cab(1024, kRate);
  Controls c(ModuleKind::kCab);
  c.apply(cab);
  std::vector<float> x = noise(1000, 8);
  cab.process_mono(x);
  c.set("voicing", 4.0f).apply(cab);
  cab.process_mono(std::span<float>(x).first(100));
  cab.reset();
  std::vector<float> silence(3000, 0.0f);
  cab.process_mono(silence);
  for (float y : silence) {
    ASSERT_EQ(y, 0.0f);
  }
}

TEST(ToneModules, FamilyBuildsOnlyItsKinds) {
  for (std::size_t k = 0; k < kModuleCount; ++k) {
    const auto kind = static_cast<ModuleKind>(k);
    auto module = build_tone_module(kind, 1024, kRate);
    const bool tone = kind == ModuleKind::kEq || kind == ModuleKind::kPreamp || kind == ModuleKind::kCab;
    EXPECT_EQ(module != nullptr, tone) << k;
    if (module) {
      EXPECT_EQ(module->channel_kind(), ChannelKind::kMono);
      EXPECT_EQ(module->latency(), 0u);
    }
  }
}

// Output does not depend on how the blocks are split, also through a cab
// voicing fade.
TEST(ToneModules, BlockSplitDoesNotChangeOutput) {
  const std::vector<float> x = noise(4096, 9, 0.8f);
  for (ModuleKind kind : {ModuleKind::kEq, ModuleKind::kPreamp, ModuleKind::kCab}) {
    Controls c(kind);
    if (kind == ModuleKind::kEq) c.set("low", 5.0f).set("high_mid", -4.0f).set("hpf", 50.0f);
    if (kind == ModuleKind::kPreamp) c.set("grit", 0.8f).set("voicing", 2.0f);
    std::vector<float> whole;
    for (std::size_t call : {std::size_t{4096}, std::size_t{1}, std::size_t{96}, std::size_t{127}, std::size_t{1024}}) {
      auto module = build_tone_module(kind, 1024, kRate);
      c.apply(*module);
      module->reset();
      if (kind == ModuleKind::kCab) {
        Controls(kind).set("voicing", 2.0f).set("level", 0.5f).apply(*module);
      }
      std::vector<float> y = x;
      for (std::size_t i = 0; i < y.size(); i += call) {
        module->process_mono(std::span<float>(y).subspan(i, std::min(call, y.size() - i)));
      }
      if (whole.empty()) {
        whole = y;
      } else {
        std::size_t first = 0;
        while (first < y.size() && y[first] == whole[first]) ++first;
        EXPECT_EQ(first, y.size()) << static_cast<int>(kind) << " call " << call << " first difference "
                                   << (first < y.size() ? y[first] - whole[first] : 0.0f);
      }
    }
  }
}

}  // namespace
}  // namespace engine::service::modules
