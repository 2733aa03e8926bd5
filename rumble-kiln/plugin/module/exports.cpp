// The three C entry points of the VST3 module; nothing else is exported
// (see exports.map).
#include "rumble-kiln/plugin/abi/vst3.hpp"
#include "rumble-kiln/plugin/factory.hpp"
#include "rumble-kiln/plugin/view/editor_host.hpp"

extern "C" {

__attribute__((visibility("default"))) rumble_kiln::plugin::abi::IPluginFactory* GetPluginFactory() {
  return rumble_kiln::plugin::make_plugin_factory({&rumble_kiln::plugin::view::make_minimal_editor_app, nullptr});
}

__attribute__((visibility("default"))) bool ModuleEntry(void* /*shared_library_handle*/) { return true; }

__attribute__((visibility("default"))) bool ModuleExit() { return true; }

}
