// The font atlas build at densities 1 and 2, with Latin text only (German)
// and with 800 or 1500 Han characters wanted (Simplified Chinese texts).
// Target: density 2 with Chinese within 500 ms and 4096 x 4096.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/runtime/frame_lock.hpp"

namespace {

using namespace orvix_kit;

std::string han_text(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const char32_t cp = 0x4E00 + static_cast<char32_t>(i * 7);
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

void BM_FontAtlasBuild(benchmark::State& state) {
  const float density = static_cast<float>(state.range(0));
  const int han = static_cast<int>(state.range(1));
  runtime::KitContext ctx;
  fonts::install_kit_fonts(ctx);
  fonts::kit_fonts_require_text(ctx, han > 0 ? han_text(han) : "Größe Übernehmen Schließen");
  float toggle = 0.0f;
  for (auto _ : state) {
    runtime::ImGuiFrameLock lock;
    ImGui::SetCurrentContext(ctx.imgui());
    // Alternate a hair around the density so every iteration rebuilds.
    toggle = toggle == 0.0f ? 0.001f : 0.0f;
    fonts::kit_fonts_rebuild_if_needed(ctx, density + toggle);
    ImGui::SetCurrentContext(nullptr);
  }
  const auto info = fonts::kit_font_atlas_info(ctx);
  state.counters["atlas_w"] = info.width;
  state.counters["atlas_h"] = info.height;
}
// Arguments: density, Han characters wanted.
BENCHMARK(BM_FontAtlasBuild)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 800})
    ->Args({2, 800})
    ->Args({2, 1500})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
