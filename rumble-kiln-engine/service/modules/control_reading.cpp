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

void ControlSlots::read_all_by_key(ModuleValues values, const ModuleDescriptor& descriptor, Reader& r) const {
  static constexpr auto kIdentity = [] {
    std::array<std::uint8_t, kModuleValueSlots> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<std::uint8_t>(i);
    return t;
  }();
  static constexpr auto kNothingReadsZero = [] {
    std::array<float, kModuleValueSlots> t{};
    t.fill(std::numeric_limits<float>::quiet_NaN());
    return t;
  }();
  r.by_key_.fill(0.0f);
  for (std::size_t c = 0; c < count_; ++c) r.by_key_[c] = read_by_key(values, descriptor, c);
  r.values_ = r.by_key_.data();
  r.slot_ = kIdentity.data();
  r.zero_at_ = kNothingReadsZero.data();
}

float ControlSlots::read_by_key(ModuleValues values, const ModuleDescriptor& descriptor, std::size_t control) const {
  return ControlReader{values, descriptor}(keys_[control]);
}

}  // namespace engine::service::modules
