#pragma once
// Reading a voice file from a folder that anyone may have filled: the voice
// bank may hold a FIFO, a link to a device or a huge file under a voice file's
// name. Opening never blocks, only a regular file (after following links) is
// read, and the read stops at a cap far above any real voice file, so no entry
// can hang or exhaust the caller. Blocking file I/O, never on an audio thread.

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/expected.hpp"
#include "rumble-kiln-engine/domain/preset/document.hpp"
#include "rumble-kiln-engine/domain/preset/preset_error.hpp"

namespace engine::infra::file {

// The largest voice file that is read (4 MiB; a full rack is a few KiB).
inline constexpr std::size_t kVoiceFileMaxBytes = std::size_t{4} << 20;

// The whole content of a regular file of at most `max_bytes` bytes. The file
// is opened with O_NONBLOCK (a FIFO without a writer opens at once) and
// checked with fstat: a directory is EISDIR, any other file that is not
// regular (a FIFO, a device, a socket) is ENOTSUP, a larger file is EFBIG.
rk::expected<std::string, std::error_code> read_regular_file(
    const std::filesystem::path& path, std::size_t max_bytes);

// Reads a whole voice file: every read failure (including the refusals of
// read_regular_file, capped at kVoiceFileMaxBytes) is the i/o failure with the
// action "read", the path and the system's message; content that is not a
// valid document is the invalid-JSON error with the path and the parser's
// message.
rk::expected<domain::preset::PresetDocument, domain::preset::PresetError>
read_voice_document(const std::filesystem::path& path);

}  // namespace engine::infra::file
