/*
 * Runs shared voice steps against a recording target, once with the standalone wording and once
 * with the editor wording. A table row gives one step, the notices expected under either wording,
 * and a single list of hand-offs that must come out the same for both. The loop at the end gives
 * each run a fresh data home with one saved voice, "Deep Dub", so a row that saves or deletes
 * can't affect the next run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "rumble-kiln/application/voice/wording.hpp"
#include "rumble-kiln/state/tests/state_test_support.hpp"
#include "rumble-kiln/state/voice_bank.hpp"

namespace rumble_kiln::state::voice {
using namespace rumble_kiln::application;
using namespace rumble_kiln::application::voice;
namespace {

// Records what the shared steps tell a command set and hand to it.
class RecordingTarget final : public VoiceTarget {
 public:
  explicit RecordingTarget(const VoiceWording& wording) : wording_(wording) {}
  const VoiceWording& wording() const override { return wording_; }
  void notify(ToastKind kind, std::string text) override {
    // The kind becomes a prefix of the text, so one string comparison checks both. A kind other
    // than info or error is recorded as a failure.
    notices.push_back((kind == ToastKind::info ? "info: " : kind == ToastKind::error ? "error: " : "failure: ") + text);
  }
  void voice_saved(const std::string& stored, const RackState& rack) override {
    // std::to_string prints a float with six decimals, so a level of -3.0f is recorded as
    // "-3.000000".
    handed.push_back("saved " + stored + " at " + std::to_string(rack.level_db));
  }
  void voice_imported(const std::string& name, const RackState&) override { handed.push_back("imported " + name); }

  std::vector<std::string> notices;
  std::vector<std::string> handed;

 private:
  // Held by reference, so the wording passed in must outlive the target.
  const VoiceWording& wording_;
};

// One step run by both command sets over the same bank: what each one says,
// and what both hand on (the same for both).
struct Case {
  const char* what;
  std::function<void(VoiceTarget&, PendingPrompt&)> step;
  // Notices are compared whole and in order, so an empty list means that the step must say
  // nothing.
  std::vector<std::string> standalone;
  std::vector<std::string> editor;
  std::vector<std::string> handed;
};

TEST(VoiceSteps, both_command_sets_take_the_same_steps_and_say_them_in_their_own_words) {
  // A dialog has three outcomes: an error, as here, a success with no path, as in the next value,
  // or a success with a path.
  const desktop::DialogChoice no_portal = rk::unexpected(std::string("no portal"));
  const desktop::DialogChoice cancelled = std::optional<std::filesystem::path>{};
  const Case cases[] = {
      {"a new name",
       [](VoiceTarget& t, PendingPrompt&) { save_voice(t, "Fresh", test::rack_at(-3.0f)); },
       {"info: Saved \u201CFresh\u201D"},
       {"info: Saved Fresh"},
       {"saved Fresh at -3.000000"}},
      {"a name of other case is the bank's voice",
       [](VoiceTarget& t, PendingPrompt&) { save_voice(t, "deep dub", test::rack_at(-2.0f)); },
       {"info: Saved over \u201CDeep Dub\u201D: names that differ only by case are one voice"},
       {"info: Saved Deep Dub"},
       {"saved Deep Dub at -2.000000"}},
      {"a blank name asks for one",
       [](VoiceTarget& t, PendingPrompt& p) { save_voice_as(t, p, "  ", test::rack_at(0.0f)); },
       {"error: Give this voice a name before saving it"},
       {"error: Give this voice a name before saving"},
       {}},
      {"a held name asks to overwrite",
       [](VoiceTarget& t, PendingPrompt& p) {
         // The blanks are trimmed and the case is ignored in the lookup, so " deep DUB " finds the
         // seeded voice, and the prompt carries the bank's spelling.
         save_voice_as(t, p, " deep DUB ", test::rack_at(0.0f));
         // std::get below throws if another prompt is held, so this has to stop the step first.
         ASSERT_TRUE(std::holds_alternative<prompt::Overwrite>(p));
         EXPECT_EQ(std::get<prompt::Overwrite>(p).name, "Deep Dub");
       },
       {},
       {},
       {}},
      {"deleting a voice the bank lacks",
       [](VoiceTarget& t, PendingPrompt&) { EXPECT_FALSE(delete_user_voice(t, "Nobody")); },
       {"error: No voice of yours named \u201CNobody\u201D"},
       {},
       {}},
      {"deleting a bank voice",
       [](VoiceTarget& t, PendingPrompt&) { EXPECT_TRUE(delete_user_voice(t, "Deep Dub")); },
       {"info: Deleted \u201CDeep Dub\u201D"},
       {"info: Deleted Deep Dub"},
       {}},
      {"a dialog that failed",
       [&](VoiceTarget& t, PendingPrompt&) {
         import_chosen(t, no_portal);
         export_chosen(t, no_portal, "Deep Dub", test::rack_at(0.0f));
       },
       {"error: Import failed: no portal", "error: Export failed: no portal"},
       {"error: Import failed: no portal", "error: Export failed: no portal"},
       {}},
      {"a cancelled dialog",
       [&](VoiceTarget& t, PendingPrompt&) {
         import_chosen(t, cancelled);
         export_chosen(t, cancelled, "Deep Dub", test::rack_at(0.0f));
       },
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    for (const VoiceWording* wording : {&kStandaloneWording, &kEditorWording}) {
      test::DataHome home;
      // Seeded at -9 dB, a level that no row saves, so a hand-off that shows -9 would come from
      // the seed and not from the step.
      ASSERT_TRUE(save_voice_to_bank("Deep Dub", test::rack_at(-9.0f)));
      RecordingTarget target(*wording);
      PendingPrompt prompt;
      c.step(target, prompt);
      // The two wordings are told apart by address, so the loop has to point at the named objects
      // and not at copies.
      const bool standalone = wording == &kStandaloneWording;
      EXPECT_EQ(target.notices, standalone ? c.standalone : c.editor)
          << c.what << (standalone ? " (standalone)" : " (editor)");
      EXPECT_EQ(target.handed, c.handed) << c.what;
    }
  }
}

}  // namespace
}  // namespace rumble_kiln::state::voice
