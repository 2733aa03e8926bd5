#pragma once
// Small pieces every module adapter family shares: reading controls by key,
// turning control values into gains and choices. All real-time safe.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string_view>

#include "fx-core/dsp_math.hpp"
#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/service/modules/rack_module.hpp"

namespace engine::service::modules {

// The slot of a module's control by key, as module_param_index finds it
// (nothing for an unknown key or a slot past the values). The catalogue's
// keys are packed once, by prepare_control_slots (building the adapters calls
// it), so that the lookups that follow only compare words. Real-time safe
// once prepared.
std::optional<std::size_t> control_slot(const ModuleDescriptor& descriptor, std::string_view key);
void prepare_control_slots();

// Reads one module's control values by key, as module_control_value does.
struct ControlReader {
  ModuleValues values;
  const ModuleDescriptor& descriptor;

  float operator()(std::string_view key) const {
    const auto slot = control_slot(descriptor, key);
    if (!slot) return 0.0f;
    const float value = values[*slot];
    const auto& param = descriptor.controls[*slot];
    return param.off_at_default && value == param.default_value ? 0.0f : value;
  }
};

// dB to linear gain; 0 when the result is not finite.
inline float gain_of_db(float db) {
  const float g = fx_core::db_to_gain_f32(db);
  return std::isfinite(g) ? g : 0.0f;
}

// A choice control rounded to the nearest index in 0..last; a non-finite value
// reads as 0.
inline int choice_index(float value, int last) {
  const float rounded = std::round(value);
  return std::isfinite(rounded) ? std::clamp(static_cast<int>(rounded), 0, last) : 0;
}

}  // namespace engine::service::modules
