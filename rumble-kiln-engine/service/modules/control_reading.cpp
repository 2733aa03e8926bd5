#include "rumble-kiln-engine/service/modules/control_reading.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace engine::service::modules {
namespace {

// The first eight bytes of a key as one word (zero-padded).
std::uint64_t key_head(std::string_view key) {
  std::uint64_t head = 0;
  std::memcpy(&head, key.data(), std::min<std::size_t>(key.size(), sizeof head));
  return head;
}

// One module's control keys, packed so that finding a key compares a word
// and a length per control instead of the strings.
struct ModuleKeys {
  std::array<std::uint64_t, kModuleValueSlots> head{};
  std::array<std::size_t, kModuleValueSlots> length{};
  std::size_t count = 0;
};

struct CatalogueKeys {
  std::array<ModuleKeys, kModuleCount> modules{};

  CatalogueKeys() {
    for (const ModuleDescriptor& module : domain::catalogue::module_catalogue()) {
      ModuleKeys& keys = modules[module.catalogue_index];
      keys.count = std::min(module.controls.size(), kModuleValueSlots);
      for (std::size_t i = 0; i < keys.count; ++i) {
        keys.head[i] = key_head(module.controls[i].key);
        keys.length[i] = module.controls[i].key.size();
      }
    }
  }
};

const CatalogueKeys& catalogue_keys() {
  static const CatalogueKeys keys;
  return keys;
}

}  // namespace

void prepare_control_slots() { (void)catalogue_keys(); }

std::optional<std::size_t> control_slot(const ModuleDescriptor& descriptor, std::string_view key) {
  const std::size_t kind = descriptor.catalogue_index;
  if (kind >= kModuleCount || &domain::catalogue::module_descriptor(descriptor.kind()) != &descriptor) {
    const auto index = domain::catalogue::module_param_index(descriptor, key);
    if (!index || *index >= kModuleValueSlots) return std::nullopt;
    return index;
  }
  const ModuleKeys& keys = catalogue_keys().modules[kind];
  const std::uint64_t head = key_head(key);
  for (std::size_t i = 0; i < keys.count; ++i) {
    if (keys.head[i] != head || keys.length[i] != key.size()) continue;
    // Equal in their first eight bytes and their lengths; the rest decides.
    if (key.size() <= sizeof head || descriptor.controls[i].key == key) return i;
  }
  return std::nullopt;
}

}  // namespace engine::service::modules
