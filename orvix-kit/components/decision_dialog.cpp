/*
 * Shows two decision prompts that are rebuilt on each call; what must outlast a frame (typed text,
 * focus flags, a decision waiting to be reported) sits in kit memory under keys derived from the
 * prompt's id. The body and footer callbacks capture locals by reference and leave clicks and
 * match state in them. After the sheet call these are gathered with the key presses into a frame
 * record. A rule function turns that record into a decision, and defer_decision holds it back in a
 * pass that will be discarded.
 */
#include "orvix-kit/components/decision_dialog.hpp"

#include <algorithm>
#include <string>

#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/components/text_field.hpp"
#include "orvix-kit/components/tone_pieces.hpp"
#include "orvix-kit/icons/icon.hpp"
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

// The bordered detail box of both dialogs around content drawn by fill
// (which gets the content's top-left and width and returns its height).
template <class Fill>
float detail_box(Region& r, Vec2 at, float width, const theme::ThemeTokens& t, Fill&& fill) {
  const runtime::KitPainter p = r.painter();
  // The box's height is known only after fill has drawn, so the slot keeps a place in the draw
  // list ahead of the content and the box is painted into it afterwards. Painted last, it would
  // cover the text.
  runtime::PaintSlot slot(p.draw_list());
  // Takes off 14 of padding on each side: a width of 444 leaves 416. Below 208 the content stays
  // 180 wide and the box grows past the given width.
  const float content_w = std::max(width - 28.0f, 180.0f);
  const float h = fill(Vec2{at.x + 14.0f, at.y + 11.0f}, content_w);
  const Rect box{at, {at.x + content_w + 28.0f, at.y + 11.0f + h + 11.0f}};
  slot.fill([&] {
    p.fill_rect(box, runtime::CornerRadiusF{9, 9, 9, 9}, t.dark ? t.surface : t.background);
    p.stroke_rect(box, runtime::CornerRadiusF{9, 9, 9, 9}, runtime::Stroke{1.0f, t.border},
                  runtime::StrokeKind::inside);
  });
  slot.close();
  return box.height();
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
  // Read apart from the consumed key press further down: together with the entry's loss of focus
  // it lets confirm_decide recognise an Enter that the entry itself has used up.
  const bool enter_held = ctx.input().keys_down.test(static_cast<std::size_t>(runtime::Key::Enter)) &&
                          ctx.input().modifiers == runtime::Modifiers::none();
  // Without a token there is nothing to type, so both start true. With one, body sets them from
  // the match, and footer reads typed_ok, so body has to run first.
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
    const Colour tone = tone_text_colour(t, info.tone);
    overlay_badge(r, "badge", area.min, info.badge_icon, info.tone, 42.0f);
    // The badge takes 42, the gap after it 14, and 32 stays free at the right: a body 400 wide
    // leaves 312 for the title.
    const float col = std::max(w - 42.0f - 14.0f - 32.0f, 80.0f);
    const Vec2 ts = overlay_text(r, {area.min.x + 56.0f, y + 9.0f}, title, 16.5f, t.text, col);
    // The row is at least as high as the badge. A title 20 high ends at 29, so 42 counts and the
    // next piece starts 54 below the top.
    y += std::max(42.0f, 9.0f + ts.y) + 12.0f;
    if (d.detail && !d.detail->empty()) {
      y += detail_box(
               r, {area.min.x, y}, w, t,
               [&](Vec2 at, float cw) {
                 paint_overlay_icon(p, info.detail_icon,
                                    runtime::rect_from_size({at.x + 0.25f, at.y + 1.75f}, {14.5f, 14.5f}), tone);
                 const float text_w = std::max(cw - 15.0f - 9.0f, 80.0f);
                 return std::max(overlay_text(r, {at.x + 24.0f, at.y}, *d.detail, 12.5f, t.text, text_w).y, 17.0f);
               }) +
           12.0f;
    }
    y += overlay_text(r, {area.min.x, y}, d.message, 13.0f, primitives::colour_lerp(t.text, t.muted, 0.25f), w).y;
    if (d.typed_token) {
      y += 14.0f;
      // The field edits this local copy, which is loaded each frame and stored again after the
      // field has run.
      std::string typed = ctx.memory().load_or<std::string>(typed_key, std::string());
      const std::string prompt = i18n::template_fill_placeholder(texts[65], "token", *d.typed_token);
      // This match is taken before the field handles the frame's typing and feeds the counter and
      // the field's validation. It is taken again afterwards, so the bar and the confirm button
      // follow an edit at once while the counter shows it a frame later.
      TokenMatch m = token_match(*d.typed_token, typed);
      const float row_w = std::max(w, 60.0f);
      overlay_text(r, {area.min.x, y}, prompt, 12.0f, primitives::colour_lerp(t.text, t.muted, 0.14f),
                   std::max(row_w - 48.0f, 60.0f));
      const std::string counter = token_counter(m);
      // Tone 0 is raised to 1 because its text colour is the muted one, which would look as if
      // nothing had matched yet.
      const Colour cc = m.exact         ? t.success
                        : m.mismatch    ? t.danger
                        : m.matched > 0 ? tone_text_colour(t, std::max<std::uint8_t>(info.tone, 1))
                                        : t.muted;
      overlay_text(r, {area.min.x + row_w - overlay_text_size(ctx, counter, 11.0f).x, y + 1.0f}, counter, 11.0f, cc);
      y += std::max(overlay_text_size(ctx, prompt, 12.0f, std::max(row_w - 48.0f, 60.0f)).y, 14.0f) + 5.0f;
      const std::uint64_t entry_salt = runtime::kit_id(d.id, "confirm-typed");
      Region entry_region = r.child("typed-entry", Rect{{area.min.x, y}, {area.min.x + std::max(w, 64.0f), y + 40.0f}});
      // Worked out from the same region and salt that the field gets below, because the focus
      // request and the had-focus flag need the editor's id. Change both places together, or the
      // focus request misses the entry.
      const KitId editor = text_field_editor_id(text_field_id(entry_region, entry_salt));
      TextField field;
      field.validation.tag = token_validation(m);
      field.width = std::max(w, 64.0f);
      field.id_salt = entry_salt;
      field.text = &typed;
      field.placeholder = std::string(*d.typed_token);
      field.accessible_label = prompt;
      field.monospace = true;
      field.size = SizeVariant::medium;
      const FieldResponse fr = secret_field_show(field, entry_region);
      const KitId had_key = runtime::kit_id(editor, "had-focus");
      // True only in the frame in which the entry goes from focused to unfocused; the stored flag
      // carries the previous state.
      lost_focus = ctx.memory().load_or<bool>(had_key, false) && !fr.response.has_focus;
      ctx.memory().store(had_key, fr.response.has_focus);
      m = token_match(*d.typed_token, typed);
      y = fr.response.rect.max.y + 5.0f;
      const Rect track{{area.min.x, y + 0.5f}, {area.min.x + std::max(w, 60.0f), y + 3.5f}};
      p.fill_rect(track, runtime::CornerRadiusF{1, 1, 1, 1},
                  primitives::colour_lerp(t.surface, t.border, t.dark ? 0.42f : 0.54f));
      const float v = dialogs::motion::dialog_smooth_value(ctx, runtime::kit_id(d.id, "dk-confirm-match"),
                                                           token_bar_target(m), 20.0f);
      const float filled = std::clamp(v, 0.0f, 1.0f) * track.width();
      if (filled > 0.5f) {
        const Colour fc = m.exact ? t.success : m.mismatch ? t.danger : info.tone <= 1 ? t.accent_strong : tone;
        p.fill_rect({track.min, {track.min.x + filled, track.max.y}}, runtime::CornerRadiusF{1, 1, 1, 1}, fc);
      }
      y += 4.0f;
      ctx.memory().store(typed_key, typed);
      // Focus is asked for once per opening. Asking in each frame would pull it back whenever the
      // user moves to a button.
      if (!ctx.memory().load_or<bool>(focused_key, false)) {
        ctx.request_focus(editor);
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
    const ButtonVariant cv =
        decision_confirm_is_danger(info.tone) ? ButtonVariant::danger_solid : ButtonVariant::primary;
    if (overlay_button_from_right(r, "confirm", right, row.min.y,
                                  overlay_kit_button(confirm_label, cv, SizeVariant::medium), typed_ok)
            .clicked) {
      button = DecisionOutcome::confirmed;
    }
    right -= 8.0f;
    if (overlay_button_from_right(r, "cancel", right, row.min.y,
                                  overlay_kit_button(cancel_label, ButtonVariant::secondary, SizeVariant::medium))
            .clicked) {
      button = DecisionOutcome::cancelled;
    }
    if (dont_ask_again != nullptr) {
      overlay_checkbox(r, "dont-ask", {row.min.x, row.min.y + 6.0f}, *dont_ask_again, texts[13], 12.0f, t.muted);
    }
    return 28.0f;
  };

  const dialogs::surface::DialogSheetResult shown = dialogs::surface::dialog_sheet_show(sheet, region, body, &footer);
  ConfirmFrame f;
  f.button = button;
  f.dismissed = shown.close_requested;
  // Taken in each frame, whatever the buttons or the token say; confirm_decide settles which of
  // them counts.
  f.enter = runtime::consume_enter_key(ctx);
  f.entry_lost_focus = lost_focus;
  f.enter_held = enter_held;
  f.has_token = d.typed_token.has_value();
  f.exact = exact;
  f.enter_cancels = d.enter_cancels;
  const ConfirmDecision decided = confirm_decide(f);
  // The sheet was given the same id as its shake_id, which ties the shake to this dialog. It has
  // already been drawn, so the movement shows from the next pass.
  if (decided.shake) dialogs::motion::dialog_shake_start(ctx, d.id);
  const auto reported = static_cast<DecisionOutcome>(
      defer_decision(ctx, runtime::keys::confirm_decision(d.id), static_cast<std::uint8_t>(decided.outcome)));
  // Only a reported decision ends the prompt's state. In a pass to be discarded nothing is
  // reported, so the typed text survives for the next one. Afterwards a dialog reopened under the
  // same id starts with an empty entry and asks for focus again.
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
  // While busy the prompt stays up: outside clicks and Escape are off here, the footer's buttons
  // are disabled and the keys are not read.
  sheet.dismiss_on_click_outside = !prompt.busy;
  sheet.close_on_escape = !prompt.busy;

  const SheetContent body = [&](Region& r) {
    const Rect area = r.rect();
    const runtime::KitPainter p = r.painter();
    overlay_badge(r, "badge", area.min, 133, 3, 42.0f);
    const float col = std::max(area.width() - 88.0f, 160.0f);
    float y = area.min.y;
    y += overlay_text(r, {area.min.x + 56.0f, y}, words.title, 16.5f, t.text, col).y + 5.0f;
    y += overlay_text(r, {area.min.x + 56.0f, y}, words.body, 12.5f, t.muted, col).y;
    y = std::max(y, area.min.y + 42.0f);
    if (prompt.document_name || prompt.note) {
      y += 14.0f;
      y += detail_box(r, {area.min.x, y}, area.width(), t, [&](Vec2 at, float cw) {
        const float label_w = text_width(texts[37], 11.0f) + 14.0f;
        float h = 17.0f;
        if (prompt.document_name) {
          paint_overlay_icon(p, icons::file_icon_for_name(*prompt.document_name),
                             runtime::rect_from_size({at.x, at.y + 1.5f}, {14.0f, 14.0f}), t.muted);
          // The icon, two gaps of 7 and the tag come off the row: with 400 of width and a tag of
          // 70, the name gets 302.
          const float name_w = std::max(cw - 14.0f - 7.0f - 7.0f - label_w, 20.0f);
          const FittedLine name = overlay_fit_line(ctx, *prompt.document_name, 12.2f, name_w);
          overlay_text(r, {at.x + 21.0f, at.y + 1.5f}, name.text, 12.2f, t.text);
          const Rect name_rect = runtime::rect_from_size({at.x + 21.0f, at.y}, {name_w, 17.0f});
          // The full name is offered as hover text only when it was cut. The name is plain text
          // without a response of its own, so one is made by hand from the pointer position.
          if (name.cut && ctx.input().pointer && name_rect.contains(*ctx.input().pointer)) {
            ControlResponse hover;
            hover.hovered = true;
            attach_hover_text(r, hover, *prompt.document_name);
          }
        }
        // With a document name the tag sits at the row's right end; with only a note it starts at
        // the left.
        Region label = r.child(
            "unsaved", Rect{{prompt.document_name ? at.x + cw - label_w : at.x, at.y}, {at.x + cw, at.y + 17.0f}});
        tone_label(label, ToneLabel{texts[37], 0});
        // The h on the right side is still the old value: from 17, a note 15 high is drawn at 23
        // and makes h 38.
        if (prompt.note) h += 6.0f + overlay_text(r, {at.x, at.y + h + 6.0f}, *prompt.note, 11.5f, t.muted, cw).y;
        return h;
      });
    }
    if (prompt.busy) {
      y += 12.0f;
      overlay_spinner(r, "saving", {area.min.x + 7.0f, y + 7.0f}, 14.0f, t.accent_strong);
      y += std::max(overlay_text(r, {area.min.x + 22.0f, y}, texts[36], 12.0f, t.muted).y, 14.0f);
    }
    return y - area.min.y;
  };
  const SheetContent footer = [&](Region& r) {
    const Rect row = r.rect();
    const bool enabled = !prompt.busy;
    float right = row.max.x;
    const auto place = [&](std::string_view label, ButtonVariant v, const char* salt, UnsavedChoice choice,
                           IconId icon = kNoIcon) {
      if (overlay_button_from_right(r, salt, right, row.min.y, overlay_kit_button(label, v, SizeVariant::medium, icon),
                                    enabled)
              .clicked) {
        button = choice;
      }
      right -= 8.0f;
    };
    // When saving is possible, save leads at the right and discard stands apart at the left edge.
    // Otherwise discard takes the right-hand place and there is no save button.
    if (prompt.can_save) {
      place(words.save_label, ButtonVariant::primary, "save", UnsavedChoice::save, 65);
      place(words.keep_label, ButtonVariant::secondary, "keep", UnsavedChoice::keep_editing);
      if (overlay_button(r, "discard", row.min,
                         overlay_kit_button(words.discard_label, ButtonVariant::danger_soft, SizeVariant::medium),
                         enabled)
              .clicked) {
        button = UnsavedChoice::discard;
      }
    } else {
      place(words.discard_label, ButtonVariant::danger_solid, "discard", UnsavedChoice::discard);
      place(words.keep_label, ButtonVariant::secondary, "keep", UnsavedChoice::keep_editing);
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
  // Keys are left unconsumed while busy, while a popup is open or after a click. Enter is tried
  // only when the save shortcut was not pressed.
  if (!prompt.busy && !popup && button == UnsavedChoice::none) {
    if (prompt.can_save) f.save_key = runtime::consume_key(ctx, runtime::Modifiers::command_key(), runtime::Key::S);
    if (!f.save_key) f.enter = runtime::consume_enter_key(ctx);
  }
  return static_cast<UnsavedChoice>(
      defer_decision(ctx, runtime::keys::prompt_decision(prompt.id), static_cast<std::uint8_t>(unsaved_decide(f))));
}

}  // namespace orvix_kit::components
