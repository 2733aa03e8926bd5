#pragma once
// The decision dialogs' rules, apart from their drawing: the kinds and their
// default texts, tones and icons, the typed-confirmation match, how a frame's
// inputs become a decision, the unsaved-changes texts, and the carrying of a
// decision made in a discarded pass into the next pass.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/components/text_field.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/runtime/context.hpp"

namespace orvix_kit::components {

using runtime::KitContext;
using runtime::KitId;

enum class DecisionKind : std::uint8_t {
  neutral,
  accent,
  success,
  warning,
  danger,
  delete_item,
  replace,
  reset,
  clear
};
enum class DecisionOutcome : std::uint8_t { none = 0, confirmed = 1, cancelled = 2 };
enum class UnsavedChoice : std::uint8_t { none = 0, save = 1, discard = 2, keep_editing = 3 };

struct DecisionKindInfo {
  std::string_view title;
  std::string_view confirm_label;
  std::uint8_t tone = 0;
  std::uint8_t badge_icon = 132;
  std::uint8_t detail_icon = 215;
};
// Kinds above 8 read as neutral.
DecisionKindInfo decision_kind_info(DecisionKind kind, const i18n::DialogTexts& texts);
// danger tone: the solid danger variant; else primary.
bool decision_confirm_is_danger(std::uint8_t tone);

struct TokenMatch {
  std::size_t matched = 0;
  std::size_t total = 0;
  std::size_t typed = 0;
  bool mismatch = false;
  bool exact = false;
};
// Unicode scalar by scalar, exact and case-sensitive.
TokenMatch token_match(std::string_view token, std::string_view typed);
// "{matched} / {total}".
std::string token_counter(const TokenMatch& m);
// The match bar's target fraction.
float token_bar_target(const TokenMatch& m);
ValidationTag token_validation(const TokenMatch& m);

// What one frame of a confirm dialog saw.
struct ConfirmFrame {
  DecisionOutcome button = DecisionOutcome::none;  // a button's decision
  bool dismissed = false;                          // Escape, outside click, corner close
  bool enter = false;                              // an Enter press consumed after the sheet
  bool entry_lost_focus = false;
  bool enter_held = false;  // Enter held with no modifier when the frame began
  bool has_token = false;
  bool exact = false;
  bool enter_cancels = false;
};
struct ConfirmDecision {
  DecisionOutcome outcome = DecisionOutcome::none;
  bool shake = false;
};
ConfirmDecision confirm_decide(const ConfirmFrame& f);

enum class UnsavedReason : std::uint8_t { closing_product, opening_file, new_document, switching_to, custom };
struct UnsavedTexts {
  std::string title;
  std::string body;
  std::string save_label;
  std::string discard_label;
  std::string keep_label;
};
struct UnsavedPromptTexts {
  UnsavedReason reason = UnsavedReason::custom;
  std::string_view name;  // product, target, or the custom title
  std::string_view custom_body;
  std::optional<std::string_view> save_label;
  std::optional<std::string_view> discard_label;
  std::optional<std::string_view> keep_label;
  bool can_save = false;
  bool save_as = false;
};
UnsavedTexts unsaved_texts(const UnsavedPromptTexts& p, const i18n::DialogTexts& texts);

struct UnsavedFrame {
  UnsavedChoice button = UnsavedChoice::none;
  bool busy = false;
  bool popup_open = false;
  bool dismissed = false;
  bool can_save = false;
  bool save_key = false;  // Ctrl+S consumed
  bool enter = false;
};
UnsavedChoice unsaved_decide(const UnsavedFrame& f);

// While the pass will be discarded, a decision is kept under the key and
// none reported; in a kept pass any kept decision is taken, this pass's
// own winning over it.
std::uint8_t defer_decision(KitContext& ctx, KitId key, std::uint8_t decision);

}  // namespace orvix_kit::components
