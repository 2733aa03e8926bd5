// A frame with an open sheet (header, body, footer) over 200 buttons
// (target: under 1.5 ms per frame).
#include <benchmark/benchmark.h>

#include <string>

#include "orvix-kit/components/overlay_stand_ins.hpp"
#include "orvix-kit/dialogs/surface/sheet.hpp"
#include "orvix-kit/runtime/context.hpp"

namespace {

using namespace orvix_kit;
using namespace orvix_kit::runtime;

void BM_FrameWithSheetOver200Buttons(benchmark::State& state) {
  KitContext ctx;
  dialogs::surface::DialogSheet sheet;
  sheet.id = kit_id("bench-sheet");
  sheet.chrome = dialogs::surface::SheetHeader{132, 1, true, std::string_view("A subtitle"), "Export voices"};
  sheet.close_label = "Close";
  const dialogs::surface::SheetContent body = [](Region& r) {
    float y = r.rect().min.y;
    for (int i = 0; i < 8; ++i) {
      y += components::stand_in_text(r, {r.rect().min.x, y}, "A line of body text in the sheet.", 13.0f,
                                     primitives::kOpaqueWhite)
               .y;
    }
    return y - r.rect().min.y;
  };
  const dialogs::surface::SheetContent footer = [](Region& r) {
    const Rect row = r.rect();
    components::stand_in_button_show(r, kit_id("ok"), {{row.max.x - 80, row.min.y}, {row.max.x, row.min.y + 28}},
                                     {"Export", components::StandInVariant::primary});
    return 28.0f;
  };
  KitId ids[200];
  for (int i = 0; i < 200; ++i) ids[i] = kit_id(kit_id("bench-button"), static_cast<std::uint64_t>(i));
  double t = 0.0;
  const KitContext::BuildFn build = [&](Region& root) {
    for (int i = 0; i < 200; ++i) {
      const float x = 10.0f + static_cast<float>(i % 10) * 110.0f;
      const float y = 10.0f + static_cast<float>(i / 10) * 36.0f;
      components::stand_in_button_show(root, ids[i], {{x, y}, {x + 100.0f, y + 28.0f}}, {"Button"});
    }
    dialogs::surface::dialog_sheet_show(sheet, root, body, &footer);
  };
  for (auto _ : state) {
    FrameInput in;
    t += 1.0 / 60.0;
    in.time_s = t;
    in.screen_size = {1180.0f, 760.0f};
    benchmark::DoNotOptimize(ctx.run_frame(WindowInfo{}, std::move(in), build));
  }
}
BENCHMARK(BM_FrameWithSheetOver200Buttons)->Unit(benchmark::kMicrosecond);

}  // namespace
