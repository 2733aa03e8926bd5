#include "rumble-kiln-engine/service/modules/control_reading.hpp"

namespace engine::service::modules {

const std::array<ControlKeys, kModuleCount>& control_keys() {
  static const auto table = [] {
    std::array<ControlKeys, kModuleCount> t{};
    for (const ModuleDescriptor& module : domain::catalogue::module_catalogue()) {
      ControlKeys& keys = t[module.catalogue_index % kModuleCount];
      keys.controls = module.controls.data();
      keys.count = std::min(module.controls.size(), kModuleValueSlots);
      for (std::size_t i = 0; i < keys.count; ++i) {
        keys.head[i] = control_key_head(module.controls[i].key);
        keys.length[i] = module.controls[i].key.size();
      }
    }
    return t;
  }();
  return table;
}

ControlSlots::Reader ControlSlots::reader(ModuleValues values, const ModuleDescriptor& descriptor) const {
  Reader r;
  if (descriptor.controls.data() != controls_) [[unlikely]] {
    for (std::size_t c = 0; c < count_; ++c) r.value[c] = read_by_key(values, descriptor, c);
    return r;
  }
  for (std::size_t c = 0; c < count_; ++c) r.value[c] = read_slot(values, c);
  return r;
}

float ControlSlots::read_by_key(ModuleValues values, const ModuleDescriptor& descriptor, std::size_t control) const {
  return ControlReader{values, descriptor}(keys_[control]);
}

}  // namespace engine::service::modules
