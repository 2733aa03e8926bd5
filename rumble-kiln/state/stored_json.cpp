#include "rumble-kiln/state/stored_json.hpp"

#include <locale.h>
#include <stdlib.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "base/json_depth.hpp"
#include "rumble-kiln-engine/domain/preset/json_text.hpp"

namespace rumble_kiln::state {

namespace {

// ---------------------------------------------------------------------------
// Writer

void append_optional_string(std::string& out, const std::optional<std::string>& text) {
  if (text) {
    engine::domain::preset::append_json_string(out, *text);
  } else {
    out += "null";
  }
}

void append_member(std::string& out, int level, std::string_view key) {
  out.append(static_cast<std::size_t>(level) * 2, ' ');
  out += '"';
  out += key;
  out += "\": ";
}

// ---------------------------------------------------------------------------
// Reader

// Messages of the syntax errors.
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kExpectedColon = "expected `:`";
constexpr std::string_view kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr std::string_view kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kInvalidEscape = "invalid escape";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kNumberOutOfRange = "number out of range";
constexpr std::string_view kInvalidCodePoint = "invalid unicode code point";
constexpr std::string_view kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kTrailingCharacters = "trailing characters";
constexpr std::string_view kUnexpectedEndOfHex = "unexpected end of hex escape";
constexpr std::string_view kRecursionLimit = rk::kJsonDepthMessage;
constexpr std::string_view kUntaggedWritten = "data did not match any variant of untagged enum Written";

// Nesting levels a document may use, the outermost counting as the first:
// the limit every reader of outside JSON keeps. This reader stops there
// itself, in reading order, so an earlier error is still the one reported.
constexpr int kMaxDepth = rk::kJsonMaxDepth;

struct Number {
  enum class Kind { kUnsigned, kSigned, kFloat } kind = Kind::kUnsigned;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
};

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

constexpr std::array<std::string_view, 4> kSettingsMembers = {"schemaVersion", "audio", "lastPreset", "appearance"};
constexpr std::array<bool, 4> kSettingsObject = {true, true, false, false};
constexpr std::array<bool, 4> kSettingsArray = {true, true, false, false};
constexpr std::array<std::string_view, 4> kAudioMembers = {"input", "output", "sampleRate", "bufferFrames"};
constexpr std::array<bool, 4> kAudioObject = {false, false, true, true};
constexpr std::array<bool, 4> kAudioArray = {true, true, true, true};
constexpr std::array<std::string_view, 2> kVoiceMembers = {"name", "bank"};
constexpr std::array<std::string_view, 2> kAppearanceMembers = {"appearance", "accent"};
constexpr std::array<bool, 2> kAppearanceRequired = {false, false};

const RecordShape kSettingsShape{"StoredSettings", kSettingsMembers, kSettingsObject, kSettingsArray};
const RecordShape kAudioShape{"StoredAudio", kAudioMembers, kAudioObject, kAudioArray};
const RecordShape kAppearanceShape{"StoredAppearance", kAppearanceMembers, kAppearanceRequired, kAppearanceRequired};

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  bool read_settings(StoredSettings& out) {
    return read_record(kSettingsShape, [&](std::size_t member) {
      switch (member) {
        case 0: return read_u32(out.schema_version);
        case 1: return read_audio(out.audio);
        case 2: return read_last_preset(out.last_preset);
        default: return read_appearance(out.appearance);
      }
    });
  }

  // Nothing but white space may follow the value.
  bool end() {
    if (skip_ws() >= 0) return fail_peek(kTrailingCharacters);
    return true;
  }

