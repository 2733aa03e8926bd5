/*
 * Tests a stereo bus that runs an optional compressor followed by a peak guard holding samples
 * under a ceiling. Settings can change between frames while the running gain is kept, except when
 * the compressor is switched off and on again.
 */
#include "fx-core/dynamics/stereo_bus.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "tools/test-support/alloc_guard.hpp"

namespace dy = fx_core::dynamics;
namespace out = fx_core::output;

namespace {

dy::StereoBusSettings bus_settings(bool on) {
  dy::StereoBusSettings s;
  s.compressor_on = on;
  s.compressor = {-30.0f, 4.0f, 1.0f, 200.0f, 0.0f, 0.0f};
  s.sample_ceiling = 0.8f;
  s.peak_guard_release_ms = 40.0f;
  return s;
}

TEST(StereoBus, compressor_off_is_exactly_the_peak_guard) {
  auto bus = dy::stereo_bus_new(bus_settings(false), 48000.0f);
  auto guard = out::peak_guard_new(out::PeakGuardSettings{}, 48000.0f);
  out::peak_guard_set(guard, 0.8f, 40.0f);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1.5f, 1.5f);
  // Inputs reach 1.5, well over the 0.8 ceiling, so the guard has to act and its gain history is
  // compared too.
  for (int i = 0; i < 5000; ++i) {
    const float l = u(rng), r = u(rng);
    const auto a = dy::stereo_bus_process_frame(bus, l, r);
    const auto b = out::peak_guard_process_frame(guard, l, r);
    ASSERT_EQ(a.left, b.left);
    ASSERT_EQ(a.right, b.right);
  }
}

TEST(StereoBus, compressor_state_survives_settings_but_not_a_restart) {
  auto bus = dy::stereo_bus_new(bus_settings(true), 48000.0f);
  for (int i = 0; i < 4800; ++i) dy::stereo_bus_process_frame(bus, 0.5f, -0.5f);
  const float running = bus.channel.gain_db;
  // 0.5 is about -6 dB, 24 dB over the threshold; at a ratio of 4 that calls for roughly 18 dB of
  // reduction.
  EXPECT_LT(running, -10.0f);
  // This frame runs after running was stored, so the exact match below also needs the gain to have
  // settled and to hold with the right channel silent.
  EXPECT_LT(std::fabs(dy::stereo_bus_process_frame(bus, 0.5f, 0.0f).left), 0.5f * 0.4f);

  auto s = bus_settings(true);
  s.compressor.threshold_db = -20.0f;
  dy::stereo_bus_set_params(bus, s);
  EXPECT_EQ(bus.channel.gain_db, running);  // only the threshold changed

  // No frame runs between the two calls, so the restart has to happen in stereo_bus_set_params
  // itself.
  s.compressor_on = false;
  dy::stereo_bus_set_params(bus, s);
  s.compressor_on = true;
  dy::stereo_bus_set_params(bus, s);
  EXPECT_EQ(bus.channel.gain_db, 0.0f);  // switched off and on: fresh state
}

TEST(StereoBus, graph_node_and_hostile_input) {
  // Entry 0 is the switch, 1 the threshold, 6 the makeup gain in dB and 7 the ceiling; 0.7 counts
  // as on.
  const double values[9] = {0.7, -30, 4, 1, 200, 0, 6, 0.5, 60};
  auto node = dy::graph_bus_node_new(values, 48000.0f);
  EXPECT_TRUE(node.bus.compressor_on);
  EXPECT_EQ(node.bus.guard.ceiling, 0.5f);
  EXPECT_EQ(node.bus.channel.makeup_gain, std::pow(10.0f, 6.0f / 20.0f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  double changing[9];
  std::copy(values, values + 9, changing);
  test_support::AllocGuard guard;
  for (int i = 0; i < 1000; ++i) {
    changing[0] = (i / 100) % 2 ? 0.0 : 1.0;  // the compressor switches off and on
    changing[1] = -30.0 + (i % 7);
    dy::graph_bus_node_set_params(node, changing);
    // The two remainders give every mix of good and bad channels: frame 1 is NaN with infinity,
    // frame 3 is 0.9 with infinity, frame 5 is NaN with -0.9. One frame in fifteen is valid on
    // both sides.
    const auto f = dy::stereo_bus_process_frame(node.bus, i % 3 ? nan : 0.9f, i % 5 ? inf : -0.9f);
    ASSERT_TRUE(std::isfinite(f.left) && std::isfinite(f.right));
    ASSERT_LE(std::fabs(f.left), 0.5f);
  }
  dy::stereo_bus_reset(node.bus);
  EXPECT_EQ(guard.total(), 0u);
  EXPECT_EQ(node.bus.channel.gain_db, 0.0f);
  // A guard gain of 1 means no reduction, the state before any input.
  EXPECT_EQ(node.bus.guard.gain, 1.0f);
}

}  // namespace
