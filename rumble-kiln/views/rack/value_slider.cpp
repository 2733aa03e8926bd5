/*
 * Handles one slider row for one frame: the pointer's x becomes a fraction of the track, the
 * fraction a value, and the readout and knob are then drawn from that value, so a move shows at
 * once. The same fader geometry serves the pointer and the painting, which keeps the knob under
 * the pointer.
 */
#include "rumble-kiln/views/rack/value_slider.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "orvix-kit/runtime/input_focus.hpp"
#include "rumble-kiln/views/rack/level_fader.hpp"

namespace rumble_kiln::views::rack {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;

namespace {

constexpr std::string_view kNoValue = "\xE2\x80\x94";

}  // namespace

ValueSliderResponse draw_value_slider(Region& region, const ValueSlider& slider) {
  rt::KitContext& ctx = region.ctx();
  const float width = std::max(region.rect().width(), 1.0f);
  const rt::Rect row = kc::allocate_in(region, {width, kValueSliderHeight});
  const FaderGeometry g = level_fader_geometry(row);
  // Without a proper range the row merely senses hovering and the fraction stays 0, which also
  // keeps the divisions by max - min away from zero.
  const bool ranged = std::isfinite(slider.min) && std::isfinite(slider.max) && slider.max > slider.min;
  const rt::KitId id = rt::kit_id(region.id(), slider.id);
  ValueSliderResponse out;
  out.response =
      kc::control_interact(region, id, row, ranged ? kc::Sense(kc::kSenseClick | kc::kSenseDrag) : kc::kSenseHover);
  const ControlResponse& r = out.response;
  float current = slider.value != nullptr ? *slider.value : 0.0f;
  bool valid = slider.valid && std::isfinite(current);

  if (ranged && r.enabled) {
    out.drag_started = r.pressed_now;
    out.drag_stopped = r.released_now;
    std::optional<float> x;
    if (r.dragged) {
      x = rt::input_pointer_pos_any(ctx).x;
    } else if (r.clicked_by_pointer && r.release_pos) {
      x = r.release_pos->x;
    }
    if (x) {
      const float f = std::clamp((*x - g.track_left) / g.track_width, 0.0f, 1.0f);
      // The ends are returned exactly, free of rounding; in between, -60 to 0 at f = 0.25 gives
      // -45.
      const float next = f <= 0.0f ? slider.min : f >= 1.0f ? slider.max : slider.min + f * (slider.max - slider.min);
      // An unusable cell is written even if its number equals the new one, since the move is what
      // makes it valid.
      if (!valid || next != current) {
        current = next;
        valid = true;
        if (slider.value != nullptr) *slider.value = next;
        out.changed = true;
      }
    }
  }

  const float fraction =
      ranged && valid ? std::clamp((current - slider.min) / (slider.max - slider.min), 0.0f, 1.0f) : 0.0f;
  const std::string readout = !valid ? std::string(kNoValue) : slider.text ? slider.text(current) : std::string();
  kc::describe_control(ctx, r, rt::A11yRole::slider, slider.label, std::nullopt,
                       valid ? std::optional<double>(current) : std::nullopt);
  FaderLook look;
  look.row = row;
  look.track = g;
  look.caption = slider.label;
  look.caption_width = std::max(width - slider.readout_width - 8.0f, 16.0f);
  look.readout = readout;
  look.fraction = fraction;
  look.knob = valid;
  paint_fader_row(region, look, r);
  return out;
}

}  // namespace rumble_kiln::views::rack
