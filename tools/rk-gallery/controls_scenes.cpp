/*
 * Draws the control grids of modules and the master column into PNG files. controls_scene_run
 * turns a scene name into a list of jobs, and returns no value when nothing matches so that the
 * caller can try other scenes. Each job builds its own ShellHarness in grid_scene or master_scene,
 * which fills in the state, wraps the drawing in a Build callback and hands both to render. The
 * callback runs once per frame, and grid_scene relies on that: it measures in one frame and lays
 * out with the result in the next.
 */
#include "tools/rk-gallery/controls_scenes.hpp"

#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/rect_ops.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/surface/buffer.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "rumble-kiln/views/panels/master/master_column.hpp"
#include "rumble-kiln/views/rack/control_grid.hpp"
#include "tools/rk-gallery/scene_render.hpp"

namespace rk_gallery {

namespace {

namespace rt = orvix_kit::runtime;
namespace cat = engine::domain::catalogue;
namespace sc = orvix_studio_kit::components;
using rumble_kiln::views::shell::shell_test::ShellHarness;

// Widths of the grid itself, not of the panel: a panel is 20 points wider, which grid_panel takes
// back as a 10 point inset on each side.
constexpr float kNarrow = 260.0f;
constexpr float kWide = 560.0f;
constexpr float kMargin = 16.0f;
constexpr float kTitleBand = 22.0f;

using Build = std::function<void(rt::Region& root, ShellHarness& h)>;

// Runs the scene until it settles and writes its last frame.
int render(ShellHarness& h, const Build& build, const std::filesystem::path& png) {
  // Twelve frames is a fixed count, not a test for stillness. It must stay above one, since
  // grid_scene corrects its height only after the first build.
  return render_scene(
      h, 12, [&](rt::Region& root) { build(root, h); }, png);
}

void paint_background(rt::Region& root) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(root);
  root.painter().fill_rect(root.rect(), {}, t.background);
}

// One card-like panel with a title, and the grid inside it.
float grid_panel(rt::Region& root, const cat::ModuleDescriptor& d, bool enabled, rt::Rect panel) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(root);
  const rt::KitPainter p = root.painter();
  p.fill_rect(panel, sc::corners(10.0f), t.surface);
  p.stroke_rect(panel, sc::corners(10.0f), rt::Stroke{1.0f, t.border}, rt::StrokeKind::inside);
  const std::string title = std::string(d.display_name) + (enabled ? "" : "  (bypassed)");
  sc::draw_text(p, {panel.min.x + 10.0f, panel.min.y + 6.0f}, 0.0f, 0.0f, title, sc::TextStyle{13.0f}, t.text);
  engine::domain::rack::ModuleBlock block = engine::domain::rack::default_module_block(d.kind());
  block.enabled = enabled;
  // The two panels of a scene share one root, so each grid needs a child name of its own. The
  // insets here (28 above, 8 below) are the same 36 points that grid_scene adds as kTitleBand +
  // 14; change them together.
  rt::Region grid = root.child(enabled ? "on" : "off", rt::Rect{{panel.min.x + 10.0f, panel.min.y + kTitleBand + 6.0f},
                                                                {panel.max.x - 10.0f, panel.max.y - 8.0f}});
  // The drawing code needs a queue to post to; this one dies with the call, so nothing drawn here
  // can act on the rack.
  rumble_kiln::application::ActionQueue ignored;
  // The returned value is taken by grid_scene as the height the controls used, and sets the height
  // of the picture.
  return rumble_kiln::views::rack::draw_card_controls(grid, d.kind(), d, block,
                                                      rumble_kiln::components::theme::parse_hex_colour(d.accent), t, 0,
                                                      d.controls.size(), ignored);
}

