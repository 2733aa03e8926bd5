/*
 * Turns stored words and numbers into usable values and back. Reading is lenient: a rate, buffer
 * size or appearance word that is not listed falls back to a default instead of failing. The order
 * of kModes and kAccents is the numbering of the packed word, so it must agree with the numbers in
 * appearance_from_strings.
 */
#include "rumble-kiln/state/stored_settings.hpp"

#include <algorithm>
#include <array>

namespace rumble_kiln::state {

namespace preset = engine::domain::preset;

namespace {

constexpr std::array<std::uint32_t, 5> kRates = {44100, 48000, 88200, 96000, 192000};
constexpr std::array<std::uint32_t, 5> kBuffers = {64, 128, 256, 512, 1024};
constexpr std::array<std::string_view, 3> kModes = {"system", "light", "dark"};
constexpr std::array<std::string_view, 4> kAccents = {"blue", "teal", "amber", "graphite"};

template <std::size_t N>
bool listed(const std::array<std::uint32_t, N>& values, std::uint32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

StoredAudio stored_audio_normalized(const StoredAudio& audio) {
  StoredAudio out = audio;
  // The two are judged apart: 44000 with 512 frames becomes 48000 with 512.
  if (!listed(kRates, out.sample_rate)) out.sample_rate = 48000;
  if (!listed(kBuffers, out.buffer_frames)) out.buffer_frames = 256;
  return out;
}

void stored_audio_clone(StoredAudio& target, const StoredAudio& source) { target = source; }

PackedAppearance appearance_from_strings(const std::optional<std::string>& appearance,
                                         const std::optional<std::string>& accent) {
  // Dark and amber stand unless a word matches; a missing word equals none of them. "light" with
  // "graphite" packs to 0x03010001.
  std::uint8_t mode = 2;
  if (appearance == "system") mode = 0;
  if (appearance == "light") mode = 1;
  std::uint8_t preset = 2;
  if (accent == "blue") preset = 0;
  if (accent == "teal") preset = 1;
  if (accent == "graphite") preset = 3;
  return pack_appearance(1, 0, mode, preset);
}

PackedAppearance appearance_of_settings(const StoredSettings& settings) {
  return appearance_from_strings(settings.appearance.appearance, settings.appearance.accent);
}

void store_appearance_strings(StoredAppearance& stored, PackedAppearance word) {
  // The byte can exceed the list, so it is capped at the last entry: mode 7 is written as "dark",
  // accent 9 as "graphite".
  stored.appearance = std::string(kModes[std::min<std::size_t>(appearance_mode(word), kModes.size() - 1)]);
  stored.accent = std::string(kAccents[std::min<std::size_t>(appearance_accent(word), kAccents.size() - 1)]);
}

StoredVoice stored_voice_new(std::string_view name, VoiceBank bank) {
  return StoredVoice{std::string(name), std::string(bank == VoiceBank::kFactory ? "factory" : "user")};
}

bool stored_voice_matches(const StoredVoice& voice, std::string_view name, std::optional<VoiceBank> bank) {
  // A record without a bank matches only when the caller also passes none, not a factory or user
  // voice of that name.
  const std::optional<VoiceBank> own = voice.bank ? preset::parse_voice_bank(*voice.bank) : std::nullopt;
  return voice.name == name && own == bank;
}

}  // namespace rumble_kiln::state
