#pragma once
// The rack views on the shell's headless harness: a view drawn into a fixed
// rectangle each frame, the actions of every frame collected in order, and
// scripted pointer gestures.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace rumble_kiln::views::rack::rack_test {

namespace rt = orvix_kit::runtime;
using shell::shell_test::ShellHarness;

class ControlsHarness {
 public:
  using View = std::function<void(rt::Region& area, application::ActionQueue& actions)>;

  explicit ControlsHarness(View view, rt::Rect area = {{20.0f, 20.0f}, {420.0f, 700.0f}})
      : view_(std::move(view)), area_(area) {
    h.accessibility = true;
    h.window.focused = true;
    frame({});
  }

  void frame(std::vector<rt::InputEvent> events, const rt::KitContext::PresentFn& present = {}) {
    h.frame(
        std::move(events),
        [&](rt::Region& root) {
          rt::Region area = root.child("controls-under-test", area_);
          application::ActionQueue queued;
          view_(area, queued);
          for (application::Action& a : queued) log.push_back(std::move(a));
        },
        present);
  }

  // Pointer to p, press, move by the steps (one frame each), release.
  // Lets the double-click window pass, so the next press starts afresh.
  void pause() { h.time_s += 0.5; }

  void drag(rt::Vec2 p, std::vector<rt::Vec2> steps, bool shift = false) {
    pause();
    h.modifiers.shift = shift;
    frame({rt::PointerMovedEvent{p}});
    frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, true, h.modifiers}});
    for (const rt::Vec2 d : steps) {
      p = {p.x + d.x, p.y + d.y};
      frame({rt::PointerMovedEvent{p}});
    }
    frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, false, h.modifiers}});
    h.modifiers.shift = false;
  }
  void click(rt::Vec2 p) {
    pause();
    press_release(p);
  }
  void double_click(rt::Vec2 p) {
    click(p);
    press_release(p);
  }
  void key(rt::Key k) {
    frame({rt::KeyEvent{k, true, false, {}}});
    frame({rt::KeyEvent{k, false, false, {}}});
  }

  void press_release(rt::Vec2 p) {
    frame({rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
    frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}});
  }

  std::optional<rt::A11yNode> node(std::string_view label) const { return h.node(label); }
  rt::Vec2 centre_of(std::string_view label) const {
    const std::optional<rt::A11yNode> n = node(label);
    return n ? n->rect.centre() : rt::Vec2{-100.0f, -100.0f};
  }

  ShellHarness h;
  application::ActionQueue log;

 private:
  View view_;
  rt::Rect area_;
};

}  // namespace rumble_kiln::views::rack::rack_test
