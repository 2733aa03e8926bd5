/*
 * Moves voices between single files and the user's bank. An import reads the document, turns it
 * into a rack, settles on a name and saves the result to the bank, while an export turns a rack
 * into a document and writes it to the given path. Both trim the name with the same Unicode-aware
 * function and fall back to another name when nothing is left. Failures are returned to the caller
 * and not shown here.
 */
#include "rumble-kiln/state/voice/voice_files.hpp"

#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::state::voice {

namespace {

namespace preset = engine::domain::preset;

constexpr std::string_view kRackExtension = ".json";

// Decodes one UTF-8 sequence at `at`; nothing for a malformed one.
std::optional<char32_t> decode_at(std::string_view s, std::size_t at, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(s[at]);
  if (b0 < 0x80) {
    length = 1;
    return b0;
  }
  const std::size_t n = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  // Refuses a stray continuation byte, a sequence cut off by the end of the text, and bytes that
  // aren't valid UTF-8, in that order, so substr stays within the text.
  if (n == 0 || at + n > s.size() || !is_valid_utf8(s.substr(at, n))) return std::nullopt;
  char32_t c = b0 & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3F);
  length = n;
  return c;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The last character's start, scanning back over continuation bytes.
std::size_t last_char_start(std::string_view s) {
  // Needs a text that isn't empty; trim_white_space checks this before each call.
  std::size_t at = s.size() - 1;
  while (at > 0 && s.size() - at < 4 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at;
}

bool ends_with(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// The name an imported file gets when its document names none.
std::string name_from_file_name(const std::filesystem::path& path) {
  const std::string file = path.filename().string();
  if (!is_valid_utf8(file)) return "Imported Voice";
  std::string_view stem = file;
  if (ends_with(stem, kVoiceFileExtension)) {
    stem.remove_suffix(kVoiceFileExtension.size());
  } else if (ends_with(stem, kRackExtension)) {
    stem.remove_suffix(kRackExtension.size());
  }
  return std::string(stem);
}

}  // namespace

// The result points into `text` and copies nothing, so it must not outlive the caller's
// characters.
std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    std::size_t n = 0;
    const auto c = decode_at(text, 0, n);
    if (!c || !is_white_space(*c)) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    const std::size_t at = last_char_start(text);
    std::size_t n = 0;
    const auto c = decode_at(text, at, n);
    // Stops if the last character found doesn't end where the text ends, as with a stray
    // continuation byte after a space.
    if (!c || at + n != text.size() || !is_white_space(*c)) break;
    text.remove_suffix(n);
  }
  return text;
}

rk::expected<std::pair<RackState, std::string>, PresetError> import_voice_file(const std::filesystem::path& path) {
  auto document = read_voice_file(path);
  if (!document) return rk::unexpected(document.error());
  auto rack = preset::rack_state_from_preset(*document);
  if (!rack) return rk::unexpected(rack.error());
  // This view points into the document, which stays alive until the name has been copied below.
  const std::string_view named = trim_white_space(document->name);
  const std::string name = named.empty() ? name_from_file_name(path) : std::string(named);
  auto saved = save_voice_to_bank(name, *rack);
  if (!saved) return rk::unexpected(saved.error());
  // Hands back the name as the bank stored it, so the caller can refer to the saved voice.
  return std::pair{*rack, std::move(*saved)};
}

rk::expected<std::filesystem::path, PresetError> export_voice_file(const std::filesystem::path& path,
                                                                   std::string_view voice_name, const RackState& rack) {
  const std::string_view trimmed = trim_white_space(voice_name);
  const std::string_view name = trimmed.empty() ? std::string_view("Custom Voice") : trimmed;
  return write_voice_document(path, preset::preset_from_rack_state(rack, name));
}

}  // namespace rumble_kiln::state::voice
