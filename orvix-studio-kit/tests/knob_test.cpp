/*
 * Checks the numbers behind knob, arc and band decay drawing without painting anything: value
 * ranges, lit ticks, cap sizes, segment counts, bar layouts and texts. The knob cases pass a value
 * through the range function and then through the tick test, so both must agree on angles. The
 * decay text cases build a catalog first, as the text functions read from it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "orvix-studio-kit/components/knob.hpp"

namespace orvix_studio_kit::components {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Asks for each of the eleven ticks, 0 to 10, and returns the lit indices in rising order; an
// empty range must light none.
std::vector<int> lit_ticks(std::optional<AngleRange> range) {
  std::vector<int> lit;
  for (int i = 0; i <= 10; ++i) {
    if (knob_tick_lit(i, range)) lit.push_back(i);
  }
  return lit;
}

TEST(Knob, ValueRangeAndLitTicks) {
  EXPECT_FALSE(knob_value_range(0.0f, 0.0f, false));
  EXPECT_TRUE(lit_ticks(knob_value_range(0.0f, 0.0f, false)).empty());
  EXPECT_NEAR(knob_angle(0.5f), -kPi / 2.0f, 1e-5f);
  // Ticks stand a tenth of the value apart and the end tick counts, so 0.5 lights 0 to 5.
  EXPECT_EQ(lit_ticks(knob_value_range(0.5f, 0.0f, false)), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  const auto around_origin = knob_value_range(0.25f, 0.5f, true);
  ASSERT_TRUE(around_origin);
  EXPECT_NEAR(around_origin->from, knob_angle(0.25f), 1e-6f);
  // From 0.25 up to the origin 0.5, tick 2 (0.2) lies outside and tick 3 (0.3) is the first
  // inside.
  EXPECT_EQ(lit_ticks(around_origin), (std::vector<int>{3, 4, 5}));
  EXPECT_FALSE(knob_value_range(0.5f, 0.5f, true));
}

TEST(Knob, CapAndInnerRing) {
  const KnobGeometry small = knob_geometry({{0, 0}, {40, 60}}, 14.0f, 20.0f);
  EXPECT_EQ(small.cap_radius, 9.0f);
  EXPECT_FALSE(small.inner_ring);
  EXPECT_EQ(small.centre, (Vec2{20.0f, 26.0f}));
  const KnobGeometry big = knob_geometry({{0, 0}, {60, 80}}, 14.0f, 44.0f);
  EXPECT_NEAR(big.cap_radius, 14.6f, 1e-5f);
  EXPECT_TRUE(big.inner_ring);
}

TEST(ArcStroke, SegmentCount) {
  EXPECT_EQ(arc_segment_count(10.0f, 0.0f, kPi / 2.0f), 9);
  EXPECT_EQ(arc_segment_count(30.0f, kKnobStartAngle, kKnobEndAngle), 42);
  EXPECT_EQ(arc_segment_count(2.0f, 0.0f, kPi), 6);
  EXPECT_EQ(arc_segment_count(30.0f, 1.0f, 1.005f), 0);
  // A sweep run backwards needs as many segments as the same sweep forwards, while the 0.005
  // radian sweep above gets none.
  EXPECT_EQ(arc_segment_count(10.0f, kPi / 2.0f, 0.0f), 9);
}

TEST(BandDecay, FractionAndLayout) {
  EXPECT_EQ(band_decay_fraction(0.03), 0.0f);
  EXPECT_EQ(band_decay_fraction(0.001), 0.0f);
  EXPECT_NEAR(band_decay_fraction(32.0), 1.0f, 1e-6f);
  EXPECT_NEAR(band_decay_fraction(100.0), 1.0f, 1e-6f);
  // NaN must land on the empty end instead of reaching the layout.
  EXPECT_EQ(band_decay_fraction(std::nan("")), 0.0f);
  const BandBarsLayout low = band_decay_layout({{0, 0}, {200, 40}}, 30.0f, 40.0f);
  EXPECT_FALSE(low.texts);
  EXPECT_EQ(low.bar_left, 8.0f);
  EXPECT_EQ(low.bar_right, 192.0f);
  const BandBarsLayout tall = band_decay_layout({{0, 0}, {200, 52}}, 30.0f, 40.0f);
  EXPECT_TRUE(tall.texts);
  // With texts the bars give way to the widths passed in: 8 + 30 + 6 = 44 on the left and 200 - 8
  // - 40 - 6 = 146 on the right.
  EXPECT_EQ(tall.bar_left, 44.0f);
  EXPECT_EQ(tall.bar_right, 146.0f);
}

TEST(BandDecay, TextsGoThroughTheCatalog) {
  const i18n::Catalog de = i18n::product_catalog(i18n::CatalogLanguage{5});
  const auto values = band_value_texts(de, {1.5, 0.25, 32.0});
  EXPECT_EQ(values[0], "1,50 s");
  const i18n::Catalog en = i18n::product_catalog(i18n::CatalogLanguage{0});
  EXPECT_EQ(band_caption_texts(en, {"Bass", "Mid", "Treble"})[2], "Treble");
}

}  // namespace
}  // namespace orvix_studio_kit::components
