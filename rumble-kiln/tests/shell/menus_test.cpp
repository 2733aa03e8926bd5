// The application menus: every entry's text, icon, hint, state and action
// per variant and language, and the bar's behaviour on the shell.
#include "rumble-kiln/views/shell/menus.hpp"

#include <gtest/gtest.h>

#include "orvix-kit/components/shortcut_hint.hpp"
#include "orvix-kit/menu/navigation.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace {

using namespace rumble_kiln::views::shell;
using rumble_kiln::application::Action;
using rumble_kiln::views::shell::shell_test::ShellHarness;
namespace act = rumble_kiln::application::action;
namespace rt = orvix_kit::runtime;

// One expected row. The defaults describe a plain enabled entry without action or view switch, so
// a test names only what differs. `{"Delete this voice", 81, "", false, false, true}` leaves
// `action` empty and thereby demands that the row has none.
struct Expect {
  const char* label;  // "-" for a rule
  int icon = 230;
  const char* hint = "";
  bool enabled = true;
  bool checked = false;
  bool danger = false;
  std::optional<Action> action{};
  std::optional<bool> show_modules{};
};

// Compares the rows that `menu_rows` builds with `want` by position. The assertions inside return
// from this helper only, so a test that calls it several times goes on to its next menu after a
// mismatch.
void expect_rows(AppMenu menu, const MenuModel& model, bool chinese, const std::vector<Expect>& want) {
  orvix_kit::runtime::KitContext ctx;
  const std::vector<MenuRow> rows = menu_rows(menu, model, chinese);
  // The sizes must agree before the loop, which reads `want[i]` with an index bounded by `rows`.
  ASSERT_EQ(rows.size(), want.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MenuRow& r = rows[i];
    const Expect& e = want[i];
    SCOPED_TRACE(::testing::Message() << "row " << i << " " << e.label);
    // The view compares characters; comparing the `const char*` with the literal directly would
    // compare addresses. A rule row is checked for `rule` alone, and the other fields of its
    // `Expect` are ignored.
    if (std::string_view(e.label) == "-") {
      EXPECT_TRUE(r.rule);
      continue;
    }
    EXPECT_FALSE(r.rule);
    EXPECT_EQ(r.item.label, e.label);
    EXPECT_EQ(r.item.icon, e.icon);
    // A row without a shortcut counts as the empty hint, the default in `Expect`. The others are
    // formatted through `ctx`, a fresh context, so no shell state enters the text.
    EXPECT_EQ(r.item.shortcut ? orvix_kit::components::format_shortcut_hint(ctx, *r.item.shortcut) : "", e.hint);
    EXPECT_EQ(r.item.enabled, e.enabled);
    EXPECT_EQ(r.item.checked, e.checked);
    EXPECT_EQ(r.item.danger, e.danger);
    // Presence is asserted first because the comparison below dereferences both optionals. When
    // neither side has an action, the row passes without a comparison.
    ASSERT_EQ(r.action.has_value(), e.action.has_value());
    if (e.action) {
      EXPECT_TRUE(rumble_kiln::application::actions_equal(*r.action, *e.action));
    }
    EXPECT_EQ(r.show_modules, e.show_modules);
  }
}

