/*
 * Draws one frame of the window from top to bottom and returns the actions that its views queued
 * on the way. Each band takes its rectangle from the one before: the title bar's bottom edge
 * starts the deck, and what the deck leaves is shared by the status bar and the columns. The
 * column plan turns the available width into nested split panes. Modals, prompt and toasts follow,
 * and the keyboard shortcuts run last. Views write to one shared ActionQueue instead of carrying
 * out commands themselves, while UiState holds what has to last between frames, such as split
 * widths and open flags.
 */
#include "rumble-kiln/views/shell/shell.hpp"

#include <imgui.h>

#include <string_view>

#include "orvix-kit/components/split_pane.hpp"
#include "orvix-kit/components/toast_stack.hpp"
#include "orvix-kit/components/window_chrome.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/runtime/window_scope.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/views/shell/frames.hpp"
#include "rumble-kiln/views/dialogs/about_dialog.hpp"
#include "rumble-kiln/views/dialogs/confirm_prompt.hpp"
#include "rumble-kiln/views/dialogs/save_voice_sheet.hpp"
#include "rumble-kiln/views/dialogs/settings_window.hpp"
#include "rumble-kiln/views/panels/tuner/tuner_panel.hpp"
#include "rumble-kiln/views/shell/keyboard_shortcuts.hpp"
#include "rumble-kiln/views/shell/menus.hpp"
#include "rumble-kiln/views/shell/shell_texts.hpp"
#include "rumble-kiln/views/shell/title_bar.hpp"

