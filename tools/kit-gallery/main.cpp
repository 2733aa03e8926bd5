// kit-gallery: runs one kit scene on the headless kit context and renders
// it to DIR/<scene>.png through the CPU renderer's Dear ImGui back end.
//
//   kit-gallery --scene <name> --out DIR [--lang CODE] [--keys K1,K2,...]
//
// Scenes with a run function drive themselves (keys, several pictures).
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
#include "orvix-kit/tests/kit_fixture.hpp"
#include "tools/kit-gallery/controls_scene.hpp"
#include "tools/kit-gallery/dialogs_scene.hpp"
#include "tools/kit-gallery/icons_scene.hpp"
#include "tools/kit-gallery/menus_scene.hpp"
#include "tools/kit-gallery/studio_scene.hpp"
#include "tools/kit-gallery/update_dialog_scene.hpp"
#include "orvix-kit/runtime/language_memory.hpp"

#if __has_include("orvix-kit/fonts/kit_fonts.hpp")
#include "orvix-kit/fonts/kit_fonts.hpp"
#define KIT_GALLERY_KIT_FONTS 1
#endif

#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/surface/buffer.hpp"

namespace {

namespace rt = orvix_kit::runtime;

struct Scene {
  std::string_view name;
  std::function<rt::Vec2()> size;
  std::function<void(rt::Region&)> build;
  // A scene that runs and writes its frames itself (given DIR and --lang).
  std::function<int(const std::filesystem::path&, std::string_view)> run{};
  // A scene driven by --keys that writes its frames itself.
  int (*run_with_keys)(const std::filesystem::path& out, std::string_view keys) = nullptr;
};

const Scene kScenes[] = {
    {"icons", kit_gallery::icons_scene_size, kit_gallery::icons_scene},
    {"studio", kit_gallery::studio_scene_size, kit_gallery::studio_scene},
    {"menus", {}, {}, {}, kit_gallery::menus_scene_run},
    {"dialogs", {}, {}, kit_gallery::dialogs_scene_run},
    {"update-dialog", kit_gallery::update_dialog_scene_size, kit_gallery::update_dialog_scene},
    {"controls", kit_gallery::controls_scene_size, kit_gallery::controls_scene},
};

struct Options {
  std::string scene;
  std::filesystem::path out;
  std::string lang;
  std::string keys;
};

int usage() {
  std::fputs(
      "usage: kit-gallery --scene <name> --out DIR [--lang CODE] [--keys K1,K2,...]\n"
      "       scenes: icons, studio, menus, dialogs, update-dialog, controls\n",
      stderr);
  return 2;
}

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return std::nullopt;
    const std::string_view flag = argv[i];
    const char* value = argv[i + 1];
    if (flag == "--scene") {
      o.scene = value;
    } else if (flag == "--out") {
      o.out = value;
    } else if (flag == "--lang") {
      o.lang = value;
    } else if (flag == "--keys") {
      o.keys = value;
    } else {
      return std::nullopt;
    }
  }
  if (o.scene.empty() || o.out.empty()) return std::nullopt;
  return o;
}

const Scene* find_scene(std::string_view name) {
  for (const Scene& s : kScenes) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse(argc, argv);
  if (!options) return usage();
  const Scene* scene = find_scene(options->scene);
  if (scene == nullptr) {
    std::fprintf(stderr, "kit-gallery: no scene named \"%s\"\n", options->scene.c_str());
    return 2;
  }
  if (!options->lang.empty() &&
      orvix_kit::i18n::parse_locale_language(options->lang) == orvix_kit::i18n::CatalogLanguage::kNone) {
    std::fprintf(stderr, "kit-gallery: unknown language \"%s\"\n", options->lang.c_str());
    return 2;
  }
  std::error_code ec;
  std::filesystem::create_directories(options->out, ec);
  if (ec) {
    std::fprintf(stderr, "kit-gallery: cannot create %s: %s\n", options->out.c_str(), ec.message().c_str());
    return 1;
  }
  if (scene->run_with_keys != nullptr) return scene->run_with_keys(options->out, options->keys);

  if (scene->run) return scene->run(options->out, options->lang);

  orvix_kit::testing::KitFixture fixture;
  if (!options->lang.empty()) {
    orvix_kit::runtime::KitLanguageMemory language(fixture.ctx);
    orvix_kit::i18n::active_language_set(language, orvix_kit::i18n::parse_locale_language(options->lang));
  }
#if defined(KIT_GALLERY_KIT_FONTS)
  orvix_kit::fonts::install_kit_fonts(fixture.ctx);
#endif
  // The sheet has more vertices than 16-bit indices reach in one draw
  // list: draw commands carry vertex offsets.
  ImGui::SetCurrentContext(fixture.ctx.imgui());
  raster_kit::imgui::Backend::install(ImGui::GetIO());
  // The renderer knows the atlas by a non-null texture id.
  ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
  const rt::Vec2 size = scene->size();
  const auto build = [&](rt::Region& root) { scene->build(root); };

  namespace rk = raster_kit;
  rk::imgui::Backend backend;
  std::optional<rk::imgui::CapturedFrame> captured;
  const auto present = [&](const ImDrawData& draw_data) {
    std::uint64_t generation = 1;
#if defined(KIT_GALLERY_KIT_FONTS)
    generation = orvix_kit::fonts::kit_font_atlas_info(fixture.ctx).generation;
#endif
    // Only the last frame is rendered, by a new renderer: each capture
    // carries the atlas.
    backend.resend_atlas();
    captured = backend.capture(draw_data, *ImGui::GetIO().Fonts, generation);
  };
  // A few frames so that the scene and the atlas settle; the last is kept.
  for (int frame = 0; frame < 3; ++frame) {
    rt::FrameInput in;
    fixture.time_s += 1.0 / 60.0;
    in.time_s = fixture.time_s;
    in.screen_size = size;
    fixture.ctx.run_frame(fixture.window, std::move(in), build, present);
  }

  const std::filesystem::path png = options->out / (std::string(scene->name) + ".png");
  if (!captured) {
    std::fputs("kit-gallery: the scene produced no frame\n", stderr);
    return 1;
  }
  rk::renderer::CpuRenderer renderer(rk::surface::PixelOrder::kRgba, 2, rk::surface::detect_simd_level());
  if (auto written = rk::imgui::render_to_png(renderer, *captured, png.string()); !written) {
    std::fprintf(stderr, "kit-gallery: %s\n", written.error().c_str());
    return 1;
  }
  std::printf("wrote %s\n", png.c_str());
  return 0;
}
