/*
 * Finds a control by key in the descriptor of the module's kind and uses that index as the slot in
 * values, so both must share one order; an unknown key yields the fallback in get and stops the
 * program in need and param.
 */
#include "rumble-kiln/views/screens/screen_values.hpp"

#include "base/fatal.hpp"

namespace rumble_kiln::views::screens {

float ScreenValues::get(std::string_view key, float fallback) const {
  const auto index = cat::module_param_index(cat::module_descriptor(kind), key);
  return index ? values[*index] : fallback;
}

float ScreenValues::need(std::string_view key, std::string_view message) const {
  const auto index = cat::module_param_index(cat::module_descriptor(kind), key);
  if (!index) rk::fatal(message);
  return values[*index];
}

const cat::ParamDescriptor& ScreenValues::param(std::string_view key, std::string_view message) const {
  const cat::ParamDescriptor* p = cat::find_module_param(cat::module_descriptor(kind), key);
  if (p == nullptr) rk::fatal(message);
  return *p;
}

}  // namespace rumble_kiln::views::screens
