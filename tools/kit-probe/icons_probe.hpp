#pragma once
#include <span>
#include <string_view>

namespace kit_probe {

// "icons", "icon <id>" and "file-icon <name>": the exit status (2 for a bad
// id, with a usage line), or -1 when the command is not one of these.
int run_icon_command(std::string_view command, std::span<const std::string_view> args);

}  // namespace kit_probe
