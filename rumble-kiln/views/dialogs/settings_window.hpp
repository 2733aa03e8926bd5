#pragma once
// The settings dialog: devices, sample rate and buffer (the plug-in editor:
// one host-managed row), theme, accent and language, and the way to the
// about dialog, in the application's modal frame. It keeps no state: it is
// drawn in every frame the settings-open flag is set and queues
// SetSettingsOpen(false) when the user closes it. GUI thread only.
#include <optional>
#include <string_view>

#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"
#include "rumble-kiln/views/shell/modal_frame.hpp"

namespace rumble_kiln::views::dialogs {

// The modal frame's description in a language (the subtitle by the
// embedded flag).
shell::ModalSpec settings_modal_spec(orvix_kit::i18n::CatalogLanguage language, bool embedded);

void draw_settings_window(orvix_kit::runtime::Region& root, bool settings_open, bool embedded,
                          const application::AudioSettings& requested,
                          const application::audio::AudioDeviceLists& devices,
                          const std::optional<application::AppliedAudio>& running, state::PackedAppearance appearance,
                          application::ActionQueue& actions);

}  // namespace rumble_kiln::views::dialogs
