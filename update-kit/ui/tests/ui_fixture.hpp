#pragma once
// A headless kit context at the standalone window's size, with click and
// key helpers and lookups in the frame's accessibility records.
#include <string_view>
#include <vector>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/input.hpp"

namespace update_kit::test {

namespace rt = orvix_kit::runtime;

class UiFixture {
 public:
  rt::FrameResult frame(std::vector<rt::InputEvent> events, const rt::KitContext::BuildFn& build) {
    rt::FrameInput in;
    time_s += 1.0 / 60.0;
    in.time_s = time_s;
    in.screen_size = screen;
    in.events = std::move(events);
    in.accessibility_active = true;
    return ctx.run_frame(window, std::move(in), build);
  }
  rt::FrameResult frame(const rt::KitContext::BuildFn& build) { return frame({}, build); }
  // Frames enough for the modal's entrance to settle.
  void settle(const rt::KitContext::BuildFn& build, int frames = 40) {
    for (int i = 0; i < frames; ++i) frame(build);
  }
  rt::FrameResult click(rt::Vec2 p, const rt::KitContext::BuildFn& build, std::vector<rt::InputEvent> more = {}) {
    std::vector<rt::InputEvent> events{rt::PointerMovedEvent{p},
                                       rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}},
                                       rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}};
    events.insert(events.end(), more.begin(), more.end());
    return frame(std::move(events), build);
  }

  // The last frame's record of a role and label, or null.
  const rt::A11yNode* node(rt::A11yRole role, std::string_view label) const {
    for (const rt::A11yNode& n : ctx.accessibility_nodes()) {
      if (n.role == role && n.label == label) return &n;
    }
    return nullptr;
  }
  std::vector<std::string> labels(rt::A11yRole role) const {
    std::vector<std::string> out;
    for (const rt::A11yNode& n : ctx.accessibility_nodes()) {
      if (n.role == role) out.push_back(n.label);
    }
    return out;
  }
  // Clicks the centre of a recorded control.
  rt::FrameResult click_node(rt::A11yRole role, std::string_view label, const rt::KitContext::BuildFn& build) {
    const rt::A11yNode* n = node(role, label);
    return click(n != nullptr ? n->rect.centre() : rt::Vec2{-100.0f, -100.0f}, build);
  }

  rt::KitContext ctx;
  rt::WindowInfo window;
  rt::Vec2 screen{1180.0f, 760.0f};
  double time_s = 0.0;
};

}  // namespace update_kit::test
