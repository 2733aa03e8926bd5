/*
 * Adapts the peak guard's own control functions to numbered host parameters. Each guard function
 * reduces its number to one of four controls and forwards to fx-core, except the host unit, which
 * comes from a local table. The decimal parser stands apart from the guard controls and shares
 * nothing with them.
 */
#include "rumble-kiln-engine/domain/parameter/guard_controls.hpp"

#include <charconv>

#include "fx-core/output/peak_guard.hpp"

namespace engine::domain::parameter {

namespace {

using fx_core::output::PeakGuardControl;

// Just the low two bits count, so any byte lands on one of the four controls: 5 is read as 1.
PeakGuardControl control_of(std::uint8_t control) { return static_cast<PeakGuardControl>(control & 3); }

// Units as the host shows them (the ceiling in plain dB).
constexpr std::string_view kHostUnits[4] = {"dB", "ms", "ms", "%"};

}  // namespace

std::string_view guard_label(std::uint8_t control) {
  return fx_core::output::peak_guard_control_spec(control_of(control)).label;
}
std::string_view guard_host_unit(std::uint8_t control) { return kHostUnits[control & 3]; }
float guard_default(std::uint8_t control) {
  return fx_core::output::peak_guard_control_spec(control_of(control)).default_value;
}
float guard_normalize(std::uint8_t control, float plain) {
  return fx_core::output::peak_guard_normalize(control_of(control), plain);
}
float guard_denormalize(std::uint8_t control, float normalized) {
  return fx_core::output::peak_guard_denormalize(control_of(control), normalized);
}
std::optional<float> guard_parse_text(std::uint8_t control, std::string_view text) {
  return fx_core::output::peak_guard_parse_text(control_of(control), text);
}

std::optional<double> parse_decimal(std::string_view text) {
  // from_chars takes a minus sign but not a plus, so one plus is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Both tests are needed: "3.5 dB" converts without an error but stops before the space, so it
  // gives none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace engine::domain::parameter
