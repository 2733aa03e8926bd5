// Whole racks with the graph-backed modules in play: every factory voice
// and a rack of all 16 modules render finite audio at or below the peak
// guard's ceiling, and the full chain processes without allocating.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"
#include "rumble-kiln-engine/service/render/offline.hpp"
#include "rumble-kiln-engine/service/render/riff.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace engine::service {
namespace {

using domain::catalogue::kModuleCount;
using domain::catalogue::ModuleKind;
using domain::rack::RackState;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 5 * kRate;

// Five seconds of the demo riff, raised so that the guard has work to do.
const std::vector<float>& bass_input() {
  static const std::vector<float> input = [] {
    std::vector<float> riff = render::render_demo_riff(kRate, 0);
    std::vector<float> out(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) out[i] = 1.5f * riff[i % riff.size()];
    return out;
  }();
  return input;
}

RackState all_sixteen() {
  RackState rack = domain::rack::default_rack_state();
  for (std::size_t k = 0; k < kModuleCount; ++k) {
    const auto kind = static_cast<ModuleKind>(k);
    domain::rack::rack_chain_insert(rack, kind);
    domain::rack::rack_module(rack, kind).enabled = true;
  }
  return rack;
}

void expect_finite_under_ceiling(const render::StereoBuffers& out, const RackState& rack) {
  // The live guard holds the sample peak at its ceiling.
  const float ceiling = std::pow(10.0f, rack.guard.ceiling_db / 20.0f) * (1.0f + 1e-5f);
  float peak = 0.0f;
  for (std::size_t i = 0; i < out.left.size(); ++i) {
    ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    peak = std::max({peak, std::fabs(out.left[i]), std::fabs(out.right[i])});
  }
  EXPECT_LE(peak, ceiling);
  EXPECT_GT(peak, 0.0f);
}

class GraphModulesFactoryVoice : public ::testing::TestWithParam<std::size_t> {};

TEST_P(GraphModulesFactoryVoice, renders_five_seconds_finite_and_under_the_ceiling) {
  const std::string_view name = domain::preset::factory_voice_names()[GetParam()];
  SCOPED_TRACE(std::string(name));
  const auto rack = domain::preset::factory_voice_state(name);
  ASSERT_TRUE(rack.has_value());
  expect_finite_under_ceiling(render::render_offline(*rack, kRate, bass_input()), *rack);
}

INSTANTIATE_TEST_SUITE_P(Every, GraphModulesFactoryVoice,
                         ::testing::Range<std::size_t>(0, domain::preset::kFactoryVoiceCount));

TEST(GraphModulesRender, all_sixteen_modules_render_five_seconds_finite_and_under_the_ceiling) {
  const RackState rack = all_sixteen();
  ASSERT_EQ(rack.chain.length, kModuleCount);
  expect_finite_under_ceiling(render::render_offline(rack, kRate, bass_input()), rack);
}

TEST(GraphModulesRender, all_sixteen_module_chain_processes_without_allocating) {
  RackState rack = all_sixteen();
  // Studio engines for the two dual-engine modules, so their graphs run too.
  for (const ModuleKind kind : {ModuleKind::kOctave, ModuleKind::kEnvelope}) {
    const auto& d = domain::catalogue::module_descriptor(kind);
    domain::rack::rack_module(rack, kind).values[*domain::catalogue::module_param_index(d, "engine")] = 1.0f;
  }
  chain::PreparedChain chain = chain::prepared_chain_new(kRate, rack);
  std::vector<float> left(bass_input().begin(), bass_input().begin() + kRate / 2);
  std::vector<float> right = left;
  test_support::AllocGuard guard;
  for (std::size_t i = 0; i < left.size();) {
    const std::size_t n = std::min<std::size_t>(i % 3 == 0 ? 127 : 1024, left.size() - i);
    chain::prepared_chain_process(chain, std::span(left).subspan(i, n), std::span(right).subspan(i, n));
    i += n;
  }
  EXPECT_EQ(guard.total(), 0u);
}

}  // namespace
}  // namespace engine::service