  std::string error_text() const {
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

 private:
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

  bool float_from_text(std::size_t start, Number& out) {
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string text(s_.substr(start, i_ - start));
    const double value = ::strtod_l(text.c_str(), nullptr, c_locale);
    if (std::isinf(value)) return fail(kNumberOutOfRange);
    out = Number{Number::Kind::kFloat, 0, 0, value};
    return true;
  }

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

  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | cp >> 6);
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | cp >> 12);
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | cp >> 18);
      out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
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
      append_utf8(out, first);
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
    append_utf8(out, cp);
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
      } else {
        out += static_cast<char>(c);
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

  bool read_u32(std::uint32_t& out) {
    const int c = skip_ws();
    if (c < 0) return fail_peek(kEofValue);
    if (c != '-' && !is_digit(c)) return invalid_type("u32");
    Number n;
    if (!any_number(n)) return false;
    switch (n.kind) {
      case Number::Kind::kUnsigned:
        if (n.u > std::numeric_limits<std::uint32_t>::max()) {
          return fail(fmt::format("invalid value: {}, expected u32", number_unexpected(n)));
        }
        out = static_cast<std::uint32_t>(n.u);
        return true;
      case Number::Kind::kSigned: return fail(fmt::format("invalid value: {}, expected u32", number_unexpected(n)));
      case Number::Kind::kFloat: break;
    }
    return fail(fmt::format("invalid type: {}, expected u32", number_unexpected(n)));
  }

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
  template <class ReadMember>
  bool read_record(const RecordShape& shape, ReadMember&& member) {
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
    std::array<bool, 8> seen{};
    bool first = true;
    std::string key;
    for (;;) {
      const Step step = next_key(first, key);
      if (step == Step::kFailed) return false;
      if (step == Step::kEnd) break;
      std::size_t m = 0;
      while (m < count && shape.members[m] != key) ++m;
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

  bool read_audio(StoredAudio& out) {
    out = StoredAudio{};
    return read_record(kAudioShape, [&](std::size_t member) {
      switch (member) {
        case 0: return read_optional_string(out.input);
        case 1: return read_optional_string(out.output);
        case 2: return read_u32(out.sample_rate);
        default: return read_u32(out.buffer_frames);
      }
    });
  }

  bool read_appearance(StoredAppearance& out) {
    out = StoredAppearance{};
    return read_record(kAppearanceShape, [&](std::size_t member) {
      return read_optional_string(member == 0 ? out.appearance : out.accent);
    });
  }

  // Any value, for the members with more than one accepted form.
  bool read_value(Value& out) {
    const int c = skip_ws();
    switch (c) {
      case -1: return fail_peek(kEofValue);
      case 'n': eat(); out.data = std::monostate{}; return ident("ull");
      case 't': eat(); out.data = true; return ident("rue");
      case 'f': eat(); out.data = false; return ident("alse");
      case '"': {
        eat();
        std::string text;
        if (!string_body(text)) return false;
        out.data = std::move(text);
        return true;
      }
      case '[': {
        if (!enter()) return false;
        ValueList items;
        bool first = true;
        for (;;) {
          const Step step = next_element(first);
          if (step == Step::kFailed) return false;
          if (step == Step::kEnd) break;
          items.emplace_back();
          if (!read_value(items.back())) return false;
        }
        eat();  // ']'
        leave();
        out.data = std::move(items);
        return true;
      }
      case '{': {
        if (!enter()) return false;
        ValueMap entries;
        bool first = true;
        std::string key;
        for (;;) {
          const Step step = next_key(first, key);
          if (step == Step::kFailed) return false;
          if (step == Step::kEnd) break;
          if (!colon()) return false;
          entries.emplace_back(key, Value{});
          if (!read_value(entries.back().second)) return false;
        }
        eat();  // '}'
        leave();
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

  static bool optional_string_from(const Value& value, std::optional<std::string>& out) {
    if (std::holds_alternative<std::monostate>(value.data)) {
      out.reset();
      return true;
    }
    const auto* text = std::get_if<std::string>(&value.data);
    if (text == nullptr) return false;
    out = *text;
    return true;
  }

  // The voice record in its object or array form, as strictly as any record.
  static bool voice_from(const Value& value, StoredVoice& out) {
    out = StoredVoice{};
    if (const auto* items = std::get_if<ValueList>(&value.data)) {
      if (items->empty() || items->size() > kVoiceMembers.size()) return false;
      const auto* name = std::get_if<std::string>(&(*items)[0].data);
      if (name == nullptr) return false;
      out.name = *name;
      return items->size() < 2 || optional_string_from((*items)[1], out.bank);
    }
    const auto* entries = std::get_if<ValueMap>(&value.data);
    if (entries == nullptr) return false;
    bool have_name = false;
    bool have_bank = false;
    for (const auto& [key, member] : *entries) {
      if (key == "name" && !have_name) {
        const auto* name = std::get_if<std::string>(&member.data);
        if (name == nullptr) return false;
        out.name = *name;
        have_name = true;
      } else if (key == "bank" && !have_bank) {
        if (!optional_string_from(member, out.bank)) return false;
        have_bank = true;
      } else {
        return false;
      }
    }
    return have_name;
  }

  // null, a bare name, or a voice record.
  bool read_last_preset(std::optional<StoredVoice>& out) {
    if (skip_ws() == 'n') {
      eat();
      out.reset();
      return ident("ull");
    }
    Value value;
    if (!read_value(value)) return false;
    if (const auto* name = std::get_if<std::string>(&value.data)) {
      out = StoredVoice{*name, std::nullopt};
      return true;
    }
    StoredVoice voice;
    if (!voice_from(value, voice)) return fail(kUntaggedWritten);
    out = std::move(voice);
    return true;
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int depth_ = kMaxDepth + 1;
  std::string error_;
  std::size_t error_index_ = 0;
};

}  // namespace

std::string stored_settings_json(const StoredSettings& settings) {
  std::string out = "{\n";
  append_member(out, 1, "schemaVersion");
  out += std::to_string(settings.schema_version);
  out += ",\n";
  append_member(out, 1, "audio");
  out += "{\n";
  append_member(out, 2, "input");
  append_optional_string(out, settings.audio.input);
  out += ",\n";
  append_member(out, 2, "output");
  append_optional_string(out, settings.audio.output);
  out += ",\n";
  append_member(out, 2, "sampleRate");
  out += std::to_string(settings.audio.sample_rate);
  out += ",\n";
  append_member(out, 2, "bufferFrames");
  out += std::to_string(settings.audio.buffer_frames);
  out += "\n  },\n";
  append_member(out, 1, "lastPreset");
  if (settings.last_preset) {
    out += "{\n";
    append_member(out, 2, "name");
    engine::domain::preset::append_json_string(out, settings.last_preset->name);
    if (settings.last_preset->bank) {
      out += ",\n";
      append_member(out, 2, "bank");
      engine::domain::preset::append_json_string(out, *settings.last_preset->bank);
    }
    out += "\n  }";
  } else {
    out += "null";
  }
  out += ",\n";
  append_member(out, 1, "appearance");
  out += "{\n";
  append_member(out, 2, "appearance");
  append_optional_string(out, settings.appearance.appearance);
  out += ",\n";
  append_member(out, 2, "accent");
  append_optional_string(out, settings.appearance.accent);
  out += "\n  }\n}";
  return out;
}

rk::expected<StoredSettings, std::string> parse_stored_settings(std::string_view text) {
  Reader reader(text);
  StoredSettings settings;
  if (!reader.read_settings(settings) || !reader.end()) return rk::unexpected(reader.error_text());
  return settings;
}

}  // namespace rumble_kiln::state
