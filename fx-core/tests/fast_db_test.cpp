#include "fx-core/dynamics/fast_db.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace dy = fx_core::dynamics;

namespace {

// Over the levels a detector gives (and far beyond), 20 log10 stays within
// 2e-6 of the exact value relative to max(1, |dB|).
TEST(FastDb, level_in_db_is_close_to_the_exact_value) {
  double worst = 0.0;
  for (double db = -150.0; db <= 300.0; db += 0.0137) {
    const auto x = static_cast<float>(std::pow(10.0, db / 20.0));
    const double exact = 20.0 * std::log10(static_cast<double>(x));
    const double err = std::fabs(dy::db_of_positive(x) - exact) / std::max(1.0, std::fabs(exact));
    worst = std::max(worst, err);
  }
  EXPECT_LT(worst, 2e-6);
  EXPECT_EQ(dy::db_of_positive(1.0f), 0.0f);
  EXPECT_NEAR(dy::db_of_positive(0.1f), -20.0f, 2e-5f);
}

// e^x within 4e-7 relative over the gains the compressor computes, clamped
// at the ends, and a NaN stays a NaN.
TEST(FastDb, exp_is_close_to_the_exact_value) {
  double worst = 0.0;
  for (double x = -87.0; x <= 88.0; x += 0.00917) {
    const double exact = std::exp(static_cast<double>(static_cast<float>(x)));
    worst = std::max(worst, std::fabs(dy::exp_of(static_cast<float>(x)) - exact) / exact);
  }
  EXPECT_LT(worst, 4e-7);
  EXPECT_EQ(dy::exp_of(0.0f), 1.0f);
  EXPECT_EQ(dy::exp_of(-1000.0f), dy::exp_of(-87.0f));
  EXPECT_GT(dy::exp_of(-1000.0f), 0.0f);
  EXPECT_EQ(dy::exp_of(1000.0f), dy::exp_of(88.0f));
  EXPECT_TRUE(std::isnan(dy::exp_of(std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
