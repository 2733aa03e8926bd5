// rk-gallery: runs one scene of the application's views on the headless
// shell harness and renders its last frame to DIR/<scene>[-<lang>].png
// through the CPU renderer's Dear ImGui back end.
//
//   rk-gallery --scene <name> [--lang CODE] --out DIR
//
// Exit status: 0 written, 1 failure, 2 bad arguments.
#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/surface/buffer.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "tools/rk-gallery/controls_scenes.hpp"
#include "tools/rk-gallery/deck_scenes.hpp"
#include "tools/rk-gallery/rack_scenes.hpp"
#include "tools/rk-gallery/save_scenes.hpp"
#include "tools/rk-gallery/scene_render.hpp"
#include "tools/rk-gallery/screen_scenes.hpp"
#include "tools/rk-gallery/settings_scenes.hpp"
#include "tools/rk-gallery/toolbar_scenes.hpp"

namespace {

namespace rt = orvix_kit::runtime;
using rumble_kiln::views::shell::shell_test::ShellHarness;

// One entry of the scene table. setup runs once, before render_scene's frames, and may run frames
// itself to click something; build then draws every frame, and an empty build leaves the harness
// to draw the shell.
struct Scene {
  std::string_view name;
  std::string_view about;
  std::function<void(ShellHarness&)> setup;
  // A build of its own in place of the shell.
  ShellHarness::Build build{};
};

// The name is both the value of --scene and the stem of the PNG file, so it must be unique here
// and must not equal a name that controls_scene_run or save_scene_run accepts, as those are asked
// first.
const Scene kScenes[] = {
    {"shell", "the main window at 1180 x 760, dark", [](ShellHarness&) {}},
    {"shell-light", "the main window, light",
     [](ShellHarness& h) { h.appearance = rumble_kiln::views::shell::shell_test::kLightAmber; }},
    {"shell-modified", "a long voice label with unsaved changes at the minimum width",
     [](ShellHarness& h) {
       h.screen = {940.0f, 620.0f};
       h.vm.voice_name = "Midnight Fretless Chorus Through The Vintage Tube Preamp, Doubled An Octave Down";
       h.vm.modified = true;
     }},
    {"shell-maximized", "a maximized window (square corners)", [](ShellHarness& h) { h.window.maximized = true; }},
    {"shell-embedded", "the plug-in editor's shell at 1019 x 700",
     [](ShellHarness& h) {
       h.vm.embedded = true;
       h.screen = {1019.0f, 700.0f};
     }},
    {"shell-tuner", "the tuner modal over the main window", [](ShellHarness& h) { h.ui.tuner_open = true; }},
    {"shell-edit-menu", "the Edit menu open after one edit, with bypass engaged",
     [](ShellHarness& h) {
       h.vm.can_undo = true;
       h.vm.bypass = true;
       // Has to come before the frames: the loop below reads the accessibility nodes they leave
       // behind, and it needs a laid-out button to get a position from.
       h.accessibility = true;
       for (int i = 0; i < 3; ++i) h.frame();
       for (const rt::A11yNode& n : h.ctx.accessibility_nodes()) {
         if (n.label == "Edit" || n.label == "\xE7\xBC\x96\xE8\xBE\x91") {
           h.click(n.rect.centre());
           // Leaves after the first match, so the menu is clicked once and the node list isn't
           // walked any further after the click.
           break;
         }
       }
     }},
    {"shell-audio-error", "the audio toasts",
     [](ShellHarness& h) {
       h.vm.audio_error_text = "could not open the output device: Device or resource busy";
       h.vm.status_text = "Audio idle — open Settings to choose a device";
     }},
    {"settings", "the settings dialog with two devices and the running session",
     [](ShellHarness& h) { rk_gallery::settings_setup(h, false); }},
    {"settings-select", "the settings dialog with the input select's list open", rk_gallery::settings_select_setup},
    {"settings-embedded", "the plug-in editor's settings dialog, language held by the host",
     [](ShellHarness& h) { rk_gallery::settings_setup(h, true); }},
    {"screens", "every module screen: cards narrow and wide, lit and unlit, and rail screens",
     rk_gallery::screens_sheet_setup, rk_gallery::screens_sheet},
    {"screens-light", "the module screens on the light theme",
     [](ShellHarness& h) {
       rk_gallery::screens_sheet_setup(h);
       h.appearance = rumble_kiln::views::shell::shell_test::kLightAmber;
     },
     rk_gallery::screens_sheet},
    {"side-voices", "the side panel's voices rail", [](ShellHarness& h) { rk_gallery::side_voices_setup(h, false); }},
    {"side-voices-light", "the voices rail, light", [](ShellHarness& h) { rk_gallery::side_voices_setup(h, true); }},
    {"side-voices-long", "32 factory voices in a short window: the rails' scroll bars",
     rk_gallery::side_voices_long_setup},
    {"side-modules", "the side panel's modules rail",
     [](ShellHarness& h) { rk_gallery::side_modules_setup(h, false); }},
    {"side-modules-light", "the modules rail, light", [](ShellHarness& h) { rk_gallery::side_modules_setup(h, true); }},
    {"rack", "the main window with the default rack", rk_gallery::rack_page_setup},
    {"rack-cards-1", "gate to EQ: each card expanded, collapsed and bypassed", rk_gallery::rack_cards_setup,
     [](rt::Region& r) { rk_gallery::rack_cards_sheet(r, 0); }},
    {"rack-cards-2", "octave to delay: each card expanded, collapsed and bypassed", rk_gallery::rack_cards_setup,
     [](rt::Region& r) { rk_gallery::rack_cards_sheet(r, 4); }},
    {"rack-cards-3", "reverb to limiter: each card expanded, collapsed and bypassed", rk_gallery::rack_cards_setup,
     [](rt::Region& r) { rk_gallery::rack_cards_sheet(r, 8); }},
    {"rack-cards-4", "dynamic EQ to stereo image: each card expanded, collapsed and bypassed",
     rk_gallery::rack_cards_setup, [](rt::Region& r) { rk_gallery::rack_cards_sheet(r, 12); }},
    {"toolbar", "the rack toolbar in its states and the tuner panel for each reading",
     [](ShellHarness& h) { rk_gallery::toolbar_sheet_setup(h, false); }, rk_gallery::toolbar_sheet},
    {"toolbar-light", "the toolbar and tuner sheet, light",
     [](ShellHarness& h) { rk_gallery::toolbar_sheet_setup(h, true); }, rk_gallery::toolbar_sheet},
    {"toolbar-popover", "the toolbar with its Add FX popover open", rk_gallery::toolbar_popover_setup,
     rk_gallery::toolbar_popover},
    {"deck", "the deck at 1180, 720, 700 and 639 points in its states", rk_gallery::deck_sheet_setup,
     rk_gallery::deck_sheet},
    {"deck-light", "the deck sheet, light",
     [](ShellHarness& h) {
       // The order is free here, as deck_sheet_setup only sets the screen size and draws nothing.
       rk_gallery::deck_sheet_setup(h);
       h.appearance = rumble_kiln::views::shell::shell_test::kLightAmber;
     },
     rk_gallery::deck_sheet},
    {"deck-peak-guard", "the main window with the Peak Guard popover open",
     [](ShellHarness& h) { rk_gallery::deck_peak_guard_setup(h, false); }},
    {"deck-peak-guard-true-peak", "the Peak Guard popover in true peak, light",
     [](ShellHarness& h) {
       // Set before the setup, which already runs frames and a click, so that those are drawn in
       // the light theme as well.
       h.appearance = rumble_kiln::views::shell::shell_test::kLightAmber;
       rk_gallery::deck_peak_guard_setup(h, true);
     }},
};

// The parsed command line. parse guarantees that scene and out are not empty; an empty lang means
// that no language was asked for, and it adds no suffix to the file name.
struct Options {
  std::string scene;
  std::filesystem::path out;
  std::string lang;
};

// Returns the exit status for bad arguments, so main can write "return usage();" on both paths
// that need it.
int usage() {
  std::fputs("usage: rk-gallery --scene <name> [--lang CODE] --out DIR\n       scenes:", stderr);
  // A string_view need not end in a null byte, so the length is passed along with the pointer.
  for (const Scene& s : kScenes) std::fprintf(stderr, " %.*s", static_cast<int>(s.name.size()), s.name.data());
  std::fputs("\n", stderr);
  return 2;
}

// Reads the arguments as pairs of flag and value, in any order; when a flag is repeated the last
// value wins. An unknown flag, a missing value or an empty scene or directory gives no result,
// which main answers with the usage text.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i += 2) {
    // A flag at the end has no value: for "--scene deck --out" argc is 4, so at i = 3 the value
    // would be index 4, past the last argument.
    if (i + 1 >= argc) return std::nullopt;
    const std::string_view flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--scene") {
      o.scene = value;
    } else if (flag == "--out") {
      o.out = value;
    } else if (flag == "--lang") {
      o.lang = value;
    } else {
      return std::nullopt;
    }
  }
  if (o.scene.empty() || o.out.empty()) return std::nullopt;
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) return usage();
  // The condition tests whether there is a value, not whether it is zero: a scene that was written
  // returns 0 and must end the program here, while no value means the name belongs to someone
  // else.
  if (const std::optional<int> rc = rk_gallery::controls_scene_run(options->scene, options->out, options->lang))
    return *rc;
  // Asked second and by the same contract. Both calls prepare the output directory and language
  // themselves, so main does that only for the scenes of its own table.
  if (const std::optional<int> rc = rk_gallery::save_scene_run(options->scene, options->out, options->lang)) return *rc;
  const Scene* scene = nullptr;
  for (const Scene& s : kScenes) {
    if (s.name == options->scene) scene = &s;
  }
  // By now all three sources have been tried, so the name is unknown; the message goes out before
  // the list of names, and the status is 2.
  if (scene == nullptr) {
    std::fprintf(stderr, "rk-gallery: no scene named \"%s\"\n", options->scene.c_str());
    return usage();
  }
  // Comes before the harness is built, so a bad language code or a directory that can't be created
  // ends the run before any frame is drawn.
  const rk_gallery::SceneOutput output = rk_gallery::prepare_scene_output(options->out, options->lang);
  if (output.failure) return *output.failure;
  ShellHarness harness;
  // Must precede setup: some setups run frames and look for a button by its translated label, as
  // deck_peak_guard_setup does.
  if (output.language) harness.set_language(*output.language);
  scene->setup(harness);
  std::string file(scene->name);
  // The code is appended as it was typed, not in a normalised form: "deck" with "--lang de"
  // becomes deck-de.png.
  if (!options->lang.empty()) file += "-" + options->lang;
  // Enough frames for the atlas, the measured sizes and the entrance
  // motions to settle; only the last is rendered.
  return rk_gallery::render_scene(harness, 45, scene->build, options->out / (file + ".png"));
}
