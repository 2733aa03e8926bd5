// Every effect kind of the studio folder, and the graph phaser node, built
// into a one-node graph: a second of noise at 44.1, 48 and 96 kHz (with a few
// non-finite frames in it) comes out finite, changed by the effect, and
// without a single allocation; a reset replays the same sound.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fx-core/graph/compile.hpp"
#include "fx-core/graph/runtime.hpp"
#include "fx-core/tests/graph/graph_runtime_fixtures.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::graph {
namespace {

using testing::doc_of;
using testing::node_of;

struct KindCase {
  std::string name;
  GraphNodeKind kind;
};

std::vector<KindCase> folder_kinds() {
  const auto of = [](NodeCode c) { return GraphNodeKind::of(c); };
  return {
      {"graph phaser, 2 stages", GraphNodeKind::phaser(2)},
      {"graph phaser, 12 stages", GraphNodeKind::phaser(12)},
      {"stereo delay", of(NodeCode::StereoDelay)},
      {"pattern delay", of(NodeCode::PatternDelay)},
      {"de-esser", of(NodeCode::DeEsser)},
      {"transient shaper", of(NodeCode::TransientShaper)},
      {"tremolo", of(NodeCode::StereoMotionTremolo)},
      {"auto-pan", of(NodeCode::StereoMotionAutoPan)},
      {"flanger", of(NodeCode::Flanger)},
      {"harmonic drive", of(NodeCode::HarmonicDrive)},
      {"multiband", of(NodeCode::Multiband)},
      {"stereo phaser", of(NodeCode::StereoPhaser)},
  };
}

TEST(StudioKindsInGraph, OneSecondOfNoiseIsFiniteChangedAndAllocationFree) {
  for (const float rate : {44100.0f, 48000.0f, 96000.0f}) {
    const auto n = static_cast<std::size_t>(rate);
    auto left = time_space_test::noise(n, 11, 0.5f);
    auto right = time_space_test::noise(n, 12, 0.5f);
    // Half-way, a few non-finite and huge frames: the output stays finite.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f};
    for (std::size_t k = 0; k < 4; ++k) left[n / 2 + k] = right[n / 2 + 3 - k] = bad[k];
    for (const KindCase& c : folder_kinds()) {
      SCOPED_TRACE(c.name + " at " + std::to_string(static_cast<int>(rate)) + " Hz");
      auto built = build_graph_runtime(doc_of({node_of(1, c.kind, {{0}})}, 1), rate);
      ASSERT_TRUE(built.has_value()) << built.error().message;
      DspGraphRuntime& rt = *built;
      std::vector<float> out(2 * n);
      std::size_t changed = 0;
      {
        test_support::AllocGuard guard;
        for (std::size_t i = 0; i < n; ++i) {
          const stereo::StereoFrame y = graph_process_frame(rt, left[i], right[i]);
          out[2 * i] = y.left;
          out[2 * i + 1] = y.right;
          changed += (y.left != left[i]) + (y.right != right[i]);
        }
        EXPECT_EQ(guard.total(), 0u);
      }
      for (float v : out) ASSERT_TRUE(std::isfinite(v));
      EXPECT_GT(changed, n / 2);  // not a pass-through

      // A reset replays the first quarter second exactly.
      std::size_t mismatches = 0;
      {
        test_support::AllocGuard guard;
        graph_reset(rt);
        for (std::size_t i = 0; i < n / 4; ++i) {
          const stereo::StereoFrame y = graph_process_frame(rt, left[i], right[i]);
          mismatches += (y.left != out[2 * i]) + (y.right != out[2 * i + 1]);
        }
        EXPECT_EQ(guard.total(), 0u);
      }
      EXPECT_EQ(mismatches, 0u);
    }
  }
}

TEST(StudioKindsInGraph, DelayKindsChargeTheirLinesToTheHistoryBudget) {
  for (const NodeCode code : {NodeCode::StereoDelay, NodeCode::PatternDelay, NodeCode::Flanger}) {
    const StudioDescriptor d = prepare_studio_descriptor(GraphNodeKind::of(code).code_word(), 48000.0f);
    ASSERT_TRUE(d.valid());
    ASSERT_TRUE(d.history.has_value());
    EXPECT_EQ(d.history->lengths.size(), 2u);
    EXPECT_EQ(studio_history_bytes(d), d.history->storage().bytes);
    const auto charge = studio_storage_layout(d);
    ASSERT_TRUE(charge.has_value());
    EXPECT_EQ(charge->allocations, 3u);  // the state record and two lines
    EXPECT_GT(charge->bytes, d.history->storage().bytes);
  }
  // Six seconds of stereo at 48 kHz: 2 x (288000 + 3) samples of 4 bytes.
  const StudioDescriptor pattern =
      prepare_studio_descriptor(GraphNodeKind::of(NodeCode::PatternDelay).code_word(), 48000.0f);
  EXPECT_EQ(studio_history_bytes(pattern), 2u * 288003u * 4u);
  const StudioDescriptor shaper =
      prepare_studio_descriptor(GraphNodeKind::of(NodeCode::TransientShaper).code_word(), 48000.0f);
  EXPECT_FALSE(shaper.history.has_value());
  EXPECT_EQ(studio_storage_layout(shaper)->allocations, 1u);
}

}  // namespace
}  // namespace fx_core::graph
