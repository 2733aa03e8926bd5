#include <gtest/gtest.h>

#include <vector>

#include "fx-core/tests/time_space_test_util.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"

namespace engine::service::chain {
namespace {

using domain::catalogue::module_descriptor;
using domain::catalogue::module_param_index;
using domain::rack::rack_module;

void set(RackState& rack, ModuleKind kind, const char* key, float value) {
  rack_module(rack, kind).values[*module_param_index(module_descriptor(kind), key)] = value;
}

// A rack with only the chorus, delay and reverb enabled, after a one-second
// noise burst, falls to exact silence at the output (flush-to-zero as at the
// audio entry points). The delay dominates: at 300 ms and feedback 0.5 its
// repeats lose half their level each, so 128 repeats take them under the
// smallest normal float.
TEST(TimeSpaceChain, tails_of_chorus_delay_and_reverb_end_in_exact_silence) {
  rk::FloatStateGuard ftz;
  RackState rack = domain::rack::default_rack_state();
  for (auto& block : rack.modules) block.enabled = false;
  for (const ModuleKind kind : {ModuleKind::kChorus, ModuleKind::kDelay, ModuleKind::kReverb}) {
    ASSERT_TRUE(domain::rack::rack_chain_insert(rack, kind) || rack_module(rack, kind).enabled);
    rack_module(rack, kind).enabled = true;
  }
  set(rack, ModuleKind::kDelay, "time", 300.0f);
  set(rack, ModuleKind::kDelay, "feedback", 0.5f);
  PreparedChain chain = prepared_chain_new(48000, rack);

  const std::size_t burst = 48000;
  const std::size_t bound = burst + 128 * 14400 + 14400;
  const std::size_t total = bound + 48000;
  std::vector<float> left = time_space_test::noise(burst, 1, 0.5f), right = time_space_test::noise(burst, 2, 0.5f);
  left.resize(total, 0.0f);
  right.resize(total, 0.0f);
  for (std::size_t i = 0; i < total; i += 1000) {
    const std::size_t n = std::min<std::size_t>(1000, total - i);
    chain.process(std::span(left).subspan(i, n), std::span(right).subspan(i, n));
  }
  std::size_t last_non_zero = 0;
  for (std::size_t i = 0; i < total; ++i) {
    if (left[i] != 0.0f || right[i] != 0.0f) last_non_zero = i;
  }
  EXPECT_GT(last_non_zero, burst);
  EXPECT_LT(last_non_zero, bound);
}

}  // namespace
}  // namespace engine::service::chain
