#pragma once
// The level fader: a 38-point horizontal row with a caption and readout on
// top and a grooved track with ticks, a unity marker, a value fill and a
// knob below. It edits one f32 in place; a click sets the value where it
// lands, a drag follows the pointer (Shift: 15 % of the span per track
// width), the arrow, page, Home and End keys step it while it holds focus,
// and a double click restores the default. The caller turns the response's
// press, change and release into its edit actions.
//
// GUI thread, inside a frame; nothing is kept beyond the kit's press and
// focus records under the fader's id.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace rumble_kiln::views::rack {

using orvix_kit::components::ControlResponse;
using orvix_kit::runtime::Region;

struct FaderSpec {
  std::optional<float> default_value;  // double click, unity marker
  std::optional<float> width;          // preferred width
  std::string_view id;                 // combined with the region's id
  float* value = nullptr;
  std::string_view caption;
  // The readout; two decimals when absent.
  std::function<std::string(float)> readout;
  float min = 0.0f;
  float max = 1.0f;
  bool bipolar = false;
};

inline constexpr float kFaderHeight = 38.0f;

// Where the fader's parts go for a row rectangle.
struct FaderGeometry {
  float track_left = 0.0f;
  float track_width = 0.0f;
};
FaderGeometry level_fader_geometry(orvix_kit::runtime::Rect row);

// The painted row of a fader, shared with the value slider: the caption
// (fitted to caption_width) and the readout (right-aligned) on the top line,
// and below them the groove with its ticks, the default marker, the value
// well with its fill and the knob. Fractions are positions on the track,
// 0..1; with an origin the fill runs from there to the value (bipolar),
// else from the track's left end.
struct FaderLook {
  orvix_kit::runtime::Rect row;
  FaderGeometry track;
  std::string_view caption;
  float caption_width = 16.0f;
  std::string_view readout;
  float fraction = 0.0f;
  std::optional<float> default_fraction;
  std::optional<float> origin_fraction;
  bool knob = true;
};
void paint_fader_row(const Region& region, const FaderLook& look, const ControlResponse& r);

// What the fader shows for a stored value: clamped into the range, NaN as 0.
float level_fader_displayed(const FaderSpec& desc, float stored);

// Draws the fader at the region's top left; the response's changed flag is
// set when the value was written.
ControlResponse level_fader(Region& region, const FaderSpec& desc);

}  // namespace rumble_kiln::views::rack
