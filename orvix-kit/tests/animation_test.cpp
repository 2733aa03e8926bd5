/*
 * Checks easing curves, transitions, scroll durations and repeating cycles against values worked
 * out by hand. Clocked sets the kit's clock for a single call and keeps the frame's repaint
 * request, so a test can jump to chosen moments of one animation. State persists in the kit
 * between those calls under the widget's id, which makes the order of the calls part of each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvix-kit/animation/cycle.hpp"
#include "orvix-kit/animation/transition.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "kit_fixture.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::animation;

// Runs one call at a given clock reading and reports the result and the
// frame's repaint request.
struct Clocked {
  KitFixture kit;
  template <class F>
  auto at(double t, F&& call) {
    // The frame moves the clock on by a sixtieth of a second, so starting that much earlier makes
    // the call see t.
    kit.time_s = t - 1.0 / 60.0;
    decltype(call()) out{};
    last = kit.frame([&](Region&) { out = call(); });
    return out;
  }
  FrameResult last;
};

// Ease-out gives 1 - 0.5^3 = 0.875 at one half, and smoothstep gives 3 * 0.0625 - 2 * 0.015625 =
// 0.15625 at one quarter. The unknown code 9 behaves as smoothstep, and a NaN time counts as 0.
TEST(Easing, curves_and_clamping) {
  struct Case {
    std::uint8_t easing;
    float t, want;
  } cases[] = {
      {kLinear, 0.25f, 0.25f},   {kEaseOutCubic, 0.5f, 0.875f},
      {kSmoothstep, 0.5f, 0.5f}, {kSmoothstep, 0.25f, 0.15625f},
      {9, 0.25f, 0.15625f},      {kLinear, -1.0f, 0.0f},
      {kLinear, 2.0f, 1.0f},     {kEaseOutCubic, std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& k : cases) EXPECT_FLOAT_EQ(easing_apply(k.easing, k.t), k.want);
}

TEST(Transition, first_call_jumps_then_legs_continue_from_where_they_are) {
  Clocked c;
  const KitId w = kit_id("w");
  auto go = [&](double t, float target, bool instant = false, bool scale = false) {
    return c.at(t, [&] { return animate_transition(kLinear, c.kit.ctx, w, instant, scale, 0.2f, target); });
  };
  TransitionValue v = go(1.0, 0.0f);
  EXPECT_EQ(v.value, 0.0f);
  EXPECT_FALSE(v.animating);
  EXPECT_FALSE(c.last.repaint_after_s);
  // Starts a 0.2 s leg from 0 to 1, so 0.1 s later it is half-way.
  go(1.0, 1.0f);
  v = go(1.1, 1.0f);
  EXPECT_NEAR(v.value, 0.5f, 1e-5f);
  EXPECT_TRUE(v.animating);
  EXPECT_EQ(c.last.repaint_after_s, 0.0);
  v = go(1.1, 0.0f);  // retargeted half-way: continues from 0.5
  EXPECT_NEAR(v.value, 0.5f, 1e-5f);
  // The new leg runs from 0.5 at 1.1 to 0 at 1.3, so 1.2 is its middle; 1.4 lies past its end.
  v = go(1.2, 0.0f);
  EXPECT_NEAR(v.value, 0.25f, 1e-5f);
  v = go(1.4, 0.0f);
  EXPECT_EQ(v.value, 0.0f);
  EXPECT_FALSE(v.animating);
  EXPECT_FALSE(c.last.repaint_after_s);        // settled: no repaint
  EXPECT_EQ(go(1.5, 1.0f, true).value, 1.0f);  // instant
  EXPECT_EQ(go(0.5, 0.0f).value, 0.0f);        // the clock went back: jump
}

TEST(Transition, scale_by_distance_shortens_small_steps) {
  // A distance of 0.25 shortens the 0.2 s to 0.2 * 0.25 = 0.05 s, so 0.04 is still moving, 0.05 is
  // done and 0.025 is half-way to 0.25.
  TransitionState s{0.0, 0.0f, 0.25f, 0.2f, kLinear, true};
  EXPECT_TRUE(transition_evaluate(s, 0.04).animating);
  EXPECT_FALSE(transition_evaluate(s, 0.05).animating);
  EXPECT_NEAR(transition_evaluate(s, 0.025).value, 0.125f, 1e-5f);
}

// At 1000 points per second, 200 points take 0.2 s in either direction; 50 would take 0.05 s and
// is raised to 0.1, and 5000 would take 5 s and is cut to 0.3.
TEST(ScrollAnimation, distance_over_speed_within_the_duration_range) {
  const runtime::ScrollAnimation style{1000.0f, 0.1f, 0.3f};
  const struct {
    float distance;
    float seconds;
  } cases[] = {{0.0f, 0.1f},    {50.0f, 0.1f},   {200.0f, 0.2f},
               {-200.0f, 0.2f}, {5000.0f, 0.3f}, {std::numeric_limits<float>::quiet_NaN(), 0.1f}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(scroll_animation_duration(style, c.distance), c.seconds) << c.distance;
  // Reduced motion: an infinite speed and no duration jump at once.
  const runtime::ScrollAnimation reduced{std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
  EXPECT_EQ(scroll_animation_duration(reduced, 400.0f), 0.0f);
}

TEST(Cycle, phase_restart_and_bad_periods) {
  Clocked c;
  const KitId w = kit_id("spinner");
  auto cycle = [&](double t, float period, bool active = true) {
    return c.at(t, [&] { return animate_cycle(c.kit.ctx, w, period, active, false); });
  };
  EXPECT_EQ(cycle(10.0, 2.0f), 0.0f);
  EXPECT_EQ(c.last.repaint_after_s, 1.0 / 30.0);
  // 3 s into a 2 s period is one and a half turns, and the phase keeps only the fraction.
  EXPECT_NEAR(cycle(13.0, 2.0f), 0.5f, 1e-6f);
  EXPECT_EQ(cycle(13.5, 2.0f, false), 0.0f);
  EXPECT_EQ(cycle(14.0, 2.0f), 0.0f);  // restarted
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity()}) {
    // Starts a valid cycle first, so there is a stored start time for the bad period to remove.
    cycle(14.5, 2.0f);
    EXPECT_EQ(cycle(15.0, bad), 0.0f);
    EXPECT_FALSE(c.kit.ctx.memory().load<double>(runtime::keys::cycle(w)));
  }
  EXPECT_EQ(c.at(16.0, [&] { return animate_cycle(c.kit.ctx, w, 2.0f, true, true); }), 0.0f);
}

TEST(Animation, steady_state_allocates_nothing) {
  KitFixture kit;
  kit.frame([&](Region&) {
    // The first calls run outside the guard because they create the stored entries, which may
    // allocate.
    animate_transition(kSmoothstep, kit.ctx, kit_id("t"), false, false, 0.2f, 1.0f);
    animate_cycle(kit.ctx, kit_id("c"), 1.0f, true, false);
    float sum = 0.0f;
    EXPECT_REALTIME_SAFE({
      for (int i = 0; i < 1000; ++i) {
        // The target flips on each pass, so retargeting is measured as well as plain lookups.
        sum += animate_transition(kSmoothstep, kit.ctx, kit_id("t"), false, false, 0.2f, (i & 1) ? 1.0f : 0.0f).value;
        sum += animate_cycle(kit.ctx, kit_id("c"), 1.0f, true, false);
      }
    });
    EXPECT_GE(sum, 0.0f);
  });
}

}  // namespace
}  // namespace orvix_kit::testing