// With the default model, Delete is disabled and has no action at all, while Undo and Redo are
// disabled but still carry theirs. `enabled` and `action` are therefore checked independently.
TEST(Menus, standalone_entries_with_a_factory_voice) {
  MenuModel m;  // factory voice, fresh history
  expect_rows(AppMenu::voice, m, false,
              {{"Save voice…", 65, "", true, false, false, act::OpenSaveVoice{}},
               {"Import preset…", 63, "", true, false, false, act::ImportVoice{}},
               {"Export preset…", 64, "", true, false, false, act::ExportVoice{}},
               {"Delete this voice", 81, "", false, false, true},
               {"-"},
               {"Open preset folder", 51, "", true, false, false, act::OpenPresetsFolder{}},
               {"-"},
               {"Quit", 28, "", true, false, true, act::RequestQuit{}}});
  expect_rows(AppMenu::edit, m, false,
              {{"Undo", 77, "", false, false, false, act::Undo{}},
               {"Redo", 78, "", false, false, false, act::Redo{}},
               {"-"},
               {"Toggle A/B Compare", 93, "", true, false, false, act::SwapAB{}},
               {"Copy Active to Other Slot", 79, "", true, false, false, act::CopySlot{}},
               {"Reset Bass Rig", 77, "", true, false, false, act::ResetRack{}},
               {"-"},
               {"Bypass", 211, "Space", true, false, false, act::ToggleBypass{}}});
  expect_rows(AppMenu::view, m, false,
              {{"Voices", 73, "", true, true, false, std::nullopt, false},
               {"Modules", 100, "", true, false, false, std::nullopt, true},
               {"Settings…", 195, "Ctrl+,", true, false, false, act::SetSettingsOpen{true}}});
  expect_rows(AppMenu::help, m, false, {{"About Rumble Kiln", 132, "", true, false, false, act::SetAboutOpen{true}}});
}

// Changes several model fields at once and looks at the rows they touch. Rules count as rows in
// the indices: `voice[3]` is the delete entry, and `edit[7]` is Bypass, after two history entries,
// a rule, three tools and another rule.
TEST(Menus, user_voice_history_bypass_and_open_settings_change_the_entries) {
  MenuModel m;
  m.voice_name = "My Slap";
  m.undo_available = true;
  m.bypass_on = true;
  m.settings_open = true;
  m.left_panel_shows_modules = true;
  const std::vector<MenuRow> voice = menu_rows(AppMenu::voice, m, false);
  EXPECT_TRUE(voice[3].item.enabled);
  // The delete request carries the voice's name from the model, so the entry acts on the voice the
  // menu was built for.
  EXPECT_TRUE(rumble_kiln::application::actions_equal(*voice[3].action, act::RequestDeleteVoice{"My Slap"}));
  const std::vector<MenuRow> edit = menu_rows(AppMenu::edit, m, false);
  EXPECT_TRUE(edit[0].item.enabled);
  EXPECT_FALSE(edit[1].item.enabled);
  EXPECT_TRUE(edit[7].item.checked);  // the check mark replaces the icon
  // The Settings entry carries the opposite of the current state: with the dialog open it is
  // checked and its action is `SetSettingsOpen{false}`, where the default model gave `true`.
  expect_rows(AppMenu::view, m, false,
              {{"Voices", 73, "", true, false, false, std::nullopt, false},
               {"Modules", 100, "", true, true, false, std::nullopt, true},
               {"Settings…", 195, "Ctrl+,", true, true, false, act::SetSettingsOpen{false}}});
}

// Embedding shortens the menus. Voice loses Quit along with the rule before it, and Edit goes from
// eight rows to four, without Undo, Redo and Bypass. View and Help keep their rows.
TEST(Menus, embedded_entries_in_chinese) {
  MenuModel m;
  m.embedded = true;
  expect_rows(AppMenu::voice, m, true,
              {{"保存音色…", 65, "", true, false, false, act::OpenSaveVoice{}},
               {"导入预设…", 63, "", true, false, false, act::ImportVoice{}},
               {"导出预设…", 64, "", true, false, false, act::ExportVoice{}},
               {"删除当前音色", 81, "", false, false, true},
               {"-"},
               {"打开预设目录", 51, "", true, false, false, act::OpenPresetsFolder{}}});
  expect_rows(AppMenu::edit, m, true,
              {{"切换 A/B 对比", 93, "", true, false, false, act::SwapAB{}},
               {"复制到另一槽位", 79, "", true, false, false, act::CopySlot{}},
               {"-"},
               {"重置贝斯音色链", 77, "", true, false, false, act::ResetRack{}}});
  expect_rows(AppMenu::view, m, true,
              {{"音色", 73, "", true, true, false, std::nullopt, false},
               {"模块", 100, "", true, false, false, std::nullopt, true},
               {"设置…", 195, "Ctrl+,", true, false, false, act::SetSettingsOpen{true}}});
  expect_rows(AppMenu::help, m, true, {{"关于 Rumble Kiln", 132, "", true, false, false, act::SetAboutOpen{true}}});
}

