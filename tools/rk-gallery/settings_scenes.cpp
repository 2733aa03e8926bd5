/*
 * Puts the harness into the state the settings dialog is drawn from, with made-up devices so that
 * no real hardware matters.
 */
#include "tools/rk-gallery/settings_scenes.hpp"

#include "orvix-kit/runtime/kit_state.hpp"

namespace rk_gallery {

void settings_setup(rumble_kiln::views::shell::shell_test::ShellHarness& h, bool embedded) {
  h.ui.settings_open = true;
  h.vm.embedded = embedded;
  h.vm.device_lists = {{"Scarlett 2i2 USB, USB Audio"},
                       {"Scarlett 2i2 USB, USB Audio", "HDA Intel PCH, ALC892 Analog"}};
  h.vm.requested_audio_settings.output_device = "Scarlett 2i2 USB, USB Audio";
  h.vm.requested_audio_settings.sample_rate = 48000;
  h.vm.requested_audio_settings.buffer_frames = 128;
  // Copies the requested settings, so it must follow the assignments above.
  h.vm.running_audio =
      rumble_kiln::application::AppliedAudio{"Scarlett 2i2 USB, USB Audio", h.vm.requested_audio_settings, 48000, 128};
  if (embedded) {
    h.screen = {1019.0f, 700.0f};
    orvix_kit::runtime::host_language_locked_store(h.ctx, true);
  }
}

void settings_select_setup(rumble_kiln::views::shell::shell_test::ShellHarness& h) {
  settings_setup(h, false);
  h.accessibility = true;
  // Nodes come from drawn frames, so accessibility is switched on first and the dialog gets 30
  // frames before its nodes are searched. If no label matches, nothing is clicked.
  for (int i = 0; i < 30; ++i) h.frame();
  for (const orvix_kit::runtime::A11yNode& n : h.ctx.accessibility_nodes()) {
    if (n.label == "System default input") {
      h.click(n.rect.centre());
      break;
    }
  }
}

}  // namespace rk_gallery
