/*
 * Exercises the gate, compressor, drive and limiter modules, first one by one, then through the
 * module builders, and last together in a prepared chain. Controls holds values by key and apply
 * hands them to a module; most tests then call reset before processing, so that the signal meets a
 * module in a known state. Processing overwrites the buffers in place, which is why tests that
 * compare with the input keep a separate copy. Many runs use odd block sizes, so results must not
 * depend on how the signal is cut up.
 */
#include "rumble-kiln-engine/service/modules/dynamics_modules.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "fx-core/tests/support/block_split.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/tests/service/module_controls.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"
#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"
#include "rumble-kiln-engine/service/render/riff.hpp"
#include "tools/test-support/noise.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace engine::service::modules {
namespace {

using domain::catalogue::module_catalogue;
using domain::catalogue::module_descriptor;
using domain::catalogue::module_param_index;

constexpr float kRate = 48000.0f;
constexpr std::size_t kMaxBlock = 1024;

using engine::service::test_controls::Controls;

std::vector<float> sine(std::size_t n, double hz, double amplitude) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The phase comes from the sample index in double rather than from a running sum, so long
    // signals do not drift off frequency.
    v[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
  }
  return v;
}

using test_signals::in_odd_blocks;

// ---- gate -------------------------------------------------------------------

TEST(DynamicsModulesGate, ModeSelectsTheSoftOrHardGateSettings) {
  struct Case {
    float mode;
    float hysteresis, attack, hold, detector;
  };
  // Mode 0 must give the slower set (5 dB hysteresis, 35 ms hold) and mode 1 the faster one (1 dB,
  // no hold).
  for (const Case c : {Case{0.0f, 5.0f, 1.5f, 35.0f, 22.0f}, Case{1.0f, 1.0f, 0.3f, 0.0f, 8.0f}}) {
    GateModule gate(kRate);
    Controls(ModuleKind::kGate).set("mode", c.mode).set("threshold", -55.0f).set("release", 300.0f).apply(gate);
    const auto& s = gate.gate().settings();
    EXPECT_EQ(s.hysteresis_db, c.hysteresis) << c.mode;
    EXPECT_EQ(s.attack_ms, c.attack);
    EXPECT_EQ(s.hold_ms, c.hold);
    EXPECT_EQ(s.detector_ms, c.detector);
    // The range is 90 dB in both modes, while threshold and release arrive exactly as the controls
    // set them.
    EXPECT_EQ(s.range_db, 90.0f);
    EXPECT_EQ(s.threshold_db, -55.0f);
    EXPECT_EQ(s.release_ms, 300.0f);
  }
}

TEST(DynamicsModulesGate, ClosesOnSilenceAndResetReopens) {
  GateModule gate(kRate);
  Controls(ModuleKind::kGate).set("mode", 1.0f).apply(gate);
  // One second of silence in mode 1, which has no hold time, is enough for the gain to fall below
  // 1e-3, or -60 dB.
  std::vector<float> x(48000, 0.0f);
  gate.process_mono(x);
  EXPECT_LT(gate.gate().gain(), 1e-3f);
  gate.reset();
  // Reset leaves the gain at 1 although the gate does not count as open, so a signal that starts
  // right after a reset is not cut at its first sample.
  EXPECT_EQ(gate.gate().gain(), 1.0f);
  EXPECT_FALSE(gate.gate().is_open());
}

// ---- comp -------------------------------------------------------------------

TEST(DynamicsModulesComp, KneeScaleAndMakeupReachTheRightPlaces) {
  CompModule comp(kRate);
  Controls(ModuleKind::kComp).set("knee_scale", 0.5f).set("makeup", 6.0f).apply(comp);
  EXPECT_EQ(comp.compressor().linked.settings.knee_db, 3.0f);
  // The makeup stays out of the inner compressor's settings and is kept by the module as a linear
  // gain, 10^(6/20) = 1.9953. Setting it in both places would apply it twice.
  EXPECT_EQ(comp.compressor().linked.settings.makeup_db, 0.0f);
  EXPECT_NEAR(comp.makeup_gain(), 1.9953f, 1e-4f);
}

