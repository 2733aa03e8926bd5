#pragma once
// A strict pull reader for the small JSON records of the updater (release
// records from the network, the preferences file). Records are read all or
// nothing: keys in any order, unknown keys skipped (their values must still be
// well-formed JSON), a repeated listed key is an error, the array form holds
// the values in field order, only JSON white space may follow the top-level
// value, strings must be valid UTF-8. Every error carries the line and column
// (both from 1) where it was found.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace update_kit::release {

struct JsonError {
  std::string message;
  std::size_t line = 1;
  std::size_t column = 1;
  // "{message} at line {line} column {column}"
  std::string to_string() const;
};

template <class T>
using JsonResult = rk::expected<T, JsonError>;

class JsonCursor {
 public:
  explicit JsonCursor(std::string_view text) : text_(text) {}

  // Skips JSON white space (space, tab, line feed, carriage return).
  void skip_ws();
  // The next byte after white space, or '\0' at the end.
  char peek();
  bool at_end() { return peek() == '\0' && pos_ >= text_.size(); }

  JsonResult<std::string> read_string();
  JsonResult<bool> read_bool();
  // An integer from 0 to 2^64-1 written without fraction or exponent.
  JsonResult<std::uint64_t> read_u64();
  // Consumes a null if one is next; true when it did.
  JsonResult<bool> read_null_if_present();
  // Skips one well-formed value of any type.
  JsonResult<void> skip_value();
  // After the top-level value: only white space may follow.
  JsonResult<void> expect_end();

  JsonError error_here(std::string message) const;
  // "invalid type: expected …", or the end-of-input error at the end.
  JsonError type_error(std::string_view expected);

  // Reads one record held as an object or as an array: `read_field(i)`
  // reads the value of field i (the cursor stands on it). Listed fields
  // missing from an object are reported unless `required[i]` is false; an
  // array may end early only where every remaining field is optional.
  JsonResult<void> read_record(std::span<const std::string_view> keys, std::span<const bool> required,
                               const std::function<JsonResult<void>(std::size_t)>& read_field);

 private:
  JsonResult<void> skip_value_at(int depth);
  JsonResult<void> skip_number();
  JsonResult<void> expect_literal(std::string_view word);
  bool consume(char c);
  void advance(std::size_t n);

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
  int depth_ = 0;
};

}  // namespace update_kit::release
