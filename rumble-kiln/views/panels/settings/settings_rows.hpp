#pragma once
// What the settings dialog's rows show and queue, apart from their drawing:
// the device option lists and selections, the rate and buffer segments with
// the latency hint, the running-audio chip's text and the appearance word
// the Theme and Accent rows produce.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvix-kit/i18n/catalog_language.hpp"
#include "rumble-kiln/application/audio/controller.hpp"
#include "rumble-kiln/state/stored_settings.hpp"

namespace rumble_kiln::views::panels::settings {

using orvix_kit::i18n::CatalogLanguage;

inline constexpr std::array<std::uint32_t, 5> kSampleRates{44100, 48000, 88200, 96000, 192000};
inline constexpr std::array<std::uint32_t, 5> kBufferSizes{64, 128, 256, 512, 1024};
// The accent presets in the order of the Accent row: Teal, Blue, Amber, Graphite.
inline constexpr std::array<std::uint8_t, 4> kAccentOrder{1, 0, 2, 3};

struct DeviceOption {
  std::string label;
  std::optional<std::string> detail;
};

// The system-default option (with its detail) first, then one option per
// device name in list order.
std::vector<DeviceOption> build_device_options(std::span<const std::string> names, std::string_view default_label,
                                               std::string_view detail);
// 0 for no request, an empty list or a name not listed; else 1 + the
// position of the first name equal byte for byte.
std::size_t selected_device_index(const std::optional<std::string>& requested, std::span<const std::string> names);
// What choosing option k of a device row requests: none for 0, else the
// (k-1)-th name.
std::optional<std::string> device_choice(std::size_t option, std::span<const std::string> names);

// The segment of a rate (48000 when not listed) and of a buffer size (256).
std::size_t sample_rate_index(std::uint32_t rate_hz);
std::size_t buffer_size_index(std::uint32_t frames);

// "44100 Hz" … in the language.
std::vector<std::string> sample_rate_labels(CatalogLanguage language);
// "64" … "1024".
std::vector<std::string> buffer_size_labels();

// "21.3 ms at 48000 Hz." from the requested values as they are: the
// input-to-output latency of the live path at that buffer size.
std::string buffer_latency_hint(CatalogLanguage language, std::uint32_t rate_hz, std::uint32_t frames);

// The chip under the audio rows: none while no audio runs; "Applying device
// settings…" while the request differs from what the session started with;
// else device, rate, frames and latency of the running session.
std::optional<std::string> running_audio_text(CatalogLanguage language, const application::AudioSettings& requested,
                                              const std::optional<application::AppliedAudio>& running);

// The segment of the Theme row (mode 0, 1, 2; anything else 0) and of the
// Accent row (position in kAccentOrder; 0 when not found).
std::size_t theme_index(state::PackedAppearance appearance);
std::size_t accent_index(state::PackedAppearance appearance);
// The word after the two rows chose their segments: mode and accent bytes
// replaced, density and reduced motion carried over.
state::PackedAppearance appearance_with(state::PackedAppearance appearance, std::size_t theme_segment,
                                        std::size_t accent_segment);

}  // namespace rumble_kiln::views::panels::settings
