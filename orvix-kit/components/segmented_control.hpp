#pragma once
// The kit's segmented control: a track of equal-height segments whose widths
// follow their labels, one of them chosen (a caller-owned index), with arrow,
// Home and End keys moving the choice among the enabled segments.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "orvix-kit/components/button.hpp"

namespace orvix_kit::components {

struct SegmentedControl {
  std::optional<float> width{};
  std::uint64_t id_salt = 0;
  bool focus_on_click = true;
  SizeVariant size = SizeVariant::automatic;
};

struct Segment {
  std::string label{};
  IconId icon = kNoIcon;
  bool enabled = true;
};

struct SegmentSize {
  float height;
  float font_size;
  float track_radius;
  float segment_radius;
};
SegmentSize segment_size(SizeVariant size, const ThemeTokens& tokens);

// The track's width and the segments' rectangles for the track's top left.
struct SegmentLayout {
  Rect track;
  std::vector<Rect> segments;
};
SegmentLayout segment_layout(const SegmentedControl& control, std::span<const float> natural_widths,
                             float available_width, Vec2 origin, float height);

KitId segment_id(KitId control, std::size_t index);

ControlResponse segmented_control_show(const SegmentedControl& control, Region& region, std::size_t& selection,
                                       std::span<const Segment> segments);

void paint_segment_option(Region& region, Rect track, Rect segment, const ThemeTokens& tokens, float font_size,
                          float segment_radius, std::string_view label, IconId icon, bool chosen,
                          const ControlResponse& response);

}  // namespace orvix_kit::components
