/*
 * Writes floats and strings as JSON text and parses JSON strictly into an nlohmann tree. Parsing
 * keeps a fixed order: the depth check, then a pass that replaces numbers too large for a double,
 * then the library's event parser feeding StrictBuilder. The builder rounds numbers that arrive as
 * floating point to f32 and stops at a repeated key. The first error it records becomes the
 * returned message.
 */
#include "rumble-kiln-engine/domain/preset/json_text.hpp"

#include <unicode/utf8.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/json_depth.hpp"

namespace engine::domain::preset {

void append_json_f32(std::string& out, float value) {
  // JSON has no way to write infinity or NaN, so 0.0 takes their place.
  if (!std::isfinite(value)) {
    out += "0.0";
    return;
  }
  // Shortest round-trip digits in scientific form: [-]d[.ddd]e(+|-)XX.
  std::array<char, 32> buf{};
  // The buffer leaves ample room: a shortest float such as -1.17549435e-38 takes 15 characters.
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
  const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
  const std::size_t e_pos = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_pos);
  int exponent = 0;
  // from_chars does not accept a plus sign, so it is stepped over, while a minus is left for it to
  // read: e+05 gives 5 and e-05 gives -5.
  std::from_chars(sci.data() + e_pos + (sci[e_pos + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  if (!mantissa.empty() && mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits += c;
  }
  const int count = static_cast<int>(digits.size());
  // Exponents from -7 to 20 are written as plain decimals. 1e-7 becomes 0.0000001, while 1e21
  // keeps the exponent form, without a plus sign.
  if (exponent < -7 || exponent >= 21) {
    out += digits[0];
    if (count > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += std::to_string(exponent);
    return;
  }
  // 0.00125 has the digits 125 and exponent -3, so two zeros go between the point and the digits.
  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return;
  }
  const int whole = exponent + 1;
  // No digit falls behind the point: 1500 has the digits 15 and exponent 3, so two zeros fill up
  // the four places and .0 follows. Zero takes this path too and gives 0.0.
  if (count <= whole) {
    out += digits;
    out.append(static_cast<std::size_t>(whole - count), '0');
    out += ".0";
  } else {
    // The point falls among the digits: 12.5 has the digits 125 and exponent 1, so it is split
    // after the second.
    out.append(digits, 0, static_cast<std::size_t>(whole));
    out += '.';
    out.append(digits, static_cast<std::size_t>(whole));
  }
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::int32_t start = i;
    UChar32 c = 0;
    // U8_NEXT moves i past one code point and sets c negative for malformed bytes. These become
    // U+FFFD, and the loop carries on behind them, so the output is valid UTF-8 whatever the
    // input.
    U8_NEXT(bytes, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(c));
        } else {
          out.append(text.data() + start, static_cast<std::size_t>(i - start));
        }
    }
  }
  out += '"';
}

