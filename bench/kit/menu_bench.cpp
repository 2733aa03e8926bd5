// A frame of a menu bar with a 30-row menu open (icons, shortcut hints, a
// check mark, a disabled row, the pointer over a row), built and rendered
// into draw data (target: under 0.3 ms).
#include <benchmark/benchmark.h>

#include <string>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/menu/menu_button.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace {

using namespace orvix_kit;
using namespace orvix_kit::runtime;

constexpr int kRows = 30;

void build_bar(Region& root) {
  Region area = root.child("bar", {{10.0f, 8.0f}, {600.0f, 36.0f}});
  menu::menu_bar_keyboard_navigation(area, [](Region& titles) {
    for (const char* title : {"Voice", "Edit", "View"}) {
      menu::menu_button_show(titles, title, [](Region& popup, const menu::MenuIds& ids) {
        menu::menu_navigation_scope(popup, ids, [](Region& rows) {
          for (int i = 0; i < kRows; ++i) {
            menu::MenuEntry item = menu::menu_entry_new("Menu row number " + std::to_string(i));
            item.icon = static_cast<icons::IconId>(i % 40);
            if (i % 3 == 0) item.shortcut = components::KeyboardShortcut{Modifiers::command_key(), Key::S};
            item.checked = i == 4;
            item.enabled = i != 7;
            if (menu::menu_entry_add(item, rows).clicked) menu::menu_close_chain(rows);
            if (i % 10 == 9) menu::menu_separator_show(rows);
          }
        });
      });
    }
  });
}

void BM_KitMenu30RowsOpen(benchmark::State& state) {
  KitContext ctx;
  fonts::install_kit_fonts(ctx);
  theme::install_global_theme(theme::theme_palette_dark(), ctx);
  double t = 0.0;
  const auto frame = [&](std::vector<InputEvent> events) {
    FrameInput in;
    t += 1.0 / 60.0;
    in.time_s = t;
    in.screen_size = {1280.0f, 1200.0f};
    in.events = std::move(events);
    return ctx.run_frame({}, std::move(in), build_bar);
  };
  // Open the first menu with a click on its title and let it settle.
  frame({PointerMovedEvent{{20.0f, 22.0f}}, PointerButtonEvent{{20.0f, 22.0f}, PointerButton::primary, true, {}}});
  frame({PointerButtonEvent{{20.0f, 22.0f}, PointerButton::primary, false, {}}});
  frame({PointerMovedEvent{{80.0f, 200.0f}}});
  for (int i = 0; i < 30; ++i) frame({});
  for (auto _ : state) {
    const FrameResult r = frame({});
    benchmark::DoNotOptimize(r);
  }
  // The rows the open menu registered in the last frame (30 when it is open).
  const KitId bar = kit_id(kit_id(kit_id("orvix-root"), "bar"), "orvix-menu-bar");
  const KitId menu = kit_id(kit_id(bar, std::uint64_t{0}), menu::kPopupSalt);
  const auto nav = menu::menu_nav_state_load(ctx, menu);
  state.counters["rows"] = nav ? static_cast<double>(nav->item_list.size()) : 0.0;
}
BENCHMARK(BM_KitMenu30RowsOpen)->Unit(benchmark::kMicrosecond);

}  // namespace
