#pragma once
// The application's menu bar in the title bar: Voice, Edit, View and Help.
// Entries queue actions (or, for the two side-panel entries, write the view
// state directly); the menus read a per-pass model and change nothing else.
// Texts are inline English and Simplified Chinese pairs. GUI thread only.
#include <optional>
#include <string>
#include <vector>

#include "orvix-kit/menu/menu_item.hpp"

#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::shell {

using application::ActionQueue;
using application::UiState;
using orvix_kit::runtime::Region;

struct MenuModel {
  std::optional<std::string> voice_name;  // only for a voice of the user's bank
  bool undo_available = false;
  bool redo_available = false;
  bool bypass_on = false;
  bool embedded = false;
  bool settings_open = false;
  bool left_panel_shows_modules = false;
};

MenuModel menu_model_from(const application::ShellViewModel& vm, const UiState& ui);

// One row of a menu: an entry with what choosing it does (an action, or the
// side panel's tab written directly), or a rule.
struct MenuRow {
  orvix_kit::menu::MenuEntry item;
  std::optional<application::Action> action;
  std::optional<bool> show_modules;  // the View menu's two panel entries
  bool rule = false;
};
enum class AppMenu : std::uint8_t { voice, edit, view, help };
// The rows of a menu for the model, in the interface language. The Help
// menu's software-update entry is drawn by the updater and is not listed.
std::vector<MenuRow> menu_rows(AppMenu menu, const MenuModel& model, bool chinese);

// Adds the entry to the menu; when it was activated, closes the menu chain
// in the same pass and returns true. A disabled entry never activates.
bool menu_item_clicked(Region& rows, const orvix_kit::menu::MenuEntry& item);

// The width the title row takes: the titles in the button font, 14 points of
// padding per title and 1 point between titles.
float menu_title_row_width(const orvix_kit::runtime::KitContext& ctx, bool chinese);

void draw_menu_bar(Region& region, const MenuModel& model, UiState& ui, ActionQueue& actions);

}  // namespace rumble_kiln::views::shell
