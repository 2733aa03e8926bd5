// The save-voice sheet on the headless shell harness: its header by origin,
// the name field's focus and keys, the save button, the suggestions, the
// factory-name note, "Delete this voice" and the summary card's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "rumble-kiln/views/dialogs/save_voice_sheet.hpp"
#include "rumble-kiln/views/dialogs/save_voice_texts.hpp"
#include "rumble-kiln/views/panels/side/voice_search_popover.hpp"

namespace rumble_kiln::views::dialogs {
namespace {

namespace rt = orvix_kit::runtime;
namespace action = application::action;
using application::VoiceOrigin;
using orvix_kit::i18n::CatalogLanguage;
using shell::shell_test::ShellHarness;
using state::VoiceEntry;

// The flag is true for voices of the user's bank and false for factory voices. "Velvet Slap" and
// "velvet slap" differ in case and in flag, which lets the tests tell exact matching from matching
// that ignores case.
const std::vector<VoiceEntry> kListing = {
    {"Night Pick", true}, {"Studio DI", false}, {"Velvet Night", true}, {"Velvet Slap", false}, {"velvet slap", true},
};

// The sheet (or, with whole_shell, the whole window) on the harness, with
// the view-state actions applied after each frame as the dispatcher would.
struct SheetRun {
  ShellHarness h;
  // Chooses the path in frame(): true draws the full window, needed where the shell's own key
  // handling matters; false draws just the sheet.
  bool whole_shell = false;
  // Gathers the actions of successive frames, so a test can look back over a whole click or key
  // press. Tests clear it to narrow what they count.
  application::ActionQueue seen;

