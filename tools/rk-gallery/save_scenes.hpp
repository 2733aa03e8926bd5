#pragma once
// rk-gallery scenes of the save-voice sheet (a factory voice, a voice of the
// bank, the name field's suggestions) and of the quit, replace and delete
// prompts, over the main window, dark and light.
#include <filesystem>
#include <optional>
#include <string_view>

namespace rk_gallery {

// Runs the scene when it is one of these ("save-sheets" writes them all,
// else one of "save-factory", "save-user", "save-search", "prompt-quit",
// "prompt-replace", "prompt-delete", each also with "-light") in the
// language of lang_code (empty: English): 0 written, 1 failure, 2 unknown
// language. None for any other scene name.
std::optional<int> save_scene_run(std::string_view scene, const std::filesystem::path& out, std::string_view lang_code);

}  // namespace rk_gallery
