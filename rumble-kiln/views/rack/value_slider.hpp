#pragma once
// The value slider: a horizontal slider across the region's width, with its
// label on the left and its readout in a column of a given width on the
// right of the top line, and the level fader's groove, fill and knob below.
// A press sets the value where it lands and a drag follows the pointer; the
// caller turns the drag start, change and stop into its edit actions.
//
// GUI thread, inside a frame; nothing is kept beyond the kit's press record
// under the slider's id.
#include <functional>
#include <string>
#include <string_view>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace rumble_kiln::views::rack {

using orvix_kit::components::ControlResponse;
using orvix_kit::runtime::Region;

struct ValueSlider {
  std::string_view id;  // combined with the region's id
  // The value cell: read for the display, written when the pointer moves it.
  float* value = nullptr;
  // False when the cell holds no usable value: the readout shows "—" and the
  // track shows no knob until the slider is moved.
  bool valid = true;
  float min = 0.0f;
  float max = 1.0f;
  std::string_view label;
  float readout_width = 48.0f;
  std::function<std::string(float)> text;  // the readout of a value
};

struct ValueSliderResponse {
  ControlResponse response;
  bool drag_started = false;  // the primary button went down on the slider
  bool changed = false;       // the value cell was written
  bool drag_stopped = false;  // the press ended
};

inline constexpr float kValueSliderHeight = 38.0f;

ValueSliderResponse draw_value_slider(Region& region, const ValueSlider& slider);

}  // namespace rumble_kiln::views::rack
