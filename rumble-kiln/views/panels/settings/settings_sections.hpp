#pragma once
// The settings dialog's body: the Audio, Appearance and About cards with
// their rows. Every row draws at its region's top left and returns the
// response whose rect is the space it took; the sections return the height
// they used. The rows change nothing themselves: they queue actions, except
// the language row, which the kit switches at once. GUI thread only.
#include <optional>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::panels::settings {

using orvix_kit::components::ControlResponse;
using orvix_kit::runtime::Region;

// What the body reads in a frame.
struct SettingsView {
  bool embedded = false;
  const application::AudioSettings& requested;
  const application::audio::AudioDeviceLists& devices;
  const std::optional<application::AppliedAudio>& running;
  state::PackedAppearance appearance = 0;
};

ControlResponse draw_input_device_row(Region& region, const application::AudioSettings& requested,
                                      const application::audio::AudioDeviceLists& devices,
                                      application::ActionQueue& actions);
ControlResponse draw_output_device_row(Region& region, const application::AudioSettings& requested,
                                       const application::audio::AudioDeviceLists& devices,
                                       application::ActionQueue& actions);
ControlResponse draw_sample_rate_row(Region& region, const application::AudioSettings& requested,
                                     application::ActionQueue& actions);
ControlResponse draw_buffer_latency_row(Region& region, const application::AudioSettings& requested,
                                        application::ActionQueue& actions);
// The running session's chip; draws nothing (an empty rect at the region's
// top left) while no audio runs.
ControlResponse draw_running_audio_chip(Region& region, const application::AudioSettings& requested,
                                        const std::optional<application::AppliedAudio>& running);
// The plug-in editor's one audio row: the host owns devices, rate and buffer.
ControlResponse draw_host_audio_row(Region& region);
// Theme, a separator and Accent; one SetAppearance when either changed.
ControlResponse draw_appearance_section(Region& region, state::PackedAppearance appearance,
                                        application::ActionQueue& actions);
// The interface language chooser, or the host-locked row when the host fixes
// the language.
ControlResponse draw_language_row(Region& region);

// The cards' bodies.
float settings_audio_section(Region& region, const SettingsView& view, application::ActionQueue& actions);
float settings_appearance_section(Region& region, state::PackedAppearance appearance,
                                  application::ActionQueue& actions);
// The three headed cards, 6 points apart.
float draw_settings_sections(Region& region, const SettingsView& view, application::ActionQueue& actions);

}  // namespace rumble_kiln::views::panels::settings
