/*
 * Draws the rack toolbar and the tuner panel in many fixed states on one sheet, and a single
 * toolbar with its popover open. A setup function must run before its draw function, because it
 * stores the harness pointer through which the drawing reads the view model and the UI state. Each
 * draw works on copies of that state, so one row's changes do not reach the harness or the next
 * row.
 */
#include "tools/rk-gallery/toolbar_scenes.hpp"

#include "orvix-kit/runtime/kit_state.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/tests/rack/toolbar_fixture.hpp"
#include "rumble-kiln/views/memory_keys.hpp"
#include "rumble-kiln/views/panels/tuner/tuner_panel.hpp"
#include "rumble-kiln/views/rack/rack_toolbar.hpp"

namespace rk_gallery {

namespace rt = orvix_kit::runtime;
namespace sk = orvix_studio_kit::components;
namespace tuner = rumble_kiln::views::panels::tuner;
using pitch_core::tuner::TunerNote;
using pitch_core::tuner::TunerReading;

namespace {

// The harness whose view state the sheet draws from (the gallery runs one
// scene per process).
ShellHarness* g_harness = nullptr;

void caption(const rt::KitPainter& p, rt::Vec2 at, std::string_view text, const orvix_kit::theme::ThemeTokens& t) {
  sk::draw_text(p, at, 0.0f, 0.0f, text, sk::TextStyle{10.5f}, t.muted);
}

// Draws one toolbar from a fresh copy of the harness's UI state and drops the actions it queues,
// so a row has no effect beyond its pixels. The salt names the child region and differs for each
// row of a sheet.
void toolbar_row(rt::Region& root, std::string_view salt, rt::Rect area,
                 const rumble_kiln::application::ShellViewModel& vm) {
  rt::Region r = root.child(salt, area);
  rumble_kiln::application::UiState ui = g_harness->ui;
  rumble_kiln::application::ActionQueue ignored;
  rumble_kiln::views::rack::draw_rack_toolbar(r, vm, ui, ignored);
}

}  // namespace

void toolbar_sheet_setup(ShellHarness& h, bool light) {
  g_harness = &h;
  if (light) h.appearance = rumble_kiln::views::shell::shell_test::kLightAmber;
  h.screen = {1040.0f, 760.0f};
  h.vm.current_rack = engine::domain::rack::default_rack_state();
}

void toolbar_sheet(rt::Region& root) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(root);
  rumble_kiln::components::theme::paint_window_background(root, t.dark);
  const rt::KitPainter p = root.painter();
  rumble_kiln::application::ShellViewModel vm = g_harness->vm;

  caption(p, {16, 12}, "standalone, default rack", t);
  toolbar_row(root, "standalone", {{16, 28}, {716, 52}}, vm);
  caption(p, {16, 64}, "bypassed", t);
  vm.bypass = true;
  toolbar_row(root, "bypassed", {{16, 80}, {716, 104}}, vm);
  caption(p, {16, 116}, "all 16 modules loaded", t);
  // The same view model copy passes from row to row, so the bypass of the row above has to be
  // cleared here.
  vm.bypass = false;
  vm.current_rack = rumble_kiln::views::rack::toolbar_test::rack_with_every_module();
  toolbar_row(root, "all-loaded", {{16, 132}, {716, 156}}, vm);
  caption(p, {16, 168}, "embedded, 300 wide", t);
  // Starts again from the harness's view model, which brings back the default rack in place of the
  // full one.
  vm = g_harness->vm;
  vm.embedded = true;
  toolbar_row(root, "embedded", {{16, 184}, {316, 208}}, vm);

  // With no reading, has_input alone separates the listening panel from the one without a device.
  const struct {
    const char* about;
    std::optional<TunerReading> reading;
    bool has_input;
    float width;
  } panels[] = {
      {"E1, -2 cents: in tune", TunerReading::of(TunerNote{41.06f, -2.0f, 0.9f, 28}), true, 320},
      {"A1, +80 cents: pinned right", TunerReading::of(TunerNote{57.7f, 80.0f, 0.9f, 33}), true, 320},
      {"G2, -18 cents", TunerReading::of(TunerNote{97.0f, -18.0f, 0.9f, 43}), true, 320},
      {"listening", std::nullopt, true, 320},
      {"no input device", std::nullopt, false, 320},
      {"F#1 (MIDI 30): no chip", TunerReading::of(TunerNote{46.5f, 6.0f, 0.9f, 30}), true, 320},
      {"narrow, in tune", TunerReading::of(TunerNote{41.2f, 1.0f, 0.9f, 28}), true, 120},
  };
  float x = 16.0f, y = 236.0f;
  for (const auto& c : panels) {
    // Wraps before a panel would pass x = 1030. Panels 320 wide start at 16, 360 and 704, the
    // third ending at 1024; the next would start at 1048, so it moves to x = 16 and y = 426.
    if (x + c.width > 1030.0f) {
      x = 16.0f;
      y += 190.0f;
    }
    caption(p, {x, y}, c.about, t);
    // The caption text is also the region's name, so two entries should not share one.
    rt::Region r = root.child(c.about, rt::Rect{{x, y + 18}, {x + c.width, y + 180}});
    tuner::draw_tuner_panel(r, c.reading, c.has_input);
    x += c.width + 24.0f;
  }
}

// Reuses the sheet's setup for the harness pointer and the rack, then replaces its screen size, so
// the order matters. The popover's open flag lives in the kit's memory, not in the UI state, and
// is stored there through the context.
void toolbar_popover_setup(ShellHarness& h) {
  toolbar_sheet_setup(h, false);
  h.screen = {760.0f, 520.0f};
  rt::memory_store_open_flag(h.ctx, rumble_kiln::views::keys::kAddFxOpen, true);
}

void toolbar_popover(rt::Region& root) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(root);
  rumble_kiln::components::theme::paint_window_background(root, t.dark);
  rumble_kiln::application::ShellViewModel vm = g_harness->vm;
  // The four modules outside the default chain.
  toolbar_row(root, "popover", {{16, 20}, {716, 44}}, vm);
}

}  // namespace rk_gallery
