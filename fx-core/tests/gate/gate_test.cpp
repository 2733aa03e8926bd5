/*
 * Follows a mono noise gate through opening, holding and releasing by reading its gain and
 * envelope after each sample. The gate works in place on a span and keeps its envelope, open flag,
 * hold and gain between calls, so tests feed it one sample at a time or in larger blocks with the
 * same meaning. Most tests first bring it into a known state, such as open at -40 dBFS, and then
 * watch what follows.
 */
#include "fx-core/gate/input_gate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx-core/tests/support/block_split.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::gate {
namespace {

constexpr float kRate = 48000.0f;

// Feeds `n` samples of `value` one at a time; returns the gain after each.
std::vector<float> feed(InputGate& gate, float value, std::size_t n) {
  std::vector<float> gains;
  for (std::size_t i = 0; i < n; ++i) {
    // The gate overwrites its input, so each pass needs a fresh copy of the value.
    float x = value;
    gate.process({&x, 1});
    gains.push_back(gate.gain());
  }
  return gains;
}

// Converts dB to linear amplitude: -40 gives 0.01.
float db(float v) { return std::pow(10.0f, v / 20.0f); }

// Opens the gate with a -40 dBFS level, then goes silent; returns the index
// of the first silent sample whose envelope is under the close threshold,
// and the gains from the first silent sample on.
std::pair<std::size_t, std::vector<float>> open_then_silence(InputGate& gate, std::size_t silent) {
  feed(gate, db(-40.0f), 1000);
  EXPECT_TRUE(gate.is_open());
  const float close = db(gate.settings().threshold_db - gate.settings().hysteresis_db);
  std::vector<float> gains;
  std::size_t closed_at = 0;
  for (std::size_t i = 0; i < silent; ++i) {
    float x = 0.0f;
    gate.process({&x, 1});
    gains.push_back(gate.gain());
    // 0 also stands for "not found yet", which is why callers assert that the result is above 0
    // before using it as an index.
    if (closed_at == 0 && gate.envelope() < close) closed_at = i;
  }
  return {closed_at, gains};
}

TEST(InputGate, HoldsForTheHoldTimeThenReleasesTowardTheRangeFloor) {
  InputGate gate(kRate);
  EXPECT_EQ(gate.hold_length(), 960u);  // 20 ms
  const auto [closed_at, gains] = open_then_silence(gate, 96000);
  ASSERT_GT(closed_at, 0u);
  // The hold covers 960 samples from the first one under the close threshold, and the gain stays
  // at exactly 1 through the last of them.
  for (std::size_t i = 0; i < closed_at + 960; ++i) ASSERT_EQ(gains[i], 1.0f) << i;
  EXPECT_LT(gains[closed_at + 960], 1.0f);
  // 80 ms release: one time constant later 63 % of the way down.
  const float floor = db(-80.0f);
  // 80 ms are 3840 samples. The release approaches the floor exponentially, so e^-1, about 37 %,
  // of the distance is left.
  EXPECT_NEAR(gains[closed_at + 960 + 3840], floor + (1.0f - floor) * std::exp(-1.0f), 2e-3f);
  EXPECT_NEAR(gains.back(), floor, 1e-6f);
}

TEST(InputGate, FullRangeMutesLinearlyToExactlyZeroOverTheRelease) {
  InputGate gate(kRate);
  InputGateSettings s;
  // At this range the floor gain is 0. An exponential would only approach it, so the release
  // becomes a straight ramp that ends at zero.
  s.range_db = 120.0f;
  gate.set_params(s);
  EXPECT_EQ(gate.floor_gain(), 0.0f);
  const auto [closed_at, gains] = open_then_silence(gate, 10000);
  const std::size_t start = closed_at + 960;  // first sample of the ramp
  EXPECT_EQ(gains[start - 1], 1.0f);
  // This is step 1920 of 3840, counting the first ramp sample as step 1.
  EXPECT_NEAR(gains[start + 1919], 0.5f, 1e-3f);  // half way, linear
  EXPECT_GT(gains[start + 3838], 0.0f);
  EXPECT_EQ(gains[start + 3839], 0.0f);  // 3840 samples
  EXPECT_EQ(gains.back(), 0.0f);
}

TEST(InputGate, BetweenTheThresholdsTheGateKeepsItsState) {
  const float between = db(-52.0f);  // open at -50, close at -54
  {
    InputGate gate(kRate);  // starts closed (flag clear, gain 1)
    const auto gains = feed(gate, between, 96000);
    EXPECT_FALSE(gate.is_open());
    // The level is under the opening threshold and the gate was never opened, so the gain falls
    // from 1 to the floor.
    EXPECT_NEAR(gains.back(), db(-80.0f), 1e-6f);
  }
  {
    InputGate gate(kRate);
    // A short louder level opens the gate first; the same level as above then keeps it open with
    // no loss of gain.
    feed(gate, db(-40.0f), 100);
    const auto gains = feed(gate, between, 48000);
    EXPECT_TRUE(gate.is_open());
    for (float g : gains) ASSERT_EQ(g, 1.0f);
  }
}

TEST(InputGate, SettingsAreSanitised) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN is replaced by the default, as with -50 and 80, while a finite value out of range is
  // moved to the nearest limit, as 99 becomes 24.
  InputGateSettings s{nan, 99.0f, -1.0f, 5000.0f, nan, 500.0f, 0.0f};
  InputGate gate(kRate);
  gate.set_params(s);
  const InputGateSettings expected{-50.0f, 24.0f, 0.0f, 2000.0f, 80.0f, 120.0f, 0.1f};
  // set_params corrects the caller's struct as well as its own copy.
  EXPECT_EQ(s, expected);
  EXPECT_EQ(gate.settings(), expected);
  // 2000 ms at 48 kHz are 96000 samples.
  EXPECT_EQ(gate.hold_length(), 96000u);
}

