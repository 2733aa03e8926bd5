#include "orvix-kit/components/decision_dialog.hpp"

#include <algorithm>
#include <string>

#include "orvix-kit/components/overlay_stand_ins.hpp"
#include "orvix-kit/dialogs/motion/effects.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "orvix-kit/dialogs/surface/sheet.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/i18n/utf8.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {
namespace {

using dialogs::surface::DialogSheet;
using dialogs::surface::SheetBare;
using dialogs::surface::SheetContent;
using primitives::Colour;
using runtime::KitContext;
using runtime::Rect;
using runtime::Region;
using runtime::Vec2;

const i18n::DialogTexts& active_texts(const KitContext& ctx) {
  const auto language = ctx.memory().load_or<std::uint8_t>(runtime::keys::kLanguageActive, 0);
  return i18n::dialog_texts(static_cast<i18n::CatalogLanguage>(language));
}

Colour tone_text_colour(const theme::ThemeTokens& t, std::uint8_t tone) {
  return tone == 0 ? t.muted : theme::tone_colour(t, tone);
}

struct EntryResult {
  bool lost_focus = false;
};

// A stand-in single-line entry: takes committed text and Backspace while it
// has keyboard focus; a press on it focuses it.
EntryResult typed_entry(Region& area, KitId id, Rect rect, std::string& text, std::string_view placeholder,
                        FieldValidation validation, const theme::ThemeTokens& t) {
  KitContext& ctx = area.ctx();
  ctx.register_focusable(id);
  if (stand_in_clicked(area, runtime::kit_id(id, "press"), rect, true)) ctx.request_focus(id);
  const bool focused = ctx.focused_id() == id;
  if (focused) {
    for (const runtime::InputEvent& e : ctx.input().events) {
      if (const auto* te = std::get_if<runtime::TextEvent>(&e)) text += te->text;
    }
    int backspaces = 0;
    for (const runtime::InputEvent& e : ctx.input().events) {
      const auto* k = std::get_if<runtime::KeyEvent>(&e);
      if (k != nullptr && k->pressed && runtime::shortcut_matches(*k, runtime::Modifiers::none(), runtime::Key::Backspace)) {
        ++backspaces;
      }
    }
    if (backspaces > 0) runtime::consume_plain_key(ctx, runtime::Key::Backspace);
    for (; backspaces > 0 && !text.empty(); --backspaces) {
      std::size_t last = 0;
      for (std::size_t pos = 0; pos < text.size(); pos = i18n::utf8_next(text, pos)) last = pos;
      text.resize(last);
    }
  }
  const KitId had_key = runtime::kit_id(id, "had-focus");
  EntryResult r;
  r.lost_focus = ctx.memory().load_or<bool>(had_key, false) && !focused;
  ctx.memory().store(had_key, focused);
  const runtime::KitPainter p = area.painter();
  const Colour outline = validation == FieldValidation::valid     ? t.success
                         : validation == FieldValidation::invalid ? t.danger
                         : focused                                ? t.accent
                                                                  : t.border;
  p.fill_rect(rect, runtime::CornerRadiusF{7, 7, 7, 7}, t.surface);
  p.stroke_rect(rect, runtime::CornerRadiusF{7, 7, 7, 7}, runtime::Stroke{1.0f, outline}, runtime::StrokeKind::inside);
  const std::string_view shown = text.empty() ? placeholder : std::string_view(text);
  stand_in_text(area, {rect.min.x + 10.0f, rect.centre().y - 7.0f}, shown, 13.0f, text.empty() ? t.muted : t.text);
  return r;
}

}  // namespace

