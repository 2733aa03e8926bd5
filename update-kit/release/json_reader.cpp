#include "update-kit/release/json_reader.hpp"

#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "base/json_depth.hpp"
#include "base/utf8.hpp"

namespace update_kit::release {
namespace {

// Nesting deeper than this is refused rather than followed, so that a hostile
// body cannot exhaust the stack.
constexpr int kMaxDepth = rk::kJsonMaxDepth;

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string JsonError::to_string() const { return fmt::format("{} at line {} column {}", message, line, column); }

JsonError JsonCursor::error_here(std::string message) const { return JsonError{std::move(message), line_, column_}; }

JsonError JsonCursor::type_error(std::string_view expected) {
  if (peek() == '\0' && pos_ >= text_.size()) return error_here("EOF while parsing a value");
  return error_here("invalid type: expected " + std::string(expected));
}

void JsonCursor::advance(std::size_t n) {
  for (std::size_t i = 0; i < n && pos_ < text_.size(); ++i) {
    if (text_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }
}

void JsonCursor::skip_ws() {
  while (pos_ < text_.size() && is_ws(text_[pos_])) advance(1);
}

char JsonCursor::peek() {
  skip_ws();
  return pos_ < text_.size() ? text_[pos_] : '\0';
}

bool JsonCursor::consume(char c) {
  if (peek() != c || pos_ >= text_.size()) return false;
  advance(1);
  return true;
}

JsonResult<void> JsonCursor::expect_literal(std::string_view word) {
  skip_ws();
  if (text_.substr(pos_, word.size()) != word) return rk::unexpected(error_here("expected value"));
  advance(word.size());
  return {};
}

JsonResult<std::string> JsonCursor::read_string() {
  if (peek() != '"') return rk::unexpected(type_error("a string"));
  advance(1);
  std::string out;
  while (true) {
    if (pos_ >= text_.size()) return rk::unexpected(error_here("EOF while parsing a string"));
    const char c = text_[pos_];
    if (c == '"') {
      advance(1);
      return out;
    }
    if (static_cast<unsigned char>(c) < 0x20) return rk::unexpected(error_here("control character in string"));
    if (c != '\\') {
      const std::size_t len = rk::utf8_scalar_length(text_, pos_);
      if (len == 0) return rk::unexpected(error_here("invalid UTF-8 in string"));
      out.append(text_.substr(pos_, len));
      advance(len);
      continue;
    }
    advance(1);
    if (pos_ >= text_.size()) return rk::unexpected(error_here("EOF while parsing a string"));
    const char e = text_[pos_];
    advance(1);
    switch (e) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case '/': out += '/'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        auto read_hex4 = [this]() -> int {
          if (pos_ + 4 > text_.size()) return -1;
          int v = 0;
          for (int i = 0; i < 4; ++i) {
            const int h = hex_value(text_[pos_ + i]);
            if (h < 0) return -1;
            v = v * 16 + h;
          }
          advance(4);
          return v;
        };
        const int first = read_hex4();
        if (first < 0) return rk::unexpected(error_here("invalid escape"));
        std::uint32_t cp = static_cast<std::uint32_t>(first);
        if (cp >= 0xDC00 && cp <= 0xDFFF) return rk::unexpected(error_here("lone leading surrogate in hex escape"));
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          if (text_.substr(pos_, 2) != "\\u") return rk::unexpected(error_here("unexpected end of hex escape"));
          advance(2);
          const int second = read_hex4();
          if (second < 0xDC00 || second > 0xDFFF) return rk::unexpected(error_here("invalid escape"));
          cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<std::uint32_t>(second) - 0xDC00);
        }
        rk::append_utf8(out, cp);
        break;
      }
      default: return rk::unexpected(error_here("invalid escape"));
    }
  }
}

JsonResult<bool> JsonCursor::read_bool() {
  const char c = peek();
  if (c == 't') {
    if (auto r = expect_literal("true"); !r) return rk::unexpected(r.error());
    return true;
  }
  if (c == 'f') {
    if (auto r = expect_literal("false"); !r) return rk::unexpected(r.error());
    return false;
  }
  return rk::unexpected(type_error("a boolean"));
}

JsonResult<bool> JsonCursor::read_null_if_present() {
  if (peek() != 'n') return false;
  if (auto r = expect_literal("null"); !r) return rk::unexpected(r.error());
  return true;
}

JsonResult<void> JsonCursor::skip_number() {
  skip_ws();
  std::size_t i = pos_;
  if (i < text_.size() && text_[i] == '-') ++i;
  if (i >= text_.size() || !is_digit(text_[i])) return rk::unexpected(error_here("invalid number"));
  if (text_[i] == '0') {
    ++i;
  } else {
    while (i < text_.size() && is_digit(text_[i])) ++i;
  }
  if (i < text_.size() && text_[i] == '.') {
    ++i;
    if (i >= text_.size() || !is_digit(text_[i])) return rk::unexpected(error_here("invalid number"));
    while (i < text_.size() && is_digit(text_[i])) ++i;
  }
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    ++i;
    if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
    if (i >= text_.size() || !is_digit(text_[i])) return rk::unexpected(error_here("invalid number"));
    while (i < text_.size() && is_digit(text_[i])) ++i;
  }
  advance(i - pos_);
  return {};
}

