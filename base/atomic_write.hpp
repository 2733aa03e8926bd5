#pragma once
// Replacing a file in one step: the bytes go to a temporary file next to the
// target, which is then renamed over it. Readers see either the old file or
// the new one, never a part of it. Shared by the engine, the application state
// and the kits, so it knows nothing of their error types: callers map a
// FileError onto their own. Blocking file I/O, never on an audio thread.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace rk {

// A failed file step: the action word ("create" for a folder, "save" for the
// write and rename), the path concerned as displayed, and the system's
// English error text.
struct FileError {
  std::string action;
  std::string path;
  std::string message;
  bool operator==(const FileError&) const = default;
};

// The stem of a target's temporary files: the path with its last extension
// replaced by "writing" (N.rkpreset.json -> N.rkpreset.writing; a name
// without a dot gets ".writing" appended). Each write adds "." and six random
// characters to it, so writers never share a temporary file.
std::filesystem::path atomic_write_temporary_path(const std::filesystem::path& path);

// Writes every byte to the descriptor, retrying after interruptions and
// short writes. Returns 0 or the errno of the failure.
int write_all(int fd, std::string_view bytes);

// Creates the folder and any missing parents (permission bits 0777 before the
// process's file-creation mask); an existing folder is success. Failure: the
// action "create" with the folder's path.
rk::expected<void, FileError> create_folders(const std::filesystem::path& folder);

// Creates the parent folder (a path without one uses the current folder),
// writes the bytes to a temporary file of its own and renames it over the
// target.
//
// The temporary file is created exclusively (O_EXCL), without following a
// symbolic link and closed on exec, with permission bits 0666 before the
// file-creation mask; a write never touches another writer's temporary file,
// so two processes saving one target at the same moment each publish a whole
// file and the last rename wins. A link in the target's place is replaced,
// its target never written.
//
// Errors: a folder that cannot be created is "create" with the folder's path;
// a failure to write or rename removes this write's temporary file and is
// "save" with the target's path.
rk::expected<void, FileError> write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// Removes, from `folder`, the temporary files that write_file_atomically left
// behind for targets named `target_name` (a file name such as
// "settings.json"; a name that starts with "*" stands for every name that
// ends in the rest, "*.rkpreset.json"), when they are regular files last
// changed more than `dead_after` ago: a live writer renames its temporary
// file within moments, so an older one belongs to a writer that was killed.
// Links, folders and every other name are never touched. Failures are
// ignored (the next sweep tries again); returns how many files went.
std::size_t remove_dead_temporaries(const std::filesystem::path& folder, std::string_view target_name,
                                    std::chrono::seconds dead_after = std::chrono::minutes(1));

// The system's English text for an errno value (never translated).
std::string system_error_text(int error_number);

}  // namespace rk
