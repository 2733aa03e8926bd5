/*
 * Prepares and draws gallery scenes that show module screens side by side and the side panel in
 * chosen states. The setups only write fixed data into the harness: screen size, rack, voice
 * listing, selected tab. The sheet then paints straight into a root region and reads nothing from
 * the harness, while the side panel setups have no draw function here and share one base state.
 */
#include "tools/rk-gallery/screen_scenes.hpp"

#include <string>

#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/views/screens/module_screen.hpp"

namespace rk_gallery {

namespace rt = orvix_kit::runtime;
namespace cat = engine::domain::catalogue;
namespace screens = rumble_kiln::views::screens;
using rumble_kiln::views::shell::shell_test::kLightAmber;

void screens_sheet_setup(ShellHarness& h) { h.screen = {1220.0f, 1700.0f}; }

void screens_sheet(rt::Region& root) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(root);
  rumble_kiln::components::theme::paint_window_background(root, t.dark);
  const rt::KitPainter p = root.painter();
  screens::ScreenReadings readings;
  readings.input_db = -18.0f;
  readings.gain_reduction_db = 6.0f;
  // The index is cast straight to a module kind, so the loop relies on kinds 0 to 15 all being
  // valid. Rows are 104 apart: row 15 starts at 12 + 15 * 104 = 1572 and its lower rail tile ends
  // at 1663, inside the 1700 high screen. More rows need a taller screen.
  for (std::uint8_t k = 0; k < 16; ++k) {
    const auto kind = static_cast<cat::ModuleKind>(k);
    const cat::ModuleDescriptor& d = cat::module_descriptor(kind);
    const auto accent = rumble_kiln::components::theme::parse_hex_colour(d.accent);
    engine::domain::rack::ModuleBlock on = engine::domain::rack::default_module_block(kind);
    on.enabled = true;
    // Copied from the lit block, so the two differ in nothing but the enabled flag.
    engine::domain::rack::ModuleBlock off = on;
    off.enabled = false;
    const float y = 12.0f + static_cast<float>(k) * 104.0f;
    orvix_studio_kit::components::draw_text(p, {12.0f, y + 6.0f}, 0.0f, 0.0f, d.display_name,
                                            orvix_studio_kit::components::TextStyle{11.0f}, t.text);
    // Holds a pointer to one of this row's two blocks, which outlive the cells.
    struct Cell {
      float x, w;
      const engine::domain::rack::ModuleBlock* block;
    };
    const Cell cells[] = {{110, 180, &on}, {300, 180, &off}, {490, 300, &on}, {800, 300, &off}};
    for (const Cell& c : cells) {
      rt::Region r = root.child(d.id, rt::Rect{{c.x, y}, {c.x + c.w, y + 74.0f}});
      rt::Region cell = r.child(c.block->enabled ? "lit" : "unlit");
      screens::draw_module_screen(cell, kind, *c.block, accent, readings, true, 74.0f, true, 48000.0f);
    }
    screens::draw_rail_screen(p, rt::Rect{{1116.0f, y + 20.0f}, {1209.0f, y + 53.0f}}, kind, on, accent, t.dark,
                              48000.0f);
    screens::draw_rail_screen(p, rt::Rect{{1116.0f, y + 58.0f}, {1209.0f, y + 91.0f}}, kind, off, accent, t.dark,
                              48000.0f);
  }
}

namespace {

// Assigns the whole voice listing, so callers must add their own entries after this call. The last
// name is long enough to show how the panel cuts text.
void side_common(ShellHarness& h, bool light) {
  if (light) h.appearance = kLightAmber;
  h.vm.current_rack = engine::domain::rack::default_rack_state();
  h.vm.voice_listing = {{"My Fretless Night", true}, {"Studio DI", false},
                        {"Finger Warmth", false},    {"Velvet Slap", false},
                        {"Disco Octave", false},     {"A Very Long Voice Name That Gets Cut", false}};
}

}  // namespace

void side_voices_setup(ShellHarness& h, bool light) {
  side_common(h, light);
  h.vm.voice_name = "Velvet Slap";
  h.ui.side_panel_tab = 0;
}

void side_voices_long_setup(ShellHarness& h) {
  side_common(h, false);
  // Appended to the six shared voices, which makes 38 entries.
  for (int i = 1; i <= 32; ++i) h.vm.voice_listing.push_back({"Factory Voice " + std::to_string(i), false});
  h.vm.voice_name = "Factory Voice 3";
  h.ui.side_panel_tab = 0;
  h.screen = {980.0f, 560.0f};
}

void side_modules_setup(ShellHarness& h, bool light) {
  side_common(h, light);
  h.ui.side_panel_tab = 1;
  h.ui.selected_module = 3;
}

}  // namespace rk_gallery
