#pragma once
// Drives the menu scene the way a person at the keyboard would: one key in
// one frame, then frames without input (1/60 s each, at most 60) until the
// scene stops asking for a repaint; reports "open=<chain> focus=<label>".
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvix-kit/runtime/input.hpp"
#include "orvix-kit/tests/kit_fixture.hpp"
#include "orvix-kit/tests/menu/menu_scene.hpp"

namespace orvix_kit::testing {

// "Down", "Ctrl+Down", "Shift+Escape", "Home": an optional chain of
// modifiers, then the key (arrows by direction, else the kit's key names).
inline std::optional<KeyEvent> parse_menu_key(std::string_view text) {
  Modifiers m;
  for (;;) {
    const std::size_t plus = text.find('+');
    if (plus == std::string_view::npos || plus + 1 == text.size()) break;
    const std::string_view mod = text.substr(0, plus);
    if (mod == "Ctrl") {
      m.ctrl = m.command = true;
    } else if (mod == "Shift") {
      m.shift = true;
    } else if (mod == "Alt") {
      m.alt = true;
    } else {
      return std::nullopt;
    }
    text.remove_prefix(plus + 1);
  }
  std::optional<Key> key;
  if (text == "Down")
    key = Key::ArrowDown;
  else if (text == "Up")
    key = Key::ArrowUp;
  else if (text == "Left")
    key = Key::ArrowLeft;
  else if (text == "Right")
    key = Key::ArrowRight;
  else
    key = key_from_name(text);
  if (!key) return std::nullopt;
  return KeyEvent{*key, true, false, m};
}

class MenuDriver {
 public:
  explicit MenuDriver(KitFixture& fixture) : fx_(fixture) {}

  MenuScene scene;
  bool last_settled = true;

  FrameResult frame(std::vector<InputEvent> events = {}, const KitContext::PresentFn& present = {}) {
    if (const auto* first = events.empty() ? nullptr : std::get_if<KeyEvent>(&events.front())) {
      fx_.modifiers = first->modifiers;
    }
    FrameResult r = fx_.frame(
        std::move(events), [&](Region& root) { scene.build(root); }, present);
    fx_.modifiers = Modifiers{};
    return r;
  }

  // Frames without input until no repaint is asked for (at most 60).
  bool settle() {
    for (int i = 0; i < 60; ++i) {
      if (!frame().repaint_after_s) return true;
    }
    return false;
  }

  // Builds the scene and gives title One keyboard focus.
  void start_with_one_focused() {
    frame();
    fx_.ctx.request_focus(scene.one.id);
    settle();
  }

  std::string press(const KeyEvent& key) {
    frame({key});
    last_settled = settle();
    return status();
  }

  std::string status() {
    return "open=" + scene.open_chain(fx_.ctx) + " focus=" + scene.label_of(fx_.ctx.focused_id());
  }

 private:
  KitFixture& fx_;
};

}  // namespace orvix_kit::testing
