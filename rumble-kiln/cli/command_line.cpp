#include "rumble-kiln/cli/command_line.hpp"

#include <iostream>
#include <ostream>
#include <vector>

namespace rumble_kiln::cli {

Command parse_command_line(std::span<const std::string_view> arguments) {
  if (arguments.size() == 1 && arguments[0] == "--help") return {CommandKind::kHelp, {}};
  if (arguments.size() == 1 && arguments[0] == "--version") return {CommandKind::kVersion, {}};
  if (!arguments.empty() && arguments[0] == "--acceptance-smoke") {
    if (arguments.size() == 3 && arguments[1] == "--output-dir") {
      return {CommandKind::kAcceptanceSmoke, std::string(arguments[2])};
    }
    return {CommandKind::kAcceptanceUsage, {}};
  }
  return {CommandKind::kOpenWindow, {}};
}

std::uint8_t run_command(const Command& command, const EntryServices& services, std::ostream& out, std::ostream& err) {
  switch (command.kind) {
    case CommandKind::kHelp: out << kHelpText << std::flush; return 0;
    case CommandKind::kVersion: out << kVersionText << std::flush; return 0;
    case CommandKind::kAcceptanceUsage: err << kAcceptanceUsageText << std::flush; return 2;
    case CommandKind::kAcceptanceSmoke: {
      const auto report = services.acceptance_smoke(command.output_dir);
      if (!report) {
        err << "Rumble Kiln acceptance smoke failed: " << report.error() << '\n' << std::flush;
        return 1;
      }
      out << *report << '\n' << std::flush;
      return 0;
    }
    case CommandKind::kOpenWindow: break;
  }
  const auto started = services.open_main_window();
  if (!started) {
    err << "Rumble Kiln could not start: " << started.error() << '\n' << std::flush;
    return 1;
  }
  return 0;
}

std::uint8_t application_main(int argc, const char* const* argv, const EntryServices& services) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return run_command(parse_command_line(arguments), services, std::cout, std::cerr);
}

}  // namespace rumble_kiln::cli
