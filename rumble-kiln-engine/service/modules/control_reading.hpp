#pragma once
// Small pieces every module adapter family shares: reading controls by key,
// turning control values into gains and choices. All real-time safe.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "fx-core/dsp_math.hpp"
#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/service/modules/rack_module.hpp"

namespace engine::service::modules {

// Reads one module's control values by key, as module_control_value does.
struct ControlReader {
  ModuleValues values;
  const ModuleDescriptor& descriptor;

  float operator()(std::string_view key) const {
    return domain::catalogue::module_control_value(values, descriptor, key);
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
