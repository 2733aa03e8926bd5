#pragma once
// One dialog drawn alone on the shell harness: frames of scripted input with
// the actions of every frame kept, and clicks on a widget found by its label.
#include <string>
#include <utility>
#include <vector>

#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace rumble_kiln::views::dialogs::dialog_test {

namespace rt = orvix_kit::runtime;

struct DialogRun {
  using Build = shell::shell_test::ShellHarness::Build;

  shell::shell_test::ShellHarness h;
  Build build;

  // Starts the dialog and lets its entrance settle.
  explicit DialogRun(Build b, orvix_kit::i18n::CatalogLanguage language = orvix_kit::i18n::CatalogLanguage::kEn,
                     int settle_frames = 30)
      : build(std::move(b)) {
    h.accessibility = true;
    h.set_language(language);
    for (int i = 0; i < settle_frames; ++i) h.frame({}, build);
    h.actions.clear();
  }

  // The frames of the events, then `idle` frames without input; h.actions
  // holds what all of them queued, in order.
  void run(std::vector<std::vector<rt::InputEvent>> frames, int idle = 3) {
    application::ActionQueue seen;
    for (int i = 0; i < idle; ++i) frames.emplace_back();
    for (auto& events : frames) {
      h.frame(std::move(events), build);
      seen.insert(seen.end(), h.actions.begin(), h.actions.end());
    }
    h.actions = std::move(seen);
  }
  void key(rt::Key k) { run({{rt::KeyEvent{k, true, false, {}}}, {rt::KeyEvent{k, false, false, {}}}}); }
  // Clicks the middle of the widget recorded under the label; false when no
  // such widget was drawn.
  bool click(const std::string& label) {
    const auto n = h.node(label);
    if (!n) return false;
    const rt::Vec2 p{(n->rect.min.x + n->rect.max.x) / 2, (n->rect.min.y + n->rect.max.y) / 2};
    run({{rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}},
         {rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}}});
    return true;
  }
};

}  // namespace rumble_kiln::views::dialogs::dialog_test
