/*
 * Lists the built-in voices with their groups and builds a voice's rack on request. Names and
 * groups come from one constant table, while a rack is made afresh on each call by the two builder
 * functions. Table and builders are tied by the name alone, so renaming a voice means changing
 * both.
 */
#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"

#include <array>

namespace engine::domain::preset {
namespace {

struct ListedVoice {
  std::string_view name;
  VoiceGroup group;
};

using enum VoiceGroup;

// A list shorter than kFactoryVoiceCount would still compile and end in nameless kStudio entries;
// a longer one would not compile.
constexpr ListedVoice kListed[kFactoryVoiceCount] = {
    {"Studio DI", kStudio},       {"Finger Warmth", kStudio},     {"Modern Session", kStudio},
    {"Broadcast Tight", kStudio}, {"Jazz Upright", kStudio},      {"Pop Pocket", kStudio},
    {"Sixties Round", kVintage},  {"Flip-Top Classic", kVintage}, {"Soul Flatwound", kVintage},
    {"Reggae Dub Low", kVintage}, {"Picked Eighties", kVintage},  {"Tweed Blues", kVintage},
    {"Slap Bright", kFunk},       {"Funk Filter", kFunk},         {"Velvet Slap", kFunk},
    {"Disco Octave", kFunk},      {"Rubber Quack", kFunk},        {"Neo-Soul Silk", kFunk},
    {"Rock Drive", kRock},        {"Stack Crunch", kRock},        {"Dark Split Grit", kRock},
    {"Modern Metal", kRock},      {"Punk Pick Bite", kRock},      {"Stoner Doom", kRock},
    {"Fuzz Sub", kSynth},         {"Analog Sub-Octave", kSynth},  {"Acid Sweep Bass", kSynth},
    {"Electro Pulse", kSynth},    {"Deep Sub-2", kSynth},         {"Ambient Sub", kSpace},
    {"Chorus Fretless", kSpace},  {"Dub Echo Space", kSpace},
};

// Built at compile time with static storage, so the span from factory_voice_names stays valid for
// the whole run.
constexpr auto kNames = [] {
  std::array<std::string_view, kFactoryVoiceCount> names{};
  for (std::size_t i = 0; i < kFactoryVoiceCount; ++i) names[i] = kListed[i].name;
  return names;
}();

}  // namespace

std::span<const std::string_view, kFactoryVoiceCount> factory_voice_names() { return kNames; }

VoiceGroup factory_voice_group(std::string_view name) {
  for (const ListedVoice& voice : kListed) {
    if (voice.name == name) return voice.group;
  }
  return VoiceGroup::kSpace;
}

std::optional<rack::RackState> factory_voice_state(std::string_view name) {
  rack::RackState rack = rack::default_rack_state();
  // The second builder runs only if the first does not know the name, and then still finds the
  // default rack untouched.
  if (!build_studio_vintage_voice(name, rack) && !build_rock_synth_voice(name, rack)) {
    return std::nullopt;
  }
  rack::sanitize_rack_state(rack);
  return rack;
}

}  // namespace engine::domain::preset
