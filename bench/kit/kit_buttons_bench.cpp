// 200 push buttons with drop shadows built in one frame (target: under 1 ms),
// and the vertices a shadow adds (target: at most double a button's
// vertices without one), reported as counters.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <string>
#include <vector>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace {

using namespace orvix_kit;
using namespace orvix_kit::runtime;

// Times a frame of many identical buttons and then works out how many vertices one button costs
// with and without a shadow. build_buttons lays out the grid for both uses, with the full count in
// the timed loop and a single button in vertices_for. The vertex frames run after the loop in
// contexts of their own, so they do not touch the timing.
constexpr int kButtons = 200;

runtime::FrameInput frame_input(double t) {
  runtime::FrameInput in;
  in.time_s = t;
  in.screen_size = {1600.0f, 1200.0f};
  return in;
}

void build_buttons(Region& root, components::ButtonVariant variant, int count) {
  for (int i = 0; i < count; ++i) {
    // Ten cells of 150 by 36 per row: button 199 starts at (1350, 684), within the 1600 by 1200
    // screen.
    const float x = static_cast<float>(i % 10) * 150.0f;
    const float y = static_cast<float>(i / 10) * 36.0f;
    // The index is the child's salt, which tells apart cells whose buttons are otherwise
    // identical.
    Region cell = root.child(std::to_string(i), {{x, y}, {x + 150.0f, y + 36.0f}});
    components::KitButton b;
    b.label = "Button";
    b.variant = variant;
    components::button_show(b, cell);
  }
}

// Draws one button in the first frame of a new context and reads the total from the draw data
// callback. The total includes the root window's own vertices, which the caller must subtract.
int vertices_for(components::ButtonVariant variant) {
  KitContext ctx;
  theme::install_global_theme(theme::theme_palette_dark(), ctx);
  int vertices = 0;
  ctx.run_frame(
      {}, frame_input(0.0), [&](Region& root) { build_buttons(root, variant, 1); },
      [&](const ImDrawData& d) { vertices = d.TotalVtxCount; });
  return vertices;
}

void BM_KitButtons200WithShadows(benchmark::State& state) {
  KitContext ctx;
  theme::install_global_theme(theme::theme_palette_dark(), ctx);
  double t = 0.0;
  for (auto _ : state) {
    t += 1.0 / 60.0;
    const FrameResult r = ctx.run_frame(
        {}, frame_input(t), [&](Region& root) { build_buttons(root, components::ButtonVariant::secondary, kButtons); });
    benchmark::DoNotOptimize(r);
  }
  // The frame's empty root window alone, to read each button's share.
  const int base = [] {
    KitContext c;
    int v = 0;
    c.run_frame(
        {}, frame_input(0.0), [](Region&) {}, [&](const ImDrawData& d) { v = d.TotalVtxCount; });
    return v;
  }();
  // Taking the base off both totals keeps it from diluting the ratio: with a base of 10, totals of
  // 110 and 60 give 100 and 50, a ratio of 2.
  const double shadowed = vertices_for(components::ButtonVariant::secondary) - base;
  const double plain = vertices_for(components::ButtonVariant::danger_soft) - base;
  state.counters["vertices_with_shadow"] = shadowed;
  state.counters["vertices_without"] = plain;
  state.counters["shadow_ratio"] = plain > 0 ? shadowed / plain : 0.0;
}
BENCHMARK(BM_KitButtons200WithShadows)->Unit(benchmark::kMicrosecond);

}  // namespace
