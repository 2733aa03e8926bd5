// Descriptors and values at a sample rate: the kind's slice, the physical
// range, clamping and stepping, and the resolution of a node's parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx-core/graph/document.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::graph {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The result holds views, not copies, so the text behind each descriptor's name must outlive the
// returned vector.
std::vector<std::string_view> names(const std::vector<GraphParamDescriptor>& ds) {
  std::vector<std::string_view> out;
  for (const auto& d : ds) out.push_back(d.name);
  return out;
}

// Fetches the static row, before any adjustment to a flag byte, an echo capacity or a sample rate.
// Tests pass it to physical_descriptor to see the effect of the rate alone. The reference points
// into the static table.
const GraphParamDescriptor& row(NodeCode code, ParamId id) {
  const auto* d = find_param_descriptor(static_param_descriptors(GraphNodeKind::of(code)), id);
  EXPECT_NE(d, nullptr);
  return *d;
}

// Builds a descriptor with a chosen range. The default id 200 gets no rate-dependent bound, so the
// range is judged as given; passing id 2 or 34 brings the frequency bound into play.
GraphParamDescriptor custom(double min, double max, double def, ParamId id = 200, std::uint8_t stepped = 0) {
  return GraphParamDescriptor{"Custom", "linear", min, max, def, 0.0, id, stepped};
}

TEST(GraphPhysicalParam, biquad_flag_byte_chooses_the_slice) {
  using V = std::vector<std::string_view>;
  // Values 5 and 255 fall back to the full three rows, so an unexpected flag byte does not leave
  // the node without descriptors.
  for (std::uint8_t flag : {0, 1, 2, 5, 255}) {
    EXPECT_EQ(names(node_param_descriptors(GraphNodeKind::of(NodeCode::Biquad, flag))), (V{"Frequency", "Gain", "Q"}))
        << int(flag);
  }
  for (std::uint8_t flag : {3, 4}) {
    const auto ds = node_param_descriptors(GraphNodeKind::of(NodeCode::Biquad, flag));
    EXPECT_EQ(names(ds), (V{"Frequency", "Q"})) << int(flag);
    EXPECT_EQ(find_param_descriptor(ds, 3), nullptr) << "no gain on lowpass/highpass";
  }
  EXPECT_EQ(names(node_param_descriptors(GraphNodeKind::of(NodeCode::Gain))), V{"Level"});
  EXPECT_TRUE(node_param_descriptors(GraphNodeKind::of(NodeCode::StereoInput)).empty());
  // An unknown code gives an empty list, the same as a node that has no parameters.
  EXPECT_TRUE(node_param_descriptors(GraphNodeKind::of(NodeCode{35})).empty());
}

// The capacity becomes the maximum delay, and the default is the smaller of the static 350 and the
// capacity. A capacity of 200 therefore pulls the default down to 200, while 350.5 leaves it at
// 350.
TEST(GraphPhysicalParam, echo_delay_follows_the_capacity) {
  struct Case {
    float capacity;
    double max, def;
  };
  for (const auto& c : {Case{200.0f, 200.0, 200.0}, Case{5000.0f, 5000.0, 350.0}, Case{350.5f, 350.5, 350.0}}) {
    const auto ds = node_param_descriptors(GraphNodeKind::echo(c.capacity));
    ASSERT_EQ(ds.size(), 10u);
    EXPECT_EQ(ds[0].id, 5);
    EXPECT_EQ(ds[0].max, c.max) << c.capacity;
    EXPECT_EQ(ds[0].default_value, c.def) << c.capacity;
    // The echo's second row is compared with entry 6 of the whole table, so inserting or moving
    // rows ahead of it breaks this index.
    EXPECT_EQ(ds[1], graph_param_descriptor_table()[6]) << "other rows are untouched";
  }
  // The table itself keeps its static row.
  EXPECT_EQ(row(NodeCode::Echo, 5).max, 5000.0);
}

