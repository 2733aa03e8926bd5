// Release replies from the network: the reader and the validation must
// answer every body without crashing, and a body the reader accepts must
// survive validation without a fault either.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update-kit/release/feed.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)update_kit::release::parse_reply_json(body);
  for (std::uint8_t row = 0; row < 4; ++row)
    (void)update_kit::release::validate_release_reply("rumble-kiln", "0.1.5", row, body);
  return 0;
}
