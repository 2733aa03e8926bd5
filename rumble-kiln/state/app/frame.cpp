/*
 * Runs one frame of the application: logic that happens once, drawing that the kit may repeat in
 * several passes, then the actions the drawing produced. app_frame calls app_logic on pass 0 alone
 * and app_update on each call. Between passes the UI state and the queued actions wait in the
 * frame slot, and the pass that is not discarded takes them out and applies them. The language
 * settings go through the kit's memory, which app_new clears before it sets the language up.
 */
#include "rumble-kiln/state/app/frame.hpp"

#include <imgui.h>

#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln/state/status/status.hpp"

namespace rumble_kiln::state {

namespace rt = orvix_kit::runtime;
namespace i18n = orvix_kit::i18n;

namespace {
const rt::KitId kActiveKey = rt::kit_id(i18n::kActiveLanguageKey);
const rt::KitId kSelectionKey = rt::kit_id(i18n::kLanguageSelectionKey);
const rt::KitId kStatusBarId = rt::kit_id("rumble-kiln-statusbar");
}  // namespace

std::optional<std::uint8_t> KitLanguageMemory::load_active() { return ctx_->memory().load<std::uint8_t>(kActiveKey); }
void KitLanguageMemory::store_active(std::uint8_t value) { ctx_->memory().store(kActiveKey, value); }
std::optional<std::string> KitLanguageMemory::load_selection() {
  return ctx_->memory().load<std::string>(kSelectionKey);
}
// Only the code is stored as a persisted entry. The active value goes through the plain store, as
// in store_active, so the clear in app_new is free to drop it.
void KitLanguageMemory::store_selection_and_active(std::string_view code, std::uint8_t active) {
  ctx_->memory().store_persisted(kSelectionKey, std::string(code));
  ctx_->memory().store(kActiveKey, active);
}
void KitLanguageMemory::request_repaint() { ctx_->request_repaint(); }

bool ui_language_is_chinese(KitContext& ctx) {
  KitLanguageMemory memory(ctx);
  return i18n::ui_language_is_chinese(memory);
}

std::unique_ptr<App> app_new(KitContext& ctx, AppEnvironment env, const i18n::EnvironmentReader& language_env) {
  // Temporary memory only: the language chosen in an earlier run is a
  // persisted entry and survives.
  ctx.memory_data_clear();
  // Must follow the clear, which would wipe any temporary entry stored by the language setup.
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
  // Later passes skip this and go on with what the previous pass stored in the slot. Beginning
  // again there would replace that with the emptied app.ui.
  if (ctx.pass_index() == 0) frame_slot_begin(app.frame_slot, std::exchange(app.ui, UiState{}));
  if (!app.frame_slot.holding) return;
  UiState ui = std::exchange(app.frame_slot.ui, UiState{});
  ActionQueue queue = std::exchange(app.frame_slot.queue, ActionQueue{});
  // Built before the actions are applied, so this frame draws the state as it was without them;
  // the repaint request below brings up a frame that shows their effect.
  const ShellViewModel vm = build_view_model(app);
  ActionQueue produced;
  if (hooks.draw_shell) {
    produced = hooks.draw_shell(root, vm, ui);
  } else {
    draw_status_bar(root, vm);
  }
  extend_action_queue(queue, produced);
  frame_slot_store(app.frame_slot, std::move(ui), std::move(queue));
  // A discarded pass ends here with its state and actions still in the slot, so the actions are
  // applied once per frame and not once per pass.
  if (ctx.will_discard()) return;
  auto [final_ui, actions] = frame_slot_take(app.frame_slot);
  app.ui = std::move(final_ui);
  apply_actions(app, actions);
  if (app.close_confirmed) {
    ++app.window.close;
    ctx.window_command(rt::WindowCommand::close);
  }
  // Repeats the sync made in app_logic, because the actions may have changed the app since then.
  sync_frame_status(app);
  if (!actions.empty()) app.repaint();
  if (hooks.software_update_frame) hooks.software_update_frame(root, kProductId, kProductVersion);
}

void app_frame(App& app, Region& root, const FrameHooks& hooks) {
  if (root.ctx().pass_index() == 0) app_logic(app, root.ctx());
  app_update(app, root, hooks);
}

void draw_status_bar(Region& region, const ShellViewModel& vm) {
  const auto tokens = orvix_kit::theme::current_theme_tokens(region);
  const rt::Rect r = region.rect();
  const rt::Rect bar{{r.min.x, r.max.y - kStatusBarHeight}, r.max};
  Region area = region.child("rumble-kiln-statusbar", bar);
  (void)kStatusBarId;
  const rt::KitPainter painter = area.painter();
  painter.fill_rect(bar, {}, tokens.surface);
  ImDrawList* list = painter.draw_list();
  if (list == nullptr || ImGui::GetFont() == nullptr) return;
  // Divides the alpha back out of the colour channels: red 64 at alpha 128 becomes 64 * 255 / 128
  // = 127. The cap at 255 covers a channel larger than its alpha, and the early return avoids
  // dividing by zero.
  const auto straight = [](orvix_kit::primitives::Colour c) {
    if (c.a == 0) return IM_COL32(0, 0, 0, 0);
    const auto un = [&](std::uint8_t v) { return static_cast<unsigned>(std::min(255, v * 255 / c.a)); };
    return IM_COL32(un(c.r), un(c.g), un(c.b), c.a);
  };
  const float y = bar.min.y + (kStatusBarHeight - ImGui::GetFontSize()) * 0.5f;
  list->AddText(ImVec2(bar.min.x + 10.0f, y), straight(tokens.text), vm.status_text.c_str());
  // Seam: the kit's status bar and toast stack take this place once built.
  const ImVec2 detail = ImGui::CalcTextSize(vm.status_detail.c_str());
  // Right-aligned by the measured width: with the bar ending at 800 and text 120 wide, it starts
  // at 670.
  list->AddText(ImVec2(bar.max.x - 10.0f - detail.x, y), straight(tokens.muted), vm.status_detail.c_str());
}

}  // namespace rumble_kiln::state
