/*
 * Converts between stored settings and what the settings rows show: option lists, selected indexes
 * and localized text. Indexes and labels are built from the same arrays in the same order, so an
 * index found here points at the matching label. Lookups replace values they don't know with a
 * fallback entry instead of failing. Nothing is kept between calls, so the functions can be called
 * in any order.
 */
#include "rumble-kiln-engine/service/render/block_renderer.hpp"
#include "rumble-kiln/views/panels/settings/settings_rows.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "orvix-studio-kit/i18n/value_format.hpp"

namespace rumble_kiln::views::panels::settings {

namespace {

namespace sk = orvix_studio_kit::i18n;

template <std::size_t N>
std::size_t index_or(const std::array<std::uint32_t, N>& list, std::uint32_t value, std::size_t fallback) {
  // The fallback is returned unchecked, so it must itself be a valid index of the list.
  const auto it = std::find(list.begin(), list.end(), value);
  return it == list.end() ? fallback : static_cast<std::size_t>(it - list.begin());
}

std::string hz_text(const sk::Catalog& catalog, std::uint32_t rate_hz) {
  return sk::format_value_with_unit(catalog, std::to_string(rate_hz) + " Hz");
}

// frames × 1000 ÷ rate in single precision, one decimal, " ms". A 0 Hz
// rate gives "inf ms" (or "NaN ms" for no frames either).
std::string ms_text(const sk::Catalog& catalog, std::uint32_t frames, std::uint32_t rate_hz) {
  const float ms = static_cast<float>(frames) * 1000.0f / static_cast<float>(rate_hz);
  char buf[48];
  // Handled apart because printf writes NaN in lower case and may add a sign. The largest finite
  // result, about 4.3 trillion ms, fits the buffer easily.
  if (std::isnan(ms)) {
    std::snprintf(buf, sizeof buf, "NaN ms");
  } else {
    std::snprintf(buf, sizeof buf, "%.1f ms", static_cast<double>(ms));
  }
  return sk::format_value_with_unit(catalog, buf);
}

}  // namespace

std::vector<DeviceOption> build_device_options(std::span<const std::string> names, std::string_view default_label,
                                               std::string_view detail) {
  std::vector<DeviceOption> options;
  options.reserve(names.size() + 1);
  // The default entry comes first, which shifts each device by one: names[i] is option i + 1.
  // selected_device_index and device_choice rely on this shift.
  options.push_back({std::string(default_label), std::string(detail)});
  for (const std::string& n : names) options.push_back({n, std::nullopt});
  return options;
}

std::size_t selected_device_index(const std::optional<std::string>& requested, std::span<const std::string> names) {
  if (!requested) return 0;
  const auto it = std::find(names.begin(), names.end(), *requested);
  // With names A and B, a request for B gives 2. A device that is no longer listed shows as the
  // default, and of two equal names the first is chosen.
  return it == names.end() ? 0 : static_cast<std::size_t>(it - names.begin()) + 1;
}

std::optional<std::string> device_choice(std::size_t option, std::span<const std::string> names) {
  // The default and an index beyond the list both mean no named device. Otherwise the shift is
  // undone: option 2 returns names[1].
  if (option == 0 || option > names.size()) return std::nullopt;
  return names[option - 1];
}

// A rate outside the list selects the second entry, and an unlisted buffer size below selects the
// third, so a segment is always marked.
std::size_t sample_rate_index(std::uint32_t rate_hz) { return index_or(kSampleRates, rate_hz, 1); }
std::size_t buffer_size_index(std::uint32_t frames) { return index_or(kBufferSizes, frames, 2); }

std::vector<std::string> sample_rate_labels(CatalogLanguage language) {
  const sk::Catalog catalog = sk::product_catalog(language);
  std::vector<std::string> labels;
  for (std::uint32_t r : kSampleRates) labels.push_back(hz_text(catalog, r));
  return labels;
}

std::vector<std::string> buffer_size_labels() {
  std::vector<std::string> labels;
  for (std::uint32_t f : kBufferSizes) labels.push_back(std::to_string(f));
  return labels;
}

std::string buffer_latency_hint(CatalogLanguage language, std::uint32_t rate_hz, std::uint32_t frames) {
  const sk::Catalog catalog = sk::product_catalog(language);
  // What the player will get: the output buffer and the capture backlog
  // held for a capture period of the same size (the chain's own delay comes
  // with the voice and shows in the status bar).
  const auto live = static_cast<std::uint32_t>(engine::service::render::live_latency_frames(frames, frames, 0));
  const std::string delay = ms_text(catalog, live, rate_hz);
  const std::string rate = hz_text(catalog, rate_hz);
  const std::array args{orvix_kit::i18n::TemplateArg{"delay", delay}, orvix_kit::i18n::TemplateArg{"rate", rate}};
  return orvix_kit::i18n::format_template(sk::product_catalog_lookup(language, "{delay} at {rate}."), args);
}

std::optional<std::string> running_audio_text(CatalogLanguage language, const application::AudioSettings& requested,
                                              const std::optional<application::AppliedAudio>& running) {
  // Without a running session there is nothing to describe, and this must be settled before
  // running is dereferenced below.
  if (!running) return std::nullopt;
  // Rates, sizes and both names compared, a missing name equal only to a
  // missing one.
  if (requested != running->settings) {
    return std::string(sk::product_catalog_lookup(language, "Applying device settings\u2026"));
  }
  const sk::Catalog catalog = sk::product_catalog(language);
  // The figures shown are what the device really runs at, which can differ from the request: 480
  // frames granted for 512 requested reads as 480.
  const std::string value = std::to_string(running->actual_buffer);
  const std::array args{orvix_kit::i18n::TemplateArg{"value", value}};
  const std::string frames =
      orvix_kit::i18n::format_template(sk::product_catalog_lookup(language, "{value} frames"), args);
  // A rate of 0 is replaced by 1 only for the division, which avoids "inf ms"; the Hz text still
  // shows 0.
  return running->device_name + " \u00b7 " + hz_text(catalog, running->actual_rate) + " \u00b7 " + frames + " (" +
         ms_text(catalog, running->actual_buffer, running->actual_rate == 0 ? 1 : running->actual_rate) + ")";
}

std::size_t theme_index(state::PackedAppearance appearance) {
  const std::uint8_t mode = state::appearance_mode(appearance);
  // Modes above 2 have no segment and show as the first.
  return mode <= 2 ? mode : 0;
}

std::size_t accent_index(state::PackedAppearance appearance) {
  const auto it = std::find(kAccentOrder.begin(), kAccentOrder.end(), state::appearance_accent(appearance));
  // Gives the accent's position in kAccentOrder, not its stored code; an unknown code shows as the
  // first.
  return it == kAccentOrder.end() ? 0 : static_cast<std::size_t>(it - kAccentOrder.begin());
}

state::PackedAppearance appearance_with(state::PackedAppearance appearance, std::size_t theme_segment,
                                        std::size_t accent_segment) {
  // Both segments are clamped to the last valid choice, so an index past the end cannot read
  // outside kAccentOrder.
  const auto mode = static_cast<std::uint8_t>(std::min<std::size_t>(theme_segment, 2));
  const std::uint8_t accent = kAccentOrder[std::min(accent_segment, kAccentOrder.size() - 1)];
  // Keeps the low 16 bits and puts the mode in bits 16 to 23 and the accent in bits 24 to 31:
  // 0x1234 with mode 2 and accent code 3 becomes 0x03021234. The casts come before the shifts
  // because an 8-bit value would be promoted to int, where a large accent code could reach the
  // sign bit.
  return (appearance & 0x0000ffffu) | static_cast<state::PackedAppearance>(mode) << 16 |
         static_cast<state::PackedAppearance>(accent) << 24;
}

}  // namespace rumble_kiln::views::panels::settings
