/*
 * Draws the save-voice sheet from top to bottom, each part returning the height it used so that
 * the next one starts right below it. draw_save_voice_modal opens the frame and hands its body to
 * draw_voices_panel, which lays out the summary card, the save bar and the rest. The save bar has
 * to run before the part under it, because the suggestions and the factory note work from the text
 * and field response of this same frame. The typed name lives in the UI state's draft: it is
 * copied in, edited, and sent back as a queued action.
 */
#include "rumble-kiln/views/dialogs/save_voice_sheet.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/rows_and_cards.hpp"
#include "orvix-kit/components/settings_row.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "rumble-kiln/application/frame/frame.hpp"
#include "rumble-kiln/application/voice/commands.hpp"
#include "rumble-kiln/views/dialogs/save_voice_texts.hpp"
#include "rumble-kiln/views/panels/side/side_panel.hpp"
#include "rumble-kiln/views/panels/side/voice_search_popover.hpp"
#include "rumble-kiln/views/shell/layers.hpp"

namespace rumble_kiln::views::dialogs {

namespace {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sk = orvix_studio_kit::components;
namespace st = save_texts;
namespace act = application::action;
using orvix_kit::theme::ThemeTokens;
using shell::pick;

constexpr float kButtonColumn = 128.0f;
constexpr float kSectionGap = 12.0f;
constexpr float kSummarySpacing = 8.0f;
constexpr kc::IconId kDeleteIcon = 81;
constexpr std::uint8_t kDangerTone = 4;

// Only the first "{}" is replaced and the inserted name is not scanned again, so a voice called
// "{}" comes out as typed. A pattern without the mark is returned unchanged.
std::string fill_once(std::string_view pattern, std::string_view name) {
  std::string out(pattern);
  if (const auto at = out.find("{}"); at != std::string::npos) out.replace(at, 2, name);
  return out;
}

// The key is passed with its braces, as in "{active}", and only its first occurrence is replaced.
// Named keys let the two languages place the numbers in a different order or wording.
std::string fill_named(std::string_view pattern, std::string_view key, std::string_view value) {
  std::string out(pattern);
  if (const auto at = out.find(key); at != std::string::npos) out.replace(at, key.size(), value);
  return out;
}

}  // namespace

shell::ModalSpec save_voice_modal_spec(std::uint8_t origin, bool chinese) {
  const SaveSheetHeader header = save_sheet_header(origin, chinese);
  shell::ModalSpec desc;
  desc.id = rt::kit_id("rumble-kiln-save-voice");
  desc.title = header.title;
  desc.subtitle = header.subtitle;
  desc.close_label = pick(chinese, st::kCancel);
  desc.preferred_width = 450.0f;
  desc.icon = 65;
  desc.icon_badge_tone = 1;
  desc.close_button = true;
  desc.scrim_closes = true;
  desc.escape_closes = true;
  desc.measure_first = false;
  return desc;
}

// Typed text wins whatever the origin: "  Kick " on a voice of the bank gives SaveVoiceAs with
// "Kick", not an overwrite. A blank field overwrites the current bank voice, which needs a name to
// be enabled. For other origins a blank field gives a disabled plan whose action holds an empty
// name, so callers must check enabled before queuing it.
SaveButtonPlan save_button_plan(std::string_view field_text, application::VoiceOrigin origin,
                                std::string_view voice_name, bool chinese) {
  const std::string_view trimmed = state::voice::trim_white_space(field_text);
  if (!trimmed.empty())
    return {std::string(pick(chinese, st::kSaveVoiceButton)), act::SaveVoiceAs{std::string(trimmed)}, true};
  if (origin == application::VoiceOrigin::user)
    return {std::string(pick(chinese, st::kSaveButton)), act::SaveVoice{}, !voice_name.empty()};
  return {std::string(pick(chinese, st::kSaveVoiceButton)), act::SaveVoiceAs{std::string()}, false};
}

std::optional<std::string> factory_name_note(std::span<const state::VoiceEntry> voices, std::string_view typed,
                                             bool chinese) {
  // A voice of the bank may carry the same name; only the factory one counts.
  std::vector<state::VoiceEntry> factory;
  for (const state::VoiceEntry& e : voices) {
    if (!e.user) factory.push_back(e);
  }
  // The match gives the voice's own spelling, and fill_once copies it into the result before the
  // local list is destroyed.
  const auto found = panels::side::find_voice_by_name(factory, typed);
  if (!found) return std::nullopt;
  return fill_once(pick(chinese, st::kFactoryNameNote), found->name);
}

std::string rack_summary_modules_text(const engine::domain::rack::RackState& rack, bool chinese) {
  // The clamp keeps the loop within 16 chain slots whatever length the rack reports, matching the
  // fixed total of 16 in the text. With length 3, kinds 0, 2 and 5, and modules 0 and 5 enabled,
  // the result reads "2 of 16 active".
  const std::size_t length = std::min<std::size_t>(rack.chain.length, 16);
  int active = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto index = static_cast<std::size_t>(rack.chain.kinds[i]);
    // A slot's kind is used as the index into modules, so a kind outside that array is skipped
    // rather than read.
    if (index < rack.modules.size() && rack.modules[index].enabled) ++active;
  }
  return fill_named(fill_named(pick(chinese, st::kActiveOf), "{active}", std::to_string(active)), "{total}", "16");
}

