#pragma once
// Names under which voices are stored, and the words that name a voice bank.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine::domain::preset {

// Longest stored voice name, in characters (code points, not bytes).
inline constexpr std::size_t kVoiceNameMaxChars = 96;

// The name under which a voice is stored: every character that is not a
// Unicode letter or digit, a space, "-", "." or "_" becomes "-"; white space
// at both ends is trimmed; the result is cut to its first 96 characters and
// trimmed again; an empty result becomes "Untitled". Bytes that are not valid
// UTF-8 count as characters to replace.
std::string clean_voice_name(std::string_view name);

// How clean_voice_name changed the name as entered, for the message that
// reports an import or save under a changed name; nothing when unchanged.
std::optional<std::string> voice_name_change_note(std::string_view name);

enum class VoiceBank : unsigned char { kFactory, kUser };

// "factory" or "user", matched exactly; any other text gives nothing.
std::optional<VoiceBank> parse_voice_bank(std::string_view text);

}  // namespace engine::domain::preset
