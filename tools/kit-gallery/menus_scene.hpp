#pragma once
// The menus scene: a bar of three titles with two menus and a submenu,
// driven from the keyboard. Each key of --keys is pressed in one frame, then
// frames without input run until the scene settles; one line per key tells
// which menus are open and what has focus. Pictures of each menu open are
// written to the output folder.
#include <filesystem>
#include <string_view>

namespace kit_gallery {

// Exit status: 0 written, 1 failure, 2 a key it does not know.
int menus_scene_run(const std::filesystem::path& out, std::string_view keys);

}  // namespace kit_gallery
