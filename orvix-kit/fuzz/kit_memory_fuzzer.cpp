// The kit-memory.json reader on arbitrary bytes: it never crashes or runs
// out of stack, and what it restores writes back to text that restores the
// same entries and writes the same bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "orvix-kit/runtime/memory.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace rt = orvix_kit::runtime;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  rt::KitMemory first;
  first.load_persisted_json(text);
  const std::string written = first.persisted_json();
  rt::KitMemory second;
  second.load_persisted_json(written);
  if (second.size() != first.size()) std::abort();
  // Bytes that are not UTF-8 in a text are written as U+FFFD, so the second
  // round is the exact one.
  const std::string again = second.persisted_json();
  rt::KitMemory third;
  third.load_persisted_json(again);
  if (third.persisted_json() != again) std::abort();
  return 0;
}
