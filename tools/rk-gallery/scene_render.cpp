/*
 * Holds the two steps shared by the scenes: checking the language and output directory, and
 * turning a harness into a PNG. prepare_scene_output comes first and reports trouble through
 * failure, which holds the exit status. render_scene then runs a number of frames and captures
 * only the last, which is rasterised on the CPU once the frames are done.
 */
#include "tools/rk-gallery/scene_render.hpp"

#include <imgui.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/surface/buffer.hpp"

namespace rk_gallery {

namespace {

// Tries the product's own codes first and the general locale parser second; the parser's kNone
// becomes no value, so callers have one test for "unknown".
SceneLanguage language_of(std::string_view code) {
  if (auto l = orvix_studio_kit::i18n::catalog_language_from_code(code)) return l;
  const auto parsed = orvix_kit::i18n::parse_locale_language(code);
  if (parsed == orvix_kit::i18n::CatalogLanguage::kNone) return std::nullopt;
  return parsed;
}

}  // namespace

SceneOutput prepare_scene_output(const std::filesystem::path& out, std::string_view lang_code) {
  SceneOutput result;
  if (!lang_code.empty()) {
    // Runs only for a non-empty code, so an empty language with no failure means that none was
    // requested.
    result.language = language_of(lang_code);
    if (!result.language) {
      std::fprintf(stderr, "rk-gallery: unknown language \"%.*s\"\n", static_cast<int>(lang_code.size()),
                   lang_code.data());
      result.failure = 2;
      return result;
    }
  }
  std::error_code ec;
  // A directory that already exists is not an error, and the error_code overload reports failure
  // without throwing.
  std::filesystem::create_directories(out, ec);
  if (ec) {
    std::fprintf(stderr, "rk-gallery: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    result.failure = 1;
  }
  return result;
}

int render_scene(rumble_kiln::views::shell::shell_test::ShellHarness& h, int frames,
                 const rumble_kiln::views::shell::shell_test::ShellHarness::Build& build,
                 const std::filesystem::path& png) {
  namespace rk = raster_kit;
  // ImGui::GetIO works on the current context, so the harness's context must be selected before
  // the lines below.
  ImGui::SetCurrentContext(h.ctx.imgui());
  rk::imgui::Backend::install(ImGui::GetIO());
  ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
  rk::imgui::Backend backend;
  std::optional<rk::imgui::CapturedFrame> captured;
  bool capture = false;
  const auto present = [&](const ImDrawData& draw_data) {
    if (!capture) return;
    // The renderer is created after the frames and has seen no earlier atlas, so this has to come
    // before the capture.
    backend.resend_atlas();
    captured =
        backend.capture(draw_data, *ImGui::GetIO().Fonts, orvix_kit::fonts::kit_font_atlas_info(h.ctx).generation);
  };
  for (int frame = 0; frame < frames; ++frame) {
    // With 45 frames this is true at frame 44 only. With none, nothing is captured and the
    // function returns 1.
    capture = frame == frames - 1;
    h.frame({}, build, present);
  }
  if (!captured) {
    std::fputs("rk-gallery: the scene produced no frame\n", stderr);
    return 1;
  }
  rk::renderer::CpuRenderer renderer(rk::surface::PixelOrder::kRgba, 2, rk::surface::detect_simd_level());
  if (auto written = rk::imgui::render_to_png(renderer, *captured, png.string()); !written) {
    std::fprintf(stderr, "rk-gallery: %s\n", written.error().c_str());
    return 1;
  }
  std::printf("wrote %s\n", png.c_str());
  return 0;
}

}  // namespace rk_gallery
