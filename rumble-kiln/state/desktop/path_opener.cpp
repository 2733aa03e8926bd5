/*
 * Opens a path with xdg-open, or reveals it in the file manager over the session bus, from
 * detached threads so that the caller never waits for the launched program to end. Opening waits
 * just long enough to learn whether the program started. Revealing returns once its thread exists;
 * that thread makes the bus call, waits for the result and, if it failed, opens the parent folder
 * through the same opener worker.
 */
#include "rumble-kiln/state/desktop/path_opener.hpp"

#include <pthread.h>

#include <filesystem>
#include <future>
#include <optional>
#include <system_error>
#include <thread>

#include "rumble-kiln/state/desktop/process.hpp"

namespace rumble_kiln::state::desktop {

namespace {

// Thread names are limited to 15 bytes.
constexpr const char* kOpenerThreadName = "desktop-path-op";
constexpr const char* kRevealThreadName = "desktop-path-re";

// The slash is let through with the unreserved characters so that path separators survive the
// encoding.
bool uri_unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '/' || c == '_' || c == '~';
}

// The parent folder, or nothing for a root or a bare name.
std::optional<std::string> parent_folder(std::string_view path) {
  const std::filesystem::path p{std::string(path)};
  if (!p.has_relative_path()) return std::nullopt;
  std::filesystem::path trimmed = p;
  // Without this step the parent of "/a/b/" would be "/a/b", the folder itself, and not "/a".
  if (!trimmed.has_filename()) trimmed = trimmed.parent_path();  // "a/b/" names b
  std::filesystem::path parent = trimmed.parent_path();
  if (parent.empty()) return std::nullopt;
  return parent.string();
}

// Starts a named thread; failure to create it is the system's text.
template <class Body>
rk::expected<void, std::string> start_detached(const char* name, Body body) {
  try {
    // Only the pointer to the name is captured and the thread may outlive the caller, so name must
    // have static lifetime, as the two constants do.
    std::thread([name, body = std::move(body)]() mutable {
      ::pthread_setname_np(::pthread_self(), name);
      body();
    }).detach();
  } catch (const std::system_error& e) {
    return rk::unexpected(std::string(e.what()));
  }
  return {};
}

}  // namespace

std::string_view path_open_mode_text(PathOpenMode mode) { return mode == PathOpenMode::reveal ? "reveal" : "open"; }

std::vector<std::string> build_opener_command(std::string_view path) { return {"xdg-open", std::string(path)}; }

std::string file_uri_from_path(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char ch : path) {
    // Unsigned, so that a byte above 127 gives a table index from 0 to 15 and not a negative one.
    const auto c = static_cast<unsigned char>(ch);
    if (uri_unreserved(c)) {
      uri += ch;
    } else {
      // Each byte is encoded by its two halves: a space, 0x20, gives "%20", and a two-byte UTF-8
      // character gives two escapes.
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// Expects a URI that is already percent-encoded. It is placed between single quotes in gdbus's
// array text, where a raw apostrophe would end the string early; file_uri_from_path turns one into
// "%27".
std::vector<std::string> build_reveal_command(std::string_view uri) {
  return {"gdbus",
          "call",
          "--session",
          "--dest",
          "org.freedesktop.FileManager1",
          "--object-path",
          "/org/freedesktop/FileManager1",
          "--method",
          "org.freedesktop.FileManager1.ShowItems",
          "['" + std::string(uri) + "']",
          ""};
}

rk::expected<void, std::string> run_opener_worker(std::vector<std::string> command) {
  // The one-slot channel: the start's result, nothing when it started.
  auto slot = std::make_shared<std::promise<std::optional<std::string>>>();
  std::future<std::optional<std::string>> answer = slot->get_future();
  auto started = start_detached(kOpenerThreadName, [slot, command = std::move(command)]() mutable {
    auto pid = spawn_command(command);
    if (!pid) {
      slot->set_value(errno_text(pid.error()));
      return;
    }
    // Frees the caller as soon as the child has started. The thread stays behind to wait for the
    // child, whose exit status is ignored.
    slot->set_value(std::nullopt);
    slot.reset();
    (void)wait_for_child(*pid);
  });
  if (!started) return started;
  try {
    if (auto error = answer.get()) return rk::unexpected(std::move(*error));
  } catch (const std::future_error&) {
    return rk::unexpected(std::string(kOpenerWorkerExited));
  }
  return {};
}

rk::expected<void, std::string> open_path_in_file_manager(const PathOpenRequest& request) {
  if (request.mode == PathOpenMode::open) return run_opener_worker(build_opener_command(request.path));
  // Worked out before the thread starts, so that a path without a parent is reported to the
  // caller, even though the folder is needed only as the fallback.
  auto parent = parent_folder(request.path);
  if (!parent) return rk::unexpected(std::string(kNoParentDirectory));
  // Captures its own copies, since the request may be gone by the time the thread runs. The caller
  // hears only of a failure to create the thread.
  return start_detached(kRevealThreadName, [path = request.path, parent = std::move(*parent)] {
    auto pid = spawn_command(build_reveal_command(file_uri_from_path(path)));
    if (pid) {
      const auto status = wait_for_child(*pid);
      // Revealing counts as done only if the wait worked and gdbus exited successfully; anything
      // else goes on to the fallback.
      if (status && exited_successfully(*status)) return;
    }
    // No file manager answered: open the folder instead; its failures are
    // nobody's to hear.
    (void)run_opener_worker(build_opener_command(parent));
  });
}

}  // namespace rumble_kiln::state::desktop
