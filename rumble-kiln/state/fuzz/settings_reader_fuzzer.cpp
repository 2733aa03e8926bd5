// The settings reader on arbitrary bytes: it never crashes, and whatever it
// accepts writes back to text that reads as the same record and writes the
// same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rumble-kiln/state/stored_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace state = rumble_kiln::state;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto first = state::parse_stored_settings(text);
  if (!first) return 0;
  const std::string written = state::stored_settings_json(*first);
  const auto second = state::parse_stored_settings(written);
  if (!second) std::abort();
  // Invalid UTF-8 inside strings is written as U+FFFD, so compare the second
  // round, which is exact.
  if (state::stored_settings_json(*second) != written) std::abort();
  if (state::parse_stored_settings(state::stored_settings_json(*second)) != second) std::abort();
  return 0;
}
