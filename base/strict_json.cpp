#include "base/strict_json.hpp"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>

namespace rk::strict_json {

namespace {

locale_t c_locale() {
  static const locale_t locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

}  // namespace

// A float as its shortest round-trip text without an exponent, with ".0" when
// that text has no point.
std::string float_text(double value) {
  std::array<char, 400> buf{};
  const auto [end, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed);
  std::string text = ec == std::errc() ? std::string(buf.data(), end) : fmt::format("{}", value);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

// The found part of a type error for a string: the text in double quotes,
// with quotes, backslashes and control characters escaped.
std::string quoted_for_message(std::string_view text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string number_unexpected(const Number& n) {
  switch (n.kind) {
    case Number::Kind::kUnsigned: return fmt::format("integer `{}`", n.u);
    case Number::Kind::kSigned: return fmt::format("integer `{}`", n.i);
    case Number::Kind::kFloat: break;
  }
  return fmt::format("floating point `{}`", float_text(n.f));
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

std::string Reader::error_text() const {
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < error_index_ && i < s_.size(); ++i) {
    if (s_[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return fmt::format("{} at line {} column {}", error_, line, error_index_ - line_start);
}

bool Reader::float_from_text(std::size_t start, Number& out) {
  const std::string text(s_.substr(start, i_ - start));
  const double value = ::strtod_l(text.c_str(), nullptr, c_locale());
  if (std::isinf(value)) return fail(kNumberOutOfRange);
  out = Number{Number::Kind::kFloat, 0, 0, value};
  return true;
}

bool Reader::read_f32(float& out) {
  const int c = skip_ws();
  if (c < 0) return fail_peek(kEofValue);
  if (c != '-' && !is_digit(c)) return invalid_type("f32");
  const std::size_t start = i_;
  Number n;
  if (!any_number(n)) return false;
  // Straight from the text to the nearest f32, never through a double; a
  // number beyond the f32 range becomes infinite (the engine clamps it).
  const std::string text(s_.substr(start, i_ - start));
  out = ::strtof_l(text.c_str(), nullptr, c_locale());
  return true;
}

bool Reader::read_bool(bool& out) {
  const int c = skip_ws();
  if (c < 0) return fail_peek(kEofValue);
  if (c == 't' || c == 'f') {
    eat();
    out = c == 't';
    return ident(out ? "rue" : "alse");
  }
  return invalid_type("a boolean");
}

}  // namespace rk::strict_json
