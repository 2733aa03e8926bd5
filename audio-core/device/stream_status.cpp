#include "audio-core/device/stream_status.hpp"

#include <fmt/format.h>

namespace audio_core {

SharedStreamStatus make_stream_status(bool realtime_requested) {
  auto status = std::make_shared<StreamStatus>();
  status->kind.store(realtime_requested ? kStreamClockCheckRunning : kStreamHealthy);
  return status;
}

std::optional<std::string> stream_error_text(const StreamStatus& status) {
  switch (status.kind.load(std::memory_order_relaxed)) {
    case kStreamHealthy:
    case kStreamClockCheckRunning: return std::nullopt;
    case kStreamDeviceGone: return std::string("audio output device is no longer available");
    case kStreamBackendError: return std::string("audio output backend reported a stream error");
    case kStreamNoPlaybackClock:
      return std::string("audio output device is consuming samples without a playback clock");
    default: return std::string("audio output stream reported an unknown error");
  }
}

std::optional<std::string> stream_status_text(StreamStatus& status) {
  std::lock_guard lock(status.message_mutex);
  return status.last_message;
}

void record_stream_message(StreamStatus& status, std::string text) {
  std::lock_guard lock(status.message_mutex);
  status.last_message = std::move(text);
}

void note_stream_error(StreamStatus& status, StreamErrorKind kind) {
  if (kind == StreamErrorKind::Underrun) {
    status.underruns.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  status.kind.store(kind == StreamErrorKind::DeviceNotAvailable ? kStreamDeviceGone : kStreamBackendError,
                    std::memory_order_relaxed);
}

std::optional<std::string> underrun_warning(std::uint64_t total, std::uint64_t reported, double seconds) {
  if (total <= reported) return std::nullopt;
  return fmt::format("output underruns: {} in the last {:.0f} s, {} since the stream started", total - reported,
                     seconds, total);
}

}  // namespace audio_core
