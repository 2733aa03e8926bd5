/*
 * Shows a file dialog through the desktop portal or, failing that, by running zenity and reading
 * the path it prints. run_file_dialog tries them in that order and moves on only when a service
 * reports itself unavailable, so a cancel or a real failure is final. Apart from the dialogs, the
 * code decodes file URIs to local paths and looks up the documents folder in the user-dirs
 * settings.
 */
#include "rumble-kiln/state/desktop/file_dialog.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

#include "rumble-kiln/state/desktop/process.hpp"
#include "rumble-kiln/state/status/status.hpp"

namespace rumble_kiln::state::desktop {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// zenity's filter argument: "Name | *.a *.b".
std::string zenity_filter(const FileFilter& filter) {
  std::string text = filter.name + " |";
  for (const std::string& p : filter.patterns) text += " " + p;
  return text;
}

// The value of a user-dirs line: the double-quoted text with its backslash
// escapes undone and a leading $HOME expanded; nothing when it is no path.
std::optional<std::filesystem::path> user_dir_value(std::string_view value) {
  if (value.size() < 2 || value.front() != '"') return std::nullopt;
  std::string text;
  std::size_t i = 1;
  for (; i < value.size() && value[i] != '"'; ++i) {
    // An escaped character is taken as it is, so \" adds a quote to the text and does not end it.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    text += value[i];
  }
  // The loop ran off the end without meeting a closing quote, so the value is rejected.
  if (i >= value.size()) return std::nullopt;
  constexpr std::string_view kHome = "$HOME";
  // Expands $HOME only as a whole first component: with HOME=/home/u, "$HOME/Docs" gives
  // "/home/u/Docs". "$HOMEX/Docs" stays as written and is then rejected for not starting with "/".
  if (text.rfind(kHome, 0) == 0 && (text.size() == kHome.size() || text[kHome.size()] == '/')) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    text = std::string(home) + text.substr(kHome.size());
  }
  if (text.empty() || text.front() != '/') return std::nullopt;
  return std::filesystem::path(text);
}

}  // namespace

std::optional<std::string> path_from_file_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  uri.remove_prefix(kScheme.size());
  constexpr std::string_view kLocalhost = "localhost";
  if (uri.substr(0, kLocalhost.size()) == kLocalhost) uri.remove_prefix(kLocalhost.size());
  if (uri.empty() || uri.front() != '/') return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    // "%41" becomes 4 * 16 + 1 = 65, the letter A. A percent sign without two hex digits after it,
    // such as a final "%4", is kept literally.
    if (uri[i] == '%' && i + 2 < uri.size() && hex_value(uri[i + 1]) >= 0 && hex_value(uri[i + 2]) >= 0) {
      path += static_cast<char>(hex_value(uri[i + 1]) * 16 + hex_value(uri[i + 2]));
      i += 2;
    } else {
      path += uri[i];
    }
  }
  return path;
}

std::optional<std::filesystem::path> user_documents_dir() {
  std::filesystem::path config;
  // An unset, empty or relative value falls through to HOME.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg == '/') {
    config = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    config = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  // A file that cannot be opened yields no lines, so the result is nothing and not an error.
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
  std::optional<std::filesystem::path> found;
  while (std::getline(in, line)) {
    std::string_view l = line;
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    if (l.substr(0, kKey.size()) != kKey) continue;
    // The last matching line decides, and if its value is invalid it also clears an earlier good
    // one.
    found = user_dir_value(l.substr(kKey.size()));
  }
  return found;
}

std::vector<std::string> zenity_command(const DialogRequest& request) {
  std::vector<std::string> argv{"zenity", "--file-selection", "--title=" + request.title};
  switch (request.kind) {
    case DialogKind::open_file: break;
    case DialogKind::save_file:
      // The "=" form: a cleaned name may start with "-".
      argv.push_back("--save");
      argv.push_back("--filename=" + request.proposed_name);
      break;
    case DialogKind::pick_folder: argv.push_back("--directory"); break;
  }
  // A trailing "/" opens the folder itself rather than selecting it.
  if (request.start_in && request.kind != DialogKind::save_file)
    argv.push_back("--filename=" + (*request.start_in / "").string());
  if (request.filter) argv.push_back("--file-filter=" + zenity_filter(*request.filter));
  return argv;
}

DialogChoice run_zenity_dialog(const DialogRequest& request, bool& unavailable) {
  // Needs resetting because run_file_dialog passes in the flag the portal just set to true; left
  // alone, it would cause zenity's answer to be thrown away.
  unavailable = false;
  auto ran = run_command_capturing(zenity_command(request));
  if (!ran) {
    // The program is not there or may not be run, which counts as unavailable. Other start errors
    // are reported as they are, with the flag left false.
    if (ran.error() == ENOENT || ran.error() == EACCES) {
      unavailable = true;
      return rk::unexpected(std::string(kNoFileDialog));
    }
    return rk::unexpected("The file dialog could not start: " + errno_text(ran.error()));
  }
  const int status = ran->wait_status;
  // zenity exits with 1 when the user cancels, so this has to come before the general failure
  // check.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1) return std::optional<std::filesystem::path>{};
  if (!exited_successfully(status))
    return rk::unexpected("The file dialog failed: zenity exited with " + wait_status_words(status));
  std::string out = std::move(ran->out);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  // A successful exit that printed nothing but line ends is treated as a cancel, so no empty path
  // gets out.
  if (out.empty()) return std::optional<std::filesystem::path>{};
  return std::optional<std::filesystem::path>{std::filesystem::path(out)};
}

DialogChoice run_file_dialog(const DialogRequest& request) {
  bool unavailable = false;
  DialogChoice portal = run_portal_dialog(request, unavailable);
  // Whatever the portal answered stands here, a cancel included; otherwise the user would face a
  // second dialog after closing the first.
  if (!unavailable) return portal;
  DialogChoice zenity = run_zenity_dialog(request, unavailable);
  if (!unavailable) return zenity;
  return rk::unexpected(std::string(kNoFileDialog));
}

}  // namespace rumble_kiln::state::desktop
