/*
 * Plays key presses into a bar of menus on a headless context and saves how it then looks.
 * menus_scene_run first turns the whole key list into events, then presses them in one Stage,
 * prints the driver's line for each and writes that picture. After that it opens fixed menus, with
 * a fresh Stage per picture. A Stage owns its context and driver, so no open menu or theme carries
 * over from one picture to the next.
 */
#include "tools/kit-gallery/menus_scene.hpp"

#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/tests/menu/menu_driver.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/surface/buffer.hpp"

namespace kit_gallery {
namespace {

namespace ot = orvix_kit::testing;
namespace rk = raster_kit;

// The pieces are views into keys, so its buffer must outlive them. "Down,,Up" gives an empty
// middle piece, while "Down," gives just "Down" because the loop ends on an empty rest.
std::vector<std::string_view> split_keys(std::string_view keys) {
  std::vector<std::string_view> out;
  while (!keys.empty()) {
    const std::size_t comma = keys.find(',');
    out.push_back(keys.substr(0, comma));
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
  return out;
}

// A fresh scene with the kit's fonts and the CPU renderer's back end.
struct Stage {
  ot::KitFixture fixture;
  // Built from fixture, so it must stay declared after it.
  ot::MenuDriver driver{fixture};

  explicit Stage(bool light) {
    orvix_kit::fonts::install_kit_fonts(fixture.ctx);
    // GetIO needs a current context, so this one is made current for the two setup lines and then
    // cleared.
    ImGui::SetCurrentContext(fixture.ctx.imgui());
    rk::imgui::Backend::install(ImGui::GetIO());
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
    ImGui::SetCurrentContext(nullptr);
    if (light) orvix_kit::theme::install_global_theme(orvix_kit::theme::theme_palette_light(), fixture.ctx);
    driver.scene.paint_background = true;
    driver.start_with_one_focused();
  }

  // One more idle frame, rendered to DIR/<name>.png.
  bool write(const std::filesystem::path& out, std::string_view name) {
    rk::imgui::Backend backend;
    std::optional<rk::imgui::CapturedFrame> captured;
    driver.frame({}, [&](const ImDrawData& draw_data) {
      backend.resend_atlas();
      captured = backend.capture(draw_data, *ImGui::GetIO().Fonts,
                                 orvix_kit::fonts::kit_font_atlas_info(fixture.ctx).generation);
    });
    // Still empty when the frame never reached the callback.
    if (!captured) return false;
    rk::renderer::CpuRenderer renderer(rk::surface::PixelOrder::kRgba, 2, rk::surface::detect_simd_level());
    const std::filesystem::path png = out / (std::string(name) + ".png");
    if (auto written = rk::imgui::render_to_png(renderer, *captured, png.string()); !written) {
      std::fprintf(stderr, "kit-gallery: %s\n", written.error().c_str());
      return false;
    }
    return true;
  }

  bool keys(std::initializer_list<std::string_view> names) {
    for (std::string_view k : names) {
      const auto key = ot::parse_menu_key(k);
      if (!key) return false;
      driver.press(*key);
    }
    return true;
  }
};

}  // namespace

// An unknown key ends the run with 2 before a stage exists, so no picture is written. events[i]
// and names[i] stay in step, which the printing loop relies on. With no keys, the idle line and
// the pictures still come out.
int menus_scene_run(const std::filesystem::path& out, std::string_view keys) {
  std::vector<orvix_kit::runtime::KeyEvent> events;
  const std::vector<std::string_view> names = split_keys(keys);
  for (std::string_view name : names) {
    const auto key = ot::parse_menu_key(name);
    if (!key) {
      std::fprintf(stderr, "kit-gallery: unknown key \"%.*s\"\n", static_cast<int>(name.size()), name.data());
      return 2;
    }
    events.push_back(*key);
  }
  {
    Stage stage(false);
    for (std::size_t i = 0; i < events.size(); ++i) {
      const std::string line = stage.driver.press(events[i]);
      std::printf("%.*s: %s\n", static_cast<int>(names[i].size()), names[i].data(), line.c_str());
    }
    const auto idle = stage.driver.frame();
    std::printf("idle repaint=%s\n", idle.repaint_after_s ? std::to_string(*idle.repaint_after_s).c_str() : "none");
    std::fflush(stdout);
    if (!stage.write(out, "menus")) return 1;
  }
  // Each menu open, dark and light.
  struct Shot {
    const char* name;
    bool light;
    std::initializer_list<std::string_view> keys;
  };
  const Shot shots[] = {
      {"menus-one", false, {"Down", "Down"}},          {"menus-submenu", false, {"Up", "Right"}},
      {"menus-two", false, {"Right", "Down", "Down"}}, {"menus-one-light", true, {"Down", "Down"}},
      {"menus-two-light", true, {"Right", "Down"}},
  };
  // Stops at the first failure; pictures already written stay.
  for (const Shot& s : shots) {
    Stage stage(s.light);
    if (!stage.keys(s.keys) || !stage.write(out, s.name)) return 1;
  }
  return 0;
}

}  // namespace kit_gallery
