// Every overlay the shell opens over its content (menus, popovers, sheets,
// dialogs, prompts, the select lists inside them), pressed control by
// control: the press goes to the overlay's controls only, never to a
// control of the content that lies beneath the pointer.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "orvix-kit/runtime/pointer_owner.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"

namespace {

using rumble_kiln::views::shell::shell_test::ShellHarness;
namespace rt = orvix_kit::runtime;
namespace state = rumble_kiln::state;
namespace application = rumble_kiln::application;

struct Overlay {
  const char* name;
  std::function<void(ShellHarness&)> open;
  // What lies beneath, when it is more than the main window's content.
  std::function<void(ShellHarness&)> beneath = {};
};

// Frames until entrance motion is over (steps of 50 ms).
void settle(ShellHarness& h, int frames = 12) {
  for (int i = 0; i < frames; ++i) h.frame();
}

void click_label(ShellHarness& h, const char* label) {
  const std::optional<rt::A11yNode> n = h.node(label);
  ASSERT_TRUE(n.has_value()) << label;
  h.click(n->rect.centre());
  settle(h);
}

ShellHarness& fresh(ShellHarness& h, const std::function<void(ShellHarness&)>& beneath) {
  h.accessibility = true;
  h.step_s = 0.05;
  h.vm.audio_running = true;
  h.vm.running_audio = application::AppliedAudio{"Device", h.vm.requested_audio_settings, 48000, 256};
  if (beneath) beneath(h);
  settle(h);
  return h;
}

std::set<rt::KitId> recorded_ids(const ShellHarness& h) {
  std::set<rt::KitId> ids;
  for (const rt::A11yNode& n : h.ctx.accessibility_nodes()) ids.insert(n.id);
  return ids;
}

std::set<const void*> window_set(const ShellHarness& h) {
  std::set<const void*> out;
  if (const auto* state = h.ctx.find_extension<rt::PointerOwnerState>()) {
    for (const auto& w : state->screen_windows) out.insert(w.window);
  }
  return out;
}

// The window on top at p, as the last frame found them.
const void* topmost_window(const ShellHarness& h, rt::Vec2 p) {
  if (const auto* state = h.ctx.find_extension<rt::PointerOwnerState>()) {
    for (auto it = state->screen_windows.rbegin(); it != state->screen_windows.rend(); ++it) {
      if (it->rect.contains(p)) return it->window;
    }
  }
  return nullptr;
}

// The settings dialog with devices to pick from.
void with_devices(ShellHarness& h) {
  h.ui.settings_open = true;
  h.vm.device_lists.inputs = {"Built-in Analog", "USB Bass In"};
  h.vm.device_lists.outputs = {"Built-in Analog", "USB Interface Out", "HDMI Out"};
}

const std::vector<Overlay>& overlays() {
  static const std::vector<Overlay> all = {
      {"Voice menu", [](ShellHarness& h) { click_label(h, "Voice"); }},
      {"Edit menu", [](ShellHarness& h) { click_label(h, "Edit"); }},
      {"View menu", [](ShellHarness& h) { click_label(h, "View"); }},
      {"Help menu", [](ShellHarness& h) { click_label(h, "Help"); }},
      {"Add FX popover", [](ShellHarness& h) { click_label(h, "Add FX"); }},
      {"Peak Guard popover", [](ShellHarness& h) { click_label(h, "Peak Guard"); }},
      {"settings", [](ShellHarness& h) { h.ui.settings_open = true; }},
      {"settings language list", [](ShellHarness& h) { click_label(h, "English"); },
       [](ShellHarness& h) { h.ui.settings_open = true; }},
      {"settings output list", [](ShellHarness& h) { click_label(h, "System default output"); }, with_devices},
      {"settings input list", [](ShellHarness& h) { click_label(h, "System default input"); }, with_devices},
      {"save sheet", [](ShellHarness& h) { h.ui.save_sheet_open = true; }},
      {"delete prompt", [](ShellHarness& h) { h.ui.pending_prompt = application::prompt::DeleteVoice{"Night Pick"}; }},
      {"quit prompt", [](ShellHarness& h) { h.ui.pending_prompt = application::prompt::QuitWithUnsaved{}; }},
      {"tuner", [](ShellHarness& h) { h.ui.tuner_open = true; }},
      {"about", [](ShellHarness& h) { h.ui.about_open = true; }},
  };
  return all;
}

TEST(OverlayPresses, APressOnAnyOverlayControlGoesToTheOverlayOnly) {
  for (const Overlay& overlay : overlays()) {
    SCOPED_TRACE(overlay.name);
    // What the content records, then what the open overlay adds to it.
    ShellHarness probe;
    fresh(probe, overlay.beneath);
    const std::set<rt::KitId> content = recorded_ids(probe);
    const std::set<const void*> content_windows = window_set(probe);
    overlay.open(probe);
    settle(probe);
    // An overlay with windows of its own shows only what lies inside them
    // (a list's rows scrolled out of view are recorded but hidden).
    const std::set<const void*> windows = window_set(probe);
    const bool own_windows = windows != content_windows;
    std::vector<rt::A11yNode> controls;
    for (const rt::A11yNode& n : probe.ctx.accessibility_nodes()) {
      if (content.count(n.id) != 0 || !n.enabled || n.rect.width() <= 1.0f || n.rect.height() <= 1.0f) continue;
      if (own_windows && content_windows.count(topmost_window(probe, n.rect.centre())) != 0) continue;
      controls.push_back(n);
    }
    ASSERT_FALSE(controls.empty()) << "the overlay recorded no control";
    for (const rt::A11yNode& control : controls) {
      SCOPED_TRACE(control.label);
      ShellHarness h;
      fresh(h, overlay.beneath);
      overlay.open(h);
      settle(h);
      const rt::Vec2 p = control.rect.centre();
      h.frame({rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
      // The controls that took this press (a record of an earlier time is
      // an earlier press: nothing took this one).
      const auto* owner = h.ctx.find_extension<rt::PointerOwnerState>();
      if (owner != nullptr && owner->taken_press && owner->taken_press->time_s == h.time_s) {
        for (std::size_t i = 0; i < owner->taken_press->owner_count; ++i) {
          EXPECT_EQ(content.count(owner->taken_press->owners[i]), 0u) << "a control beneath took the press";
        }
      }
      h.frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}});
    }
  }
}

}  // namespace
