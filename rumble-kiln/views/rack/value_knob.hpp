#pragma once
// The value knob: a rotary control with a caption above and its value text
// below. Dragging up or right raises the value (150 points cover the range,
// 1500 with Shift), the arrow, page, Home and End keys step it while it holds
// focus, and a double click restores the default. It edits one f32 in place
// and reports through its response whether the value changed this frame.
//
// GUI thread, inside a frame; the knob keeps no state beyond the kit's
// press, drag and focus records under its id.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/views/rack/knob_range.hpp"

namespace rumble_kiln::views::rack {

using orvix_kit::components::ControlResponse;
using orvix_kit::runtime::Region;

struct KnobConfig {
  std::optional<float> default_value;
  std::optional<float> caption_width;  // the cell width when absent
  float* value = nullptr;
  std::string_view caption;
  // The value text; the value with two decimals when absent.
  std::function<std::string(float)> format;
  std::uint64_t id_salt = 0;  // 0: the region's own knob id
  float min = 0.0f;
  float max = 1.0f;
  float diameter = 38.0f;
  bool has_origin = false;
  bool compact = false;  // the caption cut by the text layout
};

inline constexpr float kKnobCaptionBand = 15.0f;

// The knob's size: width max(diameter + 22, 64), height diameter + caption
// band + 21 (74 for the cells' 38-point knobs).
orvix_kit::runtime::Vec2 value_knob_size(const KnobConfig& config);

// The keyboard step of a value control holding focus (arrows, page keys,
// Home and End jump to the ends), from the current value; the arrow keys stay
// with the control and the focus move they would cause is cancelled.
std::optional<float> value_key_step(orvix_kit::runtime::KitContext& ctx, const ControlResponse& r,
                                    const KnobRange& range, float current);

// The knob's response with its drag gesture: the drag starts with the first
// pointer motion after the press on the knob (a click without motion is no
// drag) and stops when that press ends.
struct KnobResponse : ControlResponse {
  bool drag_started = false;
  bool drag_stopped = false;
};

// Draws the knob at the region's top left.
KnobResponse draw_value_knob(Region& region, const KnobConfig& config);

}  // namespace rumble_kiln::views::rack
