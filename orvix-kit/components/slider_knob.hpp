#pragma once
// The grip of the application's horizontal sliders, in its resting, hovered
// and dragged looks. The slider's track, value and interaction are the
// caller's.
#include "orvix-kit/components/button.hpp"

namespace orvix_kit::components {

// The knob's centre: 9 points inside either end of the track [left, right];
// a track narrower than the 18-point knob centres it on the track.
float slider_knob_centre_x(float left, float right, float knob_x);

void slider_knob_paint(const runtime::KitPainter& painter, const ThemeTokens& tokens, Rect track,
                       const ControlResponse& slider, float knob_x, float centre_y);

}  // namespace orvix_kit::components
