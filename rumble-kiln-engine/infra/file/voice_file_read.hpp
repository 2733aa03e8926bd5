#pragma once
// Reading a voice file from a folder that anyone may have filled, through the
// shared hardened reader (base/regular_file.hpp). Blocking file I/O, never on
// an audio thread.

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/expected.hpp"
#include "base/regular_file.hpp"
#include "rumble-kiln-engine/domain/preset/document.hpp"
#include "rumble-kiln-engine/domain/preset/preset_error.hpp"

namespace engine::infra::file {

// The largest voice file that is read (4 MiB; a full rack is a few KiB).
inline constexpr std::size_t kVoiceFileMaxBytes = rk::kStoredFileMaxBytes;

using rk::read_regular_file;

// Reads a whole voice file: every read failure (including the refusals of
// read_regular_file, capped at kVoiceFileMaxBytes) is the i/o failure with the
// action "read", the path and the system's message; content that is not a
// valid document is the invalid-JSON error with the path and the parser's
// message.
rk::expected<domain::preset::PresetDocument, domain::preset::PresetError> read_voice_document(
    const std::filesystem::path& path);

}  // namespace engine::infra::file