DecisionOutcome confirm_dialog_show(const DecisionDialog& d, Region& region, bool* dont_ask_again) {
  KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::theme_tokens_for(ctx);
  const i18n::DialogTexts& texts = active_texts(ctx);
  const DecisionKindInfo info = decision_kind_info(d.kind, texts);
  const std::string_view title = d.title.value_or(info.title);
  const std::string_view confirm_label = d.confirm_label.value_or(info.confirm_label);
  const std::string_view cancel_label = d.cancel_label.value_or(texts[1]);
  const KitId typed_key = runtime::keys::confirm_typed(d.id);
  const KitId focused_key = runtime::keys::confirm_focused(d.id);
  const bool enter_held = ctx.input().keys_down.test(static_cast<std::size_t>(runtime::Key::Enter)) &&
                          ctx.input().modifiers == runtime::Modifiers::none();
  bool typed_ok = !d.typed_token.has_value();
  bool exact = typed_ok;
  DecisionOutcome button = DecisionOutcome::none;
  bool lost_focus = false;

  DialogSheet sheet;
  sheet.chrome = SheetBare{info.tone, true};
  sheet.id = d.id;
  sheet.close_label = cancel_label;
  sheet.shake_id = d.id;
  sheet.width = 472.0f;

  const SheetContent body = [&](Region& r) {
    const Rect area = r.rect();
    const float w = area.width();
    float y = area.min.y;
    const runtime::KitPainter p = r.painter();
    const Colour tone = theme::tone_colour(t, info.tone);
    p.fill_rect(runtime::rect_from_size(area.min, {42, 42}), runtime::CornerRadiusF{12, 12, 12, 12},
                primitives::colour_lerp(t.raised, tone, 0.18f));
    const float col = std::max(w - 42.0f - 14.0f - 32.0f, 80.0f);
    const Vec2 ts = stand_in_text(r, {area.min.x + 56.0f, y + 9.0f}, title, 16.5f, t.text, col);
    y += std::max(42.0f, 9.0f + ts.y) + 12.0f;
    if (d.detail && !d.detail->empty()) {
      const float dw = std::max(w, 180.0f);
      const Vec2 ds = stand_in_text_size(*d.detail, 12.5f, std::max(dw - 28.0f - 24.0f, 80.0f));
      const Rect box{{area.min.x, y}, {area.min.x + dw, y + 22.0f + std::max(ds.y, 17.0f)}};
      p.fill_rect(box, runtime::CornerRadiusF{9, 9, 9, 9}, t.dark ? t.surface : t.background);
      p.stroke_rect(box, runtime::CornerRadiusF{9, 9, 9, 9}, runtime::Stroke{1.0f, t.border}, runtime::StrokeKind::inside);
      stand_in_text(r, {box.min.x + 14.0f + 24.0f, y + 11.0f}, *d.detail, 12.5f, t.text, std::max(dw - 52.0f, 80.0f));
      y = box.max.y + 12.0f;
    }
    y += stand_in_text(r, {area.min.x, y}, d.message, 13.0f, primitives::colour_lerp(t.text, t.muted, 0.25f), w).y;
    if (d.typed_token) {
      y += 14.0f;
      std::string typed = ctx.memory().load_or<std::string>(typed_key, std::string());
      const std::string prompt = i18n::template_fill_placeholder(texts[65], "token", *d.typed_token);
      TokenMatch m = token_match(*d.typed_token, typed);
      stand_in_text(r, {area.min.x, y}, prompt, 12.0f, primitives::colour_lerp(t.text, t.muted, 0.14f));
      const std::string counter = token_counter(m);
      const Colour cc = m.exact ? t.success : m.mismatch ? t.danger : m.matched > 0 ? tone_text_colour(t, std::max<std::uint8_t>(info.tone, 1)) : t.muted;
      stand_in_text(r, {area.max.x - stand_in_text_size(counter, 11.0f).x, y}, counter, 11.0f, cc);
      y += 16.0f + 5.0f;
      const KitId entry_id = runtime::kit_id(d.id, "confirm-typed");
      const Rect entry{{area.min.x, y}, {area.min.x + std::max(w, 64.0f), y + 32.0f}};
      lost_focus = typed_entry(r, entry_id, entry, typed, *d.typed_token, token_validation(m), t).lost_focus;
      m = token_match(*d.typed_token, typed);
      y = entry.max.y + 5.0f;
      const Rect track{{area.min.x, y + 0.5f}, {area.min.x + std::max(w, 60.0f), y + 3.5f}};
      p.fill_rect(track, runtime::CornerRadiusF{1, 1, 1, 1}, primitives::colour_lerp(t.surface, t.border, t.dark ? 0.42f : 0.54f));
      const float v = dialogs::motion::dialog_smooth_value(ctx, runtime::kit_id(d.id, "dk-confirm-match"), token_bar_target(m), 20.0f);
      const float filled = std::clamp(v, 0.0f, 1.0f) * track.width();
      if (filled > 0.5f) {
        const Colour fc = m.exact ? t.success : m.mismatch ? t.danger : info.tone <= 1 ? t.accent_strong : tone;
        p.fill_rect({track.min, {track.min.x + filled, track.max.y}}, runtime::CornerRadiusF{1, 1, 1, 1}, fc);
      }
      y += 4.0f;
      ctx.memory().store(typed_key, typed);
      if (!ctx.memory().load_or<bool>(focused_key, false)) {
        ctx.request_focus(entry_id);
        ctx.memory().store(focused_key, true);
      }
      exact = m.exact;
      typed_ok = m.exact;
    }
    return y - area.min.y;
  };
  const SheetContent footer = [&](Region& r) {
    const Rect row = r.rect();
    float right = row.max.x;
    const StandInButton confirm{confirm_label, decision_confirm_is_danger(info.tone) ? StandInVariant::danger_solid : StandInVariant::primary, typed_ok};
    const float cw = stand_in_button_width(confirm);
    if (stand_in_button_show(r, runtime::kit_id(d.id, "confirm"), {{right - cw, row.min.y}, {right, row.min.y + 28.0f}}, confirm)) {
      button = DecisionOutcome::confirmed;
    }
    right -= cw + 8.0f;
    const StandInButton cancel{cancel_label, StandInVariant::secondary};
    const float kw = stand_in_button_width(cancel);
    if (stand_in_button_show(r, runtime::kit_id(d.id, "cancel"), {{right - kw, row.min.y}, {right, row.min.y + 28.0f}}, cancel)) {
      button = DecisionOutcome::cancelled;
    }
    if (dont_ask_again != nullptr) {
      const Rect box{row.min, {row.min.x + 16.0f, row.min.y + 16.0f}};
      if (stand_in_clicked(r, runtime::kit_id(d.id, "dont-ask"), box, true)) *dont_ask_again = !*dont_ask_again;
      stand_in_text(r, {row.min.x + 22.0f, row.min.y + 6.0f}, texts[13], 12.0f, t.muted);
    }
    return 28.0f;
  };

  const dialogs::surface::DialogSheetResult shown = dialogs::surface::dialog_sheet_show(sheet, region, body, &footer);
  ConfirmFrame f;
  f.button = button;
  f.dismissed = shown.close_requested;
  f.enter = runtime::consume_enter_key(ctx);
  f.entry_lost_focus = lost_focus;
  f.enter_held = enter_held;
  f.has_token = d.typed_token.has_value();
  f.exact = exact;
  f.enter_cancels = d.enter_cancels;
  const ConfirmDecision decided = confirm_decide(f);
  if (decided.shake) dialogs::motion::dialog_shake_start(ctx, d.id);
  const auto reported = static_cast<DecisionOutcome>(
      defer_decision(ctx, runtime::keys::confirm_decision(d.id), static_cast<std::uint8_t>(decided.outcome)));
  if (reported != DecisionOutcome::none) {
    ctx.memory().remove<std::string>(typed_key);
    ctx.memory().remove<bool>(focused_key);
  }
  return reported;
}