TEST(GraphPhysicalParam, sample_rate_must_be_finite_and_supported) {
  const auto& freq = row(NodeCode::Biquad, 2);
  struct Case {
    float rate;
    bool ok;
  };
  // Both ends, 8000 and 384000, are accepted. NaN has to be refused explicitly or through a check
  // that fails on unordered comparisons.
  const Case cases[] = {{8000.0f, true},    {48000.0f, true},       {384000.0f, true},
                        {7999.0f, false},   {384001.0f, false},     {0.0f, false},
                        {-48000.0f, false}, {std::nanf(""), false}, {std::numeric_limits<float>::infinity(), false}};
  for (const auto& c : cases) {
    const auto d = physical_descriptor(freq, c.rate);
    EXPECT_EQ(d.has_value(), c.ok) << c.rate;
    if (!d) {
      EXPECT_EQ(d.error(), GraphError::of(GraphErrorKind::InvalidSampleRate)) << c.rate;
    }
    // physical_param applies the same rate check, so a caller may use it without calling
    // physical_descriptor first.
    const auto p = physical_param(freq, 1, 2, 100.0, c.rate);
    EXPECT_EQ(p.has_value(), c.ok) << c.rate;
  }
}

TEST(GraphPhysicalParam, rate_dependent_limits) {
  struct Case {
    NodeCode code;
    ParamId id;
    float rate;
    double min, max, def;
  };
  // The bound is the smaller of the static maximum and the share of the rate. At 8000 Hz, 0.45
  // gives 3600 and 0.42 gives 3360; at 48000 Hz, 0.42 gives 20160, so the resonance row with
  // maximum 10000 does not change. A default above the new maximum moves down with it, while
  // Multiband's 2800 stays because it already fits.
  const Case cases[] = {
      // Frequencies end at 0.45 x rate.
      {NodeCode::Biquad, 2, 48000.0f, 20.0, 21600.0, 1000.0},
      {NodeCode::Biquad, 2, 384000.0f, 20.0, 172800.0, 1000.0},
      {NodeCode::DeEsser, 2, 8000.0f, 650.0, 3600.0, 3600.0},  // default clamped too
      {NodeCode::Echo, 8, 8000.0f, 200.0, 3600.0, 3600.0},
      {NodeCode::Compressor, 35, 48000.0f, 0.0, 20000.0, 0.0},  // below the bound: unchanged
      {NodeCode::Multiband, 73, 8000.0f, 80.0, 3600.0, 2800.0},
      {NodeCode::Octave, 178, 8000.0f, 80.0, 3600.0, 2400.0},
      {NodeCode::StereoImager, 213, 8000.0f, 500.0, 3600.0, 3500.0},
      // The resonance detection limits end at 0.42 x rate.
      {NodeCode::Resonance, 167, 8000.0f, 300.0, 3360.0, 3360.0},
      {NodeCode::Resonance, 166, 48000.0f, 90.0, 10000.0, 1400.0},
      // Other ids keep their static range.
      {NodeCode::Compressor, 16, 8000.0f, -120.0, 0.0, -20.0},
      {NodeCode::StereoDetune, 39, 8000.0f, 12.0, 240.0, 68.0},
      // "Delay" starts at one sample.
      {NodeCode::Echo, 5, 48000.0f, 1000.0 / 48000.0, 5000.0, 350.0},
  };
  for (const auto& c : cases) {
    const auto d = physical_descriptor(row(c.code, c.id), c.rate);
    ASSERT_TRUE(d.has_value());
    SCOPED_TRACE(std::string(d->name) + " at " + std::to_string(c.rate));
    // The comparisons are exact, so a rewrite of the bound formula that rounds differently shows
    // up here.
    EXPECT_EQ(d->min, c.min);
    EXPECT_EQ(d->max, c.max);
    EXPECT_EQ(d->default_value, c.def);
    EXPECT_EQ(d->id, c.id);
  }
}

