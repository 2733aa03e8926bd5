#pragma once
// kit-probe's text commands: the interface language, number and template
// text, the kit catalog and the glyphs its texts need.
#include <optional>
#include <string_view>
#include <vector>

namespace kit_probe {

// Runs the command when it is one of the text commands and gives its exit
// status (2 after a usage message); nothing for any other command.
std::optional<int> run_text_command(std::string_view command, const std::vector<std::string_view>& args);

}  // namespace kit_probe