UnsavedChoice decision_sheet_show(const UnsavedChangesPrompt& prompt, Region& region) {
  KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::theme_tokens_for(ctx);
  const i18n::DialogTexts& texts = active_texts(ctx);
  UnsavedPromptTexts pt;
  pt.reason = prompt.reason;
  pt.name = prompt.reason_text;
  pt.custom_body = prompt.custom_body;
  pt.save_label = prompt.save_label;
  pt.discard_label = prompt.discard_label;
  pt.keep_label = prompt.keep_label;
  pt.can_save = prompt.can_save;
  pt.save_as = prompt.save_as;
  const UnsavedTexts words = unsaved_texts(pt, texts);
  const bool popup = dialogs::surface::any_popup_open();
  UnsavedChoice button = UnsavedChoice::none;

  DialogSheet sheet;
  sheet.chrome = SheetBare{3, !prompt.busy};
  sheet.id = prompt.id;
  sheet.close_label = words.keep_label;
  sheet.width = 496.0f;
  sheet.dismiss_on_click_outside = !prompt.busy;
  sheet.close_on_escape = !prompt.busy;

  const SheetContent body = [&](Region& r) {
    const Rect area = r.rect();
    const runtime::KitPainter p = r.painter();
    p.fill_rect(runtime::rect_from_size(area.min, {42, 42}), runtime::CornerRadiusF{12, 12, 12, 12},
                primitives::colour_lerp(t.raised, t.warning, 0.18f));
    const float col = std::max(area.width() - 88.0f, 160.0f);
    float y = area.min.y;
    y += stand_in_text(r, {area.min.x + 56.0f, y}, words.title, 16.5f, t.text, col).y + 5.0f;
    y += stand_in_text(r, {area.min.x + 56.0f, y}, words.body, 12.5f, t.muted, col).y;
    y = std::max(y, area.min.y + 42.0f);
    if (prompt.document_name || prompt.note) {
      y += 14.0f;
      std::string line(prompt.document_name.value_or(""));
      if (!line.empty()) line += "  ";
      line += texts[37];
      y += stand_in_text(r, {area.min.x + 14.0f, y + 11.0f}, line, 12.2f, t.text).y + 22.0f;
      if (prompt.note) y += stand_in_text(r, {area.min.x + 14.0f, y}, *prompt.note, 11.5f, t.muted).y + 6.0f;
    }
    if (prompt.busy) {
      y += 12.0f;
      p.stroke_circle({area.min.x + 7.0f, y + 7.0f}, 6.0f, runtime::Stroke{1.5f, t.accent_strong});
      y += stand_in_text(r, {area.min.x + 22.0f, y}, texts[36], 12.0f, t.muted).y;
    }
    return y - area.min.y;
  };
  const SheetContent footer = [&](Region& r) {
    const Rect row = r.rect();
    const bool enabled = !prompt.busy;
    float right = row.max.x;
    const auto place = [&](std::string_view label, StandInVariant v, const char* salt, UnsavedChoice choice) {
      const StandInButton b{label, v, enabled};
      const float w = stand_in_button_width(b);
      if (stand_in_button_show(r, runtime::kit_id(prompt.id, salt), {{right - w, row.min.y}, {right, row.min.y + 28.0f}}, b)) {
        button = choice;
      }
      right -= w + 8.0f;
    };
    if (prompt.can_save) {
      place(words.save_label, StandInVariant::primary, "save", UnsavedChoice::save);
      place(words.keep_label, StandInVariant::secondary, "keep", UnsavedChoice::keep_editing);
      const StandInButton discard{words.discard_label, StandInVariant::danger_soft, enabled};
      const float w = stand_in_button_width(discard);
      if (stand_in_button_show(r, runtime::kit_id(prompt.id, "discard"), {row.min, {row.min.x + w, row.min.y + 28.0f}}, discard)) {
        button = UnsavedChoice::discard;
      }
    } else {
      place(words.discard_label, StandInVariant::danger_solid, "discard", UnsavedChoice::discard);
      place(words.keep_label, StandInVariant::secondary, "keep", UnsavedChoice::keep_editing);
    }
    return 28.0f;
  };

  const auto shown = dialogs::surface::dialog_sheet_show(sheet, region, body, &footer);
  UnsavedFrame f;
  f.button = button;
  f.busy = prompt.busy;
  f.popup_open = popup;
  f.dismissed = shown.close_requested;
  f.can_save = prompt.can_save;
  if (!prompt.busy && !popup && button == UnsavedChoice::none) {
    if (prompt.can_save) f.save_key = runtime::consume_key(ctx, runtime::Modifiers::command_key(), runtime::Key::S);
    if (!f.save_key) f.enter = runtime::consume_enter_key(ctx);
  }
  return static_cast<UnsavedChoice>(defer_decision(ctx, runtime::keys::prompt_decision(prompt.id),
                                                   static_cast<std::uint8_t>(unsaved_decide(f))));
}

}  // namespace orvix_kit::components