namespace {

using Json = nlohmann::json;

// Reads a number token's text into f32 as the correctly rounded value.
// nlohmann hands the token with the locale's decimal point, so every
// character that is not part of a plain number is read as the point.
float f32_from_number_text(const std::string& token, double parsed) {
  std::array<char, 128> buf{};
  std::size_t n = 0;
  for (char c : token) {
    if (n == buf.size()) break;
    const bool plain = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e' || c == 'E';
    buf[n++] = plain ? c : '.';
  }
  float value = 0.0f;
  // Parsed straight to float, since rounding to double first and then to float can end on a
  // neighbour of the nearest float.
  const auto res = std::from_chars(buf.data(), buf.data() + n, value);
  // A full buffer may hold a token that was cut short, so its value is not used even if it parsed.
  if (res.ec == std::errc() && n < buf.size()) return value;
  // Out of the f32 range (or an absurdly long token): decide from the double.
  const double magnitude = std::fabs(parsed);
  if (magnitude > static_cast<double>(std::numeric_limits<float>::max())) {
    return std::copysign(std::numeric_limits<float>::infinity(), static_cast<float>(std::signbit(parsed) ? -1 : 1));
  }
  // Values too small for f32 keep their sign: -1e-50 becomes -0.0.
  if (magnitude < static_cast<double>(std::numeric_limits<float>::denorm_min())) {
    return std::signbit(parsed) ? -0.0f : 0.0f;
  }
  return static_cast<float>(parsed);
}

std::string describe_path(const std::vector<std::string>& path) {
  std::string text;
  for (const auto& part : path) {
    // Array positions appear as plain numbers, so a path can read a.2.b.
    if (!text.empty()) text += '.';
    text += part;
  }
  return text;
}

// Builds the document tree from parser events, refusing duplicate keys.
class StrictBuilder {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  // Each of these callbacks answers whether parsing goes on; returning false makes sax_parse stop
  // and report failure.
  bool null() { return put(Json(nullptr)); }
  bool boolean(bool v) { return put(Json(v)); }
  bool number_integer(number_integer_t v) { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t& text) {
    // The f32 is stored widened to double, so 0.1 is held as about 0.100000001. Numbers that reach
    // the two integer callbacks above keep their exact value.
    return put(Json(static_cast<double>(f32_from_number_text(text, v))));
  }
  bool string(string_t& v) { return put(Json(std::move(v))); }
  bool binary(binary_t&) { return fail("binary values are not JSON"); }
  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(string_t& k) {
    Json& object = *stack_.back();
    // This finds a repeat because place stores each value under its key before the next key
    // arrives.
    if (object.contains(k)) {
      const std::string where = describe_path(path_);
      return fail(where.empty() ? fmt::format("duplicate key `{}`", k)
                                : fmt::format("duplicate key `{}` in `{}`", k, where));
    }
    // Held until the value arrives; place then moves it into the object.
    pending_key_ = std::move(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    std::string_view what = ex.what();
    // Drop the library's "[json.exception.parse_error.101] " tag.
    if (!what.empty() && what.front() == '[') {
      const auto close_at = what.find("] ");
      if (close_at != std::string_view::npos) what.remove_prefix(close_at + 2);
    }
    return fail(std::string(what));
  }

  Json take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }

 private:
  bool fail(std::string message) {
    // The first message wins, so a later report cannot hide the cause.
    if (error_.empty()) error_ = std::move(message);
    return false;
  }

  // Places a value in the innermost container (or as the root) and returns
  // where it lives.
  Json* place(Json&& value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *stack_.back();
    if (parent.is_object()) {
      auto [it, inserted] = parent.emplace(std::move(pending_key_), std::move(value));
      (void)inserted;
      return &*it;
    }
    parent.push_back(std::move(value));
    return &parent.back();
  }

  bool put(Json&& value) {
    place(std::move(value));
    return true;
  }

  bool open(Json&& container) {
    std::string label;
    if (!stack_.empty()) {
      // The label is taken before place runs, because place moves the pending key away and makes
      // an array longer. The third element of an array gets the label 2.
      label = stack_.back()->is_object() ? pending_key_ : std::to_string(stack_.back()->size());
    }
    Json* slot = place(std::move(container));
    stack_.push_back(slot);
    // The root gets no label, so path_ holds one entry fewer than stack_ while containers are
    // open.
    if (stack_.size() > 1) path_.push_back(std::move(label));
    return true;
  }

  bool close() {
    stack_.pop_back();
    // With the container popped, the two sizes are equal if it had a label, and the label goes
    // too. Closing the root finds path_ already empty.
    if (!path_.empty() && path_.size() >= stack_.size()) path_.pop_back();
    return true;
  }

