#pragma once
// The segmented level meter (RMS over peak, optional marker and caption,
// clip lamp at the far end). Nothing is remembered between frames.
#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_studio_kit::components {

using orvix_kit::primitives::Colour;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Region;
using orvix_kit::runtime::Vec2;
using orvix_kit::theme::ThemeTokens;

struct MeterLevels {
  std::optional<float> marker;
  std::optional<std::string> caption;
  float fill = 0.0f;
  float peak = 0.0f;
  float length = 160.0f;
  float thickness = 12.0f;
  float caption_width = 0.0f;
  bool clip = false;
  bool vertical = false;
};

MeterLevels meter_levels_new(float rms_fraction, float peak_fraction);
MeterLevels meter_levels_from_db(float rms_dbfs, float peak_dbfs);

enum class MeterZone : std::uint8_t { success, warning, danger };
// The zone a fraction of the bar lies in.
MeterZone meter_zone_of(float fraction);
// The zone colour a marker is drawn in, or nothing when it is not drawn.
std::optional<MeterZone> meter_marker_zone(std::optional<float> marker);

// One zone's part of a painted level, measured along the bar (0..1).
struct LevelSegment {
  MeterZone zone;
  float from;
  float to;
};
struct LevelSegments {
  std::array<LevelSegment, 3> items{};
  std::size_t count = 0;
};
// The zone segments of a level; none at or below 0.002.
LevelSegments level_segments(float level);

// The bar's parts inside the widget's rect.
struct MeterGeometry {
  Rect bar;    // length × thickness
  Rect track;  // the bar without the clip lamp's end
  Rect inner;  // the track inset by 1.5
  Rect lamp;   // the clip lamp
};
MeterGeometry level_meter_geometry(Rect rect, const MeterLevels& levels, float caption_column);

// The widget's size for the caption column (horizontal bars).
Vec2 level_meter_size(const MeterLevels& levels, float caption_column);
// The caption column of a horizontal bar (text measured at 10.5 points).
float level_meter_caption_column(const MeterLevels& levels);

// Draws the meter in rect (the caller allocates level_meter_size there) and
// records it for assistive technology.
void level_meter_bar(const Region& region, Rect rect, const MeterLevels& levels);

// The rect of a level from 0 to fraction inside the inner track.
Rect level_rect(const Rect& inner, bool vertical, float from, float to);

// The caption-and-value tile pair under the master level.
struct ReadoutTilesLayout {
  float width = 0.0f;
  float tile_width = 0.0f;
  Rect tiles[2];
};
ReadoutTilesLayout readout_tiles_layout(Vec2 origin, float available_width);
void master_readout_tiles(const Region& region, Vec2 origin, float available_width, std::string_view caption1,
                          std::string_view value1, std::string_view caption2, std::string_view value2, bool alert);

}  // namespace orvix_studio_kit::components
