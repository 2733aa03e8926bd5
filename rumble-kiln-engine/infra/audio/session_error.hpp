#pragma once
// The error of an audio session start and of input capture.
#include <cstdint>
#include <string>

namespace engine::infra::audio {

struct AudioSessionError {
  enum class Kind : std::uint8_t { Unavailable = 0, StartFailed = 1, DeviceFailed = 2 };
  Kind kind = Kind::StartFailed;
  std::string message;

  static AudioSessionError unavailable(std::string m) { return {Kind::Unavailable, std::move(m)}; }
  static AudioSessionError start_failed(std::string m) { return {Kind::StartFailed, std::move(m)}; }
  static AudioSessionError device_failed(std::string m) { return {Kind::DeviceFailed, std::move(m)}; }

  // "no audio device matches `{}`", "audio stream could not start: {}",
  // "audio device reported: {}".
  std::string text() const;
};

}  // namespace engine::infra::audio
