// The standalone program's entry point.
#include <string>

#include "rumble-kiln-engine/service/render/acceptance.hpp"
#include "rumble-kiln/cli/command_line.hpp"

int main(int argc, char** argv) {
  const rumble_kiln::cli::EntryServices services{
      engine::service::render::acceptance_smoke,
      // The main window is not part of this build yet; starting it fails
      // with the program's start-failure message.
      []() -> rk::expected<void, std::string> {
        return rk::unexpected(std::string("the main window is not available in this build"));
      },
  };
  return rumble_kiln::cli::application_main(argc, argv, services);
}