// The range is checked after the rate bound has been applied. With id 2 a NaN maximum is replaced
// by 21600 and passes, while with id 200 nothing replaces it and the range is refused. A minimum
// of 30000 lies above the bound of 21600 and leaves nothing to choose from. Equal ends are allowed
// and describe a fixed value.
TEST(GraphPhysicalParam, unusable_ranges_are_refused) {
  const auto invalid_range = GraphError::invalid("invalid physical parameter range");
  struct Case {
    GraphParamDescriptor d;
    bool ok;
    double max;
  };
  const Case cases[] = {
      {custom(0.0, kNaN, 0.0, 2), true, 21600.0},  // a NaN max takes the computed bound
      {custom(0.0, kNaN, 0.0), false, 0.0},
      {custom(0.0, kInf, 0.0), false, 0.0},
      {custom(2.0, 1.0, 1.5), false, 0.0},
      {custom(30000.0, 40000.0, 30000.0, 34), false, 0.0},  // the bound empties the range
      {custom(kNaN, 1.0, 0.0), false, 0.0},
      {custom(1.0, 1.0, 1.0), true, 1.0},
  };
  for (const auto& c : cases) {
    const auto d = physical_descriptor(c.d, 48000.0f);
    ASSERT_EQ(d.has_value(), c.ok) << c.d.min << ".." << c.d.max;
    if (d) {
      EXPECT_EQ(d->max, c.max);
    } else {
      EXPECT_EQ(d.error(), invalid_range);
    }
  }
}

TEST(GraphPhysicalParam, values_are_clamped_and_stepped) {
  const auto stepped = custom(-5.0, 5.0, 0.0, 200, 1);
  const auto& level = row(NodeCode::LevelBalance, 0);
  struct Case {
    const GraphParamDescriptor* d;
    double value;
    std::optional<double> out;
  };
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3, where rounding to even would give
  // 2 and -2. Infinities return nothing instead of being clamped to the nearer end, so a broken
  // value is not mistaken for an extreme setting.
  const Case cases[] = {
      {&stepped, 2.5, 3.0}, {&stepped, -2.5, -3.0},         {&stepped, 1.5, 2.0},          {&stepped, 2.4999, 2.0},
      {&stepped, 9.0, 5.0}, {&stepped, kNaN, std::nullopt}, {&level, 10.0, 4.0},           {&level, -1.0, 0.0},
      {&level, 2.5, 2.5},   {&level, kInf, std::nullopt},   {&level, -kInf, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(clamp_param_value(*c.d, c.value), c.out) << c.value;

  // Clamping has to be usable on the audio thread, so it is run under the allocation check.
  EXPECT_REALTIME_SAFE((void)clamp_param_value(stepped, 2.5));
}

TEST(GraphPhysicalParam, physical_param_resolves_one_value) {
  const auto& freq = row(NodeCode::Biquad, 2);
  // The arguments are descriptor, node id, parameter id, value and rate. The result keeps the
  // requested 30000 beside the resolved 21600, so a caller can tell that the value was limited,
  // and its descriptor is the physical one, not the static row passed in.
  const auto p = physical_param(freq, 9, 2, 30000.0, 48000.0f);
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->requested, 30000.0);
  EXPECT_EQ(p->resolved, 21600.0);
  EXPECT_EQ(p->min, 20.0);
  EXPECT_EQ(p->max, 21600.0);
  EXPECT_EQ(p->node, 9u);
  EXPECT_EQ(p->id, 2);
  EXPECT_EQ(p->descriptor.max, 21600.0);
  EXPECT_EQ(p->sample_rate, 48000.0f);

  // Stepping applies here too: 2.5 on this stepped phaser row resolves to 3.
  const auto stepped = physical_param(row(NodeCode::StereoPhaser, 117), 1, 117, 2.5, 48000.0f);
  ASSERT_TRUE(stepped.has_value());
  EXPECT_EQ(stepped->resolved, 3.0);

  for (double bad : {kNaN, kInf, -kInf}) {
    const auto e = physical_param(freq, 1, 2, bad, 48000.0f);
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error(), GraphError::invalid("non-finite physical effect parameter"));
    EXPECT_EQ(graph_error_text(e.error()), "non-finite physical effect parameter");
  }
  // The rate is checked before the value.
  const auto e = physical_param(freq, 1, 2, kNaN, 1000.0f);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(graph_error_text(e.error()), "InvalidSampleRate");
}

