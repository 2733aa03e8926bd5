/*
 * Writes a settings record as indented text and reads such text back. The writer appends each
 * member by hand, with commas, line breaks and closing braces as literals between the calls.
 * SettingsReader builds on the shared Reader: read_record gets a shape and a callback that takes a
 * member's position and reads its value into the matching field. The last voice is parsed into a
 * generic Value first, because it may take several forms. parse_stored_settings returns either the
 * whole record or the reader's error text.
 */
#include "rumble-kiln/state/stored_json.hpp"

#include <locale.h>
#include <stdlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "rumble-kiln-engine/domain/preset/json_text.hpp"
#include "base/strict_json.hpp"

namespace rumble_kiln::state {

namespace {

// ---------------------------------------------------------------------------
// Writer

void append_optional_string(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    engine::domain::preset::append_json_string(out, *text);
  } else {
    out += "null";
  }
}

// Appends indentation, quoted key and colon, but no separator: the caller puts the comma and line
// break between members. At level 2, "input" comes after four spaces. The key is not escaped, so
// it must be plain text such as the literals used here.
void append_member(std::string& out, int level, std::string_view key) {
  out.append(static_cast<std::size_t>(level) * 2, ' ');
  out += '"';
  out += key;
  out += "\": ";
}

// ---------------------------------------------------------------------------
// Reader

using namespace rk::strict_json;

constexpr std::string_view kUntaggedWritten = "data did not match any variant of untagged enum Written";

// The position in this list is the number the callback in read_settings switches on, and the two
// flag arrays below run parallel to it. A member added or moved here must be changed in all of
// them.
constexpr std::array<std::string_view, 4> kSettingsMembers = {"schemaVersion", "audio", "lastPreset", "appearance"};
constexpr std::array<bool, 4> kSettingsObject = {true, true, false, false};
constexpr std::array<bool, 4> kSettingsArray = {true, true, false, false};
constexpr std::array<std::string_view, 4> kAudioMembers = {"input", "output", "sampleRate", "bufferFrames"};
constexpr std::array<bool, 4> kAudioObject = {false, false, true, true};
constexpr std::array<bool, 4> kAudioArray = {true, true, true, true};
constexpr std::array<std::string_view, 2> kVoiceMembers = {"name", "bank"};
constexpr std::array<std::string_view, 2> kAppearanceMembers = {"appearance", "accent"};
constexpr std::array<bool, 2> kAppearanceRequired = {false, false};

const RecordShape kSettingsShape{"StoredSettings", kSettingsMembers, kSettingsObject, kSettingsArray};
const RecordShape kAudioShape{"StoredAudio", kAudioMembers, kAudioObject, kAudioArray};
const RecordShape kAppearanceShape{"StoredAppearance", kAppearanceMembers, kAppearanceRequired, kAppearanceRequired};

class SettingsReader : public Reader {
 public:
  explicit SettingsReader(std::string_view text) : Reader(text) {}

  bool read_settings(StoredSettings& out) {
    return read_record(kSettingsShape, [&](std::size_t member) {
      switch (member) {
        case 0: return read_u32(out.schema_version);
        case 1: return read_audio(out.audio);
        case 2: return read_last_preset(out.last_preset);
        default: return read_appearance(out.appearance);
      }
    });
  }

  bool read_audio(StoredAudio& out) {
    // Starts from the defaults, so a member the text leaves out does not keep an older value of
    // out.
    out = StoredAudio{};
    return read_record(kAudioShape, [&](std::size_t member) {
      switch (member) {
        case 0: return read_optional_string(out.input);
        case 1: return read_optional_string(out.output);
        case 2: return read_u32(out.sample_rate);
        default: return read_u32(out.buffer_frames);
      }
    });
  }

  bool read_appearance(StoredAppearance& out) {
    out = StoredAppearance{};
    return read_record(kAppearanceShape, [&](std::size_t member) {
      return read_optional_string(member == 0 ? out.appearance : out.accent);
    });
  }

  static bool optional_string_from(const Value& value, std::optional<std::string>& out) {
    // Null clears the target, while a number, list or other non-text value is refused and leaves
    // it unchanged.
    if (std::holds_alternative<std::monostate>(value.data)) {
      out.reset();
      return true;
    }
    const auto* text = std::get_if<std::string>(&value.data);
    if (text == nullptr) return false;
    out = *text;
    return true;
  }

