// updates.json as found on disk: every text is read or refused with a
// positioned message, and what is read writes back to a text that reads the
// same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update-kit/release/prefs.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto prefs = update_kit::release::parse_prefs_json(text);
  if (!prefs) return 0;
  auto again = update_kit::release::parse_prefs_json(update_kit::release::prefs_to_json(*prefs));
  if (!again || !(*again == *prefs)) std::abort();
  return 0;
}
