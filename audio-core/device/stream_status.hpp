#pragma once
// Health of the output stream, shared by the output worker, the stream's
// callbacks and the user interface.
//
// `kind` is one atomic byte: the error callback and the worker store into it,
// the interface reads it every frame. The last message is guarded by a mutex
// that only the worker and the interface take (never the audio thread).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace audio_core {

enum StreamStatusKind : std::uint8_t {
  kStreamHealthy = 0,
  kStreamDeviceGone = 1,
  kStreamBackendError = 2,
  kStreamNoPlaybackClock = 3,
  kStreamClockCheckRunning = 4,
};

struct StreamStatus {
  std::atomic<std::uint8_t> kind{kStreamHealthy};
  // Output underruns the stream recovered from, counted on the audio thread.
  std::atomic<std::uint64_t> underruns{0};
  std::mutex message_mutex;
  std::optional<std::string> last_message;
};

using SharedStreamStatus = std::shared_ptr<StreamStatus>;

// Kind 4 when real-time scheduling was requested (the clock check runs),
// kind 0 otherwise; no message.
SharedStreamStatus make_stream_status(bool realtime_requested);

// The user-facing sentence for the status kind, none when healthy or while
// the clock check runs.
std::optional<std::string> stream_error_text(const StreamStatus& status);
// A copy of the last message, if any.
std::optional<std::string> stream_status_text(StreamStatus& status);
// Replaces the last message.
void record_stream_message(StreamStatus& status, std::string text);

// The stream's error callback: a device that went away sets kind 1, an
// underrun the stream recovered from is counted (the kind stays), every
// other stream error sets kind 2 (the error's own text is not kept).
// Real-time safe: atomic stores and one atomic increment.
enum class StreamErrorKind : std::uint8_t { DeviceNotAvailable, Backend, Underrun };
void note_stream_error(StreamStatus& status, StreamErrorKind kind);

// The warning line for underruns counted since the last one, none when no
// new underrun was counted: "output underruns: {new} in the last {s} s, {total} since the stream started".
std::optional<std::string> underrun_warning(std::uint64_t total, std::uint64_t reported, double seconds);

}  // namespace audio_core
