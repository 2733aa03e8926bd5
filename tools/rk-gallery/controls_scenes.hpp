#pragma once
// rk-gallery's scenes of the module controls and the master column: every
// module's grid at a narrow and a wide card width, enabled beside bypassed,
// and the studio rail's master column.
#include <filesystem>
#include <optional>
#include <string_view>

namespace rk_gallery {

// Runs the scene when it is one of these ("grids" writes every module at
// both widths, "grid-<module>-narrow" or "-wide" one of them, "master-column"
// the column) in the language of lang_code (empty: English): 0 written,
// 1 failure, 2 unknown language. None for any other scene name.
std::optional<int> controls_scene_run(std::string_view scene, const std::filesystem::path& out,
                                      std::string_view lang_code);

}  // namespace rk_gallery
