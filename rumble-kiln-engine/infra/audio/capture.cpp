/*
 * Runs the capture side of a session on one thread that opens the input stream, reports the result
 * once, and keeps the stream alive until told to stop. Samples don't pass through that thread: the
 * stream's callback converts each buffer, pushes it into the shared ring and records the push on
 * the capture clock. Starting blocks the caller until the report arrives, so a returned handle
 * means the stream opened. The stop channel, the finished flag and the output stream's status are
 * what tie the thread to the rest of the session.
 */
#include "rumble-kiln-engine/infra/audio/capture.hpp"

#include <pthread.h>

#include <chrono>
#include <tuple>

#include <fmt/format.h>

#include "audio-core/worker/output_worker.hpp"

namespace engine::infra::audio {

namespace {

using audio_core::SampleFormat;

// The code doubles as a preference rank in choose_input_range, where the smaller wins, so
// renumbering changes which format is picked. It must also stay the inverse of format_of. An empty
// result makes input_ranges_from leave the range out.
std::optional<std::uint8_t> format_code(SampleFormat f) {
  switch (f) {
    case SampleFormat::F32: return 0;
    case SampleFormat::I16: return 1;
    case SampleFormat::I32: return 2;
    case SampleFormat::U16: return 3;
    default: return std::nullopt;
  }
}

SampleFormat format_of(std::uint8_t code) {
  switch (code) {
    case 1: return SampleFormat::I16;
    case 2: return SampleFormat::I32;
    case 3: return SampleFormat::U16;
    default: return SampleFormat::F32;
  }
}

// The capture data callback for one sample type.
template <typename Sample>
audio_core::InputCallback input_callback(std::shared_ptr<CaptureRing> ring, std::uint16_t channels,
                                         std::shared_ptr<service::render::CaptureClock> clock) {
  return [ring = std::move(ring), channels, clock = std::move(clock)](const void* buffer, std::size_t n) {
    if (buffer == nullptr) {  // the device dropped frames: a hole after the last ones pushed
      if (clock) service::render::capture_clock_lost(*clock);
      return;
    }
    // n counts single samples over all channels, not frames. With n = 960 and 2 channels, 480
    // frames are offered; if the ring has room for only 400, accepted is 400 and the clock is told
    // both numbers.
    const std::size_t accepted = push_input_block(static_cast<const Sample*>(buffer), n, channels, *ring);
    if (clock) service::render::capture_clock_pushed(*clock, n / (channels == 0 ? 1 : channels), accepted);
  };
}

bool input_capable(audio_core::InputDevice& device) {
  auto ranges = device.supported_input_ranges();
  return ranges && !ranges->empty();
}

// A given name never falls back to the default device: it matches exactly or the call fails. Only
// an absent name selects the default.
rk::expected<std::unique_ptr<audio_core::InputDevice>, AudioSessionError> find_input_device(
    audio_core::AudioHost& host, const std::optional<std::string>& name) {
  if (!name) {
    auto d = host.default_input_device();
    if (!d) return rk::unexpected(AudioSessionError::unavailable("default input"));
    return d;
  }
  auto devices = host.input_devices();
  if (!devices)
    return rk::unexpected(
        AudioSessionError::device_failed(fmt::format("A backend-specific error has occurred: {}", devices.error())));
  // Capability is tested before the name, so a device that shares the name but offers no input
  // ranges is passed over and the search goes on.
  for (auto& d : *devices)
    if (input_capable(*d) && d->name() == *name) return std::move(d);
  return rk::unexpected(AudioSessionError::unavailable(*name));
}

struct OpenedCapture {
  std::unique_ptr<audio_core::InputStream> stream;
};

rk::expected<OpenedCapture, AudioSessionError> open_capture(audio_core::AudioHost& host,
                                                            const std::optional<std::string>& name, std::uint32_t rate,
                                                            std::shared_ptr<CaptureRing> ring,
                                                            const CaptureLinks& links) {
  auto device = find_input_device(host, name);
  if (!device) return rk::unexpected(device.error());
  auto supported = (*device)->supported_input_ranges();
  if (!supported)
    return rk::unexpected(AudioSessionError::device_failed(fmt::format("input capabilities: {}", supported.error())));
  const auto ranges = input_ranges_from(*supported);
  auto range = choose_input_range(ranges, rate);
  if (!range)
    return rk::unexpected(
        AudioSessionError::unavailable(fmt::format("{} does not offer a {} Hz audio input this product can read ({})",
                                                   (*device)->name(), rate, "f32, i16, i32, u16")));
  const std::uint16_t channels = range->channels;
  audio_core::InputCallback data;
  // The sample type of the callback must agree with the format passed to build_input_stream below,
  // because the callback casts an untyped buffer. Both come from the same format_code, with 0
  // falling to the float default in each switch.
  switch (range->format_code) {
    case 1: data = input_callback<std::int16_t>(ring, channels, links.clock); break;
    case 2: data = input_callback<std::int32_t>(ring, channels, links.clock); break;
    case 3: data = input_callback<std::uint16_t>(ring, channels, links.clock); break;
    default: data = input_callback<float>(ring, channels, links.clock);
  }
  std::optional<std::uint32_t> period;
  // An empty period leaves the choice to the device; a zero in the links is turned into that here
  // rather than passed on as a request for 0 frames.
  if (links.period_frames > 0) period = links.period_frames;
  auto stream = (*device)->build_input_stream(channels, rate, format_of(range->format_code), period, std::move(data));
  if (!stream) return rk::unexpected(AudioSessionError::start_failed(fmt::format("input stream: {}", stream.error())));
  (*stream)->play();
  return OpenedCapture{std::move(*stream)};
}

}  // namespace

std::vector<InputRange> input_ranges_from(std::span<const audio_core::SupportedRange> ranges) {
  std::vector<InputRange> out;
  for (const auto& r : ranges)
    if (auto code = format_code(r.format)) out.push_back({r.min_rate, r.max_rate, r.channels, *code});
  return out;
}

std::optional<InputRange> choose_input_range(std::span<const InputRange> ranges, std::uint32_t rate) {
  std::optional<InputRange> best;
  auto rank = [](const InputRange& r) {
    // Lower is better: 2 channels give 0, 1 gives 1, 3 gives 2 and 4 gives 3, so wider layouts
    // rank by how many channels would go unused.
    const std::uint32_t channel_rank = r.channels == 2 ? 0u : (r.channels == 1 ? 1u : r.channels - 1u);
    // The tuple compares left to right, so format outweighs layout and layout outweighs rate.
    // Negation makes the higher minimum win: -48000 sorts before -44100. The signed 64-bit cast
    // comes first because negating the unsigned value would wrap.
    return std::tuple{r.format_code, channel_rank, -static_cast<std::int64_t>(r.min_rate)};
  };
  for (const auto& r : ranges) {
    if (r.channels < 1 || r.min_rate > rate || rate > r.max_rate) continue;
    if (!best || rank(r) < rank(*best)) best = r;
  }
  return best;
}

rk::expected<CaptureHandle, AudioSessionError> capture_thread_start(const std::optional<std::string>& name,
                                                                    std::uint32_t sample_rate,
                                                                    std::shared_ptr<CaptureRing> ring,
                                                                    audio_core::AudioHost* host_ptr,
                                                                    CaptureLinks links) {
  namespace ch = audio_core::channel;
  audio_core::AudioHost& host = host_ptr ? *host_ptr : audio_core::alsa_host();
  auto [ready_tx, ready_rx] = ch::make_channel<std::optional<AudioSessionError>>(1);
  auto [stop_tx, stop_rx] = ch::make_channel<int>(1);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    thread = std::thread([name, sample_rate, ring = std::move(ring), &host, ready = std::move(ready_tx),
                          stop = std::move(stop_rx), finished, links = std::move(links)]() mutable {
      pthread_setname_np(pthread_self(), "rumble-kiln cap");  // the kernel keeps 15 bytes
      {
        // These locals and the opened stream live in the inner scope, so the stream is closed and
        // both channel ends are gone before finished is set. Whoever sees the flag true can rely
        // on the device having been released.
        auto my_ready = std::move(ready);
        auto my_stop = std::move(stop);
        auto opened = open_capture(host, name, sample_rate, std::move(ring), links);
        if (!opened) {
          (void)my_ready.send(opened.error());
        } else {
          // Stored before the success report, so the period is already readable when
          // capture_thread_start returns.
          if (links.clock) links.clock->period_frames.store(opened->stream->period_frames());
          (void)my_ready.send(std::nullopt);
          for (;;) {
            auto msg = my_stop.recv_timeout(std::chrono::milliseconds(50));
            // A timeout is the one error that keeps the loop going. A disconnected channel counts
            // as a stop, so the thread also ends when its handle's sender is merely dropped.
            if (msg || msg.error() == ch::RecvError::Disconnected) break;
            if (links.output_status && output_stopped_for_good(*links.output_status)) break;
          }
          // Takes the capture's share out of the latency the session shows once no stream is
          // running.
          if (links.clock) links.clock->period_frames.store(0);
        }
      }
      finished->store(true);
    });
  } catch (const std::system_error& e) {
    return rk::unexpected(AudioSessionError::start_failed(fmt::format("capture thread: {}", e.what())));
  }
  auto report = ready_rx.recv();
  if (!report) {
    // The thread object must be joined on this path and the next, because destroying a joinable
    // std::thread terminates the program.
    thread.join();
    return rk::unexpected(AudioSessionError::start_failed("capture thread stopped early"));
  }
  // The report carries an optional error: an empty one means the stream is running, a filled one
  // is why it is not.
  if (*report) {
    thread.join();
    return rk::unexpected(**report);
  }
  return CaptureHandle{std::move(stop_tx), std::move(thread), finished};
}

bool output_stopped_for_good(const audio_core::StreamStatus& status) {
  const auto kind = status.kind.load(std::memory_order_relaxed);
  return kind == audio_core::kStreamDeviceGone || kind == audio_core::kStreamNoPlaybackClock;
}

void stop_capture(CaptureHandle handle, std::chrono::steady_clock::time_point join_until) {
  (void)handle.stop.send(0);
  { auto drop = std::move(handle.stop); }
  if (handle.finished) {
    audio_core::join_when_finished(handle.thread, *handle.finished, join_until);
  } else if (handle.thread.joinable()) {
    // With no flag there is no way to wait within a limit, so the thread is left to end by itself.
    handle.thread.detach();
  }
}

}  // namespace engine::infra::audio
