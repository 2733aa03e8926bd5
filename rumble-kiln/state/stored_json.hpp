#pragma once
// settings.json as text: the writer (members in declared order, two spaces of
// indentation, one member per line, no line break at the end) and the strict
// reader. The reader refuses unknown, repeated and missing members and every
// wrong type, and reports the first failure as one line, "{message} at line
// {line} column {column}": the line counted from 1, the column the number of
// bytes of that line consumed when the reader stopped (0 before its first).
// A record may also be given as an array of its members' values in declared
// order; objects and arrays nest at most 127 deep.
//
// The reader is the one strict reader (base/strict_json.hpp), which voice
// files share; only voice files pass over keys they do not know.

#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "rumble-kiln/state/stored_settings.hpp"

namespace rumble_kiln::state {

// The record's bytes.
std::string stored_settings_json(const StoredSettings& settings);

// Reads exactly one record from the whole text (white space around it
// allowed). The error is the reader's message with its position. The schema
// version is returned as read; checking it is the caller's step.
rk::expected<StoredSettings, std::string> parse_stored_settings(std::string_view text);

}  // namespace rumble_kiln::state
