#pragma once
// Input capture: brings the bass from a capture device into the capture ring
// the block renderer reads, at the output stream's actual rate (no
// resampling). A thread named "rumble-kiln capture" sets the stream up and
// then only waits for its stop message; the stream's data callback converts
// each buffer to stereo f32 frames and pushes them.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "audio-core/device/backend.hpp"
#include "audio-core/worker/channel.hpp"
#include "base/expected.hpp"
#include "base/float_state.hpp"
#include "fx-core/stereo/stereo_frame.hpp"
#include "rumble-kiln-engine/infra/audio/session_error.hpp"
#include "rumble-kiln-engine/service/render/capture_clock.hpp"
#include "sync-core/channel/spsc/ring.hpp"

namespace engine::infra::audio {

using CaptureRing = sync_core::channel::SpscRing<fx_core::stereo::StereoFrame>;

inline constexpr const char* kCaptureThreadName = "rumble-kiln capture";

// One usable input configuration. Format codes: 0 f32, 1 i16, 2 i32, 3 u16.
struct InputRange {
  std::uint32_t min_rate = 0;
  std::uint32_t max_rate = 0;
  std::uint16_t channels = 0;
  std::uint8_t format_code = 0;
  bool operator==(const InputRange&) const = default;
};

// The accepted device formats in the device's order, others left out.
std::vector<InputRange> input_ranges_from(std::span<const audio_core::SupportedRange> ranges);

// Prefers float to 16-bit, 32-bit and offset 16-bit input, stereo to mono to
// wider layouts, then the higher minimum rate; the earlier range on ties.
std::optional<InputRange> choose_input_range(std::span<const InputRange> ranges, std::uint32_t rate);

namespace detail {
inline float input_to_float(float v) { return v; }
inline float input_to_float(std::int16_t v) { return static_cast<float>(v) / 32768.0f; }
inline float input_to_float(std::int32_t v) { return static_cast<float>(static_cast<double>(v) / 2147483648.0); }
inline float input_to_float(std::uint16_t v) { return (static_cast<float>(v) - 32768.0f) / 32768.0f; }
}  // namespace detail

// The capture data callback: whole frames of `samples` (n values, c
// channels) become stereo frames in chunks of 128; channel 0 is left,
// channel 1 right (left again for mono). Frames that do not fit the ring
// are dropped, a trailing partial frame skipped; returns the frames that
// went into the ring. Real-time safe; an audio
// entry point (flush-to-zero and denormals-are-zero for the conversion, the
// caller's floating-point state restored).
template <typename Sample>
std::size_t push_input_block(const Sample* samples, std::size_t n, std::uint16_t channels, CaptureRing& ring) {
  constexpr std::size_t kChunk = 128;
  const rk::FloatStateGuard float_state;
  const std::size_t c = channels == 0 ? 1 : channels;
  std::array<fx_core::stereo::StereoFrame, kChunk> frames;
  const std::size_t whole = n / c;
  std::size_t accepted = 0;
  for (std::size_t start = 0; start < whole; start += kChunk) {
    const std::size_t count = whole - start < kChunk ? whole - start : kChunk;
    for (std::size_t f = 0; f < count; ++f) {
      const Sample* frame = samples + (start + f) * c;
      const float left = detail::input_to_float(frame[0]);
      frames[f] = {left, c >= 2 ? detail::input_to_float(frame[1]) : left};
    }
    accepted += ring.push(frames.data(), count);
  }
  return accepted;
}

struct CaptureHandle {
  audio_core::channel::Sender<int> stop;
  std::thread thread;
  // Set by the capture thread as its very last step.
  std::shared_ptr<std::atomic<bool>> finished;
};

// What the capture shares with the rest of the session besides its ring.
struct CaptureLinks {
  // The output stream's period: the capture asks the device for the same
  // (0: the device's default).
  std::uint32_t period_frames = 0;
  // The output stream's status: a stream that has stopped for good (device
  // gone, no playback clock) stops the capture too. Null: never.
  audio_core::SharedStreamStatus output_status;
  // Told the capture stream's period once it runs and the time of every
  // push (the renderer holds its backlog from them). Null: not told.
  std::shared_ptr<service::render::CaptureClock> clock;
};

// Starts the capture thread and waits for it to report. `host` defaults to
// this machine's ALSA.
rk::expected<CaptureHandle, AudioSessionError> capture_thread_start(const std::optional<std::string>& name,
                                                                    std::uint32_t sample_rate,
                                                                    std::shared_ptr<CaptureRing> ring,
                                                                    audio_core::AudioHost* host = nullptr,
                                                                    CaptureLinks links = {});

// True once the output stream has stopped for good: its device went away
// or it consumed samples without a playback clock.
bool output_stopped_for_good(const audio_core::StreamStatus& status);

// Sends the stop message; the thread closes the stream within its next
// 50 ms step (as it does by itself when the output stopped for good) and is
// joined once it has, waiting for that until `join_until` (then detached).
void stop_capture(CaptureHandle handle, std::chrono::steady_clock::time_point join_until = {});

}  // namespace engine::infra::audio
