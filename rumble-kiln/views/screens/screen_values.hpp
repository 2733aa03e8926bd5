#pragma once
// Control values of one module block read by key for the screens.
#include <span>
#include <string_view>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"

namespace rumble_kiln::views::screens {

namespace cat = engine::domain::catalogue;

struct ScreenValues {
  cat::ModuleKind kind;
  std::span<const float, cat::kModuleValueSlots> values;

  // The stored value of the control, or the fallback when the module has no
  // such control.
  float get(std::string_view key, float fallback) const;
  // A control every module of this kind carries; a missing one is a
  // programming error that stops with the message.
  float need(std::string_view key, std::string_view message) const;
  const cat::ParamDescriptor& param(std::string_view key, std::string_view message) const;
};

}  // namespace rumble_kiln::views::screens
