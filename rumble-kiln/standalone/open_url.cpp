/*
 * Starts the handler as a child process and keeps its pid until a later reap_finished() call
 * collects its exit status, so an ended child does not linger as a zombie.
 */
#include "rumble-kiln/standalone/open_url.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>

extern char** environ;

namespace rumble_kiln::shell::standalone {

rk::expected<void, std::string> UrlOpener::open(const std::string& url) {
  std::string program = program_;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  const int failed = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  // posix_spawnp returns the error number itself, so the sentence is built from that value and not
  // from errno.
  if (failed != 0) return rk::unexpected("could not start " + program_ + ": " + std::strerror(failed));
  running_.push_back(pid);
  return {};
}

std::size_t UrlOpener::reap_finished() {
  std::erase_if(running_, [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) != 0;  // ended, or not ours any more
  });
  return running_.size();
}

}  // namespace rumble_kiln::shell::standalone
