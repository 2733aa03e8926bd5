#pragma once
// What every rk-gallery scene does around its drawing: the language and the
// output folder checked once, and the harness run until the scene settles
// with its last frame rendered to PNG.
#include <filesystem>
#include <optional>
#include <string_view>

#include "orvix-kit/i18n/catalog_language.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace rk_gallery {

using SceneLanguage = std::optional<orvix_kit::i18n::CatalogLanguage>;

// The language of lang_code (empty: none, the harness's English) with the
// output folder made; or the exit status after the message was printed
// (2 unknown language, 1 no folder).
struct SceneOutput {
  SceneLanguage language;
  std::optional<int> failure;
};
SceneOutput prepare_scene_output(const std::filesystem::path& out, std::string_view lang_code);

// Runs `frames` frames of the harness with `build` (empty: the whole shell)
// and writes the last one to png: 0 written, 1 failure.
int render_scene(rumble_kiln::views::shell::shell_test::ShellHarness& h, int frames,
                 const rumble_kiln::views::shell::shell_test::ShellHarness::Build& build,
                 const std::filesystem::path& png);

}  // namespace rk_gallery