namespace rumble_kiln::views::shell {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace act = application::action;

namespace {

const kc::SplitPane kLeftSplit{rt::kit_id("rumble-kiln-left-split"), 0, 232.0f, 180.0f, 420.0f};
const kc::SplitPane kRightSplit{rt::kit_id("rumble-kiln-right-split"), 1, 236.0f, 190.0f, 320.0f};

// With room for the studio rail, the right split draws the rail in its first callback and the
// remaining panes in its second. The flag handed to draw_shell_panes_plain is true only when no
// rail stands beside those panes.
void draw_shell_split(Region& area, const ShellViewModel& vm, UiState& ui, bool wide, ActionQueue& actions) {
  if (!wide) {
    draw_shell_panes_plain(area, vm, ui, true, actions);
    return;
  }
  kc::split_pane_show(
      kRightSplit, area, ui.shell_right_split_width,
      [&](Region& pane) { draw_studio_rail_frame(pane, vm, ui, actions); },
      [&](Region& pane) { draw_shell_panes_plain(pane, vm, ui, false, actions); });
}

// The right split is nested in the second pane of the left one, so both handles can be present at
// once. plan.wide was decided from the whole area's width, so dragging the left handle does not
// make the rail appear or vanish.
void draw_main_columns(Region& area, const ShellViewModel& vm, UiState& ui, const ColumnPlan& plan,
                       ActionQueue& actions) {
  if (!plan.show_left) {
    draw_shell_split(area, vm, ui, plan.wide, actions);
    return;
  }
  kc::split_pane_show(
      kLeftSplit, area, ui.shell_left_split_width, [&](Region& pane) { draw_side_tabs_frame(pane, vm, ui, actions); },
      [&](Region& pane) { draw_shell_split(pane, vm, ui, plan.wide, actions); });
}

}  // namespace

// Both limits are inclusive. An embedded width of 800 gives show_left (800 >= 760) but not wide
// (800 < 1020); a standalone width of 700 still gives show_left, because !embedded alone is
// enough.
ColumnPlan column_plan(float width, bool embedded) {
  ColumnPlan p;
  p.wide = width >= (embedded ? 1020.0f : 900.0f);
  p.show_left = width >= 760.0f || !embedded;
  return p;
}

// The title bar and the deck have already been drawn when this runs, so only views drawn from here
// on can keep shortcuts blocked for the current frame.
void draw_main_area(Region& area, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  const ColumnPlan plan = column_plan(area.rect().width(), vm.embedded);
  // Views later in the frame whose text field has focus raise it again.
  ui.shortcuts_blocked = false;
  Region central = area.child("rumble-kiln-main");
  draw_main_columns(central, vm, ui, plan, actions);
}

// The text views point at constants that last as long as the program, so the spec can be returned
// by value. The ways to close are left at their defaults: close button, Escape and backdrop all
// work.
ModalSpec tuner_modal_spec(bool chinese) {
  ModalSpec desc;
  desc.id = rt::kit_id("rumble-kiln-tuner-modal");
  desc.title = pick(chinese, texts::kTunerTitle);
  desc.close_label = pick(chinese, texts::kTunerClose);
  desc.subtitle = pick(chinese, texts::kTunerSubtitle);
  desc.preferred_width = 360.0f;
  desc.icon = 126;
  desc.icon_badge_tone = 1;
  return desc;
}

void draw_toast_stack(Region& root, const ShellViewModel& vm, const UiState& ui, ActionQueue& actions) {
  // A missing text and an empty one both mean that there is no error to show.
  if (!vm.audio_error_text || vm.audio_error_text->empty()) return;
  const bool chinese = application::ui_language_is_chinese(root.ctx());
  std::array<kc::ToastItem, 2> items{};
  // Runs parallel to items: the entry at an event's index tells which action that toast's button
  // queues, 1 to restart audio and 2 to open the settings. With the settings window already open
  // only the first slot is filled and count is 1.
  std::array<std::uint8_t, 2> kinds{};
  std::size_t count = 0;
  items[count] = kc::ToastItem{*vm.audio_error_text,
                               pick(chinese, texts::kRestartAudio),
                               pick(chinese, texts::kAudioAlertTitle),
                               rt::kit_id("rk-audio-alert-toast"),
                               4,
                               true};
  kinds[count++] = 1;
  if (!ui.settings_open) {
    items[count] = kc::ToastItem{{},
                                 pick(chinese, texts::kOpenSettings),
                                 pick(chinese, texts::kAudioDeviceTitle),
                                 rt::kit_id("rk-audio-settings-toast"),
                                 3,
                                 true};
    kinds[count++] = 2;
  }
  kc::ToastStack stack;
  stack.close_label = "Dismiss";
  stack.offset = 40.0f;
  stack.id = rt::kit_id("rumble-kiln-toast-stack");
  stack.max_width = 328.0f;
  for (const kc::ToastEvent& e : kc::toast_stack_show(stack, root, std::span(items.data(), count))) {
    // The index check keeps an event from reading a slot of kinds that was not filled this frame.
    if (e.kind != 0 || e.index >= count) continue;  // dismissed: it comes back while the error lasts
    if (kinds[e.index] == 1) application::queue_action(actions, act::RestartAudio{});
    if (kinds[e.index] == 2) application::queue_action(actions, act::SetSettingsOpen{true});
  }
}

ActionQueue draw_shell(Region& root, const ShellViewModel& vm, UiState& ui) {
  rt::KitContext& ctx = root.ctx();
  ActionQueue actions;
  // Has to come before the first text is drawn. Calling it every frame is cheap, since a flag kept
  // in the context ends each later call at once.
  register_shell_texts(ctx);
  shell_columns_reset(ctx);
  const bool standalone = !vm.embedded;
  const bool chinese = application::ui_language_is_chinese(ctx);
  // The root area clips its content a few points inside the window's edge;
  // the shell paints up to the edge.
  const rt::Vec2 screen = ctx.input().screen_size;
  // Paired with the pop_clip_rect at the end of the function; a return added in between would
  // leave this rectangle on the clip stack.
  rt::push_clip_rect({{0.0f, 0.0f}, screen}, false);

  // 1-3: background, window edges, chrome colours.
  const orvix_kit::theme::ThemeTokens tokens = orvix_kit::theme::current_theme_tokens(root);
  components::theme::paint_window_background(root, tokens.dark);
  kc::root_window_resize_edges(ctx, kc::pointer_held_by_control(ctx));
  kc::root_window_hairline_paint(ctx);
  const kc::WindowChromeColors chrome = kc::style_metrics_read(root.style());

  // 4-5: the title bar with the room its menu titles take.
  const MenuModel menu_model = menu_model_from(vm, ui);
  TitleBarInputs bar;
  bar.colours = chrome;
  bar.labels = kc::WindowControlLabels{"Close", "Minimize", "Maximize", "Restore"};
  bar.show_controls = standalone;
  bar.voice_label = vm.voice_name;
  bar.modified = vm.modified;
  // Measured before the bar is drawn, because the voice label is shortened to leave this much room
  // for the menu titles.
  bar.menu_title_width = menu_title_row_width(ctx, chinese);
  // Captures locals by reference, which holds because draw_title_bar calls it before returning and
  // does not keep it.
  bar.menu_bar = [&](Region& r) { draw_menu_bar(r, menu_model, ui, actions); };
  const TitleBarResult title = draw_title_bar(root, bar);
  if (title.brand_clicked) application::queue_action(actions, act::SetAboutOpen{true});
  if (standalone && title.close_clicked) application::queue_action(actions, act::RequestQuit{});

  // 6-8: deck, status bar, main area.
  Region below_title = root.child("rumble-kiln-body", Rect{{root.rect().min.x, title.rect.max.y}, root.rect().max});
  const Rect below_deck = draw_deck(below_title, vm, ui, actions);
  Region deck_rest = root.child("rumble-kiln-below-deck", below_deck);
  // Drawn before the main area because its top edge is the main area's bottom edge.
  const Rect status = application::draw_status_bar(deck_rest, vm);
  Region main = root.child("rumble-kiln-central", Rect{below_deck.min, {below_deck.max.x, status.min.y}});
  draw_main_area(main, vm, ui, actions);

  // 9: the tuner modal (standalone only).
  if (standalone && ui.tuner_open) {
    const ModalFrameResult tuner = shell_modal_layer_body(
        tuner_modal_spec(chinese), root, [&](Region& body) { return panels::tuner::draw_tuner_modal_body(body, vm); });
    // The flag is not cleared here: ui.tuner_open stays set for the rest of this frame, and
    // changes only when the queued action is applied.
    if (tuner.close_requested) application::queue_action(actions, act::SetTunerOpen{false});
  }

  // 10-16: dialogs, prompt, toasts, shortcuts.
  dialogs::draw_about_dialog(root, ui.about_open, vm.presets_folder, vm.embedded, actions);
  dialogs::draw_settings_window(root, ui.settings_open, vm.embedded, vm.requested_audio_settings, vm.device_lists,
                                vm.running_audio, vm.appearance, actions);
  dialogs::draw_save_voice_modal(root, vm, ui, actions);
  dialogs::draw_confirm_prompt(root, ui.pending_prompt, actions);
  draw_toast_stack(root, vm, ui, actions);
  // Runs after the views so that a text field drawn this frame has already had its chance to set
  // shortcuts_blocked.
  run_keyboard_shortcuts(root, ui, {vm.embedded, vm.can_undo, vm.can_redo}, actions);
  rt::pop_clip_rect();
  return actions;
}

// The lambdas capture nothing, so the hooks can be copied and kept without tying them to any
// object's lifetime.
application::FrameHooks shell_frame_hooks() {
  application::FrameHooks hooks;
  hooks.draw_shell = [](Region& root, const ShellViewModel& vm, UiState& ui) { return draw_shell(root, vm, ui); };
  hooks.apply_app_theme = [](state::PackedAppearance appearance, Region& root) {
    components::theme::apply_app_theme(appearance, root);
  };
  return hooks;
}

}  // namespace rumble_kiln::views::shell