TEST(GraphPhysicalParam, resolve_node_params_in_descriptor_order) {
  DocumentNode echo;
  echo.kind = GraphNodeKind::echo(200.0f);
  echo.id = 4;
  // Two of the ten parameters are set. Results follow the descriptor list by position, not the
  // parameter map, and a missing id takes the default from the adjusted descriptor, hence 200 for
  // the delay.
  echo.params = {{6, 0.5}, {8, 30000.0}};
  const auto ds = node_param_descriptors(echo.kind);
  const auto r = resolve_node_params(echo, ds, 48000.0f);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->size(), ds.size());
  for (std::size_t i = 0; i < ds.size(); ++i) EXPECT_EQ((*r)[i].descriptor.id, ds[i].id) << i;
  EXPECT_EQ((*r)[0].value, 200.0) << "Delay default follows the capacity";
  EXPECT_EQ((*r)[0].descriptor.min, 1000.0 / 48000.0);
  EXPECT_EQ((*r)[1].value, 0.5);
  EXPECT_EQ((*r)[1].smoothing_ms, 0.0) << "echo feedback jumps";
  EXPECT_EQ((*r)[2].value, 0.25);
  EXPECT_EQ((*r)[2].smoothing_ms, 0.0) << "echo dry/wet jumps";
  EXPECT_EQ((*r)[3].value, 21600.0) << "inside the static range, clamped to the physical one";
  EXPECT_EQ((*r)[3].smoothing_ms, 5.0);

  // Outside the echo, "Feedback" and "Dry/wet" keep their smoothing.
  DocumentNode delay;
  delay.kind = GraphNodeKind::of(NodeCode::StereoDelay);
  const auto dr = resolve_node_params(delay, node_param_descriptors(delay.kind), 48000.0f);
  ASSERT_TRUE(dr.has_value());
  // These indices are positions in the stereo delay's descriptor list, not parameter ids. They
  // show that the zero smoothing belongs to the echo kind and not to the parameter names.
  EXPECT_EQ((*dr)[2].smoothing_ms, 15.0);
  EXPECT_EQ((*dr)[12].smoothing_ms, 15.0);

  // A lowpass has no gain: the node resolves only its two rows.
  DocumentNode lowpass;
  lowpass.kind = GraphNodeKind::of(NodeCode::Biquad, 3);
  lowpass.params = {{2, 30000.0}};
  const auto lr = resolve_node_params(lowpass, node_param_descriptors(lowpass.kind), 48000.0f);
  ASSERT_TRUE(lr.has_value());
  ASSERT_EQ(lr->size(), 2u);
  EXPECT_EQ((*lr)[0].value, 21600.0);
  EXPECT_EQ((*lr)[1].value, 0.707);
}

TEST(GraphPhysicalParam, resolve_node_params_stops_at_the_first_error) {
  DocumentNode node;
  node.kind = GraphNodeKind::of(NodeCode::LevelBalance);
  // Only id 1 is bad, yet the whole call fails and no partial list comes back, so a caller cannot
  // apply half of a node's parameters.
  node.params = {{1, kNaN}};
  const auto ds = node_param_descriptors(node.kind);
  const auto r = resolve_node_params(node, ds, 48000.0f);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), GraphError::invalid("non-finite physical effect parameter"));

  // With the parameters cleared the defaults are valid, so the rate is the sole cause of this
  // error.
  node.params.clear();
  const auto bad_rate = resolve_node_params(node, ds, 0.0f);
  ASSERT_FALSE(bad_rate.has_value());
  EXPECT_EQ(bad_rate.error().kind, GraphErrorKind::InvalidSampleRate);

  // A node with no descriptors resolves to nothing at any supported rate.
  const auto none = resolve_node_params(graph_document_new().nodes[0], {}, 48000.0f);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace fx_core::graph
