// The studio effect node: code mapping and mode bytes, invalid codes,
// prepared plans and storage charges, per-frame parameter delivery,
// timing divisions and the telemetry lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fx-core/graph/compile.hpp"
#include "fx-core/graph/studio.hpp"
#include "fx-core/tests/graph/graph_runtime_fixtures.hpp"

namespace fx_core::graph {
namespace {

using testing::build_or_die;
using testing::doc_of;
using testing::kind_of;
using testing::node_of;

// Checks studio effect nodes first as plans and then inside running graphs. The descriptor tests
// pass a code word, which packs a node code and its flag byte, with a sample rate to the
// preparation step and feed the resulting plan to the storage calculation; no graph is built. The
// tests that run audio build a graph from a small document, process frames and read smoothers,
// output samples or meters back. Parameter and meter calls find a node by its id, so the id in the
// document must be the one asked for later.
std::uint16_t word(NodeCode code, std::uint8_t flag = 0) { return GraphNodeKind::of(code, flag).code_word(); }

TEST(StudioNodeDescriptor, codes_select_kinds_and_mode_bytes) {
  struct Case {
    NodeCode code;
    std::uint8_t flag;
    StudioEffectKind kind;
    std::uint8_t mode;
  };
  // Tremolo and auto-pan prepare the same kind and differ only in the mode byte, 0 or 1, so
  // checking the kind alone would not tell them apart.
  const Case cases[] = {
      {NodeCode::StereoDelay, 0, StudioEffectKind::StereoDelay, 0},
      {NodeCode::StereoMotionTremolo, 0, StudioEffectKind::StereoMotion, 0},
      {NodeCode::StereoMotionAutoPan, 0, StudioEffectKind::StereoMotion, 1},
      {NodeCode::Expander, 2, StudioEffectKind::Expander, 2},
      {NodeCode::Saturation, 3, StudioEffectKind::Saturation, 0},  // only code 24 copies its flag
      {NodeCode::AcousticRoom, 0, StudioEffectKind::AcousticRoom, 0},
      {NodeCode::EnvelopeFilter, 0, StudioEffectKind::EnvelopeFilter, 0},
  };
  for (const auto& c : cases) {
    const auto d = prepare_studio_descriptor(word(c.code, c.flag), 48000.0f);
    EXPECT_EQ(d.kind, c.kind) << int(code_value(c.code));
    EXPECT_EQ(d.mode, c.mode) << int(code_value(c.code));
  }
  // 11 and 35 are the neighbours of the studio codes on either side, 0 and 255 the ends of the
  // byte. The rejected descriptor carries its error with it, and the layout call reports that
  // error instead of a size.
  for (const std::uint8_t code : {std::uint8_t{11}, std::uint8_t{35}, std::uint8_t{0}, std::uint8_t{255}}) {
    const auto d = prepare_studio_descriptor(code, 48000.0f);
    EXPECT_FALSE(d.valid()) << int(code);
    EXPECT_EQ(d.error, StorageError::InvalidShape);
    EXPECT_EQ(studio_storage_layout(d).error(), StorageError::InvalidShape);
  }
}

TEST(StudioNodeDescriptor, resonance_analysis_plan) {
  struct Case {
    float rate;
    std::uint64_t decimation;
    double analysis;
    std::uint64_t fft;
  };
  // The analysis rate is the sample rate divided by the decimation: 96000 / 2 = 48000 and 384000 /
  // 10 = 38400. The FFT size follows the analysis rate, not the input rate, which is why 384000 Hz
  // gets 1024 points but 96000 Hz gets 2048. Over these rows the bins are between 21.5 Hz (44100 /
  // 2048) and 37.5 Hz (38400 / 1024) wide.
  const Case cases[] = {{48000.0f, 1, 48000.0, 2048},
                        {96000.0f, 2, 48000.0, 2048},
                        {44100.0f, 1, 44100.0, 2048},
                        {8000.0f, 1, 8000.0, 256},
                        {384000.0f, 10, 38400.0, 1024}};
  for (const auto& c : cases) {
    const auto d = prepare_studio_descriptor(word(NodeCode::Resonance), c.rate);
    ASSERT_TRUE(d.resonance.has_value());
    EXPECT_EQ(d.resonance->decimation, c.decimation) << c.rate;
    EXPECT_DOUBLE_EQ(d.resonance->analysis_rate_hz, c.analysis) << c.rate;
    EXPECT_EQ(d.resonance->fft_size, c.fft) << c.rate;
  }
}

TEST(StudioNodeDescriptor, storage_charges) {
  // The result is dereferenced unchecked, so this helper suits only codes that give a valid
  // descriptor.
  const auto charge = [](NodeCode code, std::uint8_t flag = 0) {
    return *studio_storage_layout(prepare_studio_descriptor(word(code, flag), 48000.0f));
  };
  EXPECT_EQ(charge(NodeCode::Saturation), (StorageSize{4072, 3}));
  EXPECT_EQ(charge(NodeCode::HarmonicDrive), (StorageSize{13840, 7}));
  EXPECT_EQ(charge(NodeCode::Limiter), (StorageSize{10528, 1}));
  // The expander's look-ahead adds its buffer to the state record.
  const auto e0 = charge(NodeCode::Expander, 0);
  EXPECT_EQ(e0.allocations, 1u);
  // Bytes added over mode 0, indexed by mode; the loop starts at 1 because mode 0 has no second
  // allocation. Mode 2 delays by 240 frames in the look-ahead test below, and 240 x 16 bytes =
  // 3840.
  const std::uint64_t extra[] = {0, 1536, 3840, 7680};
  for (std::uint8_t mode = 1; mode < 4; ++mode) {
    EXPECT_EQ(charge(NodeCode::Expander, mode), (StorageSize{e0.bytes + extra[mode], 2})) << int(mode);
  }
  // The chorus charges its state plus its history layout, which also counts
  // against the graph's budget.
  const auto chorus = prepare_studio_descriptor(word(NodeCode::StereoChorus), 48000.0f);
  ASSERT_TRUE(chorus.history.has_value());
  const auto c = *studio_storage_layout(chorus);
  EXPECT_EQ(c.allocations, 1 + chorus.history->storage().allocations);
  EXPECT_GT(c.bytes, chorus.history->storage().bytes);
  // The history figure leaves out the state record, so it is smaller than the full charge compared
  // above.
  EXPECT_EQ(studio_history_bytes(chorus), chorus.history->storage().bytes);
}

TEST(StudioNodeDelivery, every_parameter_advances_once_per_frame) {
  // Every parameter of the kind, each given a new target, moves one step on
  // every frame: 18 of the envelope filter, 38 of the pattern delay (the
  // 16-parameter limit of the other node types does not apply).
  for (const auto& [code, count] : {std::pair{NodeCode::EnvelopeFilter, 18u}, std::pair{NodeCode::PatternDelay, 38u}}) {
    auto rt = build_or_die(doc_of({node_of(1, kind_of(code), {{0}})}, 1));
    GraphNode* node = graph_find_node(rt, 1);
    ASSERT_EQ(node->params.size(), count);
    std::vector<double> before;
    for (auto& p : node->params) {
      // A parameter resting at its maximum is sent to its minimum and the others to their maximum.
      // Without this, a parameter already at its target would not move and the EXPECT_NE below
      // would fail.
      const double far = p.smoother.current == p.descriptor.max ? p.descriptor.min : p.descriptor.max;
      ASSERT_TRUE(graph_set_param(rt, 1, p.descriptor.id, far));
      // Read after the new target is set but before a frame runs: setting a parameter leaves the
      // current value where it was.
      before.push_back(p.smoother.current);
    }
    graph_process_frame(rt, 0.1f, 0.1f);
    for (std::size_t i = 0; i < node->params.size(); ++i) {
      const auto& s = node->params[i].smoother;
      // A coefficient of 1 means a jump, and the target is then used directly because before +
      // (target - before) can be off by rounding. Otherwise one step closes a fixed share of the
      // gap: from 0 towards 10 with 0.25 gives 2.5. A second step in the same frame would give
      // 4.375 and fail.
      const double expected = s.coefficient == 1.0 ? s.target : before[i] + s.coefficient * (s.target - before[i]);
      EXPECT_DOUBLE_EQ(s.current, expected) << node->params[i].descriptor.name;
      EXPECT_NE(s.current, before[i]) << node->params[i].descriptor.name;
    }
  }
}

TEST(StudioNodeDelivery, timing_division_rows) {
  EXPECT_EQ(timing_divisions.size(), 8u);
  // The argument is a row number, not a length. Numbers outside the table go to its ends: -4 reads
  // row 0, which is 0 beats, and 1e9 reads row 7, the last of eight, which is 0.25.
  EXPECT_DOUBLE_EQ(timing_division_beats(3.0), 2.0 / 3.0);
  EXPECT_DOUBLE_EQ(timing_division_beats(0.0), 0.0);
  EXPECT_DOUBLE_EQ(timing_division_beats(-4.0), 0.0);
  EXPECT_DOUBLE_EQ(timing_division_beats(7.0), 0.25);
  EXPECT_DOUBLE_EQ(timing_division_beats(1e9), 0.25);
  EXPECT_EQ(timing_divisions[2].name, "1/8D");
}

TEST(StudioNodeTelemetry, readings_come_from_node_one_of_the_right_kind) {
  auto envelope = build_or_die(doc_of({node_of(1, kind_of(NodeCode::EnvelopeFilter), {{0}})}, 1));
  for (int i = 0; i < 256; ++i) graph_process_frame(envelope, 0.5f, 0.5f);
  const auto cutoffs = graph_envelope_filter_meters(envelope);
  EXPECT_GT(cutoffs[0], 0.0f);
  EXPECT_GT(cutoffs[1], 0.0f);
  // A node of the wrong kind is reported in two ways. The octave and envelope readings come back
  // as zeros, while the dynamic EQ and expander lookups return an empty optional, so only those
  // two separate a missing node from a reading of zero.
  EXPECT_EQ(graph_octave_meters(envelope), (std::array<float, 2>{0.0f, 0.0f}));
  EXPECT_FALSE(graph_dynamic_eq_reduction(envelope, 1).has_value());
  EXPECT_FALSE(graph_expander_meters(envelope, 1).has_value());

  // The envelope filter at id 2, not 1: no readings.
  auto elsewhere = build_or_die(doc_of({node_of(2, kind_of(NodeCode::EnvelopeFilter), {{0}})}, 2));
  for (int i = 0; i < 256; ++i) graph_process_frame(elsewhere, 0.5f, 0.5f);
  EXPECT_EQ(graph_envelope_filter_meters(elsewhere), (std::array<float, 2>{0.0f, 0.0f}));
  auto none = build_or_die(graph_document_new());
  EXPECT_EQ(graph_envelope_filter_meters(none), (std::array<float, 2>{0.0f, 0.0f}));
}

TEST(StudioNodeDelivery, expander_flag_byte_sets_its_look_ahead) {
  // Look-ahead setting 2 delays the expander's output by 240 frames.
  auto rt = build_or_die(doc_of({node_of(1, kind_of(NodeCode::Expander, 2), {{0}})}, 1));
  EXPECT_EQ(rt.total_latency, 240u);
  std::size_t first = 0;
  for (std::size_t i = 0; i < 400; ++i) {
    // A single 0.5 at frame 0 is followed by silence, so the first nonzero output marks the real
    // delay. It has to match total_latency, which is only the figure the graph reports.
    const float y = graph_process_frame(rt, i == 0 ? 0.5f : 0.0f, 0.0f).left;
    if (first == 0 && y != 0.0f) first = i;
  }
  EXPECT_EQ(first, 240u);
  const auto meters = graph_expander_meters(rt, 1);
  ASSERT_TRUE(meters.has_value());
  EXPECT_GE((*meters)[0], 0.0);
  EXPECT_FALSE(graph_expander_meters(rt, 0).has_value());
}

TEST(StudioNodeTelemetry, dynamic_eq_reduction_follows_range_and_listen) {
  // A cutting band (range -12 dB) driven hard reduces; a boosting one reads 0.
  auto cut = build_or_die(doc_of({node_of(1, kind_of(NodeCode::DynamicEq), {{0}}, {{45, -12.0}, {16, -40.0}})}, 1));
  auto boost = build_or_die(doc_of({node_of(1, kind_of(NodeCode::DynamicEq), {{0}}, {{45, 12.0}, {16, -40.0}})}, 1));
  for (int i = 0; i < 4800; ++i) {
    // The tone sits on the dynamic EQ's default frequency of 2800 Hz, where the band acts. At
    // 48000 Hz the 4800 frames last 100 ms, or 280 cycles, which gives the detector time to
    // respond.
    const float x = 0.8f * std::sin(2.0f * 3.14159265f * 2800.0f * float(i) / 48000.0f);
    graph_process_frame(cut, x, x);
    graph_process_frame(boost, x, x);
  }
  const float reduction = *graph_dynamic_eq_reduction(cut, 1);
  EXPECT_GT(reduction, 1.0f);
  // The reduction is a positive number of dB and the range bounds it, so a range of -12 can read
  // 12 at most.
  EXPECT_LE(reduction, 12.0f);
  EXPECT_EQ(*graph_dynamic_eq_reduction(boost, 1), 0.0f);
  EXPECT_FALSE(graph_dynamic_eq_reduction(cut, 0).has_value());
}

}  // namespace
}  // namespace fx_core::graph
