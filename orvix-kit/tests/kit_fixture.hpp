#pragma once
// A headless kit context for tests: frames run without a window, with
// scripted input events and a stepped clock.
#include <functional>
#include <utility>
#include <vector>

#include "orvix-kit/runtime/context.hpp"

namespace orvix_kit::testing {

using namespace orvix_kit::runtime;

class KitFixture {
 public:
  explicit KitFixture(KitContextOptions options = {}) : ctx(std::move(options)) {}

  // One frame at the next clock step (1/60 s), with the given events.
  FrameResult frame(std::vector<InputEvent> events, const KitContext::BuildFn& build,
                    const KitContext::PresentFn& present = {}) {
    FrameInput in;
    time_s += 1.0 / 60.0;
    in.time_s = time_s;
    in.screen_size = {640.0f, 480.0f};
    in.modifiers = modifiers;
    in.events = std::move(events);
    in.accessibility_active = accessibility;
    return ctx.run_frame(window, std::move(in), build, present);
  }
  FrameResult frame(const KitContext::BuildFn& build) { return frame({}, build); }

  KitContext ctx;
  WindowInfo window;
  Modifiers modifiers;
  bool accessibility = false;
  double time_s = 0.0;
};

inline KeyEvent press(Key key, Modifiers m = {}) { return KeyEvent{key, true, false, m}; }
inline KeyEvent release(Key key, Modifiers m = {}) { return KeyEvent{key, false, false, m}; }
inline PointerButtonEvent pointer_press(Vec2 pos, PointerButton b = PointerButton::primary) {
  return PointerButtonEvent{pos, b, true, {}};
}
inline PointerButtonEvent pointer_release(Vec2 pos, PointerButton b = PointerButton::primary) {
  return PointerButtonEvent{pos, b, false, {}};
}

}  // namespace orvix_kit::testing
