// libFuzzer target: any bytes as a voice file.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "rumble-kiln-engine/fuzz/voice_file_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto failure =
      voice_file_check::check_voice_file_bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  if (failure) {
    std::fprintf(stderr, "%s\n", failure->c_str());
    // A broken rule must end the process, since libFuzzer keeps an input only when the target
    // crashes; the sentence is printed first for that reason.
    __builtin_trap();
  }
  return 0;
}
