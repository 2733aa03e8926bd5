/*
 * Writes factory voices into a rack through chained calls and ends the process when a recipe names
 * something the catalogue lacks. apply_recipe wraps the caller's rack in a Voice and runs the
 * matching recipe on it. Voice holds only a reference, so calls change that rack at once and
 * whatever a recipe doesn't mention keeps its earlier value.
 */
#include "rumble-kiln-engine/domain/preset/voice_builder.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "base/fatal.hpp"
#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"

namespace engine::domain::preset {
namespace {

// The code after the null checks in Voice::set dereferences the pointers, so it relies on this not
// returning.
[[noreturn]] void fatal_missing(const catalogue::ModuleDescriptor& module, std::string_view what,
                                std::string_view name) {
  rk::fatal(fmt::format("factory voice: module `{}` declares no {} `{}`", module.id, what, name));
}

}  // namespace

void set_voice_control(rack::RackState& rack, catalogue::ModuleKind kind, std::string_view key, float value) {
  const auto& module = catalogue::module_descriptor(kind);
  if (!rack::set_module_control(rack::rack_module(rack, kind).values, module, key, value)) {
    fatal_missing(module, "control", key);
  }
}

namespace voice_builder {

// Sets only the enabled flags; the chain, and so the processing order, stays as it is.
Voice& Voice::enable(std::initializer_list<ModuleKind> kinds) {
  for (ModuleKind kind : kinds) rack::rack_module(rack_, kind).enabled = true;
  return *this;
}

Voice& Voice::disable(ModuleKind kind) {
  rack::rack_module(rack_, kind).enabled = false;
  return *this;
}

Voice& Voice::set(ModuleKind kind, std::initializer_list<Setting> settings) {
  const auto& module = catalogue::module_descriptor(kind);
  for (const Setting& s : settings) {
    float value = s.value;
    // An option label is stored as its index in the choice's list: the third label gives 2.0.
    if (!s.option.empty()) {
      const auto* param = catalogue::find_module_param(module, s.key);
      if (param == nullptr) fatal_missing(module, "control", s.key);
      const auto* choice = param->choice();
      if (choice == nullptr) fatal_missing(module, "choice", s.key);
      std::size_t index = 0;
      while (index < choice->options.size() && choice->options[index] != s.option) {
        ++index;
      }
      if (index == choice->options.size()) fatal_missing(module, "option", s.option);
      value = static_cast<float>(index);
    }
    set_voice_control(rack_, kind, s.key, value);
  }
  return *this;
}

// Stored unclamped, unlike the controls; sanitize_rack_state is what limits it.
Voice& Voice::level_db(float level) {
  rack_.level_db = level;
  return *this;
}

bool apply_recipe(std::span<const VoiceRecipe> recipes, std::string_view name, rack::RackState& rack) {
  for (const VoiceRecipe& recipe : recipes) {
    if (recipe.name == name) {
      Voice voice(rack);
      recipe.apply(voice);
      return true;
    }
  }
  return false;
}

}  // namespace voice_builder
}  // namespace engine::domain::preset
