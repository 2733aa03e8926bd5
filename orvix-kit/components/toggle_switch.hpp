#pragma once
// The kit's on/off switch: a pill track with a sliding white knob and an
// optional label to its right (or as hover text).
#include <string>

#include "orvix-kit/components/button.hpp"

namespace orvix_kit::components {

struct KitToggle {
  std::string label{};
  bool* checked = nullptr;  // caller-owned, flipped in place
  SizeVariant size = SizeVariant::automatic;
  bool show_label = true;
};

struct ToggleSize {
  float height;
  float font_size;
};
ToggleSize toggle_size(SizeVariant size, const ThemeTokens& tokens);
float toggle_width(const KitToggle& toggle, float label_width);

ControlResponse toggle_switch(const KitToggle& toggle, Region& region);

}  // namespace orvix_kit::components
