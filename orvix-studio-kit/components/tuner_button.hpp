#pragma once
// The tuner button's reading: the caption, a middle dot and the detected
// note with its detuning, and whether it counts as in tune.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/icons/icon.hpp"
#include "orvix-studio-kit/components/text.hpp"

namespace orvix_studio_kit::components {

enum class TunerStatus : std::uint8_t { none, in_tune, out_of_tune };

struct TunerReadingInput {
  bool has_cents = false;
  float cents = 0.0f;
  std::string label;
  std::optional<std::string> note;
  std::optional<std::string> detail;
  float tolerance = 0.0f;
  std::uint8_t tone = 2;  // 0 not in tune, 1 in tune, 2 decided from cents and tolerance
};

struct TunerReading {
  std::string text;     // the full text
  std::string reading;  // its part after the label: "--", "G♯1 +3¢"
  TunerStatus status = TunerStatus::none;
};

TunerReading tuner_reading(const TunerReadingInput& in);

// The button's text within max_width: the whole text when it fits, else the
// label cut with "…" before the reading, else the reading alone (cut only
// when even it does not fit).
std::string tuner_button_text(const TunerReading& reading, std::string_view label, float max_width, TextStyle style);

struct TunerButtonView {
  TunerReadingInput reading;
  std::optional<std::string> tooltip;
  float width = 120.0f;
  bool active = false;
  std::uint8_t size = 0;                                      // 0 automatic, 1 small, 2 medium, 3 large
  orvix_kit::icons::IconId icon = orvix_kit::icons::kNoIcon;  // before the text
};

// Text size and height of a size variant (automatic: medium when comfortable).
struct TunerButtonMetrics {
  float text_size;
  float height;
};
TunerButtonMetrics tuner_button_metrics(std::uint8_t size, bool comfortable);

// The pill with its top left at `at`; a click or keyboard activation opens
// the tuner (the caller decides).
orvix_kit::components::ControlResponse tuner_button(orvix_kit::runtime::Region& region, orvix_kit::runtime::Vec2 at,
                                                    const TunerButtonView& view);

// The kit's icon button at the region's top left, shown as is when enabled
// (or when the region is already disabled); otherwise disabled for this one
// button: no interaction, painted at the disabled opacity.
orvix_kit::components::ControlResponse conditional_icon_button(orvix_kit::runtime::Region& region, bool enabled,
                                                               const orvix_kit::components::IconButton& button);

}  // namespace orvix_studio_kit::components
