#pragma once
// Opens a URL with the desktop's handler: `xdg-open` started directly with
// the URL as its one argument, never through a shell, so no character of
// the URL can change what runs. The program does not wait for the handler;
// finished handlers are reaped later.
#include <string>
#include <vector>

#include <sys/types.h>

#include "base/expected.hpp"

namespace rumble_kiln::shell::standalone {

class UrlOpener {
 public:
  // program: the handler, found on PATH when it has no slash.
  explicit UrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  // The error sentence when the handler could not be started.
  rk::expected<void, std::string> open(const std::string& url);
  // Collects handlers that have ended; never blocks. Returns how many run.
  std::size_t reap_finished();

 private:
  std::string program_;
  std::vector<pid_t> running_;
};

}  // namespace rumble_kiln::shell::standalone