int grid_scene(const cat::ModuleDescriptor& d, float width, std::string_view suffix, const std::filesystem::path& out,
               std::optional<orvix_kit::i18n::CatalogLanguage> language, std::string_view lang_code) {
  ShellHarness h;
  if (language) h.set_language(*language);
  // A starting guess for the first frame only; the build replaces it with the measured height.
  float content = 400.0f;
  // Two panels with a margin before, between and after them: at the narrow width 3 * 16 + 2 * 280
  // = 608 points.
  h.screen = {kMargin * 3.0f + (width + 20.0f) * 2.0f, content};
  const Build build = [&](rt::Region& root, ShellHarness& harness) {
    paint_background(root);
    float used = 0.0f;
    for (int i = 0; i < 2; ++i) {
      const float left = kMargin + static_cast<float>(i) * (width + 20.0f + kMargin);
      const rt::Rect panel{{left, kMargin}, {left + width + 20.0f, harness.screen.y - kMargin}};
      // Both panels end at the same bottom edge, so the taller grid decides. The enabled panel is
      // drawn first, at the left, and the bypassed one beside it.
      used = std::max(used, grid_panel(root, d, i == 0, panel));
    }
    // Adds back what surrounds the grid: with used = 200 the screen becomes 268, the panel spans
    // 16 to 252 and the grid 44 to 244, which is 200 again. The new height reaches the panels at
    // the next build call.
    content = used + kTitleBand + 14.0f + kMargin * 2.0f;
    harness.screen.y = content;
  };
  std::string file = "grid-" + std::string(d.id) + "-" + std::string(suffix);
  if (!lang_code.empty()) file += "-" + std::string(lang_code);
  return render(h, build, out / (file + ".png"));
}

int master_scene(const std::filesystem::path& out, std::optional<orvix_kit::i18n::CatalogLanguage> language,
                 std::string_view lang_code) {
  ShellHarness h;
  if (language) h.set_language(*language);
  h.screen = {236.0f, 640.0f};
  rumble_kiln::application::ShellViewModel& vm = h.vm;
  // Starts from the default rack and then sets fixed levels and meter readings, so the picture
  // doesn't depend on any audio running.
  vm.current_rack = engine::domain::rack::default_rack_state();
  vm.current_rack.level_db = -4.5f;
  vm.current_rack.modules[cat::module_index(cat::ModuleKind::kDrive)].enabled = true;
  vm.meters.input_db = -14.0f;
  vm.meters.output_db = -11.0f;
  vm.meters.ceiling_db = -3.2f;
  vm.meters.gain_reduction_db = 2.4f;
  vm.audio_running = true;
  h.ui.selected_module = cat::module_index(cat::ModuleKind::kPreamp);
  const Build build = [&](rt::Region& root, ShellHarness& harness) {
    paint_background(root);
    const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(root);
    // Painted after the background, so the column stands on the surface colour over the whole
    // picture.
    root.painter().fill_rect(root.rect(), {}, t.surface);
    rt::Region rail =
        root.child("rail", rt::Rect{{12.0f, 10.0f}, {harness.screen.x - 12.0f, harness.screen.y - 10.0f}});
    rumble_kiln::application::ActionQueue ignored;
    rumble_kiln::views::panels::master::draw_studio_rail_content(rail, harness.vm, harness.ui, ignored);
  };
  std::string file = "master-column";
  if (!lang_code.empty()) file += "-" + std::string(lang_code);
  return render(h, build, out / (file + ".png"));
}

}  // namespace

std::optional<int> controls_scene_run(std::string_view scene, const std::filesystem::path& out,
                                      std::string_view lang_code) {
  struct Job {
    const cat::ModuleDescriptor* module;  // none: the master column
    std::string_view suffix;
    float width;
  };
  std::vector<Job> jobs;
  if (scene == "master-column") jobs.push_back({nullptr, {}, 0.0f});
  for (const cat::ModuleDescriptor& d : cat::module_catalogue()) {
    // "grids" matches at both widths of every module, while a single scene name has to match the
    // module id and the suffix together, so it adds one job for that module.
    for (const Job j : {Job{&d, "narrow", kNarrow}, Job{&d, "wide", kWide}}) {
      if (scene == "grids" || scene == "grid-" + std::string(d.id) + "-" + std::string(j.suffix)) jobs.push_back(j);
    }
  }
  // Returns before the output directory is touched, so asking about a foreign scene name has no
  // side effects.
  if (jobs.empty()) return std::nullopt;
  const SceneOutput output = prepare_scene_output(out, lang_code);
  if (output.failure) return *output.failure;
  const SceneLanguage& language = output.language;
  int status = 0;
  for (const Job& j : jobs) {
    // render_scene gives 0 or 1, so the OR stays 0 or 1: one failed picture makes the whole run
    // fail, yet the remaining jobs are still drawn.
    status |= j.module == nullptr ? master_scene(out, language, lang_code)
                                  : grid_scene(*j.module, j.width, j.suffix, out, language, lang_code);
  }
  return status;
}

}  // namespace rk_gallery
