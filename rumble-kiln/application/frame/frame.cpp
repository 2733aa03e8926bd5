/*
 * Runs one GUI frame as one or more passes over a single view state. That state leaves the App on
 * the first pass, is lent to each pass through the frame slot, and returns after the pass that is
 * kept, when the queued actions run once. Close handling, the tuner feed, status and title come
 * before the first pass, so a title shows the edits of earlier frames.
 */
#include "rumble-kiln/application/frame/frame.hpp"

#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln/state/status/status.hpp"

namespace rumble_kiln::application {

namespace rt = orvix_kit::runtime;
namespace i18n = orvix_kit::i18n;

std::unique_ptr<App> app_new(KitContext& ctx, AppEnvironment env, const i18n::EnvironmentReader& language_env) {
  // Temporary memory only: the language chosen in an earlier run is a
  // persisted entry and survives.
  ctx.memory_data_clear();
  KitLanguageMemory memory(ctx);
  i18n::language_init_from_system(memory, language_env);
  return app_new_headless(std::move(env));
}

void app_logic(App& app, KitContext& ctx) {
  if (ctx.input().window.close_requested && !can_close_now(app)) ++app.window.cancel_close;
  app.controller->tuner_rate_sync();
  app.controller->drain_tuner_input();
  sync_frame_status(app);
  if (auto title = title_if_changed(app, window_title(app.editor.voice_name, has_unsaved_changes(app.editor))))
    app.window.titles.push_back(std::move(*title));
}

void app_update(App& app, Region& root, const FrameHooks& hooks) {
  KitContext& ctx = root.ctx();
  if (hooks.apply_app_theme) {
    hooks.apply_app_theme(app.appearance, root);
  } else {
    orvix_kit::theme::apply_appearance_theme(app.appearance, root);
  }
  // From here until the final pass hands it back, app.ui holds only defaults; drawing code has to
  // use the ui it is given.
  if (ctx.pass_index() == 0) frame_slot_begin(app.frame_slot, std::exchange(app.ui, UiState{}));
  if (!app.frame_slot.holding) return;
  UiState ui = std::exchange(app.frame_slot.ui, UiState{});
  ActionQueue queue = std::exchange(app.frame_slot.queue, ActionQueue{});
  const ShellViewModel vm = build_view_model(app);
  ActionQueue produced;
  if (hooks.draw_shell) {
    produced = hooks.draw_shell(root, vm, ui);
  } else {
    draw_status_bar(root, vm);
  }
  extend_action_queue(queue, produced);
  frame_slot_store(app.frame_slot, std::move(ui), std::move(queue));
  // A discarded pass leaves its view state and queue in the slot for the next one; applying them
  // here would run actions before the frame is settled.
  if (ctx.will_discard()) return;
  auto [final_ui, actions] = frame_slot_take(app.frame_slot);
  app.ui = std::move(final_ui);
  // Runs after app.ui is restored, because actions write to app.ui and would otherwise be
  // overwritten.
  apply_actions(app, actions);
  if (app.close_confirmed) {
    ++app.window.close;
    ctx.window_command(rt::WindowCommand::close);
  }
  sync_frame_status(app);
  if (!actions.empty()) app.repaint();
  if (hooks.software_update_frame) hooks.software_update_frame(root, kProductId, kProductVersion);
}

void app_frame(App& app, Region& root, const FrameHooks& hooks) {
  if (root.ctx().pass_index() == 0) app_logic(app, root.ctx());
  app_update(app, root, hooks);
}

}  // namespace rumble_kiln::application
