#pragma once
// The voice commands' pending confirmation as a modal decision: replace,
// delete and switch as the kit's two-choice dialog, quit-with-unsaved-edits
// as its three-choice sheet. The answer becomes one queued action; the
// prompt itself is left to the dispatcher.
#include <cstdint>
#include <optional>
#include <string>

#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::dialogs {

// The texts of one prompt in the chosen language, the voice name already in
// the message. `kind` is the kit's decision kind byte (two-choice only).
struct PromptTexts {
  std::string title;
  std::string message;
  std::string confirm_label;  // two-choice: confirm; three-choice: first choice
  std::string cancel_label;   // two-choice: cancel; three-choice: third choice
  std::string discard_label;  // three-choice only: second choice
  std::uint8_t kind = 0;
  bool three_choice = false;
};

// None when no prompt is pending.
std::optional<PromptTexts> prompt_texts(const application::PendingPrompt& prompt, bool chinese);

// Draws the pending prompt (nothing when none) and queues at most one action
// for the answer of this frame.
void draw_confirm_prompt(orvix_kit::runtime::Region& root, const application::PendingPrompt& prompt,
                         application::ActionQueue& actions);

}  // namespace rumble_kiln::views::dialogs
