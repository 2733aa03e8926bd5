#pragma once
// What the plug-in needs of the user's data folder: where it is, the voice
// bank inside it, the bank's listing and reading one voice file. Nothing is
// cached: every call resolves the folder and reads the file system afresh.
// Allocates and touches files: GUI thread only, never the audio thread.
#include <filesystem>
#include <string>
#include <vector>

#include "base/expected.hpp"
#include "rumble-kiln-engine/domain/preset/document.hpp"
#include "rumble-kiln-engine/domain/preset/preset_error.hpp"
#include "rumble-kiln-engine/infra/file/voice_file_read.hpp"

namespace rumble_kiln::plugin::programs {

using engine::domain::preset::PresetDocument;
using engine::domain::preset::PresetError;

inline constexpr const char* kVoiceFileExtension = ".rkpreset.json";

// The data folder: RUMBLE_KILN_DATA_HOME when set to an absolute path, else
// XDG_DATA_HOME when absolute, else the home folder's ".local/share" (HOME,
// then the account's home), else "."; followed by "Velmora Software" and
// "Rumble Kiln". Relative values are ignored, never resolved.
std::filesystem::path resolve_data_dir();

// The voice bank: the data folder joined with "presets".
std::filesystem::path presets_dir();

struct BankEntry {
  std::string name;             // the file name without ".rkpreset.json"
  std::filesystem::path path;   // the folder joined with the file name
};

// The voice files directly in `folder` (names that are valid UTF-8 and end
// exactly in ".rkpreset.json"), sorted by their fully lower-cased names and
// then by the names' bytes. A folder that cannot be read gives the I/O error
// with the action "list".
rk::expected<std::vector<BankEntry>, PresetError> list_voice_bank(const std::filesystem::path& folder);

// The listing of presets_dir, or an empty one when it cannot be listed.
std::vector<BankEntry> list_voice_bank_or_empty();

// Reads a whole voice file (the engine's hardened reader): the I/O error with
// the action "read", or the invalid-file error with the path and the parser's
// message.
using engine::infra::file::read_voice_document;

}  // namespace rumble_kiln::plugin::programs
