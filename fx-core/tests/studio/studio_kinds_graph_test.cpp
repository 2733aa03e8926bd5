// The resonance, detune, rotary and tremolo kinds inside a studio node: their
// storage charges and that the node drives each processor exactly as a
// direct caller would (values in descriptor order, the tremolo's timing
// division row read as beats, the runtime's tempo passed on).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "fx-core/envelope/defaults.hpp"
#include "fx-core/graph/compile.hpp"
#include "fx-core/graph/studio.hpp"
#include "fx-core/studio/harmonic_tremolo.hpp"
#include "fx-core/studio/resonance_suppressor.hpp"
#include "fx-core/studio/rotary_speaker.hpp"
#include "fx-core/studio/stereo_detune.hpp"
#include "fx-core/tests/graph/graph_runtime_fixtures.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::graph {
namespace {

using testing::build_or_die;
using testing::doc_of;
using testing::kind_of;
using testing::node_of;

std::uint16_t word(NodeCode code) { return GraphNodeKind::of(code).code_word(); }

using envelope::table_defaults;

TEST(StudioKindsGraph, resonance_detune_and_rotary_charges) {
  const auto resonance = prepare_studio_descriptor(word(NodeCode::Resonance), 48000.0f);
  EXPECT_EQ(*studio_storage_layout(resonance), (StorageSize{100184, 10}));
  EXPECT_EQ(studio_history_bytes(resonance), 0u);

  const auto detune = prepare_studio_descriptor(word(NodeCode::StereoDetune), 48000.0f);
  ASSERT_TRUE(detune.history.has_value());
  EXPECT_EQ(detune.history->lengths, studio::stereo_detune_layout(48000.0f)->lengths);
  EXPECT_EQ(studio_history_bytes(detune), detune.history->storage().bytes);
  EXPECT_EQ(studio_storage_layout(detune)->allocations, 3u);

  // The rotary allocates its four-history layout twice (audio and angles).
  const auto rotary = prepare_studio_descriptor(word(NodeCode::RotarySpeaker), 48000.0f);
  ASSERT_TRUE(rotary.history.has_value());
  EXPECT_EQ(rotary.history->lengths, studio::rotary_speaker_layout(48000.0f)->lengths);
  EXPECT_EQ(studio_history_bytes(rotary), 2 * 4 * 4 * 363u);
  EXPECT_EQ(studio_storage_layout(rotary)->allocations, 9u);
}

// Renders noise through a one-node graph and through `direct`.
template <class Direct>
void expect_same_as_direct(NodeCode code, std::initializer_list<std::pair<ParamId, double>> params, Direct direct) {
  auto rt = build_or_die(doc_of({node_of(1, kind_of(code), {{0}}, params)}, 1));
  const auto l = time_space_test::noise(12000, 21, 0.5f), r = time_space_test::noise(12000, 22, 0.5f);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const auto want = direct(l[i], r[i]);
    const auto got = graph_process_frame(rt, l[i], r[i]);
    ASSERT_EQ(got.left, want.left) << int(code_value(code)) << " frame " << i;
    ASSERT_EQ(got.right, want.right) << int(code_value(code)) << " frame " << i;
  }
}

TEST(StudioKindsGraph, timing_division_row_runs_the_lfo_at_its_beats) {
  // Row 3 is "1/4T": 2/3 beat per cycle at the runtime's 120 BPM, 3 Hz.
  auto values = table_defaults<17>(NodeCode::HarmonicTremolo);
  values[4] = 2.0 / 3.0;
  studio::HarmonicTremolo direct(studio::harmonic_tremolo_settings_from(values), 48000.0f);
  expect_same_as_direct(NodeCode::HarmonicTremolo, {{199, 3.0}},
                        [&](float l, float r) { return direct.process(l, r, 120.0); });
}

TEST(StudioKindsGraph, resonance_detune_and_rotary_nodes_match_their_processors) {
  const auto rv = table_defaults<11>(NodeCode::Resonance);
  studio::ResonanceSuppressor resonance(studio::resonance_plan(48000.0f), studio::resonance_settings_from(rv),
                                        48000.0f);
  expect_same_as_direct(NodeCode::Resonance, {}, [&](float l, float r) { return resonance.process(l, r); });

  auto dv = table_defaults<17>(NodeCode::StereoDetune);
  dv[16] = 1.0;  // "Voice input": mono mix
  studio::StereoDetune detune(*studio::stereo_detune_layout(48000.0f), studio::stereo_detune_settings_from(dv),
                              48000.0f);
  expect_same_as_direct(NodeCode::StereoDetune, {{196, 1.0}}, [&](float l, float r) { return detune.process(l, r); });

  auto sv = table_defaults<18>(NodeCode::RotarySpeaker);
  sv[0] = 1.0;  // fast
  studio::RotarySpeaker rotary(48000.0f, studio::rotary_speaker_settings_from(sv));
  expect_same_as_direct(NodeCode::RotarySpeaker, {{103, 1.0}}, [&](float l, float r) { return rotary.process(l, r); });
}

}  // namespace
}  // namespace fx_core::graph

namespace fx_core::graph {
namespace {

// Every document code the library defines (the input node, code 0, is in
// every graph) compiles into a one-node graph and runs one second of noise
// at the common rates with finite output and no allocation.
struct CodeAtRate {
  std::uint8_t code;
  float rate;
};

class StudioKindsComplete : public ::testing::TestWithParam<CodeAtRate> {};

TEST_P(StudioKindsComplete, one_second_of_noise_is_finite_and_allocation_free) {
  const auto [code, rate] = GetParam();
  GraphNodeKind kind = kind_of(static_cast<NodeCode>(code));
  if (code == code_value(NodeCode::Echo)) kind = GraphNodeKind::echo(300.0f);
  if (code == code_value(NodeCode::Phaser)) kind = GraphNodeKind::phaser(4);
  auto built = build_graph_runtime(doc_of({node_of(1, kind, {{0}})}, 1), rate);
  ASSERT_TRUE(built.has_value()) << built.error().message;
  DspGraphRuntime& rt = *built;
  const auto frames = static_cast<std::size_t>(rate);
  const auto l = time_space_test::noise(frames, code, 0.7f), r = time_space_test::noise(frames, code + 100u, 0.7f);
  std::size_t non_finite = 0;
  double energy = 0.0;
  EXPECT_REALTIME_SAFE({
    for (std::size_t i = 0; i < frames; ++i) {
      const auto y = graph_process_frame(rt, l[i], r[i]);
      non_finite += !std::isfinite(y.left) + !std::isfinite(y.right);
      energy += double(y.left) * y.left + double(y.right) * y.right;
    }
    graph_reset(rt);
  });
  EXPECT_EQ(non_finite, 0u);
  EXPECT_TRUE(std::isfinite(energy));
}

std::vector<CodeAtRate> every_code_at_every_rate() {
  std::vector<CodeAtRate> cases;
  for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
    for (std::uint8_t code = 1; code <= kLastNodeCode; ++code) cases.push_back({code, rate});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryCode, StudioKindsComplete, ::testing::ValuesIn(every_code_at_every_rate()),
                         [](const ::testing::TestParamInfo<CodeAtRate>& info) {
                           return "code" + std::to_string(info.param.code) + "_" +
                                  std::to_string(static_cast<int>(info.param.rate)) + "hz";
                         });

}  // namespace
}  // namespace fx_core::graph
