#pragma once
// The kit's decision dialogs, both dialog sheets called once per frame while
// the prompt exists: the yes/no confirmation (optionally with a text to type
// before confirming) and the three-way unsaved-changes prompt. Each returns
// this frame's decision, or none while the dialog stays open.
#include <optional>
#include <string_view>

#include "orvix-kit/components/decision_dialog_rules.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace orvix_kit::components {

struct DecisionDialog {
  std::optional<std::string_view> title;
  std::optional<std::string_view> detail;
  std::optional<std::string_view> confirm_label;
  std::optional<std::string_view> cancel_label;
  std::optional<std::string_view> typed_token;
  std::string_view message;
  KitId id = runtime::kNoId;
  DecisionKind kind = DecisionKind::neutral;
  bool enter_cancels = false;
};

DecisionOutcome confirm_dialog_show(const DecisionDialog& dialog, runtime::Region& region,
                                    bool* dont_ask_again = nullptr);

struct UnsavedChangesPrompt {
  UnsavedReason reason = UnsavedReason::custom;
  std::string_view reason_text;  // product, target, or the custom title
  std::string_view custom_body;
  KitId id = runtime::kNoId;
  std::optional<std::string_view> document_name;
  std::optional<std::string_view> note;
  std::optional<std::string_view> save_label;
  std::optional<std::string_view> discard_label;
  std::optional<std::string_view> keep_label;
  bool can_save = false;
  bool save_as = false;
  bool busy = false;
};

UnsavedChoice decision_sheet_show(const UnsavedChangesPrompt& prompt, runtime::Region& region);

}  // namespace orvix_kit::components
