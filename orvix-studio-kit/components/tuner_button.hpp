#pragma once
// The tuner button's reading: the caption, a middle dot and the detected
// note with its detuning, and whether it counts as in tune.
#include <cstdint>
#include <optional>
#include <string>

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
  std::string text;  // the full text
  TunerStatus status = TunerStatus::none;
};

TunerReading tuner_reading(const TunerReadingInput& in);

}  // namespace orvix_studio_kit::components
