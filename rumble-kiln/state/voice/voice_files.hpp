#pragma once
// Voice files outside the App: the white-space trim of voice names, and
// importing a voice file into the bank and exporting a rack to one. The
// standalone program's commands and the plug-in editor's bank share them;
// nothing here touches the App, so the plug-in links it without the App.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "base/expected.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/state/data_dir.hpp"

namespace rumble_kiln::state::voice {

using engine::domain::rack::RackState;

// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);

// The file's rack saved into the bank: the rack and the name it was saved
// under.
rk::expected<std::pair<RackState, std::string>, PresetError> import_voice_file(const std::filesystem::path& path);
// Writes the rack to the file under the voice's name (trimmed; "Custom Voice"
// when empty). Returns the path.
rk::expected<std::filesystem::path, PresetError> export_voice_file(const std::filesystem::path& path,
                                                                   std::string_view voice_name, const RackState& rack);

}  // namespace rumble_kiln::state::voice
