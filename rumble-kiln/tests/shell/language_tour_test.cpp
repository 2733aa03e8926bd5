// Every view of the window in every interface language: the rack page with
// the deck and both rails, each side-panel tab, the open menus, the save
// sheet with its suggestions, every decision prompt, the about and settings
// dialogs, the audio toasts and the tuner. Each must find its texts in the
// catalogs, have a glyph for every character it draws and look its own.
#include <imgui.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "orvix-kit/fonts/kit_fonts.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/tests/shell/language_tour.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "rumble-kiln/tests/shell/tour_frames.hpp"
#include "rumble-kiln/views/shell/shell_texts.hpp"

namespace rumble_kiln::views::shell {
namespace {

namespace rt = orvix_kit::runtime;
using orvix_kit::i18n::CatalogLanguage;
using shell_test::ShellHarness;

bool chinese(CatalogLanguage l) { return l == CatalogLanguage::kZhCn || l == CatalogLanguage::kZhHant; }

// The start-up window with a rack, a user voice among the factory ones and a
// running audio session (its status chips shown).
void base(ShellHarness& h) {
  h.vm = shell_test::startup_view_model();
  h.ui = UiState{};
  h.vm.current_rack = engine::domain::rack::default_rack_state();
  h.vm.voice_listing = {{"Night Pick", true},    {"Studio DI", false},    {"Velvet Slap", false},
                        {"Vintage Tube", false}, {"Disco Octave", false}, {"Finger Warmth", false}};
  h.vm.audio_running = true;
  h.vm.running_audio = application::AppliedAudio{"USB Bass Out", {}, 48000, 256};
  h.vm.device_lists = {{"USB Bass In"}, {"USB Bass Out"}};
  h.vm.presets_folder = "/home/bass/.local/share/Rumble Kiln/presets";
}

struct View {
  std::string_view name;
  std::function<void(ShellHarness&)> setup;
  // A menu title to click once the view has settled, and an entry the open
  // menu shows.
  const TextPair* open_menu = nullptr;
  const TextPair* menu_entry = nullptr;
};

const View kViews[] = {
    {"rack page, deck, voices rail and studio rail", [](ShellHarness&) {}},
    {"every card expanded, a module selected",
     [](ShellHarness& h) {
       for (auto& e : h.ui.card_expanded) e = true;
       h.ui.selected_module = 2;
     }},
    {"modules rail", [](ShellHarness& h) { h.ui.side_panel_tab = 1; }},
    {"voices rail without user voices",
     [](ShellHarness& h) {
       std::erase_if(h.vm.voice_listing, [](const state::VoiceEntry& e) { return e.user; });
       h.ui.voice_category = 2;
     }},
    {"voices rail, nothing matches", [](ShellHarness& h) { h.ui.voice_filter_text = "zzz"; }},
    {"edited rack, Voice menu", [](ShellHarness& h) { h.vm.modified = true; }, &texts::kVoiceMenu, &texts::kSaveVoice},
    {"Edit menu", [](ShellHarness& h) { h.vm.can_undo = true; }, &texts::kEditMenu, &texts::kUndo},
    {"View menu", [](ShellHarness&) {}, &texts::kViewMenu, &texts::kSettings},
    {"Help menu", [](ShellHarness&) {}, &texts::kHelpMenu, &texts::kAbout},
    {"save sheet with suggestions",
     [](ShellHarness& h) {
       h.vm.modified = true;
       h.ui.save_sheet_open = true;
       h.ui.save_name_focus_request = true;
       h.ui.voice_name_draft = "vel";
     }},
    {"save sheet over a user voice",
     [](ShellHarness& h) {
       h.vm.voice_name = "Night Pick";
       h.vm.voice_origin = application::VoiceOrigin::user;
       h.ui.save_sheet_open = true;
     }},
    {"quit prompt",
     [](ShellHarness& h) {
       h.vm.modified = true;
       h.ui.pending_prompt = application::prompt::QuitWithUnsaved{false};
     }},
    {"replace prompt", [](ShellHarness& h) { h.ui.pending_prompt = application::prompt::Overwrite{"Night Pick"}; }},
    {"delete prompt", [](ShellHarness& h) { h.ui.pending_prompt = application::prompt::DeleteVoice{"Night Pick"}; }},
    {"switch prompt",
     [](ShellHarness& h) {
       h.vm.modified = true;
       h.ui.pending_prompt = application::prompt::SwitchVoice{application::VoiceRequest{"Velvet Slap", false}};
     }},
    {"about dialog", [](ShellHarness& h) { h.ui.about_open = true; }},
    {"settings dialog", [](ShellHarness& h) { h.ui.settings_open = true; }},
    {"audio toasts",
     [](ShellHarness& h) {
       h.vm.audio_running = false;
       h.vm.running_audio.reset();
       h.vm.audio_error_text = "could not open the output device";
     }},
    {"tuner modal", [](ShellHarness& h) { h.ui.tuner_open = true; }},
};

struct Tour {
  ShellHarness h;
  tour::Shot last;

