#pragma once
// The parts of the rack state the parameter map, the control store and the
// plug-in shell use, gathered in one place.
//
// TEMPORARY: a minimal local rack state until the engine's own rack state
// and peak guard settings are available; the names below then become aliases
// of those.
#include <array>
#include <cstdint>
#include <string>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"

namespace engine::domain::parameter {

enum class GuardMode : std::uint8_t { kLive = 0, kTruePeak = 1 };

struct GuardSettings {
  float ceiling_db = -0.445528f;
  float release_ms = 60.0f;
  float hold_ms = 0.0f;
  float adaptive_percent = 0.0f;
  GuardMode mode = GuardMode::kLive;
  friend bool operator==(const GuardSettings&, const GuardSettings&) = default;
};

struct ModuleBlock {
  std::array<float, catalogue::kModuleValueSlots> values{};
  bool enabled = false;
  friend bool operator==(const ModuleBlock&, const ModuleBlock&) = default;
};

struct RackState {
  std::array<ModuleBlock, catalogue::kModuleCount> modules{};
  float level_db = 0.0f;
  GuardSettings guard{};
  bool limiter = true;
  std::array<std::uint8_t, 16> chain{};
  std::uint8_t chain_length = 0;
  friend bool operator==(const RackState&, const RackState&) = default;
};

RackState default_rack_state();
void sanitize_rack_state(RackState& rack);
bool rack_chain_contains(const RackState& rack, catalogue::ModuleKind kind);
bool rack_has_tail(const RackState& rack);

void guard_sanitize(GuardSettings& settings);
// Stores one control (0 Ceiling, 1 Release, 2 Hold, 3 Auto Release) clamped;
// non-finite becomes the default.
void guard_set_control(GuardSettings& settings, std::uint8_t control, float plain);
float guard_get_control(const GuardSettings& settings, std::uint8_t control);
std::string guard_format_value(std::uint8_t control, bool true_peak, float plain);

}  // namespace engine::domain::parameter
