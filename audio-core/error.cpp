#include "audio-core/error.hpp"

#include <fmt/format.h>

namespace audio_core {

std::string AudioCoreError::text() const {
  switch (kind) {
    case Kind::Device: return fmt::format("audio device error: {}", message);
    case Kind::Stream: return fmt::format("audio stream error: {}", message);
    case Kind::StartTimeout: return fmt::format("audio stream start timed out after {} ms", timeout_ms);
  }
  return {};
}

}  // namespace audio_core
