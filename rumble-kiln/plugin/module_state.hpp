#pragma once
// Module-wide write-once cells, filled by the module initialisation that
// every GetPluginFactory call runs, and kept for the life of the loaded
// module (ModuleExit does not clear them).
#include <cstdint>
#include <memory>

#include "rumble-kiln/plugin/bridge/host_bridge.hpp"

namespace rumble_kiln::plugin {

namespace view {
class EditorApp;
}

// Builds the editor application when a view attaches.
using EditorBuilder = std::unique_ptr<view::EditorApp> (*)(std::shared_ptr<bridge::HostBridge>);
// Reads the appearance the editor starts with (a packed appearance word).
using ThemeReader = std::uint32_t (*)();

// What the bundle offers the cells: the editor lives outside the shell
// library, so the module's entry points hand it in. Null offers nothing
// (the shell's own tests: no editor starts).
struct ModuleOffers {
  EditorBuilder editor = nullptr;
  ThemeReader theme = nullptr;
};

// Offers the editor builder (it becomes the views' editor hook) and the
// initial theme word to their cells; only the first offer of each is kept,
// also under concurrent calls.
void run_module_initialisation(const ModuleOffers& offers = {});

// The stored cells: null / 0 until the initialisation stored a value.
EditorBuilder editor_hook();
std::uint32_t initial_theme_word();

}  // namespace rumble_kiln::plugin