  explicit Tour(CatalogLanguage language) {
    h.accessibility = true;
    h.set_language(language);
  }
  void frames(int n, std::vector<rt::InputEvent> first = {}) {
    const auto draw = [this](rt::Region& root) {
      for (const application::Action& a : draw_shell(root, h.vm, h.ui)) application::queue_action(h.actions, a);
    };
    tour::run_tour_frames(h, n, std::move(first), draw, last);
  }
  // The view settled: the atlas has the glyphs asked for, sizes are measured
  // and entrance motions are over.
  void show(const View& view, bool zh) {
    base(h);
    view.setup(h);
    frames(24);
    if (view.open_menu == nullptr) return;
    const std::string_view title = pick(zh, *view.open_menu);
    std::optional<rt::A11yNode> top;
    for (const rt::A11yNode& n : h.ctx.accessibility_nodes()) {
      if (n.label == title && (!top || n.rect.min.y < top->rect.min.y)) top = n;
    }
    ASSERT_TRUE(top.has_value()) << title;
    const rt::Vec2 p = top->rect.centre();
    frames(1, {rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
    frames(20, {rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}});
    EXPECT_TRUE(h.node(pick(zh, *view.menu_entry)).has_value()) << "the menu did not open";
  }
  // The widget under a point, to name what drew a character without glyph.
  std::string near(rt::Vec2 p) const {
    std::string best = "no widget";
    float area = 1e30f;
    for (const rt::A11yNode& n : h.ctx.accessibility_nodes()) {
      const rt::Rect& r = n.rect;
      if (p.x < r.min.x - 2 || p.x > r.max.x + 2 || p.y < r.min.y - 2 || p.y > r.max.y + 2) continue;
      if (r.width() * r.height() < area) {
        area = r.width() * r.height();
        best = n.label;
      }
    }
    return best;
  }
};

TEST(LanguageTour, EveryViewInEveryLanguageHasItsGlyphsItsTextsAndALookOfItsOwn) {
  std::map<std::string_view, std::uint64_t> english;
  for (const CatalogLanguage language : tour::kLanguages) {
    Tour t(language);
    std::uint64_t rack = 0;
    for (const View& view : kViews) {
      SCOPED_TRACE(std::string(orvix_kit::i18n::language_code(language)) + ": " + std::string(view.name));
      t.show(view, chinese(language));
      for (const rt::Vec2& p : t.last.missing) {
        ADD_FAILURE() << "a character without glyph at " << p.x << ", " << p.y << " (" << t.near(p) << ")";
      }
      if (&view == &kViews[0]) {
        rack = t.last.hash;
      } else {
        EXPECT_NE(t.last.hash, rack) << "looks as the plain rack page";
      }
      if (language == CatalogLanguage::kEn) {
        english[view.name] = t.last.hash;
      } else {
        EXPECT_NE(t.last.hash, english[view.name]) << "looks as in English";
      }
    }
    EXPECT_EQ(ShellHarness::fallback_lookups(), 0u) << orvix_kit::i18n::language_code(language);
  }
}

// The tour's own probe: a character no font has is found where it is drawn.
TEST(LanguageTour, FindsACharacterWithoutGlyph) {
  Tour t(CatalogLanguage::kEn);
  base(t.h);
  t.h.vm.voice_name = "Studio \xEE\x80\x80 DI";  // U+E000: no font has it
  t.frames(20);
  EXPECT_FALSE(t.last.missing.empty());
}

}  // namespace
}  // namespace rumble_kiln::views::shell
