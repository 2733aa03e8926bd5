#pragma once
// UTF-8 scanning for the kit's text services: validation and stepping over
// whole Unicode scalar values. Allocation-free.
#include <cstddef>
#include <string_view>

namespace orvix_kit::i18n {

// The length in bytes of the well-formed scalar starting at text[pos], or 0
// when the bytes there are not one (a stray continuation byte, a truncated or
// overlong sequence, a surrogate, a value above U+10FFFF).
inline std::size_t utf8_scalar_length(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[pos + i]);
  };
  const std::size_t left = text.size() - pos;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

inline bool is_valid_utf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = utf8_scalar_length(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

// The byte offset after the scalar at `pos`; a byte that starts no
// well-formed scalar counts as one character of its own, so a cut at a
// returned offset never splits a valid sequence.
inline std::size_t utf8_next(std::string_view text, std::size_t pos) {
  const std::size_t length = utf8_scalar_length(text, pos);
  return pos + (length == 0 ? 1 : length);
}

inline std::size_t utf8_scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos = utf8_next(text, pos)) {
    ++count;
  }
  return count;
}

// The byte length of the first `count` characters (all of them when fewer).
inline std::size_t utf8_prefix_bytes(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  for (; count > 0 && pos < text.size(); --count) pos = utf8_next(text, pos);
  return pos;
}

}  // namespace orvix_kit::i18n
