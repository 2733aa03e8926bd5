#pragma once
// The audio I/O layer the device layer runs on: hosts list devices, devices
// report formats and open output streams that call a data callback with one
// interleaved buffer in the device's format. The ALSA implementation lives
// in alsa_backend.*; tests put fake backends behind the same interface.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio-core/device/sample_format.hpp"
#include "audio-core/device/stream_status.hpp"
#include "base/expected.hpp"

namespace audio_core {

// A range of buffer sizes in frames, or unknown.
struct BufferSizeRange {
  bool known = false;
  std::uint32_t min = 0;
  std::uint32_t max = 0;
};

struct StreamFormat {
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 48000;
  BufferSizeRange buffer{};
  SampleFormat format = SampleFormat::F32;
};

struct SupportedRange {
  std::uint32_t min_rate = 0;
  std::uint32_t max_rate = 0;
  std::uint16_t channels = 0;
  BufferSizeRange buffer{};
  SampleFormat format = SampleFormat::F32;
};

struct StreamConfig {
  std::uint16_t channels = 2;
  std::uint32_t sample_rate = 48000;
  std::optional<std::uint32_t> fixed_buffer_frames;  // none: the device's default
};

// Called on the stream's audio thread with `samples` interleaved values of
// the stream's format. Must not allocate or block.
using DataCallback = std::function<void(void* buffer, std::size_t samples)>;
using ErrorCallback = std::function<void(StreamErrorKind)>;

class OutputStream {
 public:
  virtual ~OutputStream() = default;  // stops the audio thread, closes the device
  virtual void play() = 0;            // result ignored by callers
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  virtual std::string name() const = 0;
  virtual rk::expected<StreamFormat, std::string> default_output_format() = 0;
  virtual rk::expected<std::vector<SupportedRange>, std::string> supported_output_ranges() = 0;
  // The error text is the I/O layer's own.
  virtual rk::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(const StreamConfig& config,
                                                                                       SampleFormat format,
                                                                                       DataCallback data,
                                                                                       ErrorCallback error) = 0;
};

// Called on the capture stream's audio thread with `samples` interleaved
// values of the stream's format, and with (nullptr, 0) after the stream
// recovered from an overrun: the frames that come next do not follow the
// last ones. Must not allocate or block.
using InputCallback = std::function<void(const void* buffer, std::size_t samples)>;

class InputStream {
 public:
  virtual ~InputStream() = default;  // stops the audio thread, closes the device
  virtual void play() = 0;
  // Frames per data callback as the device set them (0: unknown).
  virtual std::uint32_t period_frames() const { return 0; }
};

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  virtual std::string name() const = 0;
  virtual rk::expected<std::vector<SupportedRange>, std::string> supported_input_ranges() = 0;
  // Opens with a period of `period_frames` (and a buffer of two periods)
  // when given and the device accepts it, else with the device's default
  // buffer size.
  virtual rk::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(
      std::uint16_t channels, std::uint32_t sample_rate, SampleFormat format,
      std::optional<std::uint32_t> period_frames, InputCallback data) = 0;
};

class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // The platform's default input device, if it has one.
  virtual std::unique_ptr<InputDevice> default_input_device() { return nullptr; }
  // Every device the platform enumerates, as capture candidates.
  virtual rk::expected<std::vector<std::unique_ptr<InputDevice>>, std::string> input_devices() {
    return std::vector<std::unique_ptr<InputDevice>>{};
  }
  // The platform's default output device, if it has one.
  virtual std::unique_ptr<OutputDevice> default_output_device() = 0;
  // Every device the platform enumerates, in enumeration order; not yet
  // filtered for output capability.
  virtual rk::expected<std::vector<std::unique_ptr<OutputDevice>>, std::string> devices() = 0;
  virtual bool is_hardware_pcm(const std::string& name) = 0;
};

// The ALSA host of this machine.
AudioHost& alsa_host();

}  // namespace audio_core
