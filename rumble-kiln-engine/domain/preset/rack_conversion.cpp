/*
 * Translates between a preset document, keyed by text ids, and a rack, indexed by module kind and
 * control position, with the catalogue as the dictionary in both directions. Reading overlays the
 * module entries on a default rack, then the chain, then the master section, and sanitises at the
 * end; the first bad id or key stops it. Writing may leave out values equal to a default, so both
 * directions must agree on what the defaults are.
 */
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"

#include <cmath>
#include <vector>

#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"

namespace engine::domain::preset {
namespace {

using catalogue::ModuleDescriptor;
using catalogue::ModuleKind;
using fx_core::output::PeakGuardSettings;
using rack::RackState;

// Controls after this many are written only when they differ from their
// defaults: the octave and envelope modules grew their later controls, and
// files keep listing only the first ones while the rest are untouched.
std::size_t always_written_controls(ModuleKind kind) {
  // A control at or past the returned index is skipped while it holds its default. With 2 for the
  // octave module, positions 0 and 1 are always written and position 2 onward only when changed;
  // the slot count as fallback means nothing is skipped for other modules.
  switch (kind) {
    case ModuleKind::kOctave: return 2;
    case ModuleKind::kEnvelope: return 6;
    default: return catalogue::kModuleValueSlots;
  }
}

float finite_or(float value, float fallback) { return std::isfinite(value) ? value : fallback; }

// Starts from a full copy so that fields other than the four checked here pass through unchanged.
PeakGuardSettings writable_guard(const PeakGuardSettings& guard) {
  const PeakGuardSettings defaults;
  PeakGuardSettings out = guard;
  out.ceiling_db = finite_or(guard.ceiling_db, defaults.ceiling_db);
  out.release_ms = finite_or(guard.release_ms, defaults.release_ms);
  out.hold_ms = finite_or(guard.hold_ms, defaults.hold_ms);
  out.adaptive_percent = finite_or(guard.adaptive_percent, defaults.adaptive_percent);
  return out;
}

}  // namespace

rk::expected<RackState, PresetError> rack_state_from_preset(const PresetDocument& document) {
  if (document.schema_version != kPresetSchemaVersion) {
    return rk::unexpected<PresetError>(PresetSchemaMismatch{document.schema_version, kPresetSchemaVersion});
  }
  RackState rack = rack::default_rack_state();

  for (const auto& [id, wire] : document.modules) {
    const ModuleDescriptor* module = catalogue::module_descriptor_by_id(id);
    if (module == nullptr) return rk::unexpected<PresetError>(UnknownModule{id});
    rack::ModuleBlock& block = rack::rack_module(rack, module->kind());
    for (const auto& [key, value] : wire.controls) {
      const auto index = catalogue::module_param_index(*module, key);
      // Tests whether a position was found, not its value: position 0 is a valid control.
      if (!index) {
        return rk::unexpected<PresetError>(UndeclaredControl{id, key});
      }
      block.values[*index] = catalogue::param_clamp_plain(module->controls[*index], value);
    }
    block.enabled = wire.enabled;
  }

  if (document.chain) {
    std::vector<ModuleKind> kinds;
    kinds.reserve(document.chain->size());
    for (const auto& id : *document.chain) {
      const ModuleDescriptor* module = catalogue::module_descriptor_by_id(id);
      if (module == nullptr) return rk::unexpected<PresetError>(UnknownModule{id});
      kinds.push_back(module->kind());
    }
    rack.chain = rack::rack_chain_from_kinds(kinds);
    // Has to follow the module entries, because it overrides them: a module stored as enabled but
    // absent from the chain ends up disabled. The cast relies on kinds being numbered from 0
    // without gaps.
    for (std::size_t i = 0; i < catalogue::kModuleCount; ++i) {
      const auto kind = static_cast<ModuleKind>(i);
      if (!rack::rack_chain_contains(rack.chain, kind)) {
        rack::rack_module(rack, kind).enabled = false;
      }
    }
  }

  rack.level_db = document.master.level_db;
  rack.limiter = document.master.limiter;
  rack.guard = document.master.guard.value_or(PeakGuardSettings{});
  // Comes last so that it also covers the master values, which are copied above without clamping.
  rack::sanitize_rack_state(rack);
  return rack;
}

PresetDocument preset_from_rack_state(const RackState& rack, std::string_view name) {
  PresetDocument document;
  document.name = std::string(name);

  const auto chain = rack::rack_chain_kinds(rack.chain);
  const RackState defaults = rack::default_rack_state();
  const auto default_chain = rack::rack_chain_kinds(defaults.chain);
  // Order counts, not just membership: the default modules in another order still get a written
  // chain.
  if (!std::equal(chain.begin(), chain.end(), default_chain.begin(), default_chain.end())) {
    std::vector<std::string> ids;
    ids.reserve(chain.size());
    for (ModuleKind kind : chain) {
      ids.emplace_back(catalogue::module_descriptor(kind).id);
    }
    document.chain = std::move(ids);
  }

  for (const ModuleDescriptor& module : catalogue::module_catalogue()) {
    const ModuleKind kind = module.kind();
    if (!rack::rack_module_in_use(rack, kind)) continue;
    const rack::ModuleBlock& block = rack::rack_module(rack, kind);
    ModuleWire wire;
    wire.enabled = block.enabled;
    const std::size_t always = always_written_controls(kind);
    for (std::size_t i = 0; i < module.controls.size(); ++i) {
      const auto& param = module.controls[i];
      // Replaced before the comparison because NaN equals nothing: a NaN at octave position 2
      // becomes the default and is then left out.
      const float value = finite_or(block.values[i], param.default_value);
      if (i >= always && value == param.default_value) continue;
      insert_replacing(wire.controls, std::string(param.key), value);
    }
    insert_replacing(document.modules, std::string(module.id), std::move(wire));
  }

  document.master.level_db = finite_or(rack.level_db, 0.0f);
  document.master.limiter = rack.limiter;
  const PeakGuardSettings guard = writable_guard(rack.guard);
  // Compares the cleaned copy, so a guard that differed from the defaults only by a NaN hold time
  // is not written.
  if (!(guard == PeakGuardSettings{})) document.master.guard = guard;
  return document;
}

}  // namespace engine::domain::preset
