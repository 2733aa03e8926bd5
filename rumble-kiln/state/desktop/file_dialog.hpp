#pragma once
// Native file dialogs: the desktop portal's file chooser on the session bus,
// else `zenity`. The call blocks until the user closes the dialog. GUI
// thread (the caller's; nothing is drawn meanwhile).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.hpp"

namespace rumble_kiln::state::desktop {

enum class DialogKind : std::uint8_t { open_file, save_file, pick_folder };

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.json"
  bool operator==(const FileFilter&) const = default;
};

struct DialogRequest {
  DialogKind kind = DialogKind::open_file;
  std::string title;
  std::optional<FileFilter> filter;
  std::string proposed_name;                      // save: the file name offered
  std::optional<std::filesystem::path> start_in;  // the folder shown first
};

// A chosen path, nothing when the user cancelled, or why no dialog could be
// shown (a sentence of its own).
using DialogChoice = rk::expected<std::optional<std::filesystem::path>, std::string>;

inline constexpr std::string_view kNoFileDialog = "No file dialog is available: install xdg-desktop-portal or zenity.";

// The portal, else zenity, else kNoFileDialog.
DialogChoice run_file_dialog(const DialogRequest& request);

// The two services alone. `unavailable` is set when the service cannot show
// a dialog here at all (no bus, no portal, no zenity), so the next may try.
DialogChoice run_portal_dialog(const DialogRequest& request, bool& unavailable);
DialogChoice run_zenity_dialog(const DialogRequest& request, bool& unavailable);

// zenity's arguments for the request, program name first.
std::vector<std::string> zenity_command(const DialogRequest& request);

// The local path of a "file://" URI with its percent escapes decoded
// ("file:///a%20b" and "file://localhost/a%20b" give "/a b"); nothing for
// any other URI.
std::optional<std::string> path_from_file_uri(std::string_view uri);

// The user's documents folder from the desktop's user-directory settings
// (XDG_DOCUMENTS_DIR in $XDG_CONFIG_HOME/user-dirs.dirs, "$HOME" expanded),
// or nothing.
std::optional<std::filesystem::path> user_documents_dir();

}  // namespace rumble_kiln::state::desktop
