/*
 * Turns what an AudioHost enumerates into a device list, a device found by name, and a stream
 * format for a requested rate. Listing and lookup by name share one filter, output_capable, while
 * the default device bypasses it in both. Host errors come back as AudioCoreError with the host's
 * text appended.
 */
#include "audio-core/device/devices.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace audio_core {

namespace {

// With the ALSA backend this opens the PCM, so one that cannot be opened at that moment counts as
// not capable.
bool output_capable(OutputDevice& device) {
  auto ranges = device.supported_output_ranges();
  return ranges && !ranges->empty();
}

// An empty name is blank too, since all_of holds for an empty range.
bool blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

}  // namespace

rk::expected<std::vector<OutputDeviceEntry>, AudioCoreError> list_output_devices(AudioHost& host) {
  std::optional<std::string> default_name;
  if (auto d = host.default_output_device()) default_name = d->name();
  auto devices = host.devices();
  if (!devices) return rk::unexpected(AudioCoreError::device("could not enumerate output devices: " + devices.error()));
  std::vector<std::string> names;
  for (auto& device : *devices)
    if (output_capable(*device)) names.push_back(device->name());
  // Added without the capability test, and possibly for the second time; the sort and unique below
  // merge the two.
  if (default_name) names.push_back(*default_name);
  std::erase_if(names, blank);
  // unique drops only adjacent equals, so the sort has to come first.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::vector<OutputDeviceEntry> entries;
  for (auto& n : names) entries.push_back({n, default_name && n == *default_name});
  // Stable, so the others keep their byte order: a, b, c with default b becomes b, a, c.
  std::stable_partition(entries.begin(), entries.end(), [](const OutputDeviceEntry& e) { return e.is_default; });
  return entries;
}

rk::expected<std::vector<OutputDeviceEntry>, AudioCoreError> list_output_devices() {
  return list_output_devices(alsa_host());
}

rk::expected<std::unique_ptr<OutputDevice>, AudioCoreError> find_output_device(AudioHost& host,
                                                                               const std::optional<std::string>& name) {
  if (!name) {
    auto d = host.default_output_device();
    if (!d) return rk::unexpected(AudioCoreError::device("no default output device available"));
    return d;
  }
  auto devices = host.devices();
  if (!devices) return rk::unexpected(AudioCoreError::device("could not enumerate output devices: " + devices.error()));
  std::vector<std::string> seen;
  for (auto& device : *devices) {
    if (!output_capable(*device)) continue;
    // Moves the device out of the local list; the others are destroyed on return.
    if (device->name() == *name) return std::move(device);
    // The cap bounds the error text only; the search still goes through every device.
    if (seen.size() < 8) seen.push_back(device->name());
  }
  if (seen.empty()) return rk::unexpected(AudioCoreError::device(fmt::format("output device not found: {}", *name)));
  return rk::unexpected(AudioCoreError::device(
      fmt::format("output device not found: {}; available output devices: {}", *name, fmt::join(seen, ", "))));
}

rk::expected<StreamFormat, AudioCoreError> output_format_for_rate(OutputDevice& device,
                                                                  std::optional<std::uint32_t> rate) {
  auto def = device.default_output_format();
  if (!def) return rk::unexpected(AudioCoreError::device("could not read the default output format: " + def.error()));
  // From here on a rate that cannot be met yields the default format, not an error, so callers
  // must read sample_rate from the result.
  if (!rate || *rate == def->sample_rate) return *def;
  auto ranges = device.supported_output_ranges();
  if (!ranges) return *def;
  const SupportedRange* pick = nullptr;
  for (const auto& r : *ranges)
    if (r.min_rate <= *rate && *rate <= r.max_rate && r.channels == def->channels && r.format == def->format) {
      pick = &r;
      break;
    }
  // No range keeps the default's channels and format, so the rate wins: with a 48000 Hz stereo F32
  // default and 44100 offered only as stereo I16, the result is 44100 stereo I16.
  if (!pick)
    for (const auto& r : *ranges)
      if (r.min_rate <= *rate && *rate <= r.max_rate) {
        pick = &r;
        break;
      }
  if (!pick) return *def;
  return StreamFormat{pick->channels, *rate, pick->buffer, pick->format};
}

bool is_hardware_pcm(const std::string& name) { return alsa_host().is_hardware_pcm(name); }

}  // namespace audio_core
