#pragma once
// Module-wide write-once cells, filled by the module initialisation that
// every GetPluginFactory call runs, and kept for the life of the loaded
// module (ModuleExit does not clear them).
#include <cstdint>

namespace rumble_kiln::plugin {

// Builds the editor application when a view attaches; opaque to the shell.
using EditorHook = void* (*)();

// Offers the editor hook and the initial theme word to their cells; only the
// first offer of each is kept, also under concurrent calls.
void run_module_initialisation();

// The stored cells: null / 0 until the initialisation stored a value.
EditorHook editor_hook();
std::uint32_t initial_theme_word();

}  // namespace rumble_kiln::plugin
