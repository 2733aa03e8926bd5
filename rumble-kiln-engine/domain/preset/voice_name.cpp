/*
 * Turns entered text into a storable voice name and says in words what was changed. Names are
 * decoded from UTF-8 to code points first, so the length limit and the replacements work on
 * characters and not on bytes. The cleaner and the note share is_kept, which keeps the characters
 * reported in step with those replaced.
 */
#include "rumble-kiln-engine/domain/preset/voice_name.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace engine::domain::preset {
namespace {

// Negative, so it can't collide with a code point and every c < 0 test catches it.
constexpr UChar32 kInvalid = -1;

// The code points of a UTF-8 text; an invalid byte becomes kInvalid.
std::vector<UChar32> decode(std::string_view text) {
  std::vector<UChar32> out;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // Moves i forward even on an ill-formed sequence, so the loop ends.
    U8_NEXT(bytes, i, length, c);
    out.push_back(c < 0 ? kInvalid : c);
  }
  return out;
}

void append_utf8(std::string& out, UChar32 c) {
  // U8_APPEND_UNSAFE doesn't check its argument, so the invalid marker must become U+FFFD before
  // it.
  if (c < 0) c = 0xFFFD;
  std::uint8_t buf[U8_MAX_LENGTH];
  std::int32_t n = 0;
  U8_APPEND_UNSAFE(buf, n, c);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

bool is_letter_or_digit(UChar32 c) {
  if (c < 0) return false;
  // Combining accents such as U+0301 are not alphabetic: "e" followed by U+0301 cleans to "e-",
  // while the single character U+00E9 is kept.
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_kept(UChar32 c) { return c == ' ' || c == '-' || c == '.' || c == '_' || is_letter_or_digit(c); }

bool is_white(UChar32 c) { return c >= 0 && u_isUWhiteSpace(c); }

void trim(std::vector<UChar32>& chars) {
  const auto first = std::find_if_not(chars.begin(), chars.end(), is_white);
  chars.erase(chars.begin(), first);
  while (!chars.empty() && is_white(chars.back())) chars.pop_back();
}

std::string encode(const std::vector<UChar32>& chars) {
  std::string out;
  for (UChar32 c : chars) append_utf8(out, c);
  return out;
}

// A text in double quotes with a backslash before a quote or backslash and
// control characters escaped.
std::string quoted(const std::vector<UChar32>& chars) {
  std::string out = "\"";
  for (UChar32 c : chars) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c >= 0 && u_charType(c) == U_CONTROL_CHAR) {
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
        } else {
          append_utf8(out, c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace

std::string clean_voice_name(std::string_view name) {
  std::vector<UChar32> chars = decode(name);
  for (UChar32& c : chars) {
    if (!is_kept(c)) c = '-';
  }
  // Replacement has already run, so a leading tab is now "-" and stays; only plain spaces are left
  // to trim.
  trim(chars);
  if (chars.size() > kVoiceNameMaxChars) chars.resize(kVoiceNameMaxChars);
  // The cut can leave a space at the new end: 95 letters, a space and more letters end up as 95
  // characters.
  trim(chars);
  if (chars.empty()) return "Untitled";
  return encode(chars);
}

std::optional<std::string> voice_name_change_note(std::string_view name) {
  // Below, the first cause that applies is reported alone: a name both replaced and cut mentions
  // only the replacement.
  if (clean_voice_name(name) == name) return std::nullopt;
  const std::vector<UChar32> chars = decode(name);
  std::vector<UChar32> replaced;
  for (UChar32 c : chars) {
    // Invalid bytes share one marker, so they are listed once however many there are.
    if (!is_kept(c) && std::find(replaced.begin(), replaced.end(), c) == replaced.end()) {
      replaced.push_back(c);
    }
  }
  if (!replaced.empty()) {
    return fmt::format("with {} replaced by \"-\"", quoted(replaced));
  }
  if (chars.size() <= kVoiceNameMaxChars) {
    return std::string("without the spaces at either end");
  }
  return fmt::format("shortened to {} characters", kVoiceNameMaxChars);
}

std::optional<VoiceBank> parse_voice_bank(std::string_view text) {
  if (text == "factory") return VoiceBank::kFactory;
  if (text == "user") return VoiceBank::kUser;
  return std::nullopt;
}

}  // namespace engine::domain::preset
