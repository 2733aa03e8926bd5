#pragma once
// The 32 built-in voices. They are not files: each is built in code from the
// default rack by setting a handful of controls, enabled flags and the master
// level, and keeps the default chain order. Names are compared exactly (bytes
// and length), without case folding or trimming.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

namespace engine::domain::preset {

enum class VoiceGroup : std::uint8_t {
  kStudio = 0,
  kVintage = 1,
  kFunk = 2,
  kRock = 3,
  kSynth = 4,
  kSpace = 5,
};

inline constexpr std::size_t kFactoryVoiceCount = 32;

// The names in the order in which they are listed.
std::span<const std::string_view, kFactoryVoiceCount> factory_voice_names();

// The group of the voice with exactly this name; any other name gives Space.
VoiceGroup factory_voice_group(std::string_view name);

// The rack of a factory voice (default rack, the voice applied, sanitised),
// or nothing for a name no builder knows.
std::optional<rack::RackState> factory_voice_state(std::string_view name);

// Apply the voice of that name to the rack and return true, or return false
// (rack untouched) when the name is not one of theirs: the studio and vintage
// builder knows the first 18 voices, the rock and synth builder the last 14.
bool build_studio_vintage_voice(std::string_view name, rack::RackState& rack);
bool build_rock_synth_voice(std::string_view name, rack::RackState& rack);

// Sets one control of one module through set_module_control (clamped; a
// choice to its option index). A key the module does not declare is a
// programming error: the process ends with a message naming the module and
// the key.
void set_voice_control(rack::RackState& rack, catalogue::ModuleKind kind, std::string_view key, float value);

}  // namespace engine::domain::preset
