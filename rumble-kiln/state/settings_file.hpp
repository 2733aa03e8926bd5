#pragma once
// settings.json in the data folder: read strictly at start-up, replaced whole
// by rename on every save, moved aside as settings.rejected.json when it
// cannot be used. No lock: both deliverables may save at any time and the
// last complete save wins. Blocking file I/O; never on an audio thread.

#include <filesystem>

#include "base/expected.hpp"
#include "rumble-kiln/state/data_dir.hpp"
#include "rumble-kiln/state/stored_settings.hpp"

namespace rumble_kiln::state {

inline constexpr const char* kSettingsFileName = "settings.json";
inline constexpr const char* kRejectedSettingsFileName = "settings.rejected.json";

std::filesystem::path settings_file_path();

// The stored record; a missing file gives the default record and creates
// nothing. Errors: "read" with the file's path for any other read failure
// (invalid UTF-8 included) and for a parse failure, whose message is "the
// file is not valid settings JSON: " and the reader's text; the
// settings-schema error for a version other than 1.
rk::expected<StoredSettings, PresetError> load_settings_file();

// Creates the data folder ("create") and replaces settings.json ("save").
rk::expected<void, PresetError> save_settings_file(const StoredSettings& settings);

// Renames settings.json to settings.rejected.json, replacing an older
// rejected copy. Failure: "move" with the path of settings.json.
rk::expected<void, PresetError> reject_settings_file();

// The record from file text, with the messages of load_settings_file.
rk::expected<StoredSettings, PresetError> settings_from_file_text(const std::filesystem::path& path,
                                                                  std::string_view text);

}  // namespace rumble_kiln::state
