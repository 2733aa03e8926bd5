#pragma once
// The one strict JSON reader: a byte reader that knows the shapes of the
// records it reads (settings.json, voice files, the updater's preferences
// and release records), with the messages and positions its errors are
// reported with.
//
// Every failure is one line, "{message} at line {line} column {column}": the
// line counted from 1, the column the number of bytes of that line consumed
// when the reader stopped (0 before its first). A record is an object of its
// members or an array of their values in declared order; objects and arrays
// nest at most 127 deep; strings must be valid UTF-8. Reading stops at the
// first error.

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/json_depth.hpp"
#include "base/utf8.hpp"

namespace rk::strict_json {

// Messages of the syntax errors.
inline constexpr std::string_view kEofList = "EOF while parsing a list";
inline constexpr std::string_view kEofObject = "EOF while parsing an object";
inline constexpr std::string_view kEofString = "EOF while parsing a string";
inline constexpr std::string_view kEofValue = "EOF while parsing a value";
inline constexpr std::string_view kExpectedColon = "expected `:`";
inline constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
inline constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
inline constexpr std::string_view kExpectedIdent = "expected ident";
inline constexpr std::string_view kExpectedValue = "expected value";
inline constexpr std::string_view kInvalidEscape = "invalid escape";
inline constexpr std::string_view kInvalidNumber = "invalid number";
inline constexpr std::string_view kNumberOutOfRange = "number out of range";
inline constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
inline constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";
inline constexpr std::string_view kKeyMustBeString = "key must be a string";
inline constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
inline constexpr std::string_view kTrailingComma = "trailing comma";
inline constexpr std::string_view kTrailingCharacters = "trailing characters";
inline constexpr std::string_view kUnexpectedEndOfHex = "unexpected end of hex escape";
inline constexpr std::string_view kRecursionLimit = rk::kJsonDepthMessage;

// Nesting levels a document may use, the outermost counting as the first:
// the limit every reader of outside JSON keeps. This reader stops there
// itself, in reading order, so an earlier error is still the one reported.
inline constexpr int kMaxDepth = rk::kJsonMaxDepth;

struct Number {
  enum class Kind { kUnsigned, kSigned, kFloat } kind = Kind::kUnsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
};

// The shortest round-trip text of a float without an exponent, ".0" added
// when it has no point.
std::string float_text(double value);
// A string as a type error shows it: in double quotes, with quotes,
// backslashes and control characters escaped.
std::string quoted_for_message(std::string_view text);
// "integer `5`", "floating point `1.5`".
std::string number_unexpected(const Number& n);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);

// Any JSON value, kept for the members that accept more than one form.
struct Value;
using ValueList = std::vector<Value>;
using ValueMap = std::vector<std::pair<std::string, Value>>;
struct Value {
  std::variant<std::monostate, bool, Number, std::string, ValueList, ValueMap> data;
};

// The shape of a record: its name, member names in declared order, which of
// them must be present in the object form and which in the array form.
struct RecordShape {
  std::string_view name;
  std::span<const std::string_view> members;
  std::span<const bool> required_in_object;
  std::span<const bool> required_in_array;
};