  explicit SheetRun(VoiceOrigin origin = VoiceOrigin::factory, bool shell = false,
                    CatalogLanguage language = CatalogLanguage::kEn)
      : whole_shell(shell) {
    h.accessibility = true;
    h.set_language(language);
    h.vm.voice_origin = origin;
    // The name agrees with the origin: a bank voice from the listing for user, no name for
    // unsaved, a factory voice otherwise.
    h.vm.voice_name = origin == VoiceOrigin::user ? "Night Pick" : origin == VoiceOrigin::unsaved ? "" : "Studio DI";
    h.vm.voice_listing = kListing;
    // Both flags are set before the first frame, so the sheet opens and asks for the focus of its
    // name field during the settling below.
    h.ui.save_sheet_open = true;
    h.ui.save_name_focus_request = true;
    for (int i = 0; i < 30; ++i) frame();
    // Actions queued while the sheet opened are not part of what a test checks.
    seen.clear();
  }
  // Draws one frame, then records its actions and applies two of them to the UI state. Their
  // effect is therefore visible from the next frame on.
  void frame(std::vector<rt::InputEvent> events = {}) {
    if (whole_shell) {
      h.frame(std::move(events));
    } else {
      h.frame(std::move(events), [this](rt::Region& root) { draw_save_voice_modal(root, h.vm, h.ui, h.actions); });
    }
    for (const application::Action& a : h.actions) {
      seen.push_back(a);
      // Without this the typed text would be lost to the next frame. Save and delete actions are
      // recorded but not carried out, so the listing and the voice stay as the test set them.
      if (const auto* d = std::get_if<action::SetVoiceNameDraft>(&a)) h.ui.voice_name_draft = d->text;
      if (const auto* o = std::get_if<action::SetSaveSheetOpen>(&a)) h.ui.save_sheet_open = o->open;
    }
  }
  void settle(int frames = 3) {
    for (int i = 0; i < frames; ++i) frame();
  }
  // Sends the whole text as one event to whatever has the focus, then gives the draft time to
  // reach the state.
  void type(const std::string& text) {
    frame({rt::TextEvent{text}});
    settle();
  }
  // Press and release go into separate frames, so the widgets see the key held for one frame.
  void key(rt::Key k) {
    frame({rt::KeyEvent{k, true, false, {}}});
    frame({rt::KeyEvent{k, false, false, {}}});
    settle();
  }
  void click(rt::Vec2 p) {
    // The move comes before the press in the same frame, so the pointer is already over the target
    // when the button goes down.
    frame({rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
    frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}});
    settle();
  }
  bool click(const std::string& label) {
    const auto n = h.node(label);
    if (!n) return false;
    // Uses the position recorded by the last drawn frame, so the layout has to be settled before
    // the call.
    click(n->rect.centre());
    return true;
  }
  bool saw(const application::Action& a) const { return application::actions_contain(seen, a); }
  // Counts actions by kind whatever they carry, so an empty SaveVoiceAs{} is enough to ask about
  // saves under any name.
  std::size_t count_of(std::uint8_t tag) const {
    std::size_t n = 0;
    for (const application::Action& a : seen) n += application::action_tag(a) == tag ? 1 : 0;
    return n;
  }
};

TEST(SaveSheetHeader, TitleAndHintByOrigin) {
  struct Case {
    // A raw number, not the enum, so that a value outside the known origins can be passed too.
    std::uint8_t origin;
    bool chinese;
    const char* title;
    const char* hint;
  };
  // Origin 7 matches no known origin, and its two texts fall back differently: the title is the
  // one used for 0 and 2, the hint is the one used for 1.
  const Case cases[] = {
      {0, false, "Save voice", "Factory voice · read-only; enter a name for your copy"},
      {1, false, "Update voice", "Your save · overwrite with Save or enter a new name"},
      {2, false, "Save voice", "Not saved yet · name this voice and press Save voice"},
      {7, false, "Save voice", "Your save · overwrite with Save or enter a new name"},
      {0, true, "保存音色", "原厂音色（只读）；请输入新名称保存副本"},
      {1, true, "更新音色", "自定义音色 · 可直接覆盖保存或输入新名称另存"},
      {2, true, "保存音色", "尚未保存 · 命名后点击保存音色"},
      {7, true, "保存音色", "自定义音色 · 可直接覆盖保存或输入新名称另存"},
  };
  for (const Case& c : cases) {
    // The conversion to int prints the origin as a number; an 8-bit value would be streamed as a
    // character.
    SCOPED_TRACE(::testing::Message() << int{c.origin} << (c.chinese ? " zh" : " en"));
    const SaveSheetHeader header = save_sheet_header(c.origin, c.chinese);
    EXPECT_EQ(header.title, c.title);
    EXPECT_EQ(header.subtitle, c.hint);
    // The modal's title has to agree with the header's for the same origin and language.
    const shell::ModalSpec desc = save_voice_modal_spec(c.origin, c.chinese);
    EXPECT_EQ(desc.title, c.title);
    EXPECT_EQ(desc.close_label, c.chinese ? "取消" : "Cancel");
    EXPECT_FLOAT_EQ(desc.preferred_width, 450.0f);
    EXPECT_EQ(desc.icon, 65);
  }
}

TEST(SaveSheet, IsDrawnOnlyWhileItsFlagIsSetAndFocusesTheNameFieldOnce) {
  SheetRun run;
  EXPECT_TRUE(run.h.node("Cancel"));
  EXPECT_EQ(run.h.focused_label(), "Voice name");
  EXPECT_FALSE(run.h.ui.save_name_focus_request) << "the request is taken";
  // Once the field has let go of the focus, it stays without it.
  run.h.ctx.surrender_focus_if(run.h.ctx.focused_id());
  // Several more frames, because a request that was not cleared would take the focus back here.
  run.settle();
  EXPECT_EQ(run.h.focused_label(), "none");
  run.h.ui.save_sheet_open = false;
  run.settle();
  EXPECT_FALSE(run.h.node("Voice name"));
  // Neither taking the focus nor disappearing queues an action; the flag was changed directly by
  // the test.
  EXPECT_TRUE(run.seen.empty());
}

TEST(SaveSheet, EnterSavesTheTrimmedNameAndNothingWhenItIsBlank) {
  struct Case {
    std::string typed;
    std::optional<std::string> saved;
  };
  // Covers outer spaces that are trimmed, text made of spaces only, and no text at all; the last
  // two must not save.
  for (const Case& c : {Case{"  Night Pick ", "Night Pick"}, Case{"   ", std::nullopt}, Case{"", std::nullopt}}) {
    SCOPED_TRACE("typed \"" + c.typed + "\"");
    SheetRun run;
    if (!c.typed.empty()) run.type(c.typed);
    EXPECT_EQ(run.h.ui.voice_name_draft, c.typed) << "the whole text goes into the draft";
    run.key(rt::Key::Enter);
    // Exactly one save for the press and release of Enter together, or none for a blank name.
    EXPECT_EQ(run.count_of(application::action_tag(action::SaveVoiceAs{})), c.saved ? 1u : 0u);
    if (c.saved) {
      EXPECT_TRUE(run.saw(action::SaveVoiceAs{*c.saved}));
    }
    EXPECT_EQ(run.h.focused_label(), "none") << "Enter lets go of the field";
  }
}

TEST(SaveButtonPlan, LabelActionAndEnabledState) {
  struct Case {
    std::string text;
    VoiceOrigin origin;
    std::string voice;
    const char* label;
    application::Action action;
    bool enabled;
  };
  // Blank text on a user voice means overwriting, which needs a voice name to be enabled. In the
  // other rows the plan is SaveVoiceAs with the trimmed text, enabled when that text is not empty:
  // " Deep " gives "Deep", while "" stays disabled.
  const std::vector<Case> cases = {
      {"", VoiceOrigin::user, "Night Pick", "Save", action::SaveVoice{}, true},
      {"  ", VoiceOrigin::user, "Night Pick", "Save", action::SaveVoice{}, true},
      {"", VoiceOrigin::user, "", "Save", action::SaveVoice{}, false},
      {" Deep ", VoiceOrigin::user, "Night Pick", "Save voice", action::SaveVoiceAs{"Deep"}, true},
      {"", VoiceOrigin::unsaved, "", "Save voice", action::SaveVoiceAs{""}, false},
      {"", VoiceOrigin::factory, "Studio DI", "Save voice", action::SaveVoiceAs{""}, false},
      {"Deep", VoiceOrigin::factory, "Studio DI", "Save voice", action::SaveVoiceAs{"Deep"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\" origin " + std::to_string(static_cast<int>(c.origin)));
    const SaveButtonPlan plan = save_button_plan(c.text, c.origin, c.voice, false);
    EXPECT_EQ(plan.label, c.label);
    EXPECT_TRUE(application::actions_equal(plan.action, c.action));
    EXPECT_EQ(plan.enabled, c.enabled);
  }
  // The same rule in Chinese: blank text gives the overwrite label, typed text the label for
  // saving under a name.
  EXPECT_EQ(save_button_plan("", VoiceOrigin::user, "x", true).label, "保存");
  EXPECT_EQ(save_button_plan("x", VoiceOrigin::user, "x", true).label, "保存音色");
}

TEST(SaveSheet, TheButtonSavesOverAUserVoiceAndIsDisabledOnTheUnsavedRack) {
  {
    SheetRun run(VoiceOrigin::user);
    ASSERT_TRUE(run.h.node("Save"));
    EXPECT_TRUE(run.h.node("Save")->enabled);
    ASSERT_TRUE(run.click("Save"));
    EXPECT_TRUE(run.saw(action::SaveVoice{}));
    run.seen.clear();
    // Typed text goes to the focused widget, so the field gets the focus back explicitly after the
    // click on the button.
    run.h.ctx.request_focus(run.h.node("Voice name")->id);
    run.settle();
    run.type("Deep");
    EXPECT_FALSE(run.h.node("Save")) << "a typed name switches the button";
    ASSERT_TRUE(run.click("Save voice"));
    EXPECT_TRUE(run.saw(action::SaveVoiceAs{"Deep"}));
  }
  {
    SheetRun run(VoiceOrigin::unsaved);
    ASSERT_TRUE(run.h.node("Save voice"));
    EXPECT_FALSE(run.h.node("Save voice")->enabled);
    // The button is drawn, so the click does reach it; the check is that a disabled button queues
    // nothing.
    run.click("Save voice");
    EXPECT_TRUE(run.seen.empty());
  }
}

TEST(SaveSheet, SpaceTypesIntoTheFieldAndSuspendsTheShortcuts) {
  // The full window is needed here, since the sheet drawn alone would not show whether a shortcut
  // also reacts to the key.
  SheetRun run(VoiceOrigin::factory, /*shell=*/true);
  EXPECT_EQ(run.h.focused_label(), "Voice name");
  run.type("Night");
  // The key press and its text arrive in one frame, which gives both the shortcuts and the field a
  // chance to react to the same space.
  run.frame({rt::KeyEvent{rt::Key::Space, true, false, {}}, rt::TextEvent{" "}});
  EXPECT_TRUE(run.h.ui.shortcuts_blocked);
  run.frame({rt::KeyEvent{rt::Key::Space, false, false, {}}});
  run.type("Pick");
  // "Night", the single space and "Pick" arrived as three separate texts and have to be joined in
  // order.
  EXPECT_EQ(run.h.ui.voice_name_draft, "Night Pick");
  EXPECT_FALSE(run.saw(action::ToggleBypass{}));
}

TEST(SaveSheet, EscapeCancelAndTheScrimCloseItAndKeepTheTypedName) {
  for (const std::string how : {"Escape", "Cancel", "scrim"}) {
    SCOPED_TRACE(how);
    SheetRun run;
    run.type("Night P");
    // Removes the draft action caused by typing, so the zero count further down speaks for the
    // dismissal alone.
    run.seen.clear();
    if (how == "Escape") {
      run.key(rt::Key::Escape);
    } else if (how == "Cancel") {
      ASSERT_TRUE(run.click("Cancel"));
    } else {
      // A point beside the sheet, so the click lands on the scrim.
      run.click(rt::Vec2{30.0f, 380.0f});
    }
    EXPECT_TRUE(run.saw(action::SetSaveSheetOpen{false}));
    EXPECT_EQ(run.count_of(application::action_tag(action::SetVoiceNameDraft{})), 0u);
    EXPECT_EQ(run.count_of(application::action_tag(action::SaveVoiceAs{})), 0u);
    EXPECT_FALSE(run.h.node("Voice name")) << "closed";
    // Reopened, the draft is still there and the button saves it.
    run.h.ui.save_sheet_open = true;
    // Gives the reopened sheet the same 30 frames as the first opening, so the button is at rest
    // when it is clicked.
    run.settle(30);
    EXPECT_EQ(run.h.ui.voice_name_draft, "Night P");
    ASSERT_TRUE(run.click("Save voice"));
    EXPECT_TRUE(run.saw(action::SaveVoiceAs{"Night P"}));
  }
}

TEST(VoiceSuggestions, MatchingNamesOnceEachInListingOrder) {
  EXPECT_TRUE(panels::side::voice_suggestions(kListing, "   ").empty());
  // The query is trimmed and compared without regard to case, but the two spellings of "velvet
  // slap" count as different names and both stay.
  EXPECT_EQ(panels::side::voice_suggestions(kListing, " VELVET "),
            (std::vector<std::string>{"Velvet Night", "Velvet Slap", "velvet slap"}));
  // A match may lie anywhere in the name, so "Velvet Night" is found as well as "Night Pick".
  EXPECT_EQ(panels::side::voice_suggestions(kListing, "night"),
            (std::vector<std::string>{"Night Pick", "Velvet Night"}));
  std::vector<VoiceEntry> many;
  for (int i = 0; i < 10; ++i) many.push_back({"Tone " + std::to_string(i), false});
  // Repeats a name with the other flag: eleven entries, ten different names. The result has to
  // come out at the cap.
  many.push_back({"Tone 0", true});
  EXPECT_EQ(panels::side::voice_suggestions(many, "tone").size(), panels::side::kMaxVoiceSuggestions);
}

TEST(SaveSheet, SuggestionsShowWhileTheFieldHasFocusAndAClickTakesTheName) {
  SheetRun run;
  EXPECT_FALSE(run.h.node("Velvet Slap")) << "no text, no suggestions";
  // Matches two voices, "Velvet Slap" and "velvet slap"; the second one serves below to show
  // whether the list is still open.
  run.type("slap");
  ASSERT_TRUE(run.h.node("Velvet Slap"));
  ASSERT_TRUE(run.click("Velvet Slap"));
  EXPECT_TRUE(run.saw(action::SetVoiceNameDraft{"Velvet Slap"}));
  EXPECT_EQ(run.h.ui.voice_name_draft, "Velvet Slap");
  // This name would still match the new draft, so its absence comes from the lost focus and not
  // from the text.
  EXPECT_FALSE(run.h.node("velvet slap")) << "the field let go of the focus";
  EXPECT_EQ(run.h.focused_label(), "none");
}

// The typed text is trimmed and compared as a whole name without regard to case. The note quotes
// the listing's spelling: " VELVET SLAP " yields "Velvet Slap".
TEST(FactoryNameNote, OnlyForAFactoryVoicesName) {
  EXPECT_EQ(factory_name_note(kListing, " VELVET SLAP ", false),
            "Velvet Slap is a factory voice — your save is a second voice under Yours, and the factory one stays "
            "read-only.");
  EXPECT_EQ(factory_name_note(kListing, "studio di", true),
            "“Studio DI”是原厂音色 — 您的保存将新建为我的音色，原厂音色保持只读。");
  EXPECT_FALSE(factory_name_note(kListing, "Night Pick", false)) << "a voice of the bank";
  EXPECT_FALSE(factory_name_note(kListing, "Velvet", false)) << "a part of a name";
  EXPECT_FALSE(factory_name_note(kListing, "", false));
}

TEST(SaveSheet, DeleteThisVoiceClosesTheSheetAndAsksToDelete) {
  SheetRun factory;
  EXPECT_FALSE(factory.h.node("Delete this voice"));
  SheetRun user(VoiceOrigin::user);
  ASSERT_TRUE(user.click("Delete this voice"));
  // The order matters: the sheet closes first, then the delete question is requested, so the two
  // dialogs do not overlap.
  ASSERT_EQ(user.seen.size(), 2u);
  EXPECT_TRUE(application::actions_equal(user.seen[0], action::SetSaveSheetOpen{false}));
  EXPECT_TRUE(application::actions_equal(user.seen[1], action::RequestDeleteVoice{"Night Pick"}));
  SheetRun chinese(VoiceOrigin::user, false, CatalogLanguage::kZhHant);
  EXPECT_TRUE(chinese.h.node("删除当前音色"));
  EXPECT_TRUE(chinese.h.node("保存"));
  EXPECT_TRUE(chinese.h.node("取消"));
}

TEST(RackSummary, ModulesAndMasterTexts) {
  engine::domain::rack::RackState rack = engine::domain::rack::default_rack_state();
  // An empty chain counts nothing as active, while the total of 16 stays the same.
  rack.chain.length = 0;
  EXPECT_EQ(rack_summary_modules_text(rack, false), "0 of 16 active");
  rack = engine::domain::rack::default_rack_state();
  int enabled = 0;
  // Only the first chain.length entries are in use, and each one is the index of its module.
  // Counting from the default rack keeps the test valid if its default modules change.
  for (std::size_t i = 0; i < rack.chain.length; ++i) {
    enabled += rack.modules[static_cast<std::size_t>(rack.chain.kinds[i])].enabled ? 1 : 0;
  }
  EXPECT_EQ(rack_summary_modules_text(rack, false), std::to_string(enabled) + " of 16 active");
  EXPECT_EQ(rack_summary_modules_text(rack, true), "已启用 " + std::to_string(enabled) + " / 16");
  struct Case {
    float db;
    const char* text;
  };
  // Values are rounded to one decimal with an explicit sign: -3.46 becomes -3.5. -0.04 rounds to
  // zero and has to show as "+0.0", not "-0.0".
  for (const Case& c :
       {Case{0.0f, "+0.0 dB"}, Case{-0.04f, "+0.0 dB"}, Case{-3.46f, "-3.5 dB"}, Case{12.0f, "+12.0 dB"}}) {
    EXPECT_EQ(rack_summary_master_text(c.db), c.text);
  }
}

}  // namespace
}  // namespace rumble_kiln::views::dialogs
