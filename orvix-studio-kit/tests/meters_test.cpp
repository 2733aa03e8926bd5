/*
 * Checks how meter readings become drawable fractions, coloured zones and rectangles, and how two
 * readout tiles share a width. The cases follow the order a meter uses them: levels first, then
 * zone segments and the peak marker, then the geometry built from the same levels. No drawing
 * context is needed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "orvix-studio-kit/components/meters.hpp"

namespace orvix_studio_kit::components {
namespace {

TEST(MeterLevels, FromDecibels) {
  struct Case {
    float rms, peak;
    float fill, peak_fraction;
    bool clip;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A fraction is (dB + 60) / 60, held at 0 below -60. In the last row RMS gives 0.9 and the peak
  // 0.8, so the fill stops at 0.8. A NaN peak counts as 0 and by the same cap empties the fill,
  // though -30 alone would give 0.5.
  const Case cases[] = {
      {-60.0f, -60.0f, 0.0f, 0.0f, false},
      {0.0f, 0.0f, 1.0f, 1.0f, true},
      {-90.0f, -0.04f, 0.0f, 1.0f - 0.04f / 60.0f, true},
      {-90.0f, -0.06f, 0.0f, 1.0f - 0.06f / 60.0f, false},
      {-30.0f, nan, 0.0f, 0.0f, false},
      {-6.0f, -12.0f, 0.8f, 0.8f, false},  // RMS above the peak drawn at the peak
  };
  for (const Case& c : cases) {
    const MeterLevels m = meter_levels_from_db(c.rms, c.peak);
    EXPECT_NEAR(m.fill, c.fill, 1e-5f) << c.rms << " " << c.peak;
    EXPECT_NEAR(m.peak, c.peak_fraction, 1e-5f) << c.rms << " " << c.peak;
    EXPECT_EQ(m.clip, c.clip) << c.rms << " " << c.peak;
  }
  // 0.995 clips here, while -0.06 dB above, a fraction of 0.999, does not: the decibel path needs
  // its own clip limit.
  EXPECT_TRUE(meter_levels_new(0.5f, 0.995f).clip);
  EXPECT_FALSE(meter_levels_new(nan, nan).clip);
  EXPECT_EQ(meter_levels_new(nan, 0.5f).fill, 0.0f);
}

TEST(MeterLevels, ZoneSegmentsAndMarker) {
  // A level is cut at the zone borders, so 0.8 yields 0 to 0.72 and 0.72 to 0.8, sharing the
  // border without a gap.
  const LevelSegments s = level_segments(0.8f);
  ASSERT_EQ(s.count, 2u);
  EXPECT_EQ(s.items[0].zone, MeterZone::success);
  EXPECT_FLOAT_EQ(s.items[0].to, 0.72f);
  EXPECT_EQ(s.items[1].zone, MeterZone::warning);
  EXPECT_FLOAT_EQ(s.items[1].from, 0.72f);
  EXPECT_FLOAT_EQ(s.items[1].to, 0.8f);
  EXPECT_EQ(level_segments(0.002f).count, 0u);
  EXPECT_EQ(level_segments(1.0f).count, 3u);

  EXPECT_EQ(meter_marker_zone(0.95f), MeterZone::danger);
  EXPECT_EQ(meter_marker_zone(0.5f), MeterZone::success);
  EXPECT_EQ(meter_marker_zone(0.8f), MeterZone::warning);
  // A marker too close to the bottom is dropped, as is a missing peak.
  EXPECT_FALSE(meter_marker_zone(0.005f));
  EXPECT_FALSE(meter_marker_zone(std::nullopt));
}

TEST(MeterLevels, Geometry) {
  MeterLevels m = meter_levels_new(0.5f, 0.5f);
  const Rect rect{{10, 0}, {170, 14}};
  const MeterGeometry h = level_meter_geometry(rect, m, 0.0f);
  // The 14 high rect holds a bar 12 thick. The lamp takes the last 5 units, 165 to 170, a gap of 2
  // ends the track at 163, and the inner rect is inset by another 1.5.
  EXPECT_EQ(h.bar, (Rect{{10, 1}, {170, 13}}));
  EXPECT_EQ(h.lamp, (Rect{{165, 1}, {170, 13}}));
  EXPECT_EQ(h.track.max.x, 163.0f);
  EXPECT_EQ(h.inner, (Rect{{11.5f, 2.5f}, {161.5f, 11.5f}}));
  EXPECT_EQ(level_meter_size(m, 0.0f), (Vec2{160, 14}));
  // The horizontal results are already taken; from here the same levels describe a vertical meter
  // with its lamp on top.
  m.vertical = true;
  m.caption = "IN";
  EXPECT_EQ(level_meter_size(m, 0.0f), (Vec2{16, 176}));
  const MeterGeometry v = level_meter_geometry({{0, 0}, {16, 176}}, m, 0.0f);
  EXPECT_EQ(v.lamp, (Rect{{2, 0}, {14, 5}}));
  EXPECT_EQ(v.track.min.y, 7.0f);
  // Vertical levels grow from the bottom.
  EXPECT_EQ(level_rect(v.inner, true, 0.0f, 0.5f).max.y, v.inner.max.y);
}

TEST(ReadoutTiles, LeastWidth) {
  const ReadoutTilesLayout narrow = readout_tiles_layout({0, 0}, 80.0f);
  // A width of 80 is raised to 100. The tiles share what is left after 6 fixed units: 94 / 2 = 47,
  // and 294 / 2 = 147 below.
  EXPECT_EQ(narrow.width, 100.0f);
  EXPECT_EQ(narrow.tile_width, 47.0f);
  EXPECT_EQ(narrow.tiles[1].min.x, 52.0f);
  EXPECT_EQ(readout_tiles_layout({0, 0}, 300.0f).tile_width, 147.0f);
}

}  // namespace
}  // namespace orvix_studio_kit::components
