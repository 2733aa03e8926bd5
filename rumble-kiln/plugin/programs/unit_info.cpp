// The component's units and its one program list, "Voices": the 32 factory
// voices in catalogue order, then the user's voices in the bank's order (each
// call asks for the bank's listing, which is read again whenever the folder
// changed; an unreadable bank counts as empty).
// Program data is the voice's rack as a framed state blob. GUI thread.
#include <cstring>
#include <string>
#include <string_view>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln/plugin/abi/guard.hpp"
#include "rumble-kiln/plugin/abi/text.hpp"
#include "rumble-kiln/plugin/component.hpp"
#include "rumble-kiln/state/voice_bank.hpp"
#include "rumble-kiln/plugin/state/wire.hpp"

namespace rumble_kiln::plugin {

namespace catalogue = engine::domain::catalogue;
namespace preset = engine::domain::preset;
namespace bank = rumble_kiln::state;

namespace {

// Unit 0 is the root and unit 10 the master; the other 16 stand for module kinds 0 to 15, so this
// count, kMasterUnit and the arithmetic in unit_name have to change together.
constexpr std::int32_t kUnitCount = 18;
constexpr std::int32_t kMasterUnit = 10;
constexpr abi::ProgramListID kVoicesList = 0;
constexpr auto kFactoryCount = static_cast<std::int32_t>(preset::kFactoryVoiceCount);

// Expects a unit from 0 to kUnitCount - 1, which getUnitInfo checks before calling; a number
// outside would be cast to a module kind unchecked.
std::string_view unit_name(std::int32_t unit) {
  if (unit == 0) return "Rumble Kiln";
  if (unit == kMasterUnit) return "Master";
  // The root takes one number before the modules and the master another in their midst: unit 9 is
  // kind 8, while unit 11, past the master, is kind 9.
  const int kind = unit < kMasterUnit ? unit - 1 : unit - 2;
  return catalogue::module_descriptor(static_cast<catalogue::ModuleKind>(kind)).display_name;
}

std::string_view group_name(preset::VoiceGroup group) {
  // Indexed by the group's numeric value without a bounds check, so the names must stand in the
  // order of VoiceGroup's enumerators and a new group needs its name here.
  static constexpr std::string_view kNames[] = {"Studio", "Vintage", "Funk", "Rock", "Synth", "Space"};
  return kNames[static_cast<std::size_t>(group)];
}

bool is_program_attribute(const char* id) {
  return std::strcmp(id, "Style") == 0 || std::strcmp(id, "Category") == 0 || std::strcmp(id, "Instrument") == 0;
}

}  // namespace

std::int32_t PluginComponent::getUnitCount() noexcept { return kUnitCount; }

abi::tresult PluginComponent::getUnitInfo(std::int32_t index, abi::UnitInfo* info) noexcept {
  if (info == nullptr || index < 0 || index >= kUnitCount) return abi::kInvalidArgument;
  // A unit's id equals its index, so selectUnit can check ids against the same range. The tree has
  // one level: units 1 to 17 hang directly under the root, which alone carries the program list.
  info->id = index;
  info->parentUnitId = index == 0 ? abi::kNoParentUnitId : 0;
  abi::copy_utf16_field(unit_name(index), info->name, 128);
  info->programListId = index == 0 ? kVoicesList : -1;
  return abi::kResultOk;
}

std::int32_t PluginComponent::getProgramListCount() noexcept { return 1; }

abi::tresult PluginComponent::getProgramListInfo(std::int32_t list_index, abi::ProgramListInfo* info) noexcept {
  if (list_index != 0 || info == nullptr) return abi::kInvalidArgument;
  const auto users = bank::voice_bank_listing_or_empty();
  info->id = kVoicesList;
  abi::copy_utf16_field("Voices", info->name, 128);
  // The count holds for this listing only; the bank can change before the host asks for a name, so
  // the other methods check a user index against a listing of their own.
  info->programCount = kFactoryCount + static_cast<std::int32_t>(users->size());
  return abi::kResultOk;
}

abi::tresult PluginComponent::getProgramName(abi::ProgramListID list_id, std::int32_t index,
                                             abi::String128 name) noexcept {
  if (list_id != kVoicesList || name == nullptr || index < 0) return abi::kInvalidArgument;
  if (index < kFactoryCount) {
    abi::copy_utf16_field(preset::factory_voice_names()[static_cast<std::size_t>(index)], name, 128);
    return abi::kResultOk;
  }
  const auto users = bank::voice_bank_listing_or_empty();
  // With 32 factory voices, index 32 is user voice 0. The index is at least kFactoryCount here, so
  // the cast to unsigned cannot wrap.
  const auto user = static_cast<std::size_t>(index - kFactoryCount);
  if (user >= users->size()) return abi::kInvalidArgument;
  abi::copy_utf16_field((*users)[user].name, name, 128);
  return abi::kResultOk;
}

abi::tresult PluginComponent::getProgramInfo(abi::ProgramListID list_id, std::int32_t index, abi::CString attribute_id,
                                             abi::String128 value) noexcept {
  if (list_id != kVoicesList || attribute_id == nullptr || value == nullptr || index < 0) {
    return abi::kInvalidArgument;
  }
  if (index < kFactoryCount) {
    if (!is_program_attribute(attribute_id)) return abi::kResultFalse;
    const auto name = preset::factory_voice_names()[static_cast<std::size_t>(index)];
    abi::copy_utf16_field(group_name(preset::factory_voice_group(name)), value, 128);
    return abi::kResultOk;
  }
  const auto users = bank::voice_bank_listing_or_empty();
  // The index is checked before the attribute, so a user program past the end is an invalid
  // argument even when the attribute is unknown; an unknown attribute of an existing program gives
  // kResultFalse.
  if (static_cast<std::size_t>(index - kFactoryCount) >= users->size()) return abi::kInvalidArgument;
  if (!is_program_attribute(attribute_id)) return abi::kResultFalse;
  abi::copy_utf16_field("User", value, 128);
  return abi::kResultOk;
}

abi::tresult PluginComponent::hasProgramPitchNames(abi::ProgramListID, std::int32_t) noexcept {
  return abi::kResultFalse;
}

abi::tresult PluginComponent::getProgramPitchName(abi::ProgramListID, std::int32_t, std::int16_t,
                                                  abi::String128) noexcept {
  return abi::kInvalidArgument;
}

abi::UnitID PluginComponent::getSelectedUnit() noexcept { return selected_unit_.load(std::memory_order_relaxed); }

abi::tresult PluginComponent::selectUnit(abi::UnitID unit_id) noexcept {
  if (unit_id < 0 || unit_id >= kUnitCount) return abi::kInvalidArgument;
  // Relaxed order is enough, since the id is a lone value that publishes no other data.
  selected_unit_.store(unit_id, std::memory_order_relaxed);
  return abi::kResultOk;
}

abi::tresult PluginComponent::getUnitByBus(abi::MediaType, abi::BusDirection, std::int32_t, std::int32_t,
                                           abi::UnitID* unit_id) noexcept {
  // The bus arguments are ignored: whatever the bus, the answer is the root unit.
  if (unit_id == nullptr) return abi::kInvalidArgument;
  *unit_id = 0;
  return abi::kResultOk;
}

abi::tresult PluginComponent::setUnitProgramData(std::int32_t, std::int32_t, abi::IBStream*) noexcept {
  return abi::kInvalidArgument;
}

abi::tresult PluginComponent::programDataSupported(abi::ProgramListID list_id) noexcept {
  return list_id == kVoicesList ? abi::kResultOk : abi::kResultFalse;
}

abi::tresult PluginComponent::getProgramData(abi::ProgramListID list_id, std::int32_t index,
                                             abi::IBStream* data) noexcept {
  if (list_id != kVoicesList || data == nullptr || index < 0) return abi::kInvalidArgument;
  // Reading files and allocating can throw, and an exception leaving this noexcept method would
  // terminate the process, so the work runs inside guarded.
  return abi::guarded(abi::kResultFalse, [&] {
    RackState rack;
    if (index < kFactoryCount) {
      const auto voice = preset::factory_voice_state(preset::factory_voice_names()[static_cast<std::size_t>(index)]);
      if (!voice) return abi::kResultFalse;
      rack = *voice;
    } else {
      const auto users = bank::voice_bank_listing_or_empty();
      const auto user = static_cast<std::size_t>(index - kFactoryCount);
      if (user >= users->size()) return abi::kInvalidArgument;
      // The file may have gone or changed since it was listed; failing to read or convert it gives
      // kResultFalse, distinct from the invalid argument of an index out of range.
      const auto document = bank::read_voice_file((*users)[user].path);
      if (!document) return abi::kResultFalse;
      const auto converted = preset::rack_state_from_preset(*document);
      if (!converted) return abi::kResultFalse;
      rack = *converted;
    }
    // The rack is complete before anything is written, so a failed lookup or conversion leaves the
    // host's stream untouched.
    return state::write_state_stream(data, state::state_writer(rack));
  });
}

abi::tresult PluginComponent::setProgramData(abi::ProgramListID, std::int32_t, abi::IBStream*) noexcept {
  return abi::kNotImplemented;
}

}  // namespace rumble_kiln::plugin
