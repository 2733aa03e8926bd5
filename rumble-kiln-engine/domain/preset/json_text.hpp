#pragma once
// The project's own JSON text: numbers and strings written byte for byte the
// same on every machine, and a strict reader that refuses what a lenient one
// would let through.
//
// Number text never depends on the process locale.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/expected.hpp"

namespace engine::domain::preset {

// Appends the shortest decimal text that reads back as the same f32. Whole
// numbers keep a ".0" ("3.0", "-0.0"); magnitudes from 1e-7 up to below 1e21
// are written without an exponent, others as "1.5e-8" or "2e21". A value that
// is not finite (JSON has no text for it) is written as 0.0.
void append_json_f32(std::string& out, float value);

// Appends a JSON string literal: quotes, backslashes and control characters
// escaped, other characters as UTF-8. Bytes that are not valid UTF-8 are
// written as U+FFFD so that the file always reads back.
void append_json_string(std::string& out, std::string_view text);

// Parses one JSON value from the whole text. Stricter than the library's own
// reader:
//  - a key given twice in one object is an error;
//  - numbers with a fraction or an exponent are read straight from their text
//    into f32 (beyond the f32 range: infinite; below it: zero) and kept as the
//    exact double of that f32, so no double rounding ever happens;
//  - whole numbers stay integers, so callers can tell 1 from 1.0;
//  - nesting beyond rk::kJsonMaxDepth is refused before anything is parsed.
// The error is a one-line English message.
rk::expected<nlohmann::json, std::string> parse_strict_json(std::string_view text);

// "a boolean", "a number", "a text", ... for messages about wrong types.
std::string_view json_type_phrase(const nlohmann::json& value);

}  // namespace engine::domain::preset
