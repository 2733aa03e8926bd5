#pragma once
// The data folder every file of the program lives in, and the file steps the
// settings file and the voice bank share: folder creation, the whole-file
// read, the atomic write and their error, the file-failure variant of the
// engine's PresetError ("could not {action} `{path}`: {message}").
//
// Nothing is cached: every call resolves the folder afresh. Blocking file
// I/O; never on an audio thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/atomic_write.hpp"
#include "base/expected.hpp"
#include "rumble-kiln-engine/domain/preset/preset_error.hpp"

namespace rumble_kiln::state {

using engine::domain::preset::PresetError;
// A failed file step: action word, path as displayed, one-sentence message.
using PersistError = engine::domain::preset::IoFailure;

// Where the data folder's parts come from; the defaults read the process
// environment and the account database.
struct DataDirSources {
  // The variable's value, or nullptr when unset.
  const char* (*env)(const char* name) = nullptr;
  // The home folder of the current user's account, or nothing.
  std::optional<std::string> (*account_home)() = nullptr;
};

// RUMBLE_KILN_DATA_HOME when it is set, not empty and absolute; else
// XDG_DATA_HOME when absolute; else HOME (or, when HOME is unset or empty,
// the account's home) followed by ".local/share"; else "."; then
// "Velmora Software/Rumble Kiln". Relative values are ignored, never
// resolved. Touches no file.
std::filesystem::path resolve_data_dir();
std::filesystem::path resolve_data_dir(const DataDirSources& sources);

// A path as text for messages: bytes that are not valid UTF-8 become U+FFFD.
std::string display_path(const std::filesystem::path& path);

// The file-failure error: the path as displayed (lossy for names that are not
// UTF-8), the underlying error as its sentence.
PresetError persist_error_new(std::string_view action, const std::filesystem::path& path, std::string message);
PresetError persist_error_from(const rk::FileError& error);

// Creates the folder and any missing parents (0777 before the file-creation
// mask); an existing folder is success. Failure: "create" with its path.
rk::expected<void, PresetError> create_data_folder(const std::filesystem::path& folder);

// Replaces the file with exactly these bytes by writing a temporary file of
// this write's own and renaming it (see base/atomic_write.hpp). Failure:
// "create" with the folder or "save" with the target.
rk::expected<void, PresetError> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// The whole file, which must be valid UTF-8: the engine's hardened read (a
// regular file after following links, opened without blocking, at most
// 4 MiB) plus the UTF-8 check. Failure: "read" with the path and the
// system's text, or "the file is not valid UTF-8". `missing` is set when the
// file does not exist.
rk::expected<std::string, PresetError> read_utf8_file(const std::filesystem::path& path, bool* missing = nullptr);

// The file's bytes checked as UTF-8: "read" with the path and "the file is
// not valid UTF-8" when they are not.
rk::expected<std::string, PresetError> checked_utf8(const std::filesystem::path& path, std::string bytes);

// True when the bytes are valid UTF-8.
bool is_valid_utf8(std::string_view bytes);

inline constexpr std::string_view kNotUtf8 = "the file is not valid UTF-8";

}  // namespace rumble_kiln::state
