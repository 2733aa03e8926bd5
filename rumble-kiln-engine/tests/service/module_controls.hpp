#pragma once
// Control blocks for module adapter tests: every control at its catalogue
// default, set by key, applied to an adapter.
#include <array>
#include <cstddef>
#include <string_view>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/service/modules/rack_module.hpp"

namespace engine::service::test_controls {

using modules::kModuleValueSlots;
using modules::ModuleDescriptor;
using modules::ModuleKind;

// Every control of `d` at its default, the unused slots 0.
inline std::array<float, kModuleValueSlots> default_values(const ModuleDescriptor& d) {
  std::array<float, kModuleValueSlots> v{};
  for (std::size_t i = 0; i < d.controls.size() && i < kModuleValueSlots; ++i) v[i] = d.controls[i].default_value;
  return v;
}

inline std::array<float, kModuleValueSlots> default_values(ModuleKind kind) {
  return default_values(domain::catalogue::module_descriptor(kind));
}

// One module's control block, starting at the defaults.
struct Controls {
  explicit Controls(ModuleKind kind)
      : descriptor(domain::catalogue::module_descriptor(kind)), values(default_values(descriptor)) {}
  Controls& set(std::string_view key, float value) {
    values[*domain::catalogue::module_param_index(descriptor, key)] = value;
    return *this;
  }
  void apply(modules::RackModule& m) const { m.apply_params(values, descriptor); }
  const ModuleDescriptor& descriptor;
  std::array<float, kModuleValueSlots> values{};
};

}  // namespace engine::service::test_controls