TEST(DynamicsModulesComp, BlendZeroOutputsTheChannelMixedInput) {
  const std::vector<float> l = test_signals::uniform_noise(4000, 1, 0.9f);
  const std::vector<float> r = test_signals::uniform_noise(4000, 2, 0.9f);
  for (const float channels : {0.0f, 1.0f}) {
    CompModule comp(kRate);
    // The 6 dB makeup is there to show that it does not touch the dry signal: at blend 0 the
    // output must still be at input level.
    Controls(ModuleKind::kComp).set("blend", 0.0f).set("makeup", 6.0f).set("channels", channels).apply(comp);
    comp.reset();
    std::vector<float> left = l, right = r;
    comp.process_stereo(left, right);
    for (std::size_t i = 0; i < l.size(); ++i) {
      const float mono = (l[i] + r[i]) * 0.5f;
      // With channels at 0 both outputs carry the average of left and right; at 1 they stay
      // separate. Inputs of 0.8 and 0.2 would give 0.5 on both sides in the first case.
      ASSERT_NEAR(left[i], channels == 0.0f ? mono : l[i], 1e-6f) << i;
      ASSERT_NEAR(right[i], channels == 0.0f ? mono : r[i], 1e-6f) << i;
    }
  }
}

TEST(DynamicsModulesComp, ReducesLoudSignalAndMetersItAsAPositiveNumber) {
  CompModule comp(kRate);
  Controls(ModuleKind::kComp).set("threshold", -30.0f).set("ratio", 8.0f).set("makeup", 0.0f).apply(comp);
  comp.reset();
  EXPECT_EQ(comp.meter(), 0.0f);
  std::vector<float> x = sine(9600, 110.0, 0.9);
  comp.process_mono(x);
  // A peak of 0.9 is about -0.9 dBFS, 29 dB over the threshold. An ideal 8:1 curve would take off
  // 29 * 7/8, about 25 dB, so 10 dB leaves room for the detector and the knee.
  EXPECT_GT(comp.meter(), 10.0f);
  float peak = 0.0f;
  // The first 4800 samples, 100 ms, are left out because the attack lets the onset through louder.
  for (std::size_t i = 4800; i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
  EXPECT_LT(peak, 0.5f);
}

// The one-channel path is the left output of the stereo path on (x, x), bit
// for bit, on the demo riff in odd blocks, with the controls changed mid-way
// (glides) and at their defaults (settled).
TEST(DynamicsModulesComp, MonoPathIsTheLeftOfTheStereoPathOnEqualChannels) {
  std::vector<float> riff = render::render_demo_riff(48000, 0);
  riff.resize(96000, 0.0f);
  // One NaN early on checks that both paths also treat bad input, and what it leaves in their
  // state, alike.
  riff[500] = std::numeric_limits<float>::quiet_NaN();
  Controls busy(ModuleKind::kComp);
  busy.set("key_hp", 120.0f).set("key_lp", 3000.0f).set("rms_mix", 0.5f).set("hold", 20.0f).set("program", 0.6f);
  busy.set("stereo_link", 0.4f).set("channels", 1.0f).set("range", 12.0f).set("blend", 0.7f);
  Controls listening = busy;
  listening.set("listen", 1.0f);
  // Pairs of starting and later controls, where a null pointer stands for the defaults. The first
  // pair therefore never changes a value, and the others switch from one set to the next.
  const Controls* sequences[][2] = {{nullptr, nullptr}, {nullptr, &busy}, {&busy, &listening}, {&listening, nullptr}};
  for (const auto& seq : sequences) {
    CompModule mono(kRate), stereo(kRate);
    const Controls defaults(ModuleKind::kComp);
    for (CompModule* m : {&mono, &stereo}) {
      (seq[0] ? *seq[0] : defaults).apply(*m);
      m->reset();
    }
    std::vector<float> x = riff, l = riff, r = riff;
    std::size_t at = 0;
    in_odd_blocks(std::span<float>(x), [&](std::span<float> b) {
      // Block starts need not land on 40000, so a window is tested instead of one position. The
      // same values may be applied on several blocks in a row, but to both modules alike.
      if (at >= 40000 && at < 40000 + b.size() + 1024) {
        for (CompModule* m : {&mono, &stereo}) (seq[1] ? *seq[1] : defaults).apply(*m);
      }
      mono.process_mono(b);
      stereo.process_stereo(std::span<float>(l).subspan(at, b.size()), std::span<float>(r).subspan(at, b.size()));
      at += b.size();
    });
    for (std::size_t i = 0; i < x.size(); ++i) {
      // NaN is not equal even to itself, so ASSERT_EQ would fail on samples where both paths
      // agree.
      if (std::isnan(l[i])) {
        ASSERT_TRUE(std::isnan(x[i])) << i;
      } else {
        ASSERT_EQ(x[i], l[i]) << i;
      }
    }
    EXPECT_EQ(mono.meter(), stereo.meter());
    // A reading above zero shows that gain reduction was at work, so the match is not merely that
    // of two idle compressors.
    EXPECT_GT(mono.meter(), 0.0f);
  }
}

// ---- drive ------------------------------------------------------------------

TEST(DynamicsModulesDrive, BlendZeroIsTheInputDelayedByExactly42Samples) {
  DriveModule drive(kMaxBlock, kRate);
  EXPECT_EQ(drive.latency(), 42u);
  Controls(ModuleKind::kDrive).set("blend", 0.0f).set("drive", 28.0f).apply(drive);
  drive.reset();
  const std::vector<float> input = test_signals::uniform_noise(3000, 3, 1.0f);
  std::vector<float> x = input;
  in_odd_blocks(std::span<float>(x), [&](std::span<float> b) { drive.process_mono(b); });
  // Equality is exact: the dry path is a pure delay that the 28 dB of drive must not colour.
  // Output 42 is input 0, and the 42 samples before it are zero.
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(x[i], i >= 42 ? input[i - 42] : 0.0f) << i;
}

TEST(DynamicsModulesDrive, VoicingsMapOntoEngineSettings) {
  struct Case {
    float mode;
    std::uint8_t engine_mode;
    float bias, tone_hz, voicing_db;
  };
  // Engine modes do not follow the control's order: 0, 1, 2, 3 become 1, 2, 5, 3. The last case
  // shows that a value between steps goes to the nearest one, 2.6 to 3.
  for (const Case c :
       {Case{0.0f, 1, 0.06f, 820.0f, 0.0f}, Case{1.0f, 2, 0.0f, 820.0f, 0.0f}, Case{2.0f, 5, 0.0f, 820.0f, 0.0f},
        Case{3.0f, 3, 0.0f, 1100.0f, 5.0f}, Case{2.6f, 3, 0.0f, 1100.0f, 5.0f}}) {
    DriveModule drive(kMaxBlock, kRate);
    Controls(ModuleKind::kDrive).set("mode", c.mode).set("tone", 0.8f).set("drive", 20.0f).apply(drive);
    const auto& s = drive.engine().settings();
    EXPECT_EQ(s.mode, c.engine_mode) << c.mode;
    EXPECT_EQ(s.bias, c.bias);
    EXPECT_EQ(s.tone_hz, c.tone_hz);
    EXPECT_EQ(s.voicing_gain_db, c.voicing_db);
    EXPECT_EQ(s.voicing_hz, 520.0f);
    EXPECT_EQ(s.tone_range_db, 14.0f);
    EXPECT_EQ(s.tone, 0.8f);
    EXPECT_EQ(s.drive_db, 20.0f);
    EXPECT_EQ(s.level, 1.0f);
    EXPECT_EQ(s.oversampling, 2);
  }
}

TEST(DynamicsModulesDrive, BlendMixesTheAlignedDryAndWetSignals) {
  const std::vector<float> input = sine(4000, 220.0, 0.5);
  // A fresh module for each blend keeps filter and delay contents of one render out of the next.
  auto render = [&](float blend) {
    DriveModule drive(kMaxBlock, kRate);
    Controls(ModuleKind::kDrive).set("blend", blend).apply(drive);
    drive.reset();
    std::vector<float> x = input;
    drive.process_mono(x);
    return x;
  };
  const auto dry = render(0.0f), wet = render(1.0f), half = render(0.25f);
  // Despite its name, half is rendered at blend 0.25. The straight-line mix holds per sample only
  // if the dry signal is delayed as much as the wet one.
  for (std::size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(half[i], dry[i] + (wet[i] - dry[i]) * 0.25f, 1e-6f);
}

// Magnitude of the component at `hz` over x[first, first + n), by a direct DFT.
double dft_magnitude(const std::vector<float>& x, std::size_t first, std::size_t n, double hz) {
  std::complex<double> sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = -2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate;
    sum += static_cast<double>(x[first + i]) * std::polar(1.0, phase);
  }
  // A sine of amplitude A over whole periods sums to A * n / 2, so the factor 2 / n gives back A.
  // With a broken period the energy would leak into neighbouring frequencies.
  return 2.0 * std::abs(sum) / static_cast<double>(n);
}

TEST(DynamicsModulesDrive, AliasingStaysFarUnderTheFundamentalAtFullDrive) {
  // A full-scale 5 kHz sine at 28 dB: the true harmonics sit on 5 kHz
  // multiples, every folded component on another 1 kHz multiple. 4800
  // samples hold exactly 500 periods, so each DFT bin is exact.
  struct Case {
    float mode;
    const char* name;
    double min_db;
  };
  // The first 200 ms are skipped so that the latency and the filters' start-up do not spread into
  // the measured bins.
  constexpr std::size_t kSettle = 9600;
  constexpr std::size_t kWindow = 4800;
  const std::vector<float> input = sine(kSettle + kWindow, 5000.0, 1.0);
  for (const Case c :
       {Case{0.0f, "Warm", 40.0}, Case{1.0f, "Tube", 40.0}, Case{2.0f, "Grit", 30.0}, Case{3.0f, "Fuzz", 30.0}}) {
    DriveModule drive(kMaxBlock, kRate);
    Controls(ModuleKind::kDrive)
        .set("mode", c.mode)
        .set("drive", 28.0f)
        .set("blend", 1.0f)
        .set("tone", 0.5f)
        .apply(drive);
    drive.reset();
    std::vector<float> x = input;
    in_odd_blocks(std::span<float>(x), [&](std::span<float> b) { drive.process_mono(b); });
    const double fundamental = dft_magnitude(x, kSettle, kWindow, 5000.0);
    double worst = 0.0;
    double worst_hz = 0.0;
    for (int k = 1; k < 20; ++k) {
      // Multiples of 5 are true harmonics at 5, 10 and 15 kHz. A harmonic at 35 kHz, by contrast,
      // would fold at 48 kHz to 13 kHz, which is k = 13 and is measured.
      if (k % 5 == 0) continue;
      const double m = dft_magnitude(x, kSettle, kWindow, 1000.0 * k);
      if (m > worst) {
        worst = m;
        worst_hz = 1000.0 * k;
      }
    }
    // 40 dB means that the strongest folded component is at most a hundredth of the fundamental;
    // 30 dB allows about a thirtieth.
    const double margin_db = 20.0 * std::log10(fundamental / worst);
    EXPECT_GE(margin_db, c.min_db) << c.name << ": worst alias at " << worst_hz << " Hz";
    // The margin is only a ratio, so this floor rules out passing with a nearly silent output.
    EXPECT_GT(fundamental, 0.1) << c.name;
  }
}

// ---- limiter ----------------------------------------------------------------

TEST(DynamicsModulesLimiter, AtRestMetersNothingAndHoldsTheCeilingUnderLoad) {
  LimiterModule limiter(kRate);
  EXPECT_EQ(limiter.meter(), 0.0f);
  Controls(ModuleKind::kLimiter).set("threshold", -12.0f).set("level", -6.0f).apply(limiter);
  std::vector<float> l = sine(9600, 110.0, 1.0), r = sine(9600, 165.0, 0.9);
  limiter.process_stereo(l, r);
  // Level acts after the limiting, so the two gains multiply: -12 dB and -6 dB make -18 dB, about
  // 0.126. The factor 1.0001 below allows for float rounding.
  const float ceiling = std::pow(10.0f, -12.0f / 20.0f) * std::pow(10.0f, -6.0f / 20.0f);
  for (std::size_t i = 0; i < l.size(); ++i) {
    ASSERT_LE(std::fabs(l[i]), ceiling * 1.0001f) << i;
    ASSERT_LE(std::fabs(r[i]), ceiling * 1.0001f) << i;
  }
  EXPECT_GT(limiter.meter(), 6.0f);
  limiter.reset();
  EXPECT_EQ(limiter.meter(), 0.0f);
}

TEST(DynamicsModulesLimiter, ProcessesTheShorterChannelCountOnly) {
  LimiterModule limiter(kRate);
  Controls(ModuleKind::kLimiter).set("level", 6.0f).apply(limiter);
  // The sides differ in length on purpose. The 6 dB level makes processed samples differ from 0.1,
  // so l[6], the last one with a partner, must change while l[7] to l[9] keep their value.
  std::vector<float> l(10, 0.1f), r(7, 0.1f);
  limiter.process_stereo(l, r);
  EXPECT_NE(l[6], 0.1f);
  for (std::size_t i = 7; i < 10; ++i) EXPECT_EQ(l[i], 0.1f);
}

// ---- all four ---------------------------------------------------------------

TEST(DynamicsModules, LatencyOverAllModulesAtDefaultsIsTheDrives42) {
  std::size_t sum = 0;
  for (const ModuleDescriptor& d : module_catalogue()) {
    auto module = build_rack_module(d.kind(), kMaxBlock, kRate);
    Controls(d.kind()).apply(*module);
    sum += module->latency();
  }
  // Latencies are unsigned and cannot cancel out, so with 42 from the drive the total shows that
  // the other modules add none at their defaults.
  EXPECT_EQ(sum, 42u);
}

TEST(DynamicsModules, AdaptersAreRealTimeSafeAndNonFiniteInputRecovers) {
  for (ModuleKind kind : {ModuleKind::kGate, ModuleKind::kComp, ModuleKind::kDrive, ModuleKind::kLimiter}) {
    auto module = build_dynamics_module(kind, kMaxBlock, kRate);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->channel_kind(), module_channel_kind(kind));
    Controls controls(kind);
    std::vector<float> l = sine(kMaxBlock, 110.0, 0.8), r = sine(kMaxBlock, 55.0, 0.8);
    l[3] = std::numeric_limits<float>::quiet_NaN();
    r[5] = std::numeric_limits<float>::infinity();
    // The guard starts after the buffers and controls exist, so it counts allocations from
    // applying, resetting, processing and metering.
    test_support::AllocGuard guard;
    controls.apply(*module);
    module->reset();
    in_odd_blocks(std::span<float>(l), [&](std::span<float> b) { module->process_mono(b); });
    module->process_stereo(l, r);
    (void)module->meter();
    // Moves the module's first control to its maximum, so a change of setting after processing is
    // also covered by the guard.
    controls.set(controls.descriptor.controls[0].key, controls.descriptor.controls[0].max_value()).apply(*module);
    std::vector<float>* bufs[] = {&l, &r};
    // Overwrites the NaN and infinity left in the buffers. Any non-finite sample after the four
    // passes must then come from state kept inside the module.
    for (auto* b : bufs) std::fill(b->begin(), b->end(), 0.25f);
    for (int pass = 0; pass < 4; ++pass) {
      module->process_mono(l);
      module->process_stereo(l, r);
    }
    module->reset();
    EXPECT_EQ(guard.total(), 0u) << static_cast<int>(kind);
    if (kind != ModuleKind::kGate) {  // the gate passes what it is given
      for (float v : l) ASSERT_TRUE(std::isfinite(v)) << static_cast<int>(kind);
    }
  }
}