// The shell with widget records on, settled.
ShellHarness& settled(ShellHarness& h) {
  // Recording has to be on before the frames run, since the tests look up labels in what those
  // frames recorded. The reference returned is the caller's own harness.
  h.accessibility = true;
  for (int i = 0; i < 3; ++i) h.frame();
  return h;
}

TEST(Menus, titles_follow_the_interface_language) {
  using orvix_kit::i18n::CatalogLanguage;
  // Both Chinese catalogues share one menu text, and German and French show the English title.
  const std::pair<CatalogLanguage, const char*> cases[] = {{CatalogLanguage::kZhHant, "音色"},
                                                           {CatalogLanguage::kZhCn, "音色"},
                                                           {CatalogLanguage::kDe, "Voice"},
                                                           {CatalogLanguage::kFr, "Voice"}};
  for (const auto& [lang, voice] : cases) {
    ShellHarness h;
    h.set_language(lang);
    settled(h);
    EXPECT_TRUE(h.node(voice).has_value()) << voice;
  }
  ShellHarness h;
  h.set_language(CatalogLanguage::kZhHant);
  settled(h);
  // The click opens the menu, and one more frame is drawn before its rows are looked up.
  h.click(h.node("音色")->rect.centre());
  h.frame();
  EXPECT_TRUE(h.node("删除当前音色").has_value());
}

// Six presses of the down arrow give six labels. The walk passes over the disabled Delete and both
// rules, then wraps from Quit back to the first entry.
TEST(Menus, the_keyboard_skips_a_disabled_delete) {
  ShellHarness h;
  settled(h);
  h.click(h.node("Voice")->rect.centre());
  h.key(rt::Key::ArrowDown);
  std::vector<std::string> seen{h.focused_label()};
  for (int i = 0; i < 5; ++i) {
    h.key(rt::Key::ArrowDown);
    seen.push_back(h.focused_label());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"Save voice…", "Import preset…", "Export preset…", "Open preset folder",
                                            "Quit", "Save voice…"}));
}

TEST(Menus, choosing_an_entry_queues_it_and_closes_the_menu_in_the_same_pass) {
  // Run from both states, because the entry toggles: closed must queue `true`, open must queue
  // `false`.
  for (const bool open : {false, true}) {
    ShellHarness h;
    h.ui.settings_open = open;
    settled(h);
    h.click(h.node("View")->rect.centre());
    h.frame();
    const rt::Rect settings = h.node("Settings…")->rect;
    const rt::Vec2 p = settings.centre();
    // Press and release are sent as separate frames so that the action can be checked right after
    // the release.
    h.frame({rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
    h.frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}});
    EXPECT_TRUE(h.has_action(act::SetSettingsOpen{!open}));
    // The pass that chose the entry closed the menu: the next one has no rows.
    h.frame();
    EXPECT_FALSE(h.node("Settings…").has_value());
  }
  // The panel entries write the view state and queue nothing.
  ShellHarness h;
  settled(h);
  h.click(h.node("View")->rect.centre());
  h.frame();
  h.click(h.node("Modules")->rect.centre());
  // Tab 1 is the modules panel. The entry's `show_modules` value is applied to the view state
  // directly, which is why the action list stays empty.
  EXPECT_EQ(h.ui.side_panel_tab, 1);
  EXPECT_TRUE(h.actions.empty());
}

TEST(Menus, right_on_help_wraps_to_voice) {
  ShellHarness h;
  settled(h);
  h.click(h.node("Help")->rect.centre());
  h.key(rt::Key::Escape);  // closes the menu, focus stays on the title
  // Checked before the arrow key, so that the wrap below is known to start from the last title.
  EXPECT_EQ(h.focused_label(), "Help");
  h.key(rt::Key::ArrowRight);
  EXPECT_EQ(h.focused_label(), "Voice");
}

}  // namespace
