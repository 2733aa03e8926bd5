#pragma once
// Starting desktop helpers by argv: the program is looked up in PATH, no
// shell ever sees an argument, and the child inherits no descriptor besides
// the standard three (and, when asked, a pipe as its standard output).
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "base/expected.hpp"

namespace rumble_kiln::state::desktop {

// Starts argv[0] (looked up in PATH) with the arguments. `stdout_fd`, when
// not negative, becomes the child's standard output. Failure: the errno of
// the start (a program not found gives ENOENT).
rk::expected<pid_t, int> spawn_command(const std::vector<std::string>& argv, int stdout_fd = -1);

// Waits for the child, retrying on EINTR. Its wait status, or nothing when
// it could not be waited for.
std::optional<int> wait_for_child(pid_t pid);

// True for a child that exited with status 0.
bool exited_successfully(int wait_status);

// The system's sentence for an errno ("No such file or directory").
std::string errno_text(int error);

// Starts the command and waits for it, collecting its standard output.
struct CommandOutput {
  int wait_status = 0;
  std::string out;
};
rk::expected<CommandOutput, int> run_command_capturing(const std::vector<std::string>& argv);

}  // namespace rumble_kiln::state::desktop
