// The graph-backed module adapters: engine switches and cross-fades, the
// octave's shift and Classic pass-through, the neutral stereo image, the
// expander's static curve, and no allocation on the audio paths.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/tests/service/module_controls.hpp"
#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"
#include "rumble-kiln-engine/service/modules/graph_modules.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace engine::service::modules {
namespace {

using domain::catalogue::module_descriptor;
using domain::catalogue::module_param_index;

std::array<float, kModuleValueSlots> defaults_of(ModuleKind kind) {
  return engine::service::test_controls::default_values(kind);
}

// The key has to name a control of this kind: the looked-up index is dereferenced without a check.
void set(std::array<float, kModuleValueSlots>& v, ModuleKind kind, const char* key, float value) {
  v[*module_param_index(module_descriptor(kind), key)] = value;
}

// Frequency is in cycles per sample, so the tone does not depend on a module's rate: 0.01 repeats
// every 100 samples, which is 480 Hz at 48000.
std::vector<float> sine(std::size_t n, float amplitude, float cycles_per_sample) {
  std::vector<float> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = amplitude * std::sin(6.2831853f * cycles_per_sample * float(i));
  return out;
}

TEST(GraphModules, expander_curve_point_opens_and_closes_at_two_thresholds) {
  auto v = defaults_of(ModuleKind::kExpander);
  set(v, ModuleKind::kExpander, "threshold", -40.0f);
  set(v, ModuleKind::kExpander, "ratio", 3.0f);
  set(v, ModuleKind::kExpander, "knee", 0.0f);
  set(v, ModuleKind::kExpander, "range", 30.0f);
  set(v, ModuleKind::kExpander, "hysteresis", 4.0f);
  // The pair holds the attenuation for the opening and for the closing threshold, the second one
  // lower by the hysteresis. At -50 dB the signal is 10 dB under -40 and 6 dB under -44, and each
  // is multiplied by ratio - 1 = 2, giving 20 and 12.
  EXPECT_EQ(expander_curve_point(v, -50.0), (std::pair<float, float>{20.0f, 12.0f}));
  // Without the range the results would be 2 x 20 = 40 and 2 x 16 = 32; both stop at the 30 dB
  // range.
  EXPECT_EQ(expander_curve_point(v, -60.0), (std::pair<float, float>{30.0f, 30.0f}));
  EXPECT_EQ(expander_curve_point(v, -30.0), (std::pair<float, float>{0.0f, 0.0f}));
  // A 6 dB knee rounds the corner: at the threshold (d = 0) (R - 1) x h^2 / 2K.
  set(v, ModuleKind::kExpander, "knee", 6.0f);
  // K is the 6 dB knee and h is half of it, 3 dB, so the corner value is 2 x 9 / 12 = 1.5 dB where
  // the hard knee would give 0.
  EXPECT_FLOAT_EQ(expander_curve_point(v, -40.0).first, 2.0f * 9.0f / 12.0f);
}

TEST(GraphModules, envelope_switch_to_studio_fades_over_nine_ms_or_starts_there_before_audio) {
  const auto kind = ModuleKind::kEnvelope;
  const auto& d = module_descriptor(kind);
  auto v = defaults_of(kind);
  EnvelopeModule module(48000.0f);
  module.apply_params(v, d);
  module.reset();
  auto x = sine(480, 0.3f, 0.01f);
  // Audio has to run before the switch: it is what makes the next engine change fade instead of
  // jump.
  module.process_mono(x);
  EXPECT_EQ(module.engine().position, 0.0f);

  set(v, kind, "engine", 1.0f);
  module.apply_params(v, d);
  std::vector<float> block = sine(432, 0.3f, 0.01f);  // 0.009 x 48000
  module.process_mono(block);
  // The position is only near 1 after the 432 samples because small steps are summed; the two
  // samples that follow let it land on exactly 1.
  EXPECT_NEAR(module.engine().position, 1.0f, 1e-4f);
  block = sine(2, 0.3f, 0.01f);
  module.process_mono(block);
  EXPECT_EQ(module.engine().position, 1.0f);
  EXPECT_NE(module.telemetry_b().first, 0.0f);

  // This instance has processed nothing, so both engine changes below take effect at once, in
  // either direction and with no fade.
  EnvelopeModule fresh(48000.0f);
  fresh.apply_params(v, d);
  EXPECT_EQ(fresh.engine().position, 1.0f);
  set(v, kind, "engine", 0.0f);
  fresh.apply_params(v, d);
  EXPECT_EQ(fresh.engine().position, 0.0f);
  EXPECT_EQ(fresh.telemetry_b(), (ModuleReading{0.0f, 0.0f}));
}

TEST(GraphModules, envelope_classic_in_stereo_filters_the_mono_mix_into_both_channels) {
  const auto& d = module_descriptor(ModuleKind::kEnvelope);
  EnvelopeModule module(48000.0f);
  module.apply_params(defaults_of(ModuleKind::kEnvelope), d);
  module.reset();
  auto left = sine(256, 0.5f, 0.003f), right = sine(256, 0.2f, 0.007f);
  module.process_stereo(left, right);
  // The inputs differ in level and frequency, so equal outputs can only come from one shared mono
  // signal.
  EXPECT_EQ(left, right);
  for (float s : left) EXPECT_TRUE(std::isfinite(s));

  // With its mix at 0 the Classic filter returns its input exactly.
  auto v = defaults_of(ModuleKind::kEnvelope);
  set(v, ModuleKind::kEnvelope, "mix", 0.0f);
  // The module is not reset here, so the filter still holds state from the stereo block; none of
  // it may show in the output at mix 0.
  module.apply_params(v, d);
  auto x = sine(300, 0.7f, 0.002f);
  const auto x0 = x;
  module.process_mono(x);
  EXPECT_EQ(x, x0);
}

TEST(GraphModules, octave_shift_follows_the_range_and_mix_zero_classic_passes_audio) {
  const auto kind = ModuleKind::kOctave;
  const auto& d = module_descriptor(kind);
  auto v = defaults_of(kind);
  OctaveModule module(48000.0f);
  // Read before any values are applied, so this is the shift the constructor sets: one octave
  // down.
  EXPECT_EQ(module.shift_semitones(), -12.0f);
  set(v, kind, "range", 1.0f);
  module.apply_params(v, d);
  EXPECT_EQ(module.shift_semitones(), -24.0f);
  set(v, kind, "range", 0.0f);
  set(v, kind, "mix", 0.0f);
  module.apply_params(v, d);
  EXPECT_EQ(module.shift_semitones(), -12.0f);
  module.reset();

  auto mono = sine(300, 0.4f, 0.004f);
  const auto before = mono;
  module.process_mono(mono);
  EXPECT_EQ(mono, before);
  auto left = sine(64, 0.4f, 0.01f), right = sine(64, -0.2f, 0.02f);
  std::vector<float> mix(64);
  // Classic takes the average of both sides even at mix 0, so in stereo each side returns this mix
  // and not its own input.
  for (std::size_t i = 0; i < 64; ++i) mix[i] = (left[i] + right[i]) / 2.0f;
  module.process_stereo(left, right);
  EXPECT_EQ(left, mix);
  EXPECT_EQ(right, mix);
  EXPECT_EQ(module.telemetry_a(), (ModuleReading{0.0f, 0.0f}));
}

TEST(GraphModules, stereo_image_at_defaults_passes_audio_unchanged) {
  auto module = build_rack_module(ModuleKind::kStereoImage, 512, 48000.0f);
  module->apply_params(defaults_of(ModuleKind::kStereoImage), module_descriptor(ModuleKind::kStereoImage));
  module->reset();
  auto left = sine(512, 0.6f, 0.013f), right = sine(512, -0.3f, 0.002f);
  const auto l0 = left, r0 = right;
  module->process_stereo(left, right);
  // Compared bit for bit: at neutral settings even a rounding error from a mid/side round trip
  // would fail.
  EXPECT_EQ(left, l0);
  EXPECT_EQ(right, r0);
}

TEST(GraphModules, dynamic_eq_meter_reads_its_cut) {
  const auto kind = ModuleKind::kDynamicEq;
  auto v = defaults_of(kind);
  set(v, kind, "threshold", -60.0f);
  auto module = build_rack_module(kind, 4800, 48000.0f);
  module->apply_params(v, module_descriptor(kind));
  module->reset();
  // A 120 Hz tone for 4800 samples is 12 full cycles in 100 ms. Its peak is about -2 dBFS, far
  // over the -60 dB threshold, so a cut has to show.
  auto x = sine(4800, 0.8f, 120.0f / 48000.0f);
  module->process_mono(x);
  EXPECT_GT(module->meter(), 0.5f);
}

TEST(GraphModules, expander_reads_sidechain_cuts_off_at_their_defaults_and_meters_its_attenuation) {
  const auto kind = ModuleKind::kExpander;
  ExpanderModule module(48000.0f);
  auto v = defaults_of(kind);
  module.apply_params(v, module_descriptor(kind));
  // The parameters are reached by position in the graph, so reordering the nodes or this node's
  // parameters means updating the indices 1, 11 and 12. The smoother's target is read because it
  // is set by the apply itself, before any audio runs.
  const auto& params = module.graph().runtime.nodes[1].params;
  EXPECT_EQ(params[11].smoother.target, 0.0);  // "Sidechain low cut" off at 20 Hz
  EXPECT_EQ(params[12].smoother.target, 0.0);  // "Sidechain high cut" off at 20000 Hz
  set(v, kind, "key_hp", 80.0f);
  module.apply_params(v, module_descriptor(kind));
  EXPECT_EQ(params[11].smoother.target, 80.0);
  module.reset();

  // A quiet signal far under the -40 dB threshold is attenuated by up to the
  // 30 dB range, and the meter says so.
  auto x = sine(9600, 0.001f, 0.005f);
  // An amplitude of 0.001 is -60 dBFS, 20 dB under the threshold, and 9600 samples give the
  // detector 200 ms to settle. The tone is at 240 Hz, above the 80 Hz sidechain cut set earlier.
  module.process_mono(x);
  EXPECT_GT(module.meter(), 20.0f);
  EXPECT_LE(module.meter(), 30.0f + 1e-3f);
}

TEST(GraphModules, graph_backed_kinds_are_built_and_realtime_safe_for_odd_lengths) {
  const ModuleKind kinds[] = {ModuleKind::kOctave,   ModuleKind::kEnvelope,     ModuleKind::kDynamicEq,
                              ModuleKind::kExpander, ModuleKind::kAcousticRoom, ModuleKind::kStereoImage};
  for (const ModuleKind kind : kinds) {
    SCOPED_TRACE(module_descriptor(kind).id);
    auto module = build_graph_module(kind, 1024, 44100.0f);
    ASSERT_NE(module, nullptr);
    auto v = defaults_of(kind);
    const auto& d = module_descriptor(kind);
    std::vector<float> left = sine(1024, 0.5f, 0.01f), right = sine(1024, -0.5f, 0.003f);
    // Created after the module and the buffers, whose construction may allocate; from here to the
    // check of its total nothing may.
    test_support::AllocGuard guard;
    module->apply_params(v, d);
    module->reset();
    // Moves each slot up by the smallest possible step, so the second apply sees every value
    // changed while the sound stays practically the same.
    for (float& x : v) x = std::nextafter(x, 1e9f);
    module->apply_params(v, d);
    for (const std::size_t n : {std::size_t{1}, std::size_t{96}, std::size_t{127}, std::size_t{1024}}) {
      // Stereo-only kinds have no mono path to call. Each pass starts again at the front of the
      // buffers and so feeds on audio that is already processed.
      if (module->channel_kind() != ChannelKind::kStereo) module->process_mono(std::span(left).first(n));
      module->process_stereo(std::span(left).first(n), std::span(right).first(n));
    }
    (void)module->meter();
    (void)module->telemetry_a();
    (void)module->telemetry_b();
    module->reset();
    EXPECT_EQ(guard.total(), 0u);
    for (float s : left) EXPECT_TRUE(std::isfinite(s));
  }
}

TEST(GraphModules, output_does_not_depend_on_how_blocks_split) {
  const ModuleKind kinds[] = {ModuleKind::kOctave,   ModuleKind::kEnvelope,     ModuleKind::kDynamicEq,
                              ModuleKind::kExpander, ModuleKind::kAcousticRoom, ModuleKind::kStereoImage};
  for (const ModuleKind kind : kinds) {
    SCOPED_TRACE(module_descriptor(kind).id);
    auto v = defaults_of(kind);
    // The Studio engine is chosen so that the graphs of these two kinds take part in the
    // comparison.
    if (kind == ModuleKind::kOctave || kind == ModuleKind::kEnvelope) set(v, kind, "engine", 1.0f);
    // At its default width this module passes audio unchanged, and any split would match without
    // testing anything.
    if (kind == ModuleKind::kStereoImage) set(v, kind, "width", 1.6f);
    const auto& d = module_descriptor(kind);
    auto whole = build_graph_module(kind, 2048, 48000.0f);
    auto split = build_graph_module(kind, 2048, 48000.0f);
    for (auto* m : {whole.get(), split.get()}) {
      m->apply_params(v, d);
      m->reset();
    }
    // 1251 is the sum of the block lengths below, 1 + 96 + 127 + 1024 + 3, and fits the 2048
    // frames both modules are built for.
    std::vector<float> l1 = sine(1251, 0.5f, 0.004f), r1 = sine(1251, -0.4f, 0.011f);
    std::vector<float> l2 = l1, r2 = r1;
    whole->process_stereo(l1, r1);
    std::size_t at = 0;
    for (const std::size_t n : {std::size_t{1}, std::size_t{96}, std::size_t{127}, std::size_t{1024}, std::size_t{3}}) {
      split->process_stereo(std::span(l2).subspan(at, n), std::span(r2).subspan(at, n));
      at += n;
    }
    ASSERT_EQ(at, l1.size());
    // Exact equality means that smoothing and control updates must follow the sample count: state
    // that advances once per call would differ here.
    EXPECT_EQ(l1, l2);
    EXPECT_EQ(r1, r2);
  }
}

}  // namespace
}  // namespace engine::service::modules
