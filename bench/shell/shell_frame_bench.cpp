// One headless frame of the main window at 1180 × 760 on the GUI thread:
// the App's frame (close handling, status, view model, the shell drawn,
// Dear ImGui's draw data built, the actions applied), with the kit's real
// fonts. Target: at most 4 ms median on one core. The second benchmark adds
// rasterising the frame with the CPU renderer on one thread (the plug-in
// editor's path).
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "raster-kit/imgui/backend.hpp"
#include "raster-kit/surface/buffer.hpp"
#include "rumble-kiln/application/frame/frame.hpp"
#include "rumble-kiln/views/shell/shell.hpp"

namespace {

namespace state = rumble_kiln::state;

namespace application = rumble_kiln::application;
namespace rt = orvix_kit::runtime;

struct ShellBench {
  std::filesystem::path root;
  state::ManualClock clock;
  rt::KitContext ctx;
  std::unique_ptr<application::App> app;
  application::FrameHooks hooks = rumble_kiln::views::shell::shell_frame_hooks();
  double time_s = 0.0;

  ShellBench() {
    std::string pattern = (std::filesystem::temp_directory_path() / "rk-bench-shell-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    ::setenv("RUMBLE_KILN_DATA_HOME", root.c_str(), 1);
    application::AppEnvironment env;
    env.clock = clock.clock();
    env.start_audio = false;
    env.list_devices = [] {
      return engine::infra::audio::DeviceListingResult(engine::infra::audio::AudioDeviceLists{});
    };
    orvix_kit::fonts::install_kit_fonts(ctx);
    app = application::app_new(ctx, std::move(env));
    // Settle: the atlas, measured sizes and the first title.
    for (int i = 0; i < 10; ++i) frame({});
  }
  ~ShellBench() {
    app.reset();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  void frame(const rt::KitContext::PresentFn& present) {
    rt::FrameInput in;
    time_s += 1.0 / 60.0;
    clock.advance_ms(16);
    in.time_s = time_s;
    in.screen_size = {1180.0f, 760.0f};
    ctx.run_frame(
        rt::WindowInfo{}, std::move(in), [&](rt::Region& r) { application::app_frame(*app, r, hooks); }, present);
    (void)ctx.take_output_commands();
  }
};

void BM_ShellFrameHeadless(benchmark::State& bench) {
  ShellBench b;
  for (auto _ : bench) b.frame({});
}
BENCHMARK(BM_ShellFrameHeadless)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The rack page's worst case: the default rack with every card expanded.
void BM_ShellFrameEveryCardExpanded(benchmark::State& bench) {
  ShellBench b;
  for (auto& expanded : b.app->ui.card_expanded) expanded = true;
  for (int i = 0; i < 10; ++i) b.frame({});
  for (auto _ : bench) b.frame({});
}
BENCHMARK(BM_ShellFrameEveryCardExpanded)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ShellFrameRasterised(benchmark::State& bench) {
  ShellBench b;
  namespace rk = raster_kit;
  ImGui::SetCurrentContext(b.ctx.imgui());
  rk::imgui::Backend::install(ImGui::GetIO());
  ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(1)));
  rk::imgui::Backend backend;
  rk::renderer::CpuRenderer renderer(rk::surface::PixelOrder::kRgba, 1, rk::surface::detect_simd_level());
  std::optional<rk::imgui::CapturedFrame> captured;
  const auto present = [&](const ImDrawData& draw_data) {
    captured =
        backend.capture(draw_data, *ImGui::GetIO().Fonts, orvix_kit::fonts::kit_font_atlas_info(b.ctx).generation);
  };
  std::vector<std::uint32_t> pixels(1180 * 760);
  const rk::surface::PixelBuffer target = rk::surface::create_pixel_buffer(pixels, 1180, 760);
  for (auto _ : bench) {
    b.frame(present);
    if (captured) rk::imgui::render_captured(renderer, target, *captured);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_ShellFrameRasterised)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

// The same frame with the settings dialog open over the window.
void BM_ShellFrameSettingsOpen(benchmark::State& bench) {
  ShellBench b;
  b.app->ui.settings_open = true;
  for (int i = 0; i < 30; ++i) b.frame({});
  for (auto _ : bench) b.frame({});
}
BENCHMARK(BM_ShellFrameSettingsOpen)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The heaviest window the target holds for: the default rack with every card
// expanded, both rails shown (the window is wide enough for them) and the
// settings dialog open over it.
void BM_ShellFrameEveryCardExpandedSettingsOpen(benchmark::State& bench) {
  ShellBench b;
  for (auto& expanded : b.app->ui.card_expanded) expanded = true;
  b.app->ui.settings_open = true;
  for (int i = 0; i < 30; ++i) b.frame({});
  for (auto _ : bench) b.frame({});
}
BENCHMARK(BM_ShellFrameEveryCardExpandedSettingsOpen)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
