#include "rumble-kiln/views/shell/keyboard_shortcuts.hpp"

#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include <variant>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/input_focus.hpp"

namespace rumble_kiln::views::shell {

namespace rt = orvix_kit::runtime;
namespace act = application::action;

namespace {

// A text editor is active in this frame: its keys (a typed space, its own
// undo) are its own.
bool text_editing(const rt::KitContext& ctx) {
  const ImGuiContext* g = ctx.imgui();
  return g != nullptr && g->ActiveId != 0 && g->ActiveId == g->InputTextState.ID;
}

// Consumes every press of the key held with exactly the Command modifier, and
// Shift only when asked for; Alt, when held, does not prevent a match (as in
// the kit's own shortcut rule). The exact Shift keeps Ctrl+Shift+Z from ever
// counting as Ctrl+Z.
bool consume_command_key(rt::KitContext& ctx, rt::Key key, bool shift) {
  const auto removed = std::erase_if(ctx.input_mut().events, [&](const rt::InputEvent& e) {
    const auto* k = std::get_if<rt::KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == key && k->modifiers.command && k->modifiers.shift == shift;
  });
  if (removed == 0) return false;
  ctx.hide_key_press_from_imgui(key);
  return true;
}

// Consumes every press of the key held with no modifier at all.
bool consume_bare_key(rt::KitContext& ctx, rt::Key key) {
  const auto removed = std::erase_if(ctx.input_mut().events, [&](const rt::InputEvent& e) {
    const auto* k = std::get_if<rt::KeyEvent>(&e);
    return k != nullptr && k->pressed && k->key == key && k->modifiers == rt::Modifiers::none();
  });
  if (removed == 0) return false;
  ctx.hide_key_press_from_imgui(key);
  return true;
}

}  // namespace

void run_keyboard_shortcuts(rt::Region& root, application::UiState& ui, ShortcutState shortcut,
                            application::ActionQueue& actions) {
  rt::KitContext& ctx = root.ctx();
  const auto [embedded, can_undo, can_redo] = shortcut;
  const bool dialog_open = !std::holds_alternative<std::monostate>(ui.pending_prompt) || ui.settings_open ||
                           ui.save_sheet_open || ui.about_open;
  if (dialog_open || embedded || text_editing(ctx)) return;

  if (!ui.shortcuts_blocked) {
    if (can_redo && (consume_command_key(ctx, rt::Key::Z, true) || consume_command_key(ctx, rt::Key::Y, false))) {
      application::queue_action(actions, act::Redo{});
    } else if (can_undo && consume_command_key(ctx, rt::Key::Z, false)) {
      application::queue_action(actions, act::Undo{});
    }
    if (consume_bare_key(ctx, rt::Key::Space)) application::queue_action(actions, act::ToggleBypass{});
  }
  if (rt::consume_cmd_comma(ctx)) application::queue_action(actions, act::SetSettingsOpen{true});
}

}  // namespace rumble_kiln::views::shell
