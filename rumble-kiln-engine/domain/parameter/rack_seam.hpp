#pragma once
// The parts of the rack state and the peak guard settings that the
// parameter map, the control store and the plug-in shell use, under the
// names they use them by.
#include <cstdint>
#include <string>

#include "fx-core/output/peak_guard.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

namespace engine::domain::parameter {

using GuardMode = fx_core::output::PeakGuardMode;
using GuardSettings = fx_core::output::PeakGuardSettings;
using rack::default_rack_state;
using rack::ModuleBlock;
using rack::rack_has_tail;
using rack::RackState;
using rack::sanitize_rack_state;

inline bool rack_chain_contains(const RackState& rack, catalogue::ModuleKind kind) {
  return rack::rack_chain_contains(rack.chain, kind);
}

inline void guard_sanitize(GuardSettings& settings) { fx_core::output::peak_guard_sanitize(settings); }

// One control (0 Ceiling, 1 Release, 2 Hold, 3 Auto Release), stored
// clamped; non-finite becomes the default.
inline void guard_set_control(GuardSettings& settings, std::uint8_t control, float plain) {
  fx_core::output::peak_guard_set_control(settings, static_cast<fx_core::output::PeakGuardControl>(control & 3), plain);
}

float guard_get_control(const GuardSettings& settings, std::uint8_t control);

inline std::string guard_format_value(std::uint8_t control, bool true_peak, float plain) {
  return fx_core::output::peak_guard_format_value(static_cast<fx_core::output::PeakGuardControl>(control & 3),
                                                  true_peak, plain);
}

}  // namespace engine::domain::parameter
