/*
 * Sets up the rack page and draws sheets of module cards. A sheet shows up to four modules from a
 * given index on, one per row, with the same module expanded, collapsed and bypassed in three
 * columns. Card heights are known only after drawing, so each row is placed below the tallest card
 * of the row before it.
 */
#include "tools/rk-gallery/rack_scenes.hpp"

#include <imgui.h>

#include <algorithm>

#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/views/rack/module_card.hpp"

namespace rk_gallery {

namespace rt = orvix_kit::runtime;
namespace cat = engine::domain::catalogue;
namespace rack = rumble_kiln::views::rack;

namespace {

constexpr float kColumnWidth = 470.0f;
constexpr float kColumnGap = 16.0f;
constexpr float kRowGap = 22.0f;

}  // namespace

void rack_page_setup(ShellHarness& h) { h.vm.current_rack = engine::domain::rack::default_rack_state(); }

// Three columns with a gap on both sides of each: 3 * 470 + 4 * 16 = 1474 points wide. The height
// is fixed and doesn't follow the cards.
void rack_cards_setup(ShellHarness& h) { h.screen = {3.0f * kColumnWidth + 4.0f * kColumnGap, 1900.0f}; }

void rack_cards_sheet(rt::Region& root, std::size_t first_module) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(root);
  rumble_kiln::components::theme::paint_window_background(root, t.dark);
  float y = 12.0f;
  // The minimum cuts the last sheet short when fewer than four modules remain.
  for (std::size_t k = first_module; k < std::min<std::size_t>(first_module + 4, cat::kModuleCount); ++k) {
    // Treats the catalogue index as the enumerator, so the kinds must be numbered from 0 in step
    // with kModuleCount.
    const auto module = static_cast<cat::ModuleKind>(k);
    const cat::ModuleDescriptor& d = cat::module_descriptor(module);
    engine::domain::rack::ModuleBlock on = engine::domain::rack::default_module_block(module);
    on.enabled = true;
    // Copied from the enabled block, so the two differ in nothing but the flag.
    engine::domain::rack::ModuleBlock off = on;
    off.enabled = false;
    struct Column {
      const engine::domain::rack::ModuleBlock* block;
      bool expanded;
      const char* salt;
    };
    const Column columns[] = {{&on, true, "expanded"}, {&on, false, "collapsed"}, {&off, true, "bypassed"}};
    float tallest = 0.0f;
    for (std::size_t c = 0; c < 3; ++c) {
      const float x = kColumnGap + static_cast<float>(c) * (kColumnWidth + kColumnGap);
      // The same module is drawn three times per row; nesting its id under the column's name keeps
      // the three cards apart.
      const rt::Region column = root.child(columns[c].salt);
      // Far taller than any card needs, so the card picks its own height, which is read back from
      // r.rect.
      rt::Region cell = column.child(d.id, rt::Rect{{x, y}, {x + kColumnWidth, y + 1.0e4f}});
      rack::CardInputs in;
      in.expanded = columns[c].expanded;
      in.live = true;
      in.audio_running = true;
      in.readings.input_db = -18.0f;
      in.readings.gain_reduction_db = 4.0f;
      rumble_kiln::application::ActionQueue ignored;
      const rack::CardResult r = rack::draw_module_card(cell, module, d, *columns[c].block, false, in, ignored);
      tallest = std::max(tallest, r.rect.height());
    }
    // With cards of 300, 60 and 300 points the row at y = 12 is followed by one at 12 + 300 + 22 =
    // 334.
    y += tallest + kRowGap;
  }
}

}  // namespace rk_gallery
