#pragma once
// Shared by the factory voice builders: a compact way to write a voice as its
// enabled modules, control settings (choices by option label) and master
// level. Every key and label must exist in the catalogue; a missing one is a
// programming error and ends the process.

#include <initializer_list>
#include <span>
#include <string_view>

#include "rumble-kiln-engine/domain/rack/rack_state.hpp"

namespace engine::domain::preset::voice_builder {

using catalogue::ModuleKind;

// One control setting: a plain value, or a choice's option label.
struct Setting {
  Setting(std::string_view k, float v) : key(k), value(v) {}
  Setting(std::string_view k, const char* label) : key(k), option(label) {}

  std::string_view key;
  float value = 0.0f;
  std::string_view option;
};

class Voice {
 public:
  explicit Voice(rack::RackState& rack) : rack_(rack) {}

  Voice& enable(std::initializer_list<ModuleKind> kinds);
  Voice& disable(ModuleKind kind);
  Voice& set(ModuleKind kind, std::initializer_list<Setting> settings);
  Voice& level_db(float level);

 private:
  rack::RackState& rack_;
};

// A voice by name: what it changes in the default rack.
struct VoiceRecipe {
  std::string_view name;
  void (*apply)(Voice&);
};

// Applies the recipe with exactly this name and returns true, or returns
// false when none has it.
bool apply_recipe(std::span<const VoiceRecipe> recipes, std::string_view name, rack::RackState& rack);

}  // namespace engine::domain::preset::voice_builder
