#pragma once
// A broken invariant (wrong sizes, mismatched arrays, an impossible state)
// ends the thread: the message goes to standard error and the process aborts.
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace rk {

[[noreturn, gnu::cold]] inline void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace rk
