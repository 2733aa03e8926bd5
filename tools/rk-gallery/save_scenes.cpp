/*
 * Draws the save sheet and the prompts over the main window, each in a dark and a light version.
 * save_scene_run picks the matching entries of kSaveScenes, prepares the output once, and then
 * calls render for each job. The scenes draw nothing themselves: their setup only writes view and
 * UI state, and the shell shows the sheet or prompt from it.
 */
#include "tools/rk-gallery/save_scenes.hpp"

#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/surface/buffer.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "tools/rk-gallery/scene_render.hpp"

namespace rk_gallery {
namespace {

namespace state = rumble_kiln::state;

namespace application = rumble_kiln::application;
using rumble_kiln::views::shell::shell_test::ShellHarness;

struct SaveScene {
  std::string_view name;
  std::function<void(ShellHarness&)> setup;
};

// The common ground of the scenes: a fixed voice list and rack. It leaves the current voice, the
// modified flag and the UI state to the caller.
void voices(ShellHarness& h) {
  h.vm.voice_listing = {{"Night Pick", true},   {"Round Flats", true},  {"Studio DI", false},
                        {"Velvet Night", true}, {"Velvet Slap", false}, {"Vintage Tube", false}};
  h.vm.current_rack = engine::domain::rack::default_rack_state();
  h.vm.current_rack.level_db = -2.5f;
}

const SaveScene kSaveScenes[] = {
    {"save-factory",
     [](ShellHarness& h) {
       voices(h);
       h.vm.voice_name = "Velvet Slap";
       h.vm.modified = true;
       h.ui.save_sheet_open = true;
       // Equals the listed "Studio DI" except for case.
       h.ui.voice_name_draft = "studio di";
     }},
    {"save-user",
     [](ShellHarness& h) {
       voices(h);
       h.vm.voice_name = "Night Pick";
       // Goes with "Night Pick" as the current voice; the save-factory scene leaves the origin at
       // its default instead.
       h.vm.voice_origin = application::VoiceOrigin::user;
       h.ui.save_sheet_open = true;
       h.ui.save_name_focus_request = true;
     }},
    {"save-search",
     [](ShellHarness& h) {
       voices(h);
       h.vm.voice_name = "Studio DI";
       h.vm.modified = true;
       h.ui.save_sheet_open = true;
       h.ui.save_name_focus_request = true;
       // Ignoring case, this is the start of two listed names, "Velvet Night" and "Velvet Slap".
       h.ui.voice_name_draft = "vel";
     }},
    {"prompt-quit",
     [](ShellHarness& h) {
       voices(h);
       h.vm.modified = true;
       h.ui.pending_prompt = application::prompt::QuitWithUnsaved{false};
     }},
    {"prompt-replace",
     [](ShellHarness& h) {
       voices(h);
       // Names a voice that is in the list, as a replace prompt needs something to replace.
       h.ui.pending_prompt = application::prompt::Overwrite{"Night Pick"};
     }},
    {"prompt-delete",
     [](ShellHarness& h) {
       voices(h);
       h.vm.voice_name = "Night Pick";
       h.vm.voice_origin = application::VoiceOrigin::user;
       h.ui.pending_prompt = application::prompt::DeleteVoice{"Night Pick"};
     }},
};

// Runs the main window until the sheet settles and writes its last frame.
int render(const SaveScene& scene, bool light, const std::filesystem::path& png,
           std::optional<orvix_kit::i18n::CatalogLanguage> language) {
  // A new harness for each picture, so an open sheet or prompt can't carry over into the next job.
  ShellHarness h;
  if (language) h.set_language(*language);
  if (light) h.appearance = rumble_kiln::views::shell::shell_test::kLightAmber;
  scene.setup(h);
  // The empty build makes the harness draw its shell instead of a sheet of our own.
  return render_scene(h, 45, {}, png);
}

}  // namespace

std::optional<int> save_scene_run(std::string_view scene, const std::filesystem::path& out,
                                  std::string_view lang_code) {
  struct Job {
    const SaveScene* scene;
    bool light;
  };
  std::vector<Job> jobs;
  for (const SaveScene& s : kSaveScenes) {
    // "save-sheets" matches all of these, six scenes in two themes, so twelve files; any other
    // name has to match exactly, "-light" included.
    for (const bool light : {false, true}) {
      const std::string name = std::string(s.name) + (light ? "-light" : "");
      if (scene == "save-sheets" || scene == name) jobs.push_back({&s, light});
    }
  }
  // No value, rather than an error status, lets main go on to its own table.
  if (jobs.empty()) return std::nullopt;
  const SceneOutput output = prepare_scene_output(out, lang_code);
  if (output.failure) return *output.failure;
  const SceneLanguage& language = output.language;
  int status = 0;
  for (const Job& j : jobs) {
    std::string file = std::string(j.scene->name) + (j.light ? "-light" : "");
    if (!lang_code.empty()) file += "-" + std::string(lang_code);
    // Collects failures without stopping: each job returns 0 or 1, and a later success can't clear
    // an earlier 1.
    status |= render(*j.scene, j.light, out / (file + ".png"), language);
  }
  return status;
}

}  // namespace rk_gallery
