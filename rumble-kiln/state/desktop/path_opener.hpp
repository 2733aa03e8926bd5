#pragma once
// Showing a path in the desktop: "open" hands it to the default application
// with `xdg-open`, "reveal" asks the file manager over `gdbus` to show the
// file selected, falling back to opening its folder. Neither blocks the
// calling thread for longer than it takes to start a thread (and, for open,
// the opener). Any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"

namespace rumble_kiln::state::desktop {

enum class PathOpenMode : std::uint8_t { open = 0, reveal = 1 };

// "open" or "reveal".
std::string_view path_open_mode_text(PathOpenMode mode);

struct PathOpenRequest {
  std::string path;
  PathOpenMode mode = PathOpenMode::open;
};

inline constexpr std::string_view kNoParentDirectory = "file has no parent directory";
inline constexpr std::string_view kOpenerWorkerExited = "path opener worker exited";

// Open: returns once `xdg-open` started (or failed to: the system's text).
// Reveal: returns once its worker thread runs; a path without a parent
// folder is "file has no parent directory".
rk::expected<void, std::string> open_path_in_file_manager(const PathOpenRequest& request);

// {"xdg-open", path}.
std::vector<std::string> build_opener_command(std::string_view path);

// "file://" and the path's bytes, every byte but ASCII letters, digits and
// "-./_~" percent-encoded with upper-case hex digits.
std::string file_uri_from_path(std::string_view path);

// The `gdbus` call of the file manager's ShowItems for one URI.
std::vector<std::string> build_reveal_command(std::string_view uri);

// Starts the command on a thread of its own ("desktop-path-op") and waits
// only for the start's result; the thread then waits for the command.
rk::expected<void, std::string> run_opener_worker(std::vector<std::string> command);

}  // namespace rumble_kiln::state::desktop
