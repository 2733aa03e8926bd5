#pragma once
// Conversions of a control's value that every caller shares: clamping of a
// plain value, plain <-> normalised position (knobs, sliders, host
// parameters), display text, host text back to a value, and the read rule of
// module adapters.
//
// All functions are pure. Everything except param_value_text and
// param_parse_text is allocation-free and may run on the audio thread.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"

namespace engine::domain::catalogue {

// A non-finite value becomes the default first. A choice rounds to the
// nearest index (halves away from zero) and is limited to 0..count-1; a
// continuous value is limited to min..max.
float param_clamp_plain(const ParamDescriptor& param, float value);

// Position 0..1 of a plain value (clamped first), by the control's taper.
float param_normalized_from_plain(const ParamDescriptor& param, float value);

// Plain value of a position; a non-finite position counts as 0. The exact
// position of the default gives the default itself.
float param_plain_from_normalized(const ParamDescriptor& param, float position);

// What the conversions above work out from a control's descriptor on every
// call: the taper, the bounds, the logarithms of a logarithmic taper's
// bounds, the default and its position. Callers that convert often (the
// host's automation) make it once per control and pass it; the results are
// the same.
struct ParamConversion {
  enum class Form : std::uint8_t { kLinear, kLogarithmic, kChoice };
  Form form = Form::kLinear;
  bool flat = false;        // min and max (nearly) equal: every value is position 0
  std::size_t options = 0;  // a choice's option count
  double min = 0.0;
  double max = 0.0;
  double log_lo = 0.0;  // the lower bound of a logarithmic taper
  double ln_lo = 0.0;
  double ln_hi = 0.0;
  float default_plain = 0.0f;  // the default, clamped
  float default_position = 0.0f;
};
ParamConversion param_conversion(const ParamDescriptor& param);
float param_normalized_from_plain(const ParamDescriptor& param, float value, const ParamConversion& conversion);
// Plain value of a position from a conversion alone; clamped already
// (param_clamp_plain returns it unchanged).
float param_plain_from_normalized(const ParamConversion& conversion, float position);
// The choice and logarithmic forms of param_plain_from_position.
float param_plain_from_shaped_position(const ParamConversion& conversion, float position);
// param_plain_from_normalized of a position already finite and in 0..1;
// the linear form inline, for the host's writes of a block.
inline float param_plain_from_position(const ParamConversion& c, float position) {
  if (position == c.default_position) return c.default_plain;
  if (c.form != ParamConversion::Form::kLinear) return param_plain_from_shaped_position(c, position);
  const double v = c.min + static_cast<double>(position) * (c.max - c.min);
  return static_cast<float>(std::clamp(v, c.min, c.max));
}
// Position of a plain value that param_clamp_plain gave already (clamping it
// again changes nothing).
float param_normalized_from_clamped(const ParamConversion& conversion, float plain);

// Display text of a value (clamped first): "Off" for an off-at-default
// control at its default, the option label of a choice ("—" past the end),
// else the number with the unit's decimals and suffix. Locale-independent.
std::string param_value_text(const ParamDescriptor& param, float value);

// The plain value that a host's or user's text names, or nothing. The text is
// trimmed; "off" (any case) gives the default of an off-at-default control; a
// choice matches an option label ignoring ASCII case; a continuous control
// reads the leading number (a decimal comma counts as a point), divides it by
// 100 for a percent control and clamps it.
std::optional<float> param_parse_text(const ParamDescriptor& param, std::string_view text);

// The value of a control as a module adapter reads it: the stored slot, except
// that an off-at-default control at its default reads 0; an unknown key reads
// 0. Real-time safe.
float module_control_value(std::span<const float, kModuleValueSlots> values, const ModuleDescriptor& module,
                           std::string_view key);

// The same for a control found already: slot `index` (< kModuleValueSlots).
inline float module_slot_value(std::span<const float, kModuleValueSlots> values, const ModuleDescriptor& module,
                               std::size_t index) {
  const float value = values[index];
  const auto& param = module.controls[index];
  return param.off_at_default && value == param.default_value ? 0.0f : value;
}

}  // namespace engine::domain::catalogue
