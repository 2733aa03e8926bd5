#pragma once
// The four peak guard controls as host parameters: labels, host units,
// defaults and the slider/host conversions. Control numbers: 0 Ceiling,
// 1 Release, 2 Hold, 3 Auto Release.
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine::domain::parameter {

std::string_view guard_label(std::uint8_t control);
std::string_view guard_host_unit(std::uint8_t control);
float guard_default(std::uint8_t control);
// Normalized → plain: non-finite gives the default; the exact normalized
// default gives the default itself.
float guard_denormalize(std::uint8_t control, float normalized);
// Plain → normalized 0..1: non-finite counts as the default.
float guard_normalize(std::uint8_t control, float plain);
// The number in a host's text for the control (clamped), or none.
std::optional<float> guard_parse_text(std::uint8_t control, std::string_view text);

// The whole text as a decimal number (a leading '+' allowed), or none.
// Locale-independent.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace engine::domain::parameter
