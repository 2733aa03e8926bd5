// The standalone program's entry point.
#include "rumble-kiln-engine/service/render/acceptance.hpp"
#include "rumble-kiln/cli/command_line.hpp"
#include "rumble-kiln/standalone/standalone_app.hpp"

int main(int argc, char** argv) {
  const rumble_kiln::cli::EntryServices services{
      engine::service::render::acceptance_smoke,
      rumble_kiln::shell::standalone::open_main_window,
  };
  return rumble_kiln::cli::application_main(argc, argv, services);
}
