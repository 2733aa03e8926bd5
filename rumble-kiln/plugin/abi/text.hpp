#pragma once
// Copies of text into the fixed-size character fields of the VST3 records.
// Both functions zero the whole field first and always leave a terminating 0.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace rumble_kiln::plugin::abi {

// Fills `size` bytes of `field` with 0, then copies the first
// min(text bytes, size - 1) bytes of `text`. size 0 writes nothing.
void copy_char8_field(std::string_view text, char* field, std::size_t size);

// Fills `size` UTF-16 units of `field` with 0, then encodes the UTF-8 `text`
// character by character (a surrogate pair from U+10000). Stops before the
// first character whose units would leave no room for the terminating 0, so
// at most size - 1 units are written and a pair is never split. Invalid
// UTF-8 bytes are written as U+FFFD.
void copy_utf16_field(std::string_view text, char16_t* field, std::size_t size);

// Host text (UTF-16, read up to its 0) as UTF-8; none when more than 127
// units come before the 0 or a surrogate is unpaired.
std::optional<std::string> host_text(const char16_t* text);

}  // namespace rumble_kiln::plugin::abi
