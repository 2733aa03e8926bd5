// The three C entry points of the VST3 module; nothing else is exported
// (see exports.map).
#include "rumble-kiln/plugin/abi/vst3.hpp"
#include "rumble-kiln/plugin/factory.hpp"
#include "rumble-kiln/plugin/editor/app/editor_app.hpp"
#include "rumble-kiln/plugin/editor/app/theme_sync.hpp"

namespace {

const rumble_kiln::plugin::ModuleOffers kOffers{&rumble_kiln::application::editor::build_editor_app,
                                                &rumble_kiln::application::editor::initial_theme_from_settings};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) rumble_kiln::plugin::abi::IPluginFactory* GetPluginFactory() {
  return rumble_kiln::plugin::make_plugin_factory(kOffers);
}

__attribute__((visibility("default"))) bool ModuleEntry(void* /*shared_library_handle*/) { return true; }

__attribute__((visibility("default"))) bool ModuleExit() { return true; }
}
