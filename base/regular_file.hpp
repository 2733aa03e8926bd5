#pragma once
// Reading a whole file from a folder that anyone may have filled: the data
// folder and the voice bank may hold a FIFO, a link to a device, a link loop
// or a huge file under a name the program reads. Opening never blocks, links
// are followed and what they lead to is checked, only a regular file is read,
// and the read stops at a cap, so no entry can hang or exhaust the caller.
// Blocking file I/O, never on an audio thread.

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/expected.hpp"

namespace rk {

// The cap of the program's own small files (voice files, settings.json,
// kit-memory.json): 4 MiB, far above any real one.
inline constexpr std::size_t kStoredFileMaxBytes = std::size_t{4} << 20;

// The whole content of a regular file of at most `max_bytes` bytes. The file
// is opened with O_NONBLOCK (a FIFO without a writer opens at once) and
// checked with fstat: a directory is EISDIR, any other file that is not
// regular (a FIFO, a device, a socket) is ENOTSUP, a larger file is EFBIG;
// the system's own errors (ENOENT, ELOOP, EACCES, ...) come as they are.
rk::expected<std::string, std::error_code> read_regular_file(const std::filesystem::path& path, std::size_t max_bytes);

}  // namespace rk