TEST(InputGate, NonFiniteInputPassesWithoutDisturbingTheDetector) {
  InputGate gate(kRate);
  feed(gate, 0.0f, 10);
  std::vector<float> x = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f};
  gate.process(x);
  // The detector ignores the bad samples, but they are still in the output: NaN times a finite
  // gain remains NaN.
  EXPECT_TRUE(std::isnan(x[0]));
  EXPECT_TRUE(std::isinf(x[1]));
  EXPECT_EQ(gate.envelope(), 0.0f);
  EXPECT_TRUE(std::isfinite(gate.gain()));
}

TEST(InputGate, BlockSplitDoesNotChangeTheOutputAndNothingAllocates) {
  std::vector<float> input(4000);
  for (std::size_t n = 0; n < input.size(); ++n) {
    // Stretches of 700 samples alternate between a sine and silence, so the level keeps changing
    // across block borders.
    input[n] = (n / 700) % 2 ? 0.0f : 0.2f * std::sin(0.03f * static_cast<float>(n));
  }
  // One range leaves a floor above zero and the other has a floor gain of 0.
  for (const float range : {80.0f, 120.0f}) {
    InputGateSettings s;
    s.range_db = range;
    InputGate whole(kRate);
    whole.set_params(s);
    std::vector<float> expected = input;
    whole.process(expected);

    InputGate split(kRate);
    split.set_params(s);
    std::vector<float> got = input;
    // Set up after the buffers exist, so only processing and reset are counted.
    test_support::AllocGuard guard;
    test_signals::in_odd_blocks(got, [&](std::span<float> b) { split.process(b); });
    split.reset();
    EXPECT_EQ(guard.total(), 0u);
    // Exact equality: no state may depend on where a block begins or ends.
    EXPECT_EQ(got, expected) << range;
  }
}

}  // namespace
}  // namespace fx_core::gate