std::string rack_summary_master_text(float level_db) {
  // -0.04 dB reads +0.0 dB, not -0.0 dB.
  const float shown = std::fabs(level_db) < 0.05f || !std::isfinite(level_db) ? 0.0f : level_db;
  // The sign is always printed. NaN and the infinities have become +0.0 dB above, while -0.05 is
  // just outside the zero band and rounds to -0.1 dB.
  return fmt::format("{:+.1f} dB", shown);
}

float draw_rack_summary_card(Region& region, std::string_view voice_name, bool modified,
                             const engine::domain::rack::RackState& rack, std::string_view custom_voices) {
  rt::KitContext& ctx = region.ctx();
  const bool zh = application::ui_language_is_chinese(ctx);
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const rt::Rect area = region.rect();
  const rt::KitPainter p = region.painter();
  float y = area.min.y;

  // Header: the name in a 24-point box, the "edited" chip beside it.
  const float box_w = std::max(modified ? area.width() - 64.0f : area.width(), 80.0f);
  sk::draw_text_fitted(p, {area.min.x, y + 12.0f}, 0.0f, 0.5f, voice_name, box_w, sk::TextStyle{15.5f}, t.text);
  if (modified) {
    kc::KitChip chip;
    chip.label = std::string(pick(zh, st::kEdited));
    chip.read_only = true;
    const float ch = kc::chip_height(chip.size, t);
    const float x = area.min.x + box_w + kSummarySpacing;
    Region chip_region = region.child("edited-chip", rt::Rect{{x, y + (24.0f - ch) / 2.0f}, {area.max.x, y + 24.0f}});
    kc::chip_show(chip, chip_region);
  }
  y += 24.0f + kSummarySpacing;

  const std::pair<std::string_view, std::string> rows[] = {
      {pick(zh, st::kModulesRow), rack_summary_modules_text(rack, zh)},
      {pick(zh, st::kMasterRow), rack_summary_master_text(rack.level_db)},
      {pick(zh, st::kCustomVoicesRow), std::string(custom_voices)},
  };
  // Each row starts from the real bottom of the one before, since the kit decides the row height.
  // The gap is left out after the last row so that the returned height has no empty strip at the
  // end.
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    Region row = region.child(fmt::format("summary-row-{}", i), rt::Rect{{area.min.x, y}, area.max});
    const kc::ControlResponse r = kc::list_row_show(row, kc::ListRowSpec{std::string(rows[i].first), rows[i].second});
    y = r.rect.max.y + (i + 1 < std::size(rows) ? kSummarySpacing : 0.0f);
  }
  return y - area.min.y;
}

