/*
 * Puts the pending question to the user and queues the answer as an action. prompt_texts turns the
 * prompt into finished texts in one language, and draw_confirm_prompt hands them to one of two kit
 * dialogs: the two-choice one for overwriting, deleting and switching, the unsaved-changes sheet
 * for quitting. The prompt is not cleared here; it is drawn again for as long as the caller passes
 * it in. The Chinese texts are registered with the kit's fonts once per context, before the first
 * drawing.
 */
#include "rumble-kiln/views/dialogs/confirm_prompt.hpp"

#include <functional>
#include <string_view>
#include <type_traits>
#include <variant>

#include "orvix-kit/components/decision_dialog.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "rumble-kiln/application/frame/frame.hpp"

namespace rumble_kiln::views::dialogs {

namespace {

namespace kc = orvix_kit::components;
namespace rt = orvix_kit::runtime;

// Both dialogs can share this id because one call draws at most one of them.
constexpr rt::KitId kPromptId = rt::kit_id("rumble-kiln-confirm");

// A text in its two languages.
struct Bilingual {
  // Both views point at string literals, which last for the whole program, so copies and picks
  // need no storage of their own.
  std::string_view en;
  std::string_view zh;
  std::string_view pick(bool chinese) const { return chinese ? zh : en; }
};

// The message carries a "{}" for the voice's name. The title and the confirm label are shown as
// written, so a placeholder there would stay visible.
struct TwoChoice {
  Bilingual title, message, confirm;
  kc::DecisionKind kind;
};

constexpr Bilingual kKeepIt{"Keep it", "\u53d6\u6d88"};

// Each language needs its own "{}", and it may stand anywhere in the sentence: the English message
// opens with the name, the Chinese one has it in the middle.
constexpr TwoChoice kOverwrite{{"Replace this voice?", "\u8986\u76d6\u5df2\u6709\u97f3\u8272\uff1f"},
                               {"\u201c{}\u201d is already in your bank. Saving replaces it.",
                                "\u97f3\u8272\u5e93\u4e2d\u5df2\u5b58\u5728\u201c{}"
                                "\u201d\u3002\u7ee7\u7eed\u4fdd\u5b58\u5c06\u8986\u76d6\u5b83\u3002"},
                               {"Replace", "\u8986\u76d6"},
                               kc::DecisionKind::replace};
constexpr TwoChoice kDelete{{"Delete this voice?", "\u5220\u9664\u97f3\u8272\uff1f"},
                            {"\u201c{}\u201d will be removed from your bank. This cannot be undone.",
                             "\u5c06\u4ece\u97f3\u8272\u5e93\u6c38\u4e45\u5220\u9664\u201c{}"
                             "\u201d\uff0c\u6b64\u64cd\u4f5c\u65e0\u6cd5\u64a4\u9500\u3002"},
                            {"Delete", "\u5220\u9664"},
                            kc::DecisionKind::delete_item};
constexpr TwoChoice kSwitch{
    {"Discard these edits?", "\u653e\u5f03\u4fee\u6539\u5e76\u5207\u6362\u97f3\u8272\uff1f"},
    {"\u201c{}\u201d replaces the rack you are editing. Those edits are not saved, and loading is not undoable.",
     "\u52a0\u8f7d\u201c{}"
     "\u201d\u5c06\u66ff\u6362\u5f53\u524d\u672a\u4fdd\u5b58\u7684\u4fee\u6539\uff0c\u4e14\u65e0\u6cd5\u64a4\u9500"
     "\u3002"},
    {"Load it", "\u7ee7\u7eed\u52a0\u8f7d"},
    kc::DecisionKind::warning};

constexpr Bilingual kQuitTitle{"Quit with unsaved changes?", "\u4fdd\u5b58\u66f4\u6539\u5e76\u9000\u51fa\uff1f"};
// The quit messages do not go through fill_name, so they name no voice.
constexpr Bilingual kQuitBankMessage{"This voice has edits that are not saved yet. Quitting now loses them.",
                                     "\u5f53\u524d\u97f3\u8272\u6709\u672a\u4fdd\u5b58\u7684\u4fee\u6539\uff0c\u76f4"
                                     "\u63a5\u9000\u51fa\u5c06\u4e22\u5931\u8fd9\u4e9b\u66f4\u6539\u3002"};
constexpr Bilingual kQuitFactoryMessage{
    "This voice cannot be saved under its own name. Save it in your bank first, or quit and lose the edits.",
    "\u539f\u5382\u97f3\u8272\u65e0\u6cd5\u76f4\u63a5\u8986\u76d6\u4fdd\u5b58\u3002\u8bf7\u5148\u53e6\u5b58\u4e3a\u81ea"
    "\u5b9a\u4e49\u97f3\u8272\uff0c"
    "\u6216\u76f4\u63a5\u9000\u51fa\u653e\u5f03\u4fee\u6539\u3002"};
constexpr Bilingual kSaveAndQuit{"Save and quit", "\u4fdd\u5b58\u5e76\u9000\u51fa"};
constexpr Bilingual kSaveFirst{"Save it first", "\u5148\u53e6\u5b58\u4e3a"};
constexpr Bilingual kQuitWithoutSaving{"Quit without saving", "\u4e0d\u4fdd\u5b58\u76f4\u63a5\u9000\u51fa"};
constexpr Bilingual kKeepEditing{"Keep editing", "\u7ee7\u7eed\u7f16\u8f91"};

// The Chinese forms go to the font atlas before the first prompt shows them.
void register_prompt_texts(rt::KitContext& ctx) {
  struct Registered {
    bool done = false;
  };
  // The flag lives in the context, not in a static, so each context registers once for its own
  // fonts and repeated prompts do not add the source again.
  Registered& flag = ctx.extension<Registered>();
  if (flag.done) return;
  flag.done = true;
  // The callback captures nothing and reads only the constants above, so the fonts can call it
  // long after this function has returned. A text added to this file has to be added to these two
  // lists as well, or its characters are not announced.
  orvix_kit::fonts::kit_fonts_register_text_source(
      ctx, [](std::uint8_t, const std::function<void(std::string_view)>& visit) {
        for (const TwoChoice* t : {&kOverwrite, &kDelete, &kSwitch}) {
          for (const Bilingual* b : {&t->title, &t->message, &t->confirm}) visit(b->zh);
        }
        for (const Bilingual* b : {&kKeepIt, &kQuitTitle, &kQuitBankMessage, &kQuitFactoryMessage, &kSaveAndQuit,
                                   &kSaveFirst, &kQuitWithoutSaving, &kKeepEditing}) {
          visit(b->zh);
        }
      });
}

// The template with its first "{}" replaced by the name; the name is copied
// as it is, braces and all.
std::string fill_name(std::string_view pattern, std::string_view name) {
  // In the English overwrite message the opening quote takes three bytes of UTF-8, so "{}" is
  // found at 3 and the rest resumes at 5; the name "Mine" lands between the quotes. The name is
  // never searched, so a "{}" inside it stays.
  const std::size_t at = pattern.find("{}");
  // Without a placeholder the pattern comes back unchanged and the name is dropped.
  if (at == std::string_view::npos) return std::string(pattern);
  std::string out;
  out.reserve(pattern.size() + name.size());
  out.append(pattern.substr(0, at)).append(name).append(pattern.substr(at + 2));
  return out;
}

PromptTexts two_choice(const TwoChoice& t, std::string_view name, bool chinese) {
  PromptTexts p;
  p.title = t.title.pick(chinese);
  p.message = fill_name(t.message.pick(chinese), name);
  p.confirm_label = t.confirm.pick(chinese);
  p.cancel_label = kKeepIt.pick(chinese);
  // The kind travels through PromptTexts as a plain number, and draw_confirm_prompt casts it back
  // to DecisionKind.
  p.kind = static_cast<std::uint8_t>(t.kind);
  return p;
}

}  // namespace

// The visitor's return type is spelled out because its branches return a PromptTexts, an optional
// and nullopt, which could not be deduced as one type. A prompt type without a branch of its own
// still compiles and gives nullopt, so it would draw nothing.
std::optional<PromptTexts> prompt_texts(const application::PendingPrompt& prompt, bool chinese) {
  return std::visit(
      [chinese](const auto& p) -> std::optional<PromptTexts> {
        using P = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<P, application::prompt::Overwrite>) {
          return two_choice(kOverwrite, p.name, chinese);
        } else if constexpr (std::is_same_v<P, application::prompt::DeleteVoice>) {
          return two_choice(kDelete, p.name, chinese);
        } else if constexpr (std::is_same_v<P, application::prompt::SwitchVoice>) {
          return two_choice(kSwitch, p.request.name, chinese);
        } else if constexpr (std::is_same_v<P, application::prompt::QuitWithUnsaved>) {
          PromptTexts t;
          t.three_choice = true;
          t.title = kQuitTitle.pick(chinese);
          // in_user_bank picks the message and the confirm label together: true offers "Save and
          // quit", false explains that the voice needs a new name and offers "Save it first".
          t.message = (p.in_user_bank ? kQuitBankMessage : kQuitFactoryMessage).pick(chinese);
          t.confirm_label = (p.in_user_bank ? kSaveAndQuit : kSaveFirst).pick(chinese);
          t.discard_label = kQuitWithoutSaving.pick(chinese);
          t.cancel_label = kKeepEditing.pick(chinese);
          return t;
        } else {
          return std::nullopt;
        }
      },
      prompt);
}

