/*
 * Builds two kinds of deck picture: a sheet of seven decks stacked in rows, and the main window
 * after a click on Peak Guard. For the sheet, deck_sheet_setup sizes the screen and deck_sheet
 * then draws every row on each frame from view models made once by deck_rows. For the popover,
 * deck_peak_guard_setup runs frames of its own, because it must find the button before it can
 * click it.
 */
#include "tools/rk-gallery/deck_scenes.hpp"

#include <array>
#include <string>

#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/views/shell/deck/deck.hpp"

namespace rk_gallery {

namespace {

namespace rt = orvix_kit::runtime;
using rumble_kiln::application::ShellViewModel;
using rumble_kiln::application::UiState;

// Each row takes 70 points, the first 20 for its caption, which leaves 50 for the deck.
constexpr float kRowPitch = 70.0f;
constexpr float kCaption = 20.0f;

struct DeckRow {
  std::string caption;
  float width;
  ShellViewModel vm;
  UiState ui;
};

ShellViewModel base_view_model() {
  ShellViewModel vm;
  vm.current_rack = engine::domain::rack::default_rack_state();
  vm.voice_name = "Studio DI";
  vm.voice_listing = {{"My Fretless Night", true}, {"Studio DI", false}, {"Finger Warmth", false}};
  vm.audio_running = true;
  return vm;
}

std::array<DeckRow, 7> deck_rows() {
  std::array<DeckRow, 7> rows{};
  // Every row begins with the same base state, so the lines below set only what makes a row
  // differ.
  for (DeckRow& r : rows) r.vm = base_view_model();
  rows[0].caption = "1180 points, slot A, saved";
  rows[0].width = 1180.0f;
  rows[1].caption = "1180 points, slot B, modified, riff playing, E1 in tune, tuner open, limiter off";
  rows[1].width = 1180.0f;
  rows[1].vm.active_slot = 1;
  rows[1].vm.modified = true;
  rows[1].vm.demo_riff_on = true;
  rows[1].vm.current_rack.limiter = false;
  pitch_core::tuner::TunerNote note;
  // 41.2 Hz is E1, MIDI note 28, matching the caption; at 1 cent off it counts as in tune.
  note.freq_hz = 41.2f;
  note.cents = 1.0f;
  note.midi = 28;
  rows[1].vm.tuner_reading = pitch_core::tuner::TunerReading::of(note);
  rows[1].ui.tuner_open = true;
  rows[2].caption = "720 points: both labelled";
  rows[2].width = 720.0f;
  rows[3].caption = "700 points, modified, a long voice name: Peak Guard icon-only";
  rows[3].width = 700.0f;
  rows[3].vm.modified = true;
  rows[3].vm.voice_name = "Midnight Fretless Chorus Through The Tube Preamp";
  rows[4].caption = "639 points: Save and Peak Guard icon-only, audio error";
  rows[4].width = 639.0f;
  rows[4].vm.audio_error_text = "could not open the output device";
  rows[5].caption = "639 points embedded (plug-in), modified";
  rows[5].width = 639.0f;
  rows[5].vm.embedded = true;
  rows[5].vm.modified = true;
  rows[6].caption = "900 points, no voices";
  rows[6].width = 900.0f;
  rows[6].vm.voice_listing.clear();
  return rows;
}

}  // namespace

// Must follow the number and widths of the rows: the last row starts at 8 + 6 * 70 = 428 and ends
// at 498 of 502 points, and the widest deck ends at 1190 of 1200.
void deck_sheet_setup(ShellHarness& h) { h.screen = {1200.0f, 12.0f + 7.0f * kRowPitch}; }

void deck_sheet(rt::Region& root) {
  // Static, so the rows are built on the first call and the same view and UI state is handed to
  // the decks on every later frame.
  static std::array<DeckRow, 7> rows = deck_rows();
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(root);
  rumble_kiln::components::theme::paint_window_background(root, t.dark);
  const rt::KitPainter p = root.painter();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    DeckRow& row = rows[i];
    const float y = 8.0f + static_cast<float>(i) * kRowPitch;
    orvix_studio_kit::components::draw_text(p, {10.0f, y + 4.0f}, 0.0f, 0.0f, row.caption,
                                            orvix_studio_kit::components::TextStyle{11.0f}, t.muted);
    // The caption doubles as the child name, so captions have to differ from row to row.
    rt::Region area = root.child(row.caption, rt::Rect{{10.0f, y + kCaption}, {10.0f + row.width, y + kRowPitch}});
    rumble_kiln::application::ActionQueue actions;
    rumble_kiln::views::shell::deck::draw_deck(area, row.vm, row.ui, actions);
  }
}

void deck_peak_guard_setup(ShellHarness& h, bool true_peak) {
  h.vm.current_rack = engine::domain::rack::default_rack_state();
  h.vm.voice_listing = {{"Studio DI", false}, {"Finger Warmth", false}};
  h.vm.audio_running = true;
  if (true_peak) h.vm.current_rack.guard.mode = fx_core::output::PeakGuardMode::kTruePeak;
  // Must be on before the frames below, which lay out the window and give h.node something to
  // search.
  h.accessibility = true;
  for (int i = 0; i < 3; ++i) h.frame();
  rt::KitLanguageMemory memory(h.ctx);
  // The label is looked up in the harness's language, so the click finds the button in translated
  // scenes too, provided the language was set before this setup. Without a matching node the
  // popover stays closed.
  if (const auto n = h.node(orvix_studio_kit::i18n::product_catalog_lookup(memory, "Peak Guard"))) {
    h.click(n->rect.centre());
  }
  // Away from the button, so it shows its resting look.
  h.frame({rt::PointerMovedEvent{{600.0f, 500.0f}}});
}

}  // namespace rk_gallery