SaveBarResult draw_save_bar(Region& region, const application::ShellViewModel& vm, application::UiState& ui,
                            application::ActionQueue& actions) {
  rt::KitContext& ctx = region.ctx();
  const bool zh = application::ui_language_is_chinese(ctx);
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const rt::Rect area = region.rect();
  const float gap = region.style().spacing.item_spacing.x;
  // With an area of 418 and a gap of 8 the field gets 418 - 128 - 8 = 282 points. Below 160 it
  // stops shrinking, and the button's column loses width instead, down to zero.
  const float w = std::max(area.width() - kButtonColumn - gap, 160.0f);
  const float field_w = std::max(w, 64.0f);

  SaveBarResult out;
  out.text = ui.voice_name_draft;
  kc::TextField field;
  field.width = field_w;
  field.id_salt = rt::kit_id("preset-name");
  // The field edits this string through the pointer, so out must stay in place until the field has
  // been shown.
  field.text = &out.text;
  field.placeholder = std::string(pick(zh, st::kNamePlaceholder));
  field.accessible_label = std::string(pick(zh, st::kNameLabel));
  field.inset = 8.0f;
  Region field_region = region.child("save-bar-field", rt::Rect{area.min, {area.min.x + field_w, area.max.y}});
  const rt::KitId editor = kc::text_field_editor_id(kc::text_field_id(field_region, field.id_salt));
  // The focus is read before the field is drawn, because both the Escape and the Enter handling
  // depend on who held it when the frame began, even if drawing the field changes that.
  const bool had_focus = ctx.focused_id() == editor;
  // Escape closes the sheet and keeps the typed name: the editor must not
  // take it as "revert to the text before editing".
  if (had_focus) ctx.hide_key_press_from_imgui(rt::Key::Escape);

  out.field = kc::secret_field_show(field, field_region);
  // The flag is only raised here, never lowered, so it has to be reset elsewhere for shortcuts to
  // work again.
  if (out.field.response.has_focus) ui.shortcuts_blocked = true;
  // A one-shot request: it is cleared as soon as it is served, otherwise the field would grab the
  // focus back in every frame.
  if (ui.save_name_focus_request) {
    ctx.request_focus(editor);
    ui.save_name_focus_request = false;
  }
  // Queued ahead of any save below, so the draft update precedes the save in the queue.
  if (out.field.response.changed) application::queue_action(actions, act::SetVoiceNameDraft{out.text});
  // Enter commits the name: the field lets go of the focus and saves.
  if (had_focus && rt::consume_enter_key(ctx)) {
    ctx.surrender_focus_if(editor);
    const std::string_view trimmed = state::voice::trim_white_space(out.text);
    if (!trimmed.empty()) application::queue_action(actions, act::SaveVoiceAs{std::string(trimmed)});
  }

  // Built from the text just edited, so the label and enabled state follow a keystroke in the same
  // frame.
  const SaveButtonPlan plan = save_button_plan(out.text, vm.voice_origin, vm.voice_name, zh);
  const float row_h = out.field.row.height();
  const float button_h = kc::button_size(orvix_kit::theme::SizeVariant::automatic, t).height;
  const float bx = area.min.x + field_w + gap;
  // Centres the button on the field's row: a row of 40 and a button of 32 give an offset of 4. A
  // taller button starts at the top instead of above the area.
  const float by = area.min.y + std::max((row_h - button_h) / 2.0f, 0.0f);
  Region button_area = region.child("save-bar-button", rt::Rect{{bx, by}, {std::max(area.max.x, bx), area.max.y}});
  kc::ControlResponse button;
  shell::draw_fixed_width_column(button_area, "column", std::max(area.max.x - bx, 0.0f), [&](Region& column) {
    button = shell::save_bar_button(column, plan.label, plan.enabled);
    return button.rect.height();
  });
  if (button.clicked && plan.enabled) application::queue_action(actions, plan.action);
  out.height = std::max(row_h, button.rect.max.y - area.min.y);
  return out;
}

