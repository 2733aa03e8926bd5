#pragma once
// Locale-independent number text shared by the display and parse functions of
// every control: fixed-point output through std::to_chars and a small reader
// of the leading decimal number of a host's or user's text. Neither depends
// on the process locale (LC_NUMERIC), so a German desktop still reads and
// writes a point.

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// `value` in fixed-point with `decimals` digits after the point, rounded to
// nearest (exact decimal expansion of the double; ties to even). A negative
// zero prints without its sign.
inline std::string format_fixed(double value, int decimals) {
  if (value == 0.0) value = 0.0;  // drop the sign of -0.0
  std::array<char, 400> buf{};
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc()) return std::string();
  return std::string(buf.data(), result.ptr);
}

inline bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The text without leading and trailing ASCII white space.
inline std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

// ASCII case-insensitive equality; other bytes compare exactly.
inline bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The decimal number at the start of `text` (after trimming): an optional
// sign ("+", "-" or U+2212 minus), digits, and an optional fraction after a
// point or a comma ("1,5" reads as 1.5). At least one digit is needed; what
// follows the number (a unit such as " dB" or "%") is ignored. Exponents and
// thousands separators are not read. Nothing when no number starts the text
// or it does not fit a finite double.
inline std::optional<double> parse_leading_number(std::string_view text) {
  text = trim_ascii(text);
  std::string digits;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    if (text.front() == '-') digits.push_back('-');
    text.remove_prefix(1);
  } else if (text.starts_with("\xE2\x88\x92")) {  // U+2212 minus sign
    digits.push_back('-');
    text.remove_prefix(3);
  }
  std::size_t i = 0;
  bool any_digit = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    digits.push_back(text[i++]);
    any_digit = true;
  }
  if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
    ++i;
    std::string fraction;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      fraction.push_back(text[i++]);
    }
    if (!fraction.empty() || any_digit) {
      if (!any_digit) digits.push_back('0');
      digits.push_back('.');
      digits += fraction.empty() ? std::string("0") : fraction;
      any_digit = true;
    }
  }
  if (!any_digit) return std::nullopt;
  double value = 0.0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace base
