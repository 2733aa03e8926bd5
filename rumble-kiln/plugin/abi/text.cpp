#include "rumble-kiln/plugin/abi/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/utf8.hpp"

namespace rumble_kiln::plugin::abi {

void copy_char8_field(std::string_view text, char* field, std::size_t size) {
  if (size == 0) return;
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

namespace {

// Decodes one code point at `pos` and advances it; malformed input gives
// U+FFFD and consumes one byte.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t extra = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    cp = lead & 0x07;
  } else {
    ++pos;
    return 0xFFFD;
  }
  if (pos + extra >= text.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (std::size_t i = 1; i <= extra; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(pos + i) & 0x3F);
  }
  static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
  if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += extra + 1;
  return cp;
}

}  // namespace

void copy_utf16_field(std::string_view text, char16_t* field, std::size_t size) {
  if (size == 0) return;
  std::fill(field, field + size, u'\0');
  std::size_t out = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const char32_t cp = next_code_point(text, pos);
    const std::size_t units = cp >= 0x10000 ? 2 : 1;
    if (out + units > size - 1) break;
    if (units == 1) {
      field[out++] = static_cast<char16_t>(cp);
    } else {
      const char32_t v = cp - 0x10000;
      field[out++] = static_cast<char16_t>(0xD800 + (v >> 10));
      field[out++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
    }
  }
}

std::optional<std::string> host_text(const char16_t* text) {
  std::string out;
  for (std::size_t i = 0;; ++i) {
    if (i > 127) return std::nullopt;
    char32_t c = text[i];
    if (c == 0) break;
    if (i == 127) return std::nullopt;
    if (c >= 0xD800 && c <= 0xDBFF) {
      const char32_t low = text[i + 1];
      if (i + 1 >= 127 || low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return std::nullopt;
    }
    rk::append_utf8(out, static_cast<std::uint32_t>(c));
  }
  return out;
}

}  // namespace rumble_kiln::plugin::abi
