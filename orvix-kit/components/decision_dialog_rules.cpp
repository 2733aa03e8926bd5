/*
 * Holds the logic of both prompts apart from their drawing. The confirmation runs token_match on
 * the typed text, takes counter, bar and field state from the result and passes its exact flag to
 * confirm_decide; the unsaved prompt gets its wording from unsaved_texts and its outcome from
 * unsaved_decide. Both outcomes end in defer_decision, the one function here that touches kit
 * memory.
 */
#include "orvix-kit/components/decision_dialog_rules.hpp"

#include <algorithm>

#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/i18n/utf8.hpp"

namespace orvix_kit::components {

DecisionKindInfo decision_kind_info(DecisionKind kind, const i18n::DialogTexts& t) {
  switch (kind) {
    case DecisionKind::accent: return {t[2], t[2], 1, 132, 215};
    case DecisionKind::success: return {t[2], t[2], 2, 139, 215};
    case DecisionKind::warning: return {t[2], t[2], 3, 133, 133};
    case DecisionKind::danger: return {t[2], t[2], 4, 134, 134};
    case DecisionKind::delete_item: return {t[57], t[58], 4, 81, 81};
    case DecisionKind::replace: return {t[59], t[60], 3, 133, 54};
    case DecisionKind::reset: return {t[61], t[62], 3, 93, 100};
    case DecisionKind::clear: return {t[63], t[64], 3, 84, 84};
    case DecisionKind::neutral:
    default: return {t[2], t[2], 0, 132, 215};
  }
}

bool decision_confirm_is_danger(std::uint8_t tone) { return tone == 4; }

// Compares scalar by scalar and stops at the first difference, so matched is the length of the
// common prefix. Token "prod" with "prx" typed gives 2 of 4 and a mismatch; "prodx" matches all 4
// but is not exact, since 5 were typed.
TokenMatch token_match(std::string_view token, std::string_view typed) {
  TokenMatch m;
  m.total = i18n::utf8_scalar_count(token);
  m.typed = i18n::utf8_scalar_count(typed);
  std::size_t a = 0;
  std::size_t b = 0;
  while (a < token.size() && b < typed.size()) {
    const std::size_t na = i18n::utf8_next(token, a);
    const std::size_t nb = i18n::utf8_next(typed, b);
    if (token.substr(a, na - a) != typed.substr(b, nb - b)) break;
    ++m.matched;
    a = na;
    b = nb;
  }
  m.mismatch = m.matched < m.typed;
  m.exact = m.matched >= m.typed && m.total == m.matched;
  return m;
}

std::string token_counter(const TokenMatch& m) { return std::to_string(m.matched) + " / " + std::to_string(m.total); }

// A wrong entry fills by what was typed, but at least 0.14: one wrong scalar against ten gives
// 0.14, not 0.1. A total of 0 counts as 1 to avoid dividing by zero.
float token_bar_target(const TokenMatch& m) {
  const float total = m.total == 0 ? 1.0f : static_cast<float>(m.total);
  const float f =
      m.mismatch ? std::max(0.14f, static_cast<float>(m.typed) / total) : static_cast<float>(m.matched) / total;
  return std::min(f, 1.0f);
}

ValidationTag token_validation(const TokenMatch& m) {
  if (m.exact) return ValidationTag::valid;
  if (m.mismatch) return ValidationTag::invalid;
  return ValidationTag::none;
}

// A clicked button wins over a dismissal, and both win over Enter. Enter on an unfinished token
// never confirms: it cancels when enter_cancels is set and otherwise only shakes.
ConfirmDecision confirm_decide(const ConfirmFrame& f) {
  if (f.enter || (f.entry_lost_focus && f.enter_held)) {
    if (f.button != DecisionOutcome::none) return {f.button, false};
    if (f.dismissed) return {DecisionOutcome::cancelled, false};
    if (f.has_token && !f.exact) {
      if (f.enter_cancels) return {DecisionOutcome::cancelled, false};
      return {DecisionOutcome::none, true};
    }
    return {f.enter_cancels ? DecisionOutcome::cancelled : DecisionOutcome::confirmed, false};
  }
  if (f.button != DecisionOutcome::none) return {f.button, false};
  if (f.dismissed) return {DecisionOutcome::cancelled, false};
  return {};
}

UnsavedTexts unsaved_texts(const UnsavedPromptTexts& p, const i18n::DialogTexts& t) {
  UnsavedTexts out;
  switch (p.reason) {
    case UnsavedReason::closing_product: out.title = i18n::template_fill_placeholder(t[25], "product", p.name); break;
    case UnsavedReason::opening_file: out.title = std::string(t[26]); break;
    case UnsavedReason::new_document: out.title = std::string(t[27]); break;
    case UnsavedReason::switching_to: out.title = i18n::template_fill_placeholder(t[28], "target", p.name); break;
    case UnsavedReason::custom: out.title = std::string(p.name); break;
  }
  out.body = p.reason == UnsavedReason::custom ? std::string(p.custom_body) : std::string(p.can_save ? t[29] : t[30]);
  if (p.save_label) {
    out.save_label = std::string(*p.save_label);
  } else if (p.save_as) {
    out.save_label = std::string(t[33]);
  } else {
    out.save_label = std::string(p.reason == UnsavedReason::closing_product ? t[31] : t[32]);
  }
  out.discard_label = std::string(p.discard_label.value_or(t[34]));
  out.keep_label = std::string(p.keep_label.value_or(t[35]));
  return out;
}

UnsavedChoice unsaved_decide(const UnsavedFrame& f) {
  if (f.button != UnsavedChoice::none) return f.button;
  if (f.busy) return UnsavedChoice::none;
  if (f.popup_open) return f.dismissed ? UnsavedChoice::keep_editing : UnsavedChoice::none;
  if (f.can_save) {
    if (f.save_key || f.enter) return UnsavedChoice::save;
    return f.dismissed ? UnsavedChoice::keep_editing : UnsavedChoice::none;
  }
  // Without a way to save, Enter keeps editing, so no key discards the changes.
  return f.enter || f.dismissed ? UnsavedChoice::keep_editing : UnsavedChoice::none;
}

// A decision made in a pass that will be discarded is stored, then returned once by the next pass
// that is kept, unless that pass has its own. 0 stands for no decision, so an enum cast into this
// needs its none at 0.
std::uint8_t defer_decision(KitContext& ctx, KitId key, std::uint8_t decision) {
  if (ctx.will_discard()) {
    if (decision != 0) ctx.memory().store<std::uint8_t>(key, decision);
    return 0;
  }
  const std::uint8_t kept = ctx.memory().load_or<std::uint8_t>(key, 0);
  ctx.memory().remove<std::uint8_t>(key);
  return decision != 0 ? decision : kept;
}

}  // namespace orvix_kit::components