  // The voice record in its object or array form, as strictly as any record.
  static bool voice_from(const Value& value, StoredVoice& out) {
    out = StoredVoice{};
    if (const auto* items = std::get_if<ValueList>(&value.data)) {
      // One or two items: ["Loop"] gives a name without a bank, ["Loop", "user"] gives both, and
      // an empty list is refused before item 0 is touched.
      if (items->empty() || items->size() > kVoiceMembers.size()) return false;
      const auto* name = std::get_if<std::string>(&(*items)[0].data);
      if (name == nullptr) return false;
      out.name = *name;
      return items->size() < 2 || optional_string_from((*items)[1], out.bank);
    }
    const auto* entries = std::get_if<ValueMap>(&value.data);
    if (entries == nullptr) return false;
    bool have_name = false;
    bool have_bank = false;
    for (const auto& [key, member] : *entries) {
      // Keys may come in either order. A second "name" finds have_name set, matches neither branch
      // and is refused like an unknown key; the same holds for "bank".
      if (key == "name" && !have_name) {
        const auto* name = std::get_if<std::string>(&member.data);
        if (name == nullptr) return false;
        out.name = *name;
        have_name = true;
      } else if (key == "bank" && !have_bank) {
        if (!optional_string_from(member, out.bank)) return false;
        have_bank = true;
      } else {
        return false;
      }
    }
    return have_name;
  }

  // null, a bare name, or a voice record.
  bool read_last_preset(std::optional<StoredVoice>& out) {
    // Null is taken here, before the generic parse, because voice_from would refuse it. The n is
    // consumed first, so only the rest of the word is left to match.
    if (skip_ws() == 'n') {
      eat();
      out.reset();
      return ident("ull");
    }
    Value value;
    if (!read_value(value)) return false;
    if (const auto* name = std::get_if<std::string>(&value.data)) {
      out = StoredVoice{*name, std::nullopt};
      return true;
    }
    // Filled aside, so out is untouched when the record is refused. voice_from answers only yes or
    // no, so its refusals all end in the same message.
    StoredVoice voice;
    if (!voice_from(value, voice)) return fail(kUntaggedWritten);
    out = std::move(voice);
    return true;
  }
};

}  // namespace

std::string stored_settings_json(const StoredSettings& settings) {
  std::string out = "{\n";
  append_member(out, 1, "schemaVersion");
  out += std::to_string(settings.schema_version);
  out += ",\n";
  append_member(out, 1, "audio");
  out += "{\n";
  append_member(out, 2, "input");
  append_optional_string(out, settings.audio.input);
  out += ",\n";
  append_member(out, 2, "output");
  append_optional_string(out, settings.audio.output);
  out += ",\n";
  append_member(out, 2, "sampleRate");
  out += std::to_string(settings.audio.sample_rate);
  out += ",\n";
  append_member(out, 2, "bufferFrames");
  out += std::to_string(settings.audio.buffer_frames);
  out += "\n  },\n";
  append_member(out, 1, "lastPreset");
  if (settings.last_preset) {
    out += "{\n";
    append_member(out, 2, "name");
    engine::domain::preset::append_json_string(out, settings.last_preset->name);
    // Without a bank the member is left out rather than written as null; the comma belongs to the
    // bank and goes with it.
    if (settings.last_preset->bank) {
      out += ",\n";
      append_member(out, 2, "bank");
      engine::domain::preset::append_json_string(out, *settings.last_preset->bank);
    }
    out += "\n  }";
  } else {
    out += "null";
  }
  out += ",\n";
  append_member(out, 1, "appearance");
  out += "{\n";
  append_member(out, 2, "appearance");
  append_optional_string(out, settings.appearance.appearance);
  out += ",\n";
  append_member(out, 2, "accent");
  append_optional_string(out, settings.appearance.accent);
  out += "\n  }\n}";
  return out;
}

rk::expected<StoredSettings, std::string> parse_stored_settings(std::string_view text) {
  SettingsReader reader(text);
  StoredSettings settings;
  // end() runs only after the record was read, and catches text left behind it. On failure the
  // partly filled settings are dropped.
  if (!reader.read_settings(settings) || !reader.end()) return rk::unexpected(reader.error_text());
  return settings;
}

}  // namespace rumble_kiln::state