JsonResult<std::uint64_t> JsonCursor::read_u64() {
  const char c = peek();
  if (c != '-' && !is_digit(c)) return rk::unexpected(type_error("an unsigned integer"));
  const std::size_t start = pos_;
  const JsonError at_start = error_here("invalid value: expected an unsigned integer");
  if (auto r = skip_number(); !r) return rk::unexpected(r.error());
  const std::string_view digits = text_.substr(start, pos_ - start);
  std::uint64_t value = 0;
  // Only a plain run of digits is an unsigned integer: a sign, a fraction,
  // an exponent or a value past 2^64-1 is refused.
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.front() == '-' || result.ec != std::errc() || result.ptr != digits.data() + digits.size())
    return rk::unexpected(at_start);
  return value;
}

JsonResult<void> JsonCursor::skip_value() { return skip_value_at(depth_); }

JsonResult<void> JsonCursor::skip_value_at(int depth) {
  const char c = peek();
  switch (c) {
    case '"': {
      auto s = read_string();
      if (!s) return rk::unexpected(s.error());
      return {};
    }
    case 't': return expect_literal("true");
    case 'f': return expect_literal("false");
    case 'n': return expect_literal("null");
    case '[':
    case '{': {
      if (depth + 1 > kMaxDepth) return rk::unexpected(error_here(std::string(rk::kJsonDepthMessage)));
      const bool object = c == '{';
      const char close = object ? '}' : ']';
      advance(1);
      if (consume(close)) return {};
      while (true) {
        if (object) {
          auto key = read_string();
          if (!key) return rk::unexpected(key.error());
          if (!consume(':')) return rk::unexpected(error_here("expected `:`"));
        }
        if (auto r = skip_value_at(depth + 1); !r) return r;
        if (consume(',')) continue;
        if (consume(close)) return {};
        return rk::unexpected(error_here(object ? "expected `,` or `}`" : "expected `,` or `]`"));
      }
    }
    default:
      if (c == '-' || is_digit(c)) return skip_number();
      if (pos_ >= text_.size()) return rk::unexpected(error_here("EOF while parsing a value"));
      return rk::unexpected(error_here("expected value"));
  }
}

JsonResult<void> JsonCursor::expect_end() {
  skip_ws();
  if (pos_ < text_.size()) return rk::unexpected(error_here("trailing characters"));
  return {};
}

JsonResult<void> JsonCursor::read_record(std::span<const std::string_view> keys, std::span<const bool> required,
                                         const std::function<JsonResult<void>(std::size_t)>& read_field) {
  if (depth_ == 0) {
    // The whole document's nesting is checked once, before any of it is read.
    if (const auto too_deep = rk::json_too_deep(text_)) {
      return rk::unexpected(JsonError{std::string(rk::kJsonDepthMessage), too_deep->line, too_deep->column});
    }
  }
  const char open = peek();
  if (open != '{' && open != '[') return rk::unexpected(type_error("an object or an array"));
  if (depth_ + 1 > kMaxDepth) return rk::unexpected(error_here(std::string(rk::kJsonDepthMessage)));
  ++depth_;
  advance(1);
  struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
  } guard{depth_};

  if (open == '[') {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (peek() == ']') {
        for (std::size_t j = i; j < keys.size(); ++j) {
          if (required[j])
            return rk::unexpected(error_here(fmt::format("invalid length {}, expected {} elements", i, keys.size())));
        }
        advance(1);
        return {};
      }
      if (i > 0 && !consume(',')) return rk::unexpected(error_here("expected `,` or `]`"));
      if (auto r = read_field(i); !r) return r;
    }
    if (!consume(']')) return rk::unexpected(error_here("trailing elements in array"));
    return {};
  }

  std::vector<bool> seen(keys.size(), false);
  // Missing fields are reported at the closing brace.
  JsonError closing = error_here("");
  const auto close_here = [&] {
    if (peek() != '}') return false;
    closing = error_here("");
    advance(1);
    return true;
  };
  if (!close_here()) {
    while (true) {
      auto key = read_string();
      if (!key) return rk::unexpected(key.error());
      if (!consume(':')) return rk::unexpected(error_here("expected `:`"));
      std::size_t index = keys.size();
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == *key) index = i;
      }
      if (index == keys.size()) {
        if (auto r = skip_value_at(depth_); !r) return r;
      } else {
        if (seen[index]) return rk::unexpected(error_here(fmt::format("duplicate field `{}`", keys[index])));
        seen[index] = true;
        if (auto r = read_field(index); !r) return r;
      }
      if (consume(',')) continue;
      if (close_here()) break;
      if (pos_ >= text_.size()) return rk::unexpected(error_here("EOF while parsing an object"));
      return rk::unexpected(error_here("expected `,` or `}`"));
    }
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (required[i] && !seen[i]) {
      closing.message = fmt::format("missing field `{}`", keys[i]);
      return rk::unexpected(closing);
    }
  }
  return {};
}

}  // namespace update_kit::release