  Json root_;
  // The open containers, outermost first, as pointers into root_. Only the innermost one grows, so
  // no array reallocates while a pointer to one of its elements is held here.
  std::vector<Json*> stack_;
  std::vector<std::string> path_;
  std::string pending_key_;
  std::string error_;
};

// Length of the JSON number at the start of `text` (grammar:
// -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?), or 0 when there is none.
std::size_t json_number_length(std::string_view text) {
  std::size_t i = 0;
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  if (i < text.size() && text[i] == '-') ++i;
  // A leading zero is the whole integer part, so 012 measures 1.
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (digits() == 0) {
    return 0;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    // A point or an exponent mark without digits behind it makes the whole number count as none:
    // "1." measures 0, not 1.
    if (digits() == 0) return 0;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return 0;
  }
  return i;
}

// The power of ten of a well-formed JSON number's leading digit (0 for zero),
// saturating far beyond any double.
long decimal_exponent(std::string_view number) {
  std::size_t i = number.starts_with('-') ? 1 : 0;
  const std::size_t e_at = number.find_first_of("eE");
  const std::size_t mantissa_end = e_at == std::string_view::npos ? number.size() : e_at;
  // Without a point, find gives npos and the minimum falls back to the end of the mantissa.
  const std::size_t int_end = std::min(number.find('.'), mantissa_end);
  // Power of ten of the digit at i.
  long position = static_cast<long>(int_end - i) - 1;
  long lead = 0;
  bool found = false;
  // In 0.00125e10 the position starts at 0 and has dropped to -3 when the 1 is met; adding the
  // exponent 10 gives 7.
  for (; i < mantissa_end; ++i) {
    if (number[i] == '.') continue;
    if (number[i] != '0') {
      lead = position;
      found = true;
      break;
    }
    --position;
  }
  if (!found) return 0;
  long exponent = 0;
  if (e_at != std::string_view::npos) {
    std::size_t j = e_at + 1;
    const bool negative = j < number.size() && number[j] == '-';
    if (j < number.size() && (number[j] == '-' || number[j] == '+')) ++j;
    for (; j < number.size(); ++j) {
      // The cap keeps a long run of exponent digits from overflowing: the largest step, 100000000
      // * 10 + 9, still fits a 32-bit long.
      exponent = std::min(exponent * 10 + (number[j] - '0'), 100000000L);
    }
    if (negative) exponent = -exponent;
  }
  return lead + exponent;
}

// The library refuses numbers beyond the double range, but every number is
// read into f32, where such a value is simply infinite. Each such number is
// replaced by one that reads as the same infinite f32; nothing when the text
// holds none (the common case, without a copy).
std::optional<std::string> tame_numbers_beyond_double(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Digits inside strings must stay as they are. Skipping the character after a backslash
      // keeps an escaped quote from ending the string early.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) continue;
    const std::size_t length = json_number_length(text.substr(i));
    if (length == 0) continue;
    double value = 0.0;
    const auto res = std::from_chars(text.data() + i, text.data() + i + length, value);
    // from_chars reports the same error for numbers that are too large and too small, and the
    // leading digit's power tells them apart: 1e400 gives 400 and is replaced, 1e-400 gives -400
    // and stays.
    const bool too_large = res.ec == std::errc::result_out_of_range && decimal_exponent(text.substr(i, length)) > 0;
    if (too_large) {
      if (!out) out.emplace();
      // copied marks the end of the input already dealt with, so the stretch before this number
      // goes over unchanged.
      out->append(text.substr(copied, i - copied));
      // 1e39 fits a double but lies above the largest float, about 3.4e38, so f32_from_number_text
      // makes it infinite.
      out->append(c == '-' ? "-1e39" : "1e39");
      copied = i + length;
    }
    // One less than the length, because the loop's own step adds the last one.
    i += length - 1;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

}  // namespace

rk::expected<Json, std::string> parse_strict_json(std::string_view text) {
  // The tree, its copies and its walks recurse per level: too deep a text is
  // refused before any of them runs.
  if (const auto too_deep = rk::json_too_deep(text)) return rk::unexpected(rk::json_depth_error_text(*too_deep));
  const std::optional<std::string> tamed = tame_numbers_beyond_double(text);
  // From here on text views the string owned by tamed, which therefore has to outlive the parse.
  if (tamed) text = *tamed;
  StrictBuilder builder;
  // The last two arguments demand that the whole input is consumed and that comments count as
  // errors.
  const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, Json::input_format_t::json, true, false);
  if (!ok) {
    // The fixed text covers a failed parse for which the builder recorded no message.
    return rk::unexpected(builder.error().empty() ? std::string("invalid JSON") : builder.error());
  }
  return builder.take_root();
}

std::string_view json_type_phrase(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float: return "a number";
    case Json::value_t::string: return "a text";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    // The library's binary and discarded kinds end up here.
    default: return "a value of another kind";
  }
}

}  // namespace engine::domain::preset
