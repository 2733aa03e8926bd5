#pragma once
// The standalone program's command line: the one-shot requests (usage text,
// version, the offline acceptance render) and the default of opening the
// main window. Nothing else in the program reads the arguments.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

#include "base/expected.hpp"

namespace rumble_kiln::cli {

inline constexpr std::string_view kVersionText = "rumble-kiln 0.1.5\n";
inline constexpr std::string_view kHelpText =
    "Rumble Kiln\n"
    "\n"
    "Usage: rumble-kiln [--acceptance-smoke --output-dir <directory> | --version | --help]\n";
inline constexpr std::string_view kAcceptanceUsageText =
    "Usage: rumble-kiln --acceptance-smoke --output-dir <existing-directory>\n";

enum class CommandKind : std::uint8_t {
  kOpenWindow,
  kHelp,
  kVersion,
  kAcceptanceSmoke,  // output_dir holds the directory argument, unchanged
  kAcceptanceUsage,  // a malformed acceptance request
};

struct Command {
  CommandKind kind = CommandKind::kOpenWindow;
  std::string output_dir;
};

// Classifies the arguments after the program path. Arguments are compared as
// exact, case-sensitive strings; any shape not recognised opens the window.
Command parse_command_line(std::span<const std::string_view> arguments);

// What the entry point runs for the requests that do more than print.
struct EntryServices {
  // The acceptance render into a directory: the report text, or the error
  // sentence.
  std::function<rk::expected<std::string, std::string>(const std::string& output_dir)> acceptance_smoke;
  // Opens the main window and runs until it closes; the error text when it
  // cannot start.
  std::function<rk::expected<void, std::string>()> open_main_window;
};

// Carries out a command and returns the exit status (0, 1 or 2).
std::uint8_t run_command(const Command& command, const EntryServices& services, std::ostream& out, std::ostream& err);

// The program entry: parses argv (skipping the program path), runs the
// command on standard output and standard error and returns the exit status.
std::uint8_t application_main(int argc, const char* const* argv, const EntryServices& services);

}  // namespace rumble_kiln::cli
