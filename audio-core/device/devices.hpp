#pragma once
// Output device listing and lookup for the settings panel and the output
// worker, and the stream format for a requested rate.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio-core/device/backend.hpp"
#include "audio-core/error.hpp"
#include "base/expected.hpp"

namespace audio_core {

struct OutputDeviceEntry {
  std::string name;
  bool is_default = false;
  bool operator==(const OutputDeviceEntry&) const = default;
};

// Output-capable devices (at least one readable output configuration) plus
// the default device; blank names dropped, duplicates removed, the default
// first and the rest in byte order.
rk::expected<std::vector<OutputDeviceEntry>, AudioCoreError> list_output_devices(AudioHost& host);
rk::expected<std::vector<OutputDeviceEntry>, AudioCoreError> list_output_devices();

// The default device when `name` is none, else the first output-capable
// device whose name matches byte for byte.
rk::expected<std::unique_ptr<OutputDevice>, AudioCoreError> find_output_device(AudioHost& host,
                                                                               const std::optional<std::string>& name);

rk::expected<StreamFormat, AudioCoreError> output_format_for_rate(OutputDevice& device,
                                                                  std::optional<std::uint32_t> rate);

// True for a PCM of type "hw", or a "plug" whose slave PCM is of type "hw".
bool is_hardware_pcm(const std::string& name);

}  // namespace audio_core
