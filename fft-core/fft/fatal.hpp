#pragma once
// Programming errors of the transforms (wrong sizes, mismatched arrays) end
// the thread: the message goes to standard error and the process aborts.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace fft_core::fft {

[[noreturn]] inline void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace fft_core::fft