TEST(DynamicsModules, ChainWithGateCompDriveAndLimiterStaysUnderTheCeiling) {
  using domain::rack::default_rack_state;
  auto rack = default_rack_state();
  for (ModuleKind kind : {ModuleKind::kGate, ModuleKind::kComp, ModuleKind::kDrive, ModuleKind::kLimiter}) {
    domain::rack::rack_chain_insert(rack, kind);
    // Inserting places the module in the chain's order, and the enabled flag is set separately;
    // the modules array is indexed by kind, not by position in the chain.
    rack.modules[static_cast<std::size_t>(kind)].enabled = true;
  }
  rack.modules[static_cast<std::size_t>(ModuleKind::kDrive)].values[0] = 28.0f;  // drive
  chain::PreparedChain chain(48000, rack);
  std::vector<float> l = sine(24000, 82.4, 0.9), r = l;
  in_odd_blocks(std::span<float>(l), [&](std::span<float> b) {
    // The block is a view into l, so its distance from the start of l gives the matching offset in
    // r.
    const std::size_t at = static_cast<std::size_t>(b.data() - l.data());
    chain.process(b, std::span<float>(r).subspan(at, b.size()));
  });
  // The bound is the rack guard's own ceiling, not the limiter's threshold, since the guard limits
  // what the whole chain puts out.
  const float ceiling = std::pow(10.0f, rack.guard.ceiling_db / 20.0f);
  float peak = 0.0f;
  for (std::size_t i = 0; i < l.size(); ++i) {
    ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
    peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
  }
  // Silence would also stay under the ceiling, so a minimum peak is required.
  EXPECT_GT(peak, 0.01f);
  EXPECT_LE(peak, ceiling * 1.0001f);
  // The chain reports the drive's 42 samples and nothing more, so neither the other modules nor
  // the guard add delay here.
  EXPECT_EQ(chain::chain_latency(chain), 42u);
}

}  // namespace
}  // namespace engine::service::modules
