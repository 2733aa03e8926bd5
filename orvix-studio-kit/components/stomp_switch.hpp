#pragma once
// The module card's footswitch (a key with an LED bar that eases in and may
// breathe) and the card's six-dot drag grip.
#include <cstdint>
#include <optional>
#include <string>

#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/painter.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/components/control_response.hpp"

namespace orvix_studio_kit::components {

using orvix_kit::primitives::Colour;
using orvix_kit::runtime::KitPainter;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Region;
using orvix_kit::runtime::Vec2;

struct StompSwitchView {
  std::optional<Colour> accent;
  std::uint64_t id_salt = 0;
  std::string label;
  float width = 34.0f;
  float height = 22.0f;
  float led_width = 16.0f;
  float led_height = 4.4f;
  std::optional<std::string> tooltip;
  float pulse_period = 2.2f;
  bool engaged = false;
  bool pulsing = false;
  bool pulse_enabled = true;
  std::uint8_t corner_radius = 5;
};

// The LED bar centred in the body.
Rect stomp_led_rect(Rect body, float led_width, float led_height);
// Whether the top sheen is drawn (2 × max(radius, 5) below the body width).
bool stomp_has_sheen(float body_width, std::uint8_t corner_radius);
// The glow strength of a lit LED at level l.
float stomp_led_glow(float level, bool pulsing);

// Draws the key with its top left at `at` (width × height) and reports the
// interaction (a click toggles nothing: the caller decides).
orvix_kit::components::ControlResponse stomp_switch(Region& region, Vec2 at, const StompSwitchView& view);

void paint_drag_grip(const KitPainter& painter, Rect rect, Colour colour);

}  // namespace orvix_studio_kit::components
