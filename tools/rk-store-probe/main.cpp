// rk-store-probe: the shared state seen from a shell.
//   data-dir            prints the data folder
//   save-voice <name>   saves the default rack under the bank lock, prints the name saved under
//   list                prints the bank listing, one name a line
//   load-settings       prints settings.json as the program would write it back,
//                       or the error's display text (exit 1)
#include <cstdio>
#include <cstring>
#include <string>

#include "rumble-kiln-engine/domain/preset/preset_error.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/state/settings_file.hpp"
#include "rumble-kiln/state/stored_json.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace {

namespace state = rumble_kiln::state;
using engine::domain::preset::fmt_preset_error;

int usage() {
  std::fputs("usage: rk-store-probe data-dir | save-voice <name> | list | load-settings\n", stderr);
  return 2;
}

int fail(const engine::domain::preset::PresetError& error) {
  std::printf("%s\n", fmt_preset_error(error).c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string command = argv[1];
  if (command == "data-dir" && argc == 2) {
    std::printf("%s\n", state::resolve_data_dir().c_str());
    return 0;
  }
  if (command == "save-voice" && argc == 3) {
    const auto saved = state::save_voice_to_bank(argv[2], engine::domain::rack::default_rack_state());
    if (!saved) return fail(saved.error());
    std::printf("%s\n", saved->c_str());
    return 0;
  }
  if (command == "list" && argc == 2) {
    const auto listed = state::list_voice_bank(state::presets_dir());
    if (!listed) return fail(listed.error());
    for (const auto& entry : *listed) std::printf("%s\n", entry.name.c_str());
    return 0;
  }
  if (command == "load-settings" && argc == 2) {
    const auto loaded = state::load_settings_file();
    if (!loaded) return fail(loaded.error());
    std::printf("%s\n", state::stored_settings_json(*loaded).c_str());
    return 0;
  }
  return usage();
}
