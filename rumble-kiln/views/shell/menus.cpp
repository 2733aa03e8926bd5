/*
 * Builds each menu as a plain list of rows from a snapshot of the program's state, then draws the
 * list and carries out a click. menu_model_from takes the snapshot, menu_rows settles labels,
 * enabled and checked states without drawing anything, and draw_rows is where a chosen row takes
 * effect. Keeping the two steps apart lets the rows be examined without a frame.
 */
#include "rumble-kiln/views/shell/menus.hpp"

#include <array>

#include "orvix-kit/menu/menu_button.hpp"
#include "rumble-kiln/application/frame/frame.hpp"
#include "rumble-kiln/views/shell/shell_texts.hpp"
#include "rumble-kiln/views/shell/software_update_entry.hpp"

namespace rumble_kiln::views::shell {

namespace rt = orvix_kit::runtime;
namespace km = orvix_kit::menu;
namespace act = application::action;
using orvix_kit::components::KeyboardShortcut;

namespace {

constexpr rt::Modifiers kCommand = rt::Modifiers::command_key();

// A row built without an action does nothing by itself when chosen: the caller adds the action
// later, as for the delete row, or sets show_modules.
MenuRow entry(bool zh, TextPair label, std::uint8_t icon, std::optional<application::Action> action) {
  MenuRow row;
  row.item = km::menu_entry_new(std::string(pick(zh, label)));
  row.item.icon = icon;
  row.action = std::move(action);
  return row;
}

MenuRow rule() {
  MenuRow row;
  row.rule = true;
  return row;
}

std::vector<MenuRow> voice_rows(const MenuModel& m, bool zh) {
  std::vector<MenuRow> rows;
  rows.push_back(entry(zh, texts::kSaveVoice, 65, act::OpenSaveVoice{}));
  rows.push_back(entry(zh, texts::kImportPreset, 63, act::ImportVoice{}));
  rows.push_back(entry(zh, texts::kExportPreset, 64, act::ExportVoice{}));
  MenuRow del = entry(zh, texts::kDeleteVoice, 81, std::nullopt);
  del.item.danger = true;
  // Only a voice of the user's bank can be deleted. For any other the row stays visible but
  // disabled, and it carries no action, so there is nothing to queue.
  del.item.enabled = m.voice_name.has_value();
  if (m.voice_name) del.action = act::RequestDeleteVoice{*m.voice_name};
  rows.push_back(std::move(del));
  rows.push_back(rule());
  rows.push_back(entry(zh, texts::kOpenPresetFolder, 51, act::OpenPresetsFolder{}));
  // In the plug-in editor the quit row and its rule are left out, not merely disabled.
  if (!m.embedded) {
    rows.push_back(rule());
    MenuRow quit = entry(zh, texts::kQuit, 28, act::RequestQuit{});
    quit.item.danger = true;
    rows.push_back(std::move(quit));
  }
  return rows;
}

std::vector<MenuRow> edit_rows(const MenuModel& m, bool zh) {
  std::vector<MenuRow> rows;
  // The plug-in editor gets the A/B and reset rows alone. Undo, redo and bypass are left out, in
  // step with run_keyboard_shortcuts, which handles no key there.
  if (m.embedded) {
    rows.push_back(entry(zh, texts::kToggleAb, 93, act::SwapAB{}));
    rows.push_back(entry(zh, texts::kCopySlot, 79, act::CopySlot{}));
    rows.push_back(rule());
    rows.push_back(entry(zh, texts::kResetRig, 77, act::ResetRack{}));
    return rows;
  }
  // Undo and Redo carry no shortcut hint: their keys are listed by the
  // keyboard shortcuts alone.
  MenuRow undo = entry(zh, texts::kUndo, 77, act::Undo{});
  // Disabled and not removed, so the rows below keep their places as the history changes.
  undo.item.enabled = m.undo_available;
  rows.push_back(std::move(undo));
  MenuRow redo = entry(zh, texts::kRedo, 78, act::Redo{});
  redo.item.enabled = m.redo_available;
  rows.push_back(std::move(redo));
  rows.push_back(rule());
  rows.push_back(entry(zh, texts::kToggleAb, 93, act::SwapAB{}));
  rows.push_back(entry(zh, texts::kCopySlot, 79, act::CopySlot{}));
  rows.push_back(entry(zh, texts::kResetRig, 77, act::ResetRack{}));
  rows.push_back(rule());
  MenuRow bypass = entry(zh, texts::kBypass, 211, act::ToggleBypass{});
  // The press itself is handled by run_keyboard_shortcuts, so a change of key has to be made in
  // both places.
  bypass.item.shortcut = KeyboardShortcut{rt::Modifiers::none(), rt::Key::Space};
  bypass.item.checked = m.bypass_on;
  rows.push_back(std::move(bypass));
  return rows;
}

std::vector<MenuRow> view_rows(const MenuModel& m, bool zh) {
  std::vector<MenuRow> rows;
  // The two panel rows carry no action; they set the tab through show_modules. Their checks are
  // opposites, so exactly one is checked.
  MenuRow voices = entry(zh, texts::kVoices, 73, std::nullopt);
  voices.item.checked = !m.left_panel_shows_modules;
  voices.show_modules = false;
  rows.push_back(std::move(voices));
  MenuRow modules = entry(zh, texts::kModules, 100, std::nullopt);
  modules.item.checked = m.left_panel_shows_modules;
  modules.show_modules = true;
  rows.push_back(std::move(modules));
  // The action holds the opposite of the present state: with the window open the row is checked,
  // and choosing it queues SetSettingsOpen with false.
  MenuRow settings = entry(zh, texts::kSettings, 195, act::SetSettingsOpen{!m.settings_open});
  settings.item.shortcut = KeyboardShortcut{kCommand, rt::Key::Comma};
  settings.item.checked = m.settings_open;
  rows.push_back(std::move(settings));
  return rows;
}

void draw_rows(Region& rows, const std::vector<MenuRow>& list, UiState& ui, ActionQueue& actions) {
  for (const MenuRow& row : list) {
    if (row.rule) {
      km::menu_separator_show(rows);
      continue;
    }
    if (!menu_item_clicked(rows, row.item)) continue;
    // The first test asks whether the row has a value at all, since a stored false is a real
    // choice: it selects tab 0, the voices.
    if (row.show_modules) ui.side_panel_tab = *row.show_modules ? 1 : 0;
    if (row.action) application::queue_action(actions, *row.action);
  }
}

template <class Rows>
void menu_title(Region& titles, TextPair title, bool zh, Rows&& rows) {
  km::menu_button_show(titles, pick(zh, title), [&](Region& popup, const km::MenuIds& ids) {
    km::menu_navigation_scope(popup, ids, [&](Region& list) { rows(list); });
  });
}

}  // namespace

MenuModel menu_model_from(const application::ShellViewModel& vm, const UiState& ui) {
  MenuModel m;
  // For a voice from elsewhere the name stays empty, which is what disables the delete row.
  if (vm.voice_origin == application::VoiceOrigin::user) m.voice_name = vm.voice_name;
  m.undo_available = vm.can_undo;
  m.redo_available = vm.can_redo;
  m.bypass_on = vm.bypass;
  m.embedded = vm.embedded;
  m.settings_open = ui.settings_open;
  m.left_panel_shows_modules = ui.side_panel_tab != 0;
  return m;
}

std::vector<MenuRow> menu_rows(AppMenu menu, const MenuModel& model, bool chinese) {
  switch (menu) {
    case AppMenu::voice: return voice_rows(model, chinese);
    case AppMenu::edit: return edit_rows(model, chinese);
    case AppMenu::view: return view_rows(model, chinese);
    case AppMenu::help: {
      std::vector<MenuRow> rows;
      rows.push_back(entry(chinese, texts::kAbout, 132, act::SetAboutOpen{true}));
      return rows;
    }
  }
  // Reached only with a value outside the enum. Leaving out a default label lets the compiler warn
  // when a new menu has no case.
  return {};
}

bool menu_item_clicked(Region& rows, const km::MenuEntry& item) {
  const orvix_kit::components::ControlResponse r = km::add_enabled_menu_item(rows, item.enabled, item);
  // The enabled flag is tested again here, so a disabled row cannot activate whatever the response
  // says.
  if (!item.enabled || !r.clicked) return false;
  km::menu_close_chain(rows);
  return true;
}

float menu_title_row_width(const rt::KitContext& ctx, bool chinese) {
  // These must stay the same four titles that draw_menu_bar shows, or the measured width will not
  // fit the row.
  const std::array<std::string_view, 4> titles{pick(chinese, texts::kVoiceMenu), pick(chinese, texts::kEditMenu),
                                               pick(chinese, texts::kViewMenu), pick(chinese, texts::kHelpMenu)};
  return km::measure_label_row_width(ctx, titles);
}

void draw_menu_bar(Region& region, const MenuModel& model, UiState& ui, ActionQueue& actions) {
  // Read once for the pass, so the titles and the rows under them agree on the language.
  const bool zh = application::ui_language_is_chinese(region.ctx());
  km::menu_bar_keyboard_navigation(region, [&](Region& titles) {
    // Each menu shows the model of the pass start.
    menu_title(titles, texts::kVoiceMenu, zh,
               [&](Region& rows) { draw_rows(rows, menu_rows(AppMenu::voice, model, zh), ui, actions); });
    menu_title(titles, texts::kEditMenu, zh,
               [&](Region& rows) { draw_rows(rows, menu_rows(AppMenu::edit, model, zh), ui, actions); });
    menu_title(titles, texts::kViewMenu, zh,
               [&](Region& rows) { draw_rows(rows, menu_rows(AppMenu::view, model, zh), ui, actions); });
    // The update entry draws itself above the listed rows; its result is not needed here.
    menu_title(titles, texts::kHelpMenu, zh, [&](Region& rows) {
      (void)software_update_menu_item(rows);
      draw_rows(rows, menu_rows(AppMenu::help, model, zh), ui, actions);
    });
  });
}

}  // namespace rumble_kiln::views::shell
