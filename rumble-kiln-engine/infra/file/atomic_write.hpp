#pragma once
// Replacing a file in one step: the bytes go to a temporary file next to the
// target, which is then renamed over it. Readers see either the old file or
// the new one, never a part of it. Used for voice files; blocking file I/O,
// never on an audio thread.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.hpp"
#include "rumble-kiln-engine/domain/preset/preset_error.hpp"

namespace engine::infra::file {

// The temporary file of a target: the path with its last extension replaced
// by "writing" (N.rkpreset.json is written as N.rkpreset.writing first).
std::filesystem::path atomic_write_temporary_path(
    const std::filesystem::path& path);

// Creates the parent folder and any missing ancestors (a path without a
// parent uses the current folder), writes the bytes to the temporary file and
// renames it over the target.
//
// A temporary file left behind by an interrupted save is removed first, and
// the temporary file is created exclusively without following a symbolic
// link, so a link planted in its place can never redirect the write.
//
// Errors: a folder that cannot be created is the i/o failure "create" with the
// folder's path; a failure to write or rename removes the temporary file and
// is the i/o failure "save" with the target's path. Messages are the system's
// English error texts.
rk::expected<void, domain::preset::PresetError> write_file_atomically(
    const std::filesystem::path& path, std::string_view bytes);

// The system's English text for an errno value (never translated).
std::string system_error_text(int error_number);

}  // namespace engine::infra::file
