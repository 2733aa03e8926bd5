#include "rumble-kiln-engine/service/modules/control_reading.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace engine::service::modules {
namespace {

using domain::catalogue::module_catalogue;
using domain::catalogue::module_param_index;

// Every key of every module, and near misses of it (one byte changed at the
// start, in the middle and at the end, one byte shorter, one longer), find
// the slot the catalogue's own lookup finds, and read what
// module_control_value reads.
TEST(ControlReading, the_packed_lookup_finds_what_the_catalogue_finds) {
  (void)control_keys();
  for (const ModuleDescriptor& module : module_catalogue()) {
    std::array<float, kModuleValueSlots> values{};
    for (std::size_t i = 0; i < module.controls.size(); ++i) {
      // Slot 0 of each module at its default exercises the off-at-default rule.
      values[i] = i == 0 ? module.controls[i].default_value : 0.25f + static_cast<float>(i);
    }
    const ControlReader reader{values, module};
    for (const auto& control : module.controls) {
      const std::string key(control.key);
      std::vector<std::string> probes = {key, key + "x", key.substr(0, key.size() - 1), "", "no_such_control"};
      for (std::size_t at : {std::size_t{0}, key.size() / 2, key.size() - 1}) {
        std::string changed = key;
        changed[at] = changed[at] == 'q' ? 'z' : 'q';
        probes.push_back(changed);
      }
      for (const std::string& probe : probes) {
        SCOPED_TRACE(std::string(module.id) + " / " + probe);
        std::optional<std::size_t> slot;
        {
          test_support::AllocGuard guard;
          slot = control_slot(module, probe);
          EXPECT_EQ(guard.total(), 0u);
        }
        const auto expected = module_param_index(module, probe);
        ASSERT_EQ(slot.has_value(), expected.has_value());
        if (slot) {
          EXPECT_EQ(*slot, *expected);
        }
        EXPECT_EQ(reader(probe), domain::catalogue::module_control_value(values, module, probe));
      }
    }
  }
}

// A descriptor that is not the catalogue's own (a copy with other controls)
// is looked up by its own keys.
TEST(ControlReading, a_descriptor_outside_the_catalogue_uses_its_own_keys) {
  ModuleDescriptor odd = domain::catalogue::module_descriptor(domain::catalogue::ModuleKind::kComp);
  const auto& gate = domain::catalogue::module_descriptor(domain::catalogue::ModuleKind::kGate);
  odd.controls = gate.controls;
  EXPECT_EQ(control_slot(odd, "release"), module_param_index(gate, "release"));
  EXPECT_FALSE(control_slot(odd, "ratio").has_value());
}

// Slots found once read what module_control_value reads by key, for every
// control of every module (an unknown key reads 0), through the catalogue's
// descriptor and through a copy of it that is read by key.
TEST(ControlReading, slots_found_once_read_what_the_keys_read) {
  for (const ModuleDescriptor& module : module_catalogue()) {
    SCOPED_TRACE(std::string(module.id));
    std::vector<std::string_view> keys;
    for (const auto& control : module.controls) keys.push_back(control.key);
    const ControlSlots slots(module.kind(), keys);
    const std::string_view unknown[] = {"no_such_control"};
    const ControlSlots none(module.kind(), unknown);
    std::array<float, kModuleValueSlots> values{};
    for (std::size_t i = 0; i < module.controls.size(); ++i) {
      values[i] = i == 0 ? module.controls[i].default_value : 0.25f + static_cast<float>(i);
    }
    // The same controls in other storage: not the catalogue's own entry.
    const std::vector<domain::catalogue::ParamDescriptor> controls(module.controls.begin(), module.controls.end());
    ModuleDescriptor copy = module;
    copy.controls = controls;
    for (const ModuleDescriptor* d : {&module, static_cast<const ModuleDescriptor*>(&copy)}) {
      const auto read = slots.reader(values, *d);
      for (std::size_t c = 0; c < keys.size(); ++c) {
        test_support::AllocGuard guard;
        const float v = read(c);
        EXPECT_EQ(guard.total(), 0u);
        EXPECT_EQ(v, domain::catalogue::module_control_value(values, *d, keys[c])) << keys[c];
      }
      EXPECT_EQ(none.reader(values, *d)(0), 0.0f);
    }
  }
}

}  // namespace
}  // namespace engine::service::modules
