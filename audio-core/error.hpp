#pragma once
// Error value of the audio device layer and the output worker.
#include <cstdint>
#include <string>
#include <variant>

namespace audio_core {

struct AudioCoreError {
  enum class Kind : std::uint8_t { Device, Stream, StartTimeout };
  Kind kind = Kind::Device;
  std::string message;           // Device / Stream
  std::uint64_t timeout_ms = 0;  // StartTimeout

  static AudioCoreError device(std::string text) { return {Kind::Device, std::move(text), 0}; }
  static AudioCoreError stream(std::string text) { return {Kind::Stream, std::move(text), 0}; }
  static AudioCoreError start_timeout(std::uint64_t ms) { return {Kind::StartTimeout, {}, ms}; }

  // The finished sentence shown to the user.
  std::string text() const;
};

}  // namespace audio_core