float draw_save_voice_body(Region& region, const SaveBarResult& bar, const application::ShellViewModel& vm,
                           const application::UiState&, application::ActionQueue& actions) {
  rt::KitContext& ctx = region.ctx();
  const bool zh = application::ui_language_is_chinese(ctx);
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const rt::Rect area = region.rect();
  float y = area.min.y + 6.0f;

  Region suggestions = region.child("voice-suggestions", rt::Rect{{area.min.x, y}, area.max});
  y += panels::side::draw_voice_search_popover(suggestions, bar.field, vm.voice_listing, bar.text, actions);

  if (const std::optional<std::string> note = factory_name_note(vm.voice_listing, bar.text, zh)) {
    y += 6.0f;
    kc::paint_text(region.painter(), {area.min.x, y}, kc::TextStyle{11.0f}, t.muted, *note, area.width());
    y += kc::text_wrapped_height(*note, kc::TextStyle{11.0f}, area.width());
  }

  if (vm.voice_origin == application::VoiceOrigin::user) {
    y += 4.0f;
    kc::KitButton b;
    b.label = std::string(pick(zh, st::kDeleteThisVoice));
    b.leading_icon = kDeleteIcon;
    b.variant = kc::ButtonVariant::quiet;
    b.dot_tone = kDangerTone;
    Region delete_area = region.child("delete-voice", rt::Rect{{area.min.x, y}, area.max});
    const kc::ControlResponse r = kc::button_show(b, delete_area);
    // Closing is queued before the delete request, so the sheet's flag is dealt with first when
    // the queue is taken in order.
    if (r.clicked) {
      application::queue_action(actions, act::SetSaveSheetOpen{false});
      application::queue_action(actions, act::RequestDeleteVoice{vm.voice_name});
    }
    y = r.rect.max.y;
  }
  return y - area.min.y;
}

float draw_voices_panel(Region& region, const application::ShellViewModel& vm, application::UiState& ui,
                        application::ActionQueue& actions) {
  const rt::Rect area = region.rect();
  float y = area.min.y;
  // Counts the voices of the bank only; factory entries in the same listing are left out of the
  // "Custom voices" row.
  const auto users = std::count_if(vm.voice_listing.begin(), vm.voice_listing.end(),
                                   [](const state::VoiceEntry& e) { return e.user; });
  const std::string custom = std::to_string(users);
  Region card = region.child("rack-summary", area);
  const kc::ControlResponse shown = kc::panel_card(card, [&](Region& inner) {
    return draw_rack_summary_card(inner, vm.voice_name, vm.modified, vm.current_rack, custom);
  });
  y = shown.rect.max.y + kSectionGap;

  Region bar_area = region.child("save-bar", rt::Rect{{area.min.x, y}, area.max});
  const SaveBarResult bar = draw_save_bar(bar_area, vm, ui, actions);
  y += bar.height;

  Region body = region.child("save-voice-body", rt::Rect{{area.min.x, y}, area.max});
  y += draw_save_voice_body(body, bar, vm, ui, actions);
  return y - area.min.y;
}

void draw_save_voice_modal(Region& root, const application::ShellViewModel& vm, application::UiState& ui,
                           application::ActionQueue& actions) {
  if (!ui.save_sheet_open) return;
  rt::KitContext& ctx = root.ctx();
  register_save_voice_texts(ctx);
  const bool zh = application::ui_language_is_chinese(ctx);
  // The cast feeds the numbered cases of save_sheet_header, so the values of VoiceOrigin must stay
  // in step with them.
  const shell::ModalSpec desc = save_voice_modal_spec(static_cast<std::uint8_t>(vm.voice_origin), zh);
  const shell::ModalFrameResult shown =
      shell::save_voice_layer_body(desc, root, [&](Region& body) { return draw_voices_panel(body, vm, ui, actions); });
  // The flag itself is not touched here, so the sheet goes on being drawn until the queued action
  // has been handled.
  if (shown.close_requested) application::queue_action(actions, act::SetSaveSheetOpen{false});
}

}  // namespace rumble_kiln::views::dialogs
