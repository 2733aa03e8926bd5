#pragma once
// UTF-8 scanning for the kit's text services: validation and stepping over
// whole Unicode scalar values. Allocation-free.
#include <cstddef>
#include <string_view>

#include "base/utf8.hpp"

namespace orvix_kit::i18n {

// The validator and the whole-text check are the base library's.
using rk::is_valid_utf8;
using rk::utf8_scalar_length;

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
