// The dynamic EQ's one-channel frame against its two-channel frame fed the
// same sample on both sides, on the demo riff and on edge inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx-core/envelope/dynamic_eq.hpp"
#include "rumble-kiln-engine/service/render/riff.hpp"

namespace {

namespace ev = fx_core::envelope;

constexpr float kRate = 48000.0f;

// A dynamic EQ whose right channel never compares equal to its left (a NaN
// in the detector's cached cutoff, which is read only when the frequency
// changes), so its two-channel frame runs both channels in full.
ev::DynamicEq two_channel(std::span<const double> values) {
  ev::DynamicEq eq = ev::dynamic_eq_new(values, kRate);
  eq.mirrored = false;
  eq.channels[1].detector.cutoff_hz = std::numeric_limits<double>::quiet_NaN();
  return eq;
}

// The riff, then edge samples: silence, subnormals, full scale, overloads
// and non-finite values, then the riff again.
std::vector<float> riff_with_edges() {
  const std::vector<float> riff = engine::service::render::render_demo_riff(48000, 0);
  std::vector<float> x(riff.begin(), riff.begin() + std::min<std::size_t>(riff.size(), 96000));
  const float edges[] = {0.0f,
                         -0.0f,
                         1e-41f,
                         -1e-41f,
                         1.0f,
                         -1.0f,
                         8.0f,
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         3e38f,
                         std::numeric_limits<float>::denorm_min()};
  for (const float e : edges) x.insert(x.end(), 200, e);
  x.insert(x.end(), riff.begin(), riff.begin() + std::min<std::size_t>(riff.size(), 24000));
  return x;
}

std::vector<std::vector<double>> settings() {
  std::vector<std::vector<double>> out;
  const auto defaults = ev::dynamic_eq_defaults();
  const auto with = [&](std::initializer_list<std::pair<std::size_t, double>> changes) {
    std::vector<double> v(defaults.begin(), defaults.end());
    for (const auto& [i, value] : changes) v[i] = value;
    out.push_back(v);
  };
  with({});
  with({{ev::kDeqThresholdDbfs, -60.0}, {ev::kDeqFrequencyHz, 220.0}, {ev::kDeqRatio, 8.0}});
  with({{ev::kDeqThresholdDbfs, -50.0},
        {ev::kDeqDynamicRangeDb, 12.0},
        {ev::kDeqKneeDb, 0.0},
        {ev::kDeqPeakRmsBlend, 0.0},
        {ev::kDeqStaticGainDb, -5.0}});
  with({{ev::kDeqThresholdDbfs, -45.0}, {ev::kDeqListen, 1.0}, {ev::kDeqPeakRmsBlend, 0.4}});
  return out;
}

TEST(DynamicEqMono, equals_the_left_channel_of_equal_pairs) {
  const std::vector<float> x = riff_with_edges();
  for (const auto& v : settings()) {
    ev::DynamicEq mono = ev::dynamic_eq_new(v, kRate);
    ev::DynamicEq both = two_channel(v);
    float moved = 0.0f;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const float got = ev::dynamic_eq_process_mono(mono, x[i]);
      const fx_core::stereo::StereoFrame want = ev::dynamic_eq_process(both, x[i], x[i]);
      ASSERT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(want.left)) << "frame " << i;
      ASSERT_EQ(ev::dynamic_eq_gain_db(mono, 1), both.channels[1].gain_db) << "frame " << i;
      moved = std::max(moved, both.channels[0].gain_db);
    }
    EXPECT_GT(moved, 0.0f);  // the band's gain did move
  }
}

// Mono frames, then stereo frames with two different sides, then a reset:
// the right channel takes over the state it shared with the left.
TEST(DynamicEqMono, stereo_after_mono_continues_from_the_shared_state) {
  const std::vector<float> x = riff_with_edges();
  const auto v = settings()[1];
  ev::DynamicEq eq = ev::dynamic_eq_new(v, kRate);
  ev::DynamicEq both = two_channel(v);
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < 30000; ++i) {
      const float l = x[i];
      const float r = i < 20000 ? l : 0.5f * x[i + 1];
      const fx_core::stereo::StereoFrame got =
          i < 10000 ? ev::dynamic_eq_process(eq, l, r) : i < 20000 ? [&] {
            const float y = ev::dynamic_eq_process_mono(eq, l);
            return fx_core::stereo::StereoFrame{y, y};
          }()
                                                                 : ev::dynamic_eq_process(eq, l, r);
      const fx_core::stereo::StereoFrame want = ev::dynamic_eq_process(both, l, r);
      ASSERT_EQ(got.left, want.left) << round << " frame " << i;
      ASSERT_EQ(got.right, want.right) << round << " frame " << i;
    }
    ev::dynamic_eq_reset(eq);
    ev::dynamic_eq_reset(both);
  }
}

}  // namespace