// What a record does with a key that is not one of its members.
enum class UnknownKeys : std::uint8_t { kRefuse, kSkip };

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // Nothing but white space may follow the value.
  bool end() {
    if (skip_ws() >= 0) return fail_peek(kTrailingCharacters);
    return true;
  }

  std::string error_text() const;

  // Reads the number text at the reader into the nearest f32.
  bool read_f32(float& out);
  bool read_bool(bool& out);

  // --- input -------------------------------------------------------------
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  void eat() { ++i_; }
  int next() { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : -1; }
  int skip_ws() {
    for (;;) {
      const int c = peek();
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      eat();
    }
  }
  static bool is_digit(int c) { return c >= '0' && c <= '9'; }

  // --- errors --------------------------------------------------------------
  // At the last byte consumed.
  bool fail(std::string_view message) { return fail_at(i_, message); }
  // As if the byte looked at had been consumed too.
  bool fail_peek(std::string_view message) { return fail_at(std::min(i_ + 1, s_.size()), message); }
  bool fail_at(std::size_t index, std::string_view message) {
    error_ = std::string(message);
    error_index_ = index;
    return false;
  }

  bool enter() {
    if (--depth_ == 0) return fail_peek(kRecursionLimit);
    eat();
    return true;
  }
  void leave() { ++depth_; }

  bool ident(std::string_view rest) {
    for (const char expected : rest) {
      const int c = next();
      if (c < 0) return fail(kEofValue);
      if (c != static_cast<unsigned char>(expected)) return fail(kExpectedIdent);
    }
    return true;
  }

  // --- numbers -------------------------------------------------------------
  // After a '-' (consumed) or at the first digit; `start` is where the
  // number's text begins.
  bool integer(bool positive, std::size_t start, Number& out) {
    const int c = next();
    if (c < 0) return fail(kEofValue);
    if (c == '0') {
      if (is_digit(peek())) return fail_peek(kInvalidNumber);
      return number_tail(positive, 0, false, start, out);
    }
    if (!is_digit(c)) return fail(kInvalidNumber);
    std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
    bool overflowed = false;
    while (is_digit(peek())) {
      const auto digit = static_cast<std::uint64_t>(peek() - '0');
      if (!overflowed && significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflowed = true;
      if (!overflowed) significand = significand * 10 + digit;
      eat();
    }
    return number_tail(positive, significand, overflowed, start, out);
  }

  bool number_tail(bool positive, std::uint64_t significand, bool as_float, std::size_t start, Number& out) {
    const int c = peek();
    if (c == '.') return decimal(start, out);
    if (c == 'e' || c == 'E') return exponent(start, out);
    if (as_float) return float_from_text(start, out);
    if (positive) {
      out = Number{Number::Kind::kUnsigned, significand, 0, 0.0};
    } else if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
      out = Number{Number::Kind::kFloat, 0, 0, -static_cast<double>(significand)};
    } else {
      out = Number{Number::Kind::kSigned, 0, static_cast<std::int64_t>(0 - significand), 0.0};
    }
    return true;
  }

  bool decimal(std::size_t start, Number& out) {
    eat();  // '.'
    bool any = false;
    while (is_digit(peek())) {
      eat();
      any = true;
    }
    if (!any) return fail_peek(peek() >= 0 ? kInvalidNumber : kEofValue);
    if (peek() == 'e' || peek() == 'E') return exponent(start, out);
    return float_from_text(start, out);
  }

  bool exponent(std::size_t start, Number& out) {
    eat();  // 'e'
    if (peek() == '+' || peek() == '-') eat();
    const int c = next();
    if (c < 0) return fail(kEofValue);
    if (!is_digit(c)) return fail(kInvalidNumber);
    while (is_digit(peek())) eat();
    return float_from_text(start, out);
  }

  // The number text from `start` to the reader as a double.
  bool float_from_text(std::size_t start, Number& out);

  // At '-' or a digit.
  bool any_number(Number& out) {
    const std::size_t start = i_;
    bool positive = true;
    if (peek() == '-') {
      eat();
      positive = false;
    }
    return integer(positive, start, out);
  }

  // --- strings -------------------------------------------------------------
  bool hex4(std::uint32_t& out) {
    if (i_ + 4 > s_.size()) {
      i_ = s_.size();
      return fail(kEofString);
    }
    out = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = s_[i_++];
      std::uint32_t v;
      if (c >= '0' && c <= '9') {
        v = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fail(kInvalidEscape);
      }
      out = out << 4 | v;
    }
    return true;
  }

  bool escape(std::string& out) {
    const int c = next();
    switch (c) {
      case -1: return fail(kEofString);
      case '"': out += '"'; return true;
      case '\\': out += '\\'; return true;
      case '/': out += '/'; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return fail(kInvalidEscape);
    }
    std::uint32_t first = 0;
    if (!hex4(first)) return false;
    if (first >= 0xDC00 && first <= 0xDFFF) return fail(kLoneSurrogate);
    if (first < 0xD800 || first > 0xDBFF) {
      rk::append_utf8(out, first);
      return true;
    }
    for (const char expected : {'\\', 'u'}) {
      if (peek() < 0) return fail(kEofString);
      if (peek() != expected) return fail(kUnexpectedEndOfHex);
      eat();
    }
    std::uint32_t second = 0;
    if (!hex4(second)) return false;
    if (second < 0xDC00 || second > 0xDFFF) return fail(kLoneSurrogate);
    const std::uint32_t cp = ((first - 0xD800) << 10 | (second - 0xDC00)) + 0x10000;
    if (cp > 0x10FFFF) return fail(kInvalidCodePoint);
    rk::append_utf8(out, cp);
    return true;
  }

  // After the opening quote (consumed).
  bool string_body(std::string& out) {
    out.clear();
    for (;;) {
      if (i_ >= s_.size()) return fail(kEofString);
      const auto c = static_cast<unsigned char>(s_[i_]);
      ++i_;
      if (c == '"') return true;
      if (c == '\\') {
        if (!escape(out)) return false;
      } else if (c < 0x20) {
        return fail(kControlCharacter);
      } else if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        const std::size_t length = rk::utf8_scalar_length(s_, i_ - 1);
        if (length == 0) return fail(kInvalidCodePoint);
        out.append(s_.substr(i_ - 1, length));
        i_ += length - 1;
      }
    }
  }

  // --- arrays and objects --------------------------------------------------
  enum class Step { kFailed, kEnd, kItem };

  // Before the next element of an array; at its first byte on kItem.
  Step next_element(bool& first) {
    int c = skip_ws();
    if (c == ']') return Step::kEnd;
    if (c == ',' && !first) {
      eat();
      c = skip_ws();
    } else if (c >= 0) {
      if (!first) return fail_peek(kExpectedListCommaOrEnd), Step::kFailed;
      first = false;
    } else {
      return fail_peek(kEofList), Step::kFailed;
    }
    if (c == ']') return fail_peek(kTrailingComma), Step::kFailed;
    if (c < 0) return fail_peek(kEofValue), Step::kFailed;
    return Step::kItem;
  }

  // After the last element an array's form asks for.
  bool end_array() {
    const int c = skip_ws();
    if (c == ']') {
      eat();
      return true;
    }
    if (c == ',') {
      eat();
      return fail_peek(skip_ws() == ']' ? kTrailingComma : kTrailingCharacters);
    }
    return fail_peek(c < 0 ? kEofList : kTrailingCharacters);
  }

  // Before the next key of an object; on kItem the key has been read.
  Step next_key(bool& first, std::string& key) {
    int c = skip_ws();
    if (c == '}') return Step::kEnd;
    if (c == ',' && !first) {
      eat();
      c = skip_ws();
    } else if (c >= 0) {
      if (!first) return fail_peek(kExpectedObjectCommaOrEnd), Step::kFailed;
      first = false;
    } else {
      return fail_peek(kEofObject), Step::kFailed;
    }
    if (c == '"') {
      eat();
      return string_body(key) ? Step::kItem : Step::kFailed;
    }
    if (c == '}') return fail_peek(kTrailingComma), Step::kFailed;
    if (c < 0) return fail_peek(kEofValue), Step::kFailed;
    return fail_peek(kKeyMustBeString), Step::kFailed;
  }

  bool colon() {
    const int c = skip_ws();
    if (c == ':') {
      eat();
      return true;
    }
    return fail_peek(c < 0 ? kEofObject : kExpectedColon);
  }

  // A member-level failure found at a key: reported where the record's
  // reader stops, past the white space after the key.
  bool fail_at_key(const std::string& message) {
    if (skip_ws() == '}') eat();
    return fail(message);
  }

  // --- typed values ----------------------------------------------------------
  // The value at the reader does not have the expected type.
  bool invalid_type(std::string_view expecting) {
    std::string found;
    switch (peek()) {
      case 'n':
        eat();
        if (!ident("ull")) return false;
        found = "null";
        break;
      case 't':
        eat();
        if (!ident("rue")) return false;
        found = "boolean `true`";
        break;
      case 'f':
        eat();
        if (!ident("alse")) return false;
        found = "boolean `false`";
        break;
      case '"': {
        eat();
        std::string text;
        if (!string_body(text)) return false;
        found = "string " + quoted_for_message(text);
        break;
      }
      case '[': found = "sequence"; break;
      case '{': found = "map"; break;
      default: {
        if (peek() != '-' && !is_digit(peek())) return fail_peek(kExpectedValue);
        Number n;
        if (!any_number(n)) return false;
        found = number_unexpected(n);
      }
    }
    return fail(fmt::format("invalid type: {}, expected {}", found, expecting));
  }

  bool read_u32(std::uint32_t& out) { return read_unsigned(out, "u32"); }
  bool read_u64(std::uint64_t& out) { return read_unsigned(out, "u64"); }

  bool read_string(std::string& out) {
    const int c = skip_ws();
    if (c < 0) return fail_peek(kEofValue);
    if (c != '"') return invalid_type("a string");
    eat();
    return string_body(out);
  }

  bool read_optional_string(std::optional<std::string>& out) {
    if (skip_ws() == 'n') {
      eat();
      out.reset();
      return ident("ull");
    }
    std::string text;
    if (!read_string(text)) return false;
    out = std::move(text);
    return true;
  }

  // A record in its object or array form; `member(index)` reads one member's
  // value at the reader. Members left out keep what the target holds.
  // With kSkip a key that is not a member is passed over with its value
  // (voice files written by other versions stay readable); a member given
  // twice is refused either way.
  template <class ReadMember>
  bool read_record(const RecordShape& shape, ReadMember&& member, UnknownKeys unknown = UnknownKeys::kRefuse) {
    const int c = skip_ws();
    if (c < 0) return fail_peek(kEofValue);
    const std::size_t count = shape.members.size();
    if (c == '[') {
      if (!enter()) return false;
      bool first = true;
      for (std::size_t m = 0; m < count; ++m) {
        const Step step = next_element(first);
        if (step == Step::kFailed) return false;
        if (step == Step::kEnd) {
          if (!shape.required_in_array[m]) continue;
          eat();  // the ']' that ended the array
          return fail(fmt::format("invalid length {}, expected struct {} with {} elements", m, shape.name, count));
        }
        if (!member(m)) return false;
      }
      leave();
      return end_array();
    }
    if (c != '{') return invalid_type(fmt::format("struct {}", shape.name));
    if (!enter()) return false;
    std::array<bool, 8> seen{};  // records have at most 8 members
    bool first = true;
    std::string key;
    for (;;) {
      const Step step = next_key(first, key);
      if (step == Step::kFailed) return false;
      if (step == Step::kEnd) break;
      std::size_t m = 0;
      while (m < count && shape.members[m] != key) ++m;
      if (m == count && unknown == UnknownKeys::kSkip) {
        Value ignored;
        if (!colon() || !read_value(ignored)) return false;
        continue;
      }
      if (m == count) {
        return fail_at_key(fmt::format("unknown field `{}`, expected {}", key, one_of(shape.members)));
      }
      if (seen[m]) return fail_at_key(fmt::format("duplicate field `{}`", key));
      if (!colon() || !member(m)) return false;
      seen[m] = true;
    }
    eat();  // '}'
    leave();
    for (std::size_t m = 0; m < count; ++m) {
      if (shape.required_in_object[m] && !seen[m]) return fail(fmt::format("missing field `{}`", shape.members[m]));
    }
    return true;
  }

  // An array's elements, at its '[': `element()` reads each one at the
  // reader.
  template <class ReadElement>
  bool read_elements(ReadElement&& element) {
    if (!enter()) return false;
    bool first = true;
    for (;;) {
      const Step step = next_element(first);
      if (step == Step::kFailed) return false;
      if (step == Step::kEnd) break;
      if (!element()) return false;
    }
    eat();  // ']'
    leave();
    return true;
  }

  // An object's entries, at its '{': `entry(key)` reads each value after
  // its key and colon.
  template <class ReadEntry>
  bool read_entries(ReadEntry&& entry) {
    if (!enter()) return false;
    bool first = true;
    std::string key;
    for (;;) {
      const Step step = next_key(first, key);
      if (step == Step::kFailed) return false;
      if (step == Step::kEnd) break;
      if (!colon() || !entry(key)) return false;
    }
    eat();  // '}'
    leave();
    return true;
  }

  // Any value, for the members with more than one accepted form.
  bool read_value(Value& out) {
    const int c = skip_ws();
    switch (c) {
      case -1: return fail_peek(kEofValue);
      case 'n':
        eat();
        out.data = std::monostate{};
        return ident("ull");
      case 't':
        eat();
        out.data = true;
        return ident("rue");
      case 'f':
        eat();
        out.data = false;
        return ident("alse");
      case '"': {
        eat();
        std::string text;
        if (!string_body(text)) return false;
        out.data = std::move(text);
        return true;
      }
      case '[': {
        ValueList items;
        if (!read_elements([&] {
              items.emplace_back();
              return read_value(items.back());
            })) {
          return false;
        }
        out.data = std::move(items);
        return true;
      }
      case '{': {
        ValueMap entries;
        if (!read_entries([&](const std::string& key) {
              entries.emplace_back(key, Value{});
              return read_value(entries.back().second);
            })) {
          return false;
        }
        out.data = std::move(entries);
        return true;
      }
      default: break;
    }
    if (c != '-' && !is_digit(c)) return fail_peek(kExpectedValue);
    Number n;
    if (!any_number(n)) return false;
    out.data = n;
    return true;
  }

 private:
  // An integer of the unsigned type; `name` is the type as errors name it.
  template <class Unsigned>
  bool read_unsigned(Unsigned& out, std::string_view name) {
    const int c = skip_ws();
    if (c < 0) return fail_peek(kEofValue);
    if (c != '-' && !is_digit(c)) return invalid_type(name);
    Number n;
    if (!any_number(n)) return false;
    switch (n.kind) {
      case Number::Kind::kUnsigned:
        if (n.u > std::numeric_limits<Unsigned>::max()) {
          return fail(fmt::format("invalid value: {}, expected {}", number_unexpected(n), name));
        }
        out = static_cast<Unsigned>(n.u);
        return true;
      case Number::Kind::kSigned:
        return fail(fmt::format("invalid value: {}, expected {}", number_unexpected(n), name));
      case Number::Kind::kFloat: break;
    }
    return fail(fmt::format("invalid type: {}, expected {}", number_unexpected(n), name));
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = kMaxDepth + 1;
  std::string error_;
  std::size_t error_index_ = 0;
};

}  // namespace rk::strict_json
