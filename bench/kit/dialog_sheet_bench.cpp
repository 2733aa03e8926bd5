// A frame with an open sheet (header, body, footer) over 200 buttons
// (target: under 1.5 ms per frame).
#include <benchmark/benchmark.h>

#include <string>

#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/dialogs/surface/sheet.hpp"
#include "orvix-kit/runtime/context.hpp"

namespace {

using namespace orvix_kit;
using namespace orvix_kit::runtime;

// Builds the button grid in the root region and then shows the sheet on top, one whole run_frame
// per iteration. Context, fonts, sheet, button and callbacks are set up once before the loop, so
// only the frame itself is timed. The two content callbacks draw into the region they are given
// and return a height.
void BM_FrameWithSheetOver200Buttons(benchmark::State& state) {
  KitContext ctx;
  dialogs::surface::DialogSheet sheet;
  sheet.id = kit_id("bench-sheet");
  sheet.chrome = dialogs::surface::SheetHeader{132, 1, true, std::string_view("A subtitle"), "Export voices"};
  sheet.close_label = "Close";
  const dialogs::surface::SheetContent body = [](Region& r) {
    float y = r.rect().min.y;
    for (int i = 0; i < 8; ++i) {
      y += components::overlay_text(r, {r.rect().min.x, y}, "A line of body text in the sheet.", 13.0f,
                                    primitives::kOpaqueWhite)
               .y;
    }
    // y began at the region's top, so the difference is the height the eight lines took, wherever
    // the region sits.
    return y - r.rect().min.y;
  };
  const dialogs::surface::SheetContent footer = [](Region& r) {
    const Rect row = r.rect();
    float right = row.max.x;
    components::overlay_button_from_right(
        r, "ok", right, row.min.y,
        components::overlay_kit_button("Export", components::ButtonVariant::primary, theme::SizeVariant::medium));
    return 28.0f;
  };
  fonts::install_kit_fonts(ctx);
  const components::KitButton button =
      components::overlay_kit_button("Button", components::ButtonVariant::secondary, theme::SizeVariant::medium);
  // The salts are formatted before the loop so that string building stays out of the timed frames;
  // each button needs its own.
  std::string salts[200];
  for (int i = 0; i < 200; ++i) salts[i] = "bench-button-" + std::to_string(i);
  double t = 0.0;
  const KitContext::BuildFn build = [&](Region& root) {
    for (int i = 0; i < 200; ++i) {
      // Ten columns 110 apart and twenty rows 36 apart: button 199 is column 9, row 19, placed at
      // (1000, 694), still on the 1180 by 760 screen.
      const float x = 10.0f + static_cast<float>(i % 10) * 110.0f;
      const float y = 10.0f + static_cast<float>(i / 10) * 36.0f;
      components::overlay_button(root, salts[i], {x, y}, button);
    }
    dialogs::surface::dialog_sheet_show(sheet, root, body, &footer);
  };
  for (auto _ : state) {
    FrameInput in;
    // The frame clock moves a fixed 1/60 s per iteration, however long the iteration really took.
    t += 1.0 / 60.0;
    in.time_s = t;
    in.screen_size = {1180.0f, 760.0f};
    benchmark::DoNotOptimize(ctx.run_frame(WindowInfo{}, std::move(in), build));
  }
}
BENCHMARK(BM_FrameWithSheetOver200Buttons)->Unit(benchmark::kMicrosecond);

}  // namespace
