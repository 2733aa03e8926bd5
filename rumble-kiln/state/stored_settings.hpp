#pragma once
// The content of settings.json, shared by the standalone program and the
// plug-in editor, and the mapping of its appearance words to the kit's packed
// appearance word. Unknown words, rates and buffer sizes are kept as read and
// interpreted only when used.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rumble-kiln-engine/domain/preset/voice_name.hpp"

namespace rumble_kiln::state {

inline constexpr std::uint32_t kSettingsSchemaVersion = 1;

struct StoredAudio {
  std::optional<std::string> input;   // capture device name; none = system default
  std::optional<std::string> output;  // playback device name; none = system default
  std::uint32_t sample_rate = 48000;  // as stored; snapped when used
  std::uint32_t buffer_frames = 256;  // as stored; snapped when used
  bool operator==(const StoredAudio&) const = default;
};

struct StoredVoice {
  std::string name;                 // the voice's name exactly as shown
  std::optional<std::string> bank;  // "factory", "user", or anything read
  bool operator==(const StoredVoice&) const = default;
};

struct StoredAppearance {
  std::optional<std::string> appearance;  // "system", "light", "dark"
  std::optional<std::string> accent;      // "blue", "teal", "amber", "graphite"
  bool operator==(const StoredAppearance&) const = default;
};

// Default-constructed: the record used when the file is missing or rejected.
struct StoredSettings {
  std::uint32_t schema_version = kSettingsSchemaVersion;
  StoredAudio audio;
  std::optional<StoredVoice> last_preset;
  StoredAppearance appearance;
  bool operator==(const StoredSettings&) const = default;
};

// The kit's appearance word: byte 0 density (1 comfortable), byte 1 reduced
// motion, byte 2 mode (0 system, 1 light, 2 dark), byte 3 accent preset
// (0 blue, 1 teal, 2 amber, 3 graphite).
using PackedAppearance = std::uint32_t;

constexpr PackedAppearance pack_appearance(std::uint8_t density, std::uint8_t reduced_motion, std::uint8_t mode,
                                           std::uint8_t accent) {
  return static_cast<PackedAppearance>(density) | static_cast<PackedAppearance>(reduced_motion) << 8 |
         static_cast<PackedAppearance>(mode) << 16 | static_cast<PackedAppearance>(accent) << 24;
}
constexpr std::uint8_t appearance_mode(PackedAppearance word) { return static_cast<std::uint8_t>(word >> 16); }
constexpr std::uint8_t appearance_accent(PackedAppearance word) { return static_cast<std::uint8_t>(word >> 24); }

// A sample rate of 44100, 48000, 88200, 96000 or 192000 and a buffer of 64,
// 128, 256, 512 or 1024 frames are kept; any other becomes 48000 / 256.
StoredAudio stored_audio_normalized(const StoredAudio& audio);
// Replaces the target's four values by the source's.
void stored_audio_clone(StoredAudio& target, const StoredAudio& source);

// Exact, case-sensitive words: "system" 0, "light" 1, anything else dark;
// "blue" 0, "teal" 1, "graphite" 3, anything else amber. Density is always
// comfortable and reduced motion off.
PackedAppearance appearance_from_strings(const std::optional<std::string>& appearance,
                                         const std::optional<std::string>& accent);
PackedAppearance appearance_of_settings(const StoredSettings& settings);
// Writes the word's mode and accent back as their names.
void store_appearance_strings(StoredAppearance& stored, PackedAppearance word);

using engine::domain::preset::VoiceBank;

StoredVoice stored_voice_new(std::string_view name, VoiceBank bank);
// Names equal byte for byte and the record's bank kind (none without a bank
// or with an unknown word) equal to `bank`.
bool stored_voice_matches(const StoredVoice& voice, std::string_view name, std::optional<VoiceBank> bank);

}  // namespace rumble_kiln::state
