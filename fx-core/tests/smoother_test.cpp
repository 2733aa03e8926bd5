/*
 * Tests a one-pole smoother that moves its current value toward a target by a fixed fraction at
 * each step. The fraction comes from a time in milliseconds and a sample rate, and callers set the
 * target directly between steps.
 */
#include "fx-core/dynamics/smoother.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dy = fx_core::dynamics;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Smoother, coefficient_rule) {
  // 12 ms at 48000 Hz is 576 samples.
  EXPECT_EQ(dy::smoother_new_ms(0.5, 12.0, 48000.0).coefficient, 1.0 - std::exp(-1.0 / 576.0));
  struct Case {
    double ms, rate;
  };
  // Times or rates without a usable length give a coefficient of 1, an immediate jump. For an
  // infinite time the plain formula would give 0, and the value would never move.
  for (const Case c :
       {Case{0.0, 48000.0}, Case{-5.0, 48000.0}, Case{std::nan(""), 48000.0}, Case{10.0, kInf}, Case{kInf, 48000.0}}) {
    EXPECT_EQ(dy::smoother_new_ms(0.0, c.ms, c.rate).coefficient, 1.0) << c.ms << " ms at " << c.rate;
  }
  const auto s = dy::smoother_new_ms(std::nan(""), 5.0, 48000.0);
  EXPECT_EQ(s.current, 0.0);
  EXPECT_EQ(s.target, 0.0);
}

TEST(Smoother, zero_time_jumps_at_first_step) {
  auto s = dy::smoother_new_ms(0.0, 0.0, 48000.0);
  s.target = 0.75;
  EXPECT_EQ(dy::smoother_step(s), 0.75);
}

TEST(Smoother, steps_toward_the_target) {
  auto s = dy::smoother_new_ms(0.0, 10.0, 48000.0);
  s.target = 1.0;
  // 10 ms is 480 steps, after which e^-1 of the distance remains.
  for (int i = 0; i < 480; ++i) dy::smoother_step(s);
  EXPECT_NEAR(s.current, 1.0 - std::exp(-1.0), 1e-9);  // one time constant
  // An infinite target is approached without producing NaN.
  s.target = kInf;
  EXPECT_EQ(dy::smoother_step(s), kInf);
  EXPECT_FALSE(std::isnan(s.current));
}

TEST(Smoother, glide_snaps_onto_the_target) {
  // The gap is 5e-8. A plain step closes just a hundredth of it, while glide_step lands on the
  // target; from 0.5 it takes the ordinary step to 0.505.
  dy::Smoother s{0.99999995, 1.0, 0.01};
  EXPECT_EQ(dy::glide_step(s), 1.0);
  dy::Smoother plain{0.99999995, 1.0, 0.01};
  EXPECT_NE(dy::smoother_step(plain), 1.0);
  dy::Smoother far{0.5, 1.0, 0.01};
  EXPECT_EQ(dy::glide_step_f32(far), static_cast<float>(0.5 + 0.01 * 0.5));
}

}  // namespace
