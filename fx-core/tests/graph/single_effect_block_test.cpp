// Block runs of the single-effect graphs against the runtime's frame loop:
// the same outputs bit for bit, stereo and mono, through parameter glides,
// edge samples and any block split, and the same state afterwards.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "fx-core/graph/single.hpp"
#include "tools/test-support/alloc_guard.hpp"
#include "tools/test-support/noise.hpp"

namespace fx_core::graph {
namespace {

SingleEffectGraph rack_graph(NodeCode code) {
  if (code == NodeCode::StereoImager) return stereo_image_graph_new(48000.0f);
  return single_effect_graph_new(code, static_param_descriptors(GraphNodeKind::of(code)), 48000.0f);
}

// Noise with a silent stretch, impulses and samples the graph must clamp.
std::vector<float> edge_signal(unsigned seed, float scale) {
  std::vector<float> x = test_signals::uniform_noise(6000, seed, scale);
  for (std::size_t i = 2000; i < 3500; ++i) x[i] = 0.0f;
  x[2500] = 1.0f;
  x[3000] = -0.9f;
  const float specials[] = {-0.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            3e6f,
                            -0.0f};
  for (std::size_t k = 0; k < std::size(specials); ++k) x[3600 + 37 * k] = specials[k];
  return x;
}

// The block lengths cycled through, and the control moves made before
// some of the blocks (control index, value).
constexpr std::size_t kSplits[] = {1, 7, 128, 64, 333, 2, 256};
struct Move {
  std::size_t block;
  std::size_t control;
  float value;
};

std::vector<Move> moves_for(NodeCode code) {
  switch (code) {
    case NodeCode::Expander: return {{3, 0, -20.0f}, {9, 13, 0.3f}, {14, 15, 0.6f}, {20, 14, 1.0f}, {22, 14, 0.0f}};
    case NodeCode::DynamicEq: return {{3, 0, 400.0f}, {9, 11, 0.4f}, {15, 4, -40.0f}};
    default: return {{4, 0, static_cast<float>(static_param_descriptors(GraphNodeKind::of(code))[0].max)}};
  }
}

void apply_moves(SingleEffectGraph& g, const std::vector<Move>& moves, std::size_t block) {
  for (const Move& m : moves) {
    if (m.block != block) continue;
    std::vector<float> v(g.last_pushed);
    v[m.control] = m.value;
    graph_apply_controls(g, v);
  }
}

std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

const NodeCode kRackCodes[] = {NodeCode::DynamicEq, NodeCode::Expander,     NodeCode::EnvelopeFilter,
                               NodeCode::Octave,    NodeCode::AcousticRoom, NodeCode::StereoImager};

// Equal meters, and equal outputs for the same unequal stereo frames.
void expect_same_state(SingleEffectGraph& frames, SingleEffectGraph& blocks) {
  EXPECT_EQ(graph_expander_meters(blocks.runtime, kSingleEffectNode),
            graph_expander_meters(frames.runtime, kSingleEffectNode));
  std::vector<float> left = test_signals::uniform_noise(600, 5, 0.3f);
  std::vector<float> right = test_signals::uniform_noise(600, 6, 0.01f);
  const std::vector<float> l0 = left, r0 = right;
  single_effect_process_block(blocks, left, right);
  for (std::size_t i = 0; i < left.size(); ++i) {
    const stereo::StereoFrame want = graph_process_frame(frames.runtime, l0[i], r0[i]);
    ASSERT_EQ(bits(left[i]), bits(want.left)) << "after " << i;
    ASSERT_EQ(bits(right[i]), bits(want.right)) << "after " << i;
  }
}

// Runs `x` (and `y`) through a frame-loop graph and a block-run graph and
// compares every output sample; then both take the same stereo frames,
// which shows that the states match too.
enum class Feed { kStereo, kMono, kEqualSides };

void expect_block_run_matches(NodeCode code, Feed feed) {
  SCOPED_TRACE(int(code_value(code)));
  SCOPED_TRACE(feed == Feed::kMono ? "mono" : feed == Feed::kStereo ? "stereo" : "equal sides");
  const bool mono = feed == Feed::kMono;
  SingleEffectGraph frames = rack_graph(code);
  SingleEffectGraph blocks = rack_graph(code);
  const std::vector<float> x = edge_signal(3, 0.5f);
  std::vector<float> y = edge_signal(4, 0.2f);
  // Equal sides but for one stretch, after which the channels' states
  // differ until the signal has drawn them level again.
  if (feed == Feed::kEqualSides) {
    for (std::size_t i = 0; i < y.size(); ++i) {
      if (i < 1000 || i >= 1400) y[i] = x[i];
    }
  }
  const std::vector<Move> moves = moves_for(code);
  std::vector<float> left = x, right = y;
  std::size_t at = 0;
  for (std::size_t b = 0; at < x.size(); ++b) {
    apply_moves(frames, moves, b);
    apply_moves(blocks, moves, b);
    const std::size_t n = std::min(kSplits[b % std::size(kSplits)], x.size() - at);
    test_support::AllocGuard guard;
    if (mono) {
      single_effect_process_mono(blocks, std::span(left).subspan(at, n));
    } else {
      single_effect_process_block(blocks, std::span(left).subspan(at, n), std::span(right).subspan(at, n));
    }
    ASSERT_EQ(guard.total(), 0u);
    for (std::size_t i = at; i < at + n; ++i) {
      const stereo::StereoFrame want = graph_process_frame(frames.runtime, x[i], mono ? x[i] : y[i]);
      ASSERT_EQ(bits(left[i]), bits(want.left)) << i;
      if (!mono) {
        ASSERT_EQ(bits(right[i]), bits(want.right)) << i;
      }
    }
    at += n;
  }
  expect_same_state(frames, blocks);
}

TEST(SingleEffectBlocks, stereo_block_runs_equal_the_frame_loop) {
  for (const NodeCode code : kRackCodes) {
    expect_block_run_matches(code, Feed::kStereo);
    expect_block_run_matches(code, Feed::kEqualSides);
  }
}

TEST(SingleEffectBlocks, mono_block_runs_equal_the_left_output_of_equal_channels) {
  for (const NodeCode code : kRackCodes) expect_block_run_matches(code, Feed::kMono);
}

}  // namespace
}  // namespace fx_core::graph