void draw_confirm_prompt(rt::Region& root, const application::PendingPrompt& prompt,
                         application::ActionQueue& actions) {
  // Leaving before the registration means a context that never has a prompt does not register the
  // texts.
  if (std::holds_alternative<std::monostate>(prompt)) return;
  register_prompt_texts(root.ctx());
  const std::optional<PromptTexts> texts = prompt_texts(prompt, application::ui_language_is_chinese(root.ctx()));
  if (!texts) return;

  if (!texts->three_choice) {
    kc::DecisionDialog d;
    d.title = texts->title;
    d.message = texts->message;
    d.confirm_label = texts->confirm_label;
    d.cancel_label = texts->cancel_label;
    d.id = kPromptId;
    d.kind = static_cast<kc::DecisionKind>(texts->kind);
    // Enter gives the cancelling answer, so a hasty press does not overwrite, delete or load
    // anything.
    d.enter_cancels = true;
    switch (kc::confirm_dialog_show(d, root)) {
      case kc::DecisionOutcome::confirmed:
        application::queue_action(actions, application::action::ConfirmPrompt{});
        break;
      case kc::DecisionOutcome::cancelled:
        application::queue_action(actions, application::action::CancelPrompt{});
        break;
      // No answer yet: nothing is queued and the question stays up.
      case kc::DecisionOutcome::none: break;
    }
    return;
  }

  // std::get throws for any other alternative. That cannot happen here, because prompt_texts sets
  // three_choice only for QuitWithUnsaved and the two-choice prompts have returned above.
  const bool in_user_bank = std::get<application::prompt::QuitWithUnsaved>(prompt).in_user_bank;
  kc::UnsavedChangesPrompt s;
  // The custom reason goes with reason_text and custom_body, which carry our own title and
  // message.
  s.reason = kc::UnsavedReason::custom;
  s.reason_text = texts->title;
  s.custom_body = texts->message;
  s.id = kPromptId;
  s.save_label = texts->confirm_label;
  s.discard_label = texts->discard_label;
  s.keep_label = texts->cancel_label;
  s.can_save = true;
  // A voice outside the user's bank has to be saved under another name, which matches the "Save it
  // first" label chosen by the same flag.
  s.save_as = !in_user_bank;
  switch (kc::decision_sheet_show(s, root)) {
    // Saving shares ConfirmPrompt with the two-choice dialogs, so whoever handles it has to look
    // at the pending prompt to know what was confirmed. Discarding needs an action of its own, as
    // it quits without saving.
    case kc::UnsavedChoice::save: application::queue_action(actions, application::action::ConfirmPrompt{}); break;
    case kc::UnsavedChoice::discard: application::queue_action(actions, application::action::DiscardAndQuit{}); break;
    case kc::UnsavedChoice::keep_editing:
      application::queue_action(actions, application::action::CancelPrompt{});
      break;
    case kc::UnsavedChoice::none: break;
  }
}

}  // namespace rumble_kiln::views::dialogs
