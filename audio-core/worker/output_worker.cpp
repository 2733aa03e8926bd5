/*
 * Runs audio output on a worker thread that opens the stream, plays it and waits to be told to
 * stop. output_worker starts the thread and follows its progress through wait_output_startup over
 * a rendezvous channel. Once the caller has taken Ready, the thread enters realtime_loop, which
 * waits for a handoff report and may have the RealtimeService promote the reported audio thread.
 * The stream status is shared between the error callback, the loop and the caller.
 * stop_output_worker sends the stop message and joins only when the finished flag says the thread
 * is done.
 */
#include "audio-core/worker/output_worker.hpp"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <tuple>

#include <fmt/format.h>

#include "audio-core/device/devices.hpp"
#include "audio-core/realtime/rtkit.hpp"

namespace audio_core {

namespace {

using Clock = std::chrono::steady_clock;

// Thin adapter over the free functions, so that a caller can put another RealtimeService in its
// place through the environment.
class RealtimeKitService final : public RealtimeService {
 public:
  rk::expected<void, std::string> promote(const AudioThreadIdentity& t, std::uint32_t frames,
                                          std::uint32_t rate) override {
    return promote_audio_thread(t, frames, rate);
  }
  rk::expected<void, std::string> demote(const AudioThreadIdentity& t) override { return demote_audio_thread(t); }
};

// A message of the real-time loop: to standard error and into the status.
void produce_message(StreamStatus& status, const std::string& text) {
  std::fprintf(stderr, "audio-core: %s\n", text.c_str());
  record_stream_message(status, text);
}

struct OpenedStream {
  std::unique_ptr<OutputStream> stream;
  // Empty when no tracker was created; realtime_loop then does nothing but wait for the stop
  // message.
  std::optional<RealtimeTarget> target;
  OutputStreamInfo info;
};

const char* kNotAwaited = "output startup is no longer being awaited";

rk::expected<OpenedStream, AudioCoreError> open_stream(const OutputRequest& request, RendererFactory& factory,
                                                       AudioHost& host, channel::Sender<StartupMessage>& startup,
                                                       const SharedStreamStatus& status) {
  auto device = find_output_device(host, request.device_name);
  if (!device) return rk::unexpected(device.error());
  const std::string name = (*device)->name();
  auto format = output_format_for_rate(**device, request.sample_rate);
  if (!format) return rk::unexpected(format.error());
  const std::uint32_t t = stream_buffer_frames(request.buffer_frames, format->buffer);
  const std::uint16_t channels = std::max<std::uint16_t>(format->channels, 1);
  const StreamConfig config{channels, format->sample_rate, t};

  // Sent just before the renderer is built, because it pauses the caller's startup budget;
  // EnginePrepared sets it running again. Either send fails once the caller has given up and
  // dropped its receiver, and the worker then stops opening the stream.
  if (!startup.send({StartupMessage::Kind::PreparingEngine, {}, std::nullopt}))
    return rk::unexpected(AudioCoreError::stream(kNotAwaited));
  std::unique_ptr<BlockSource> renderer = factory.build(format->sample_rate);
  if (!startup.send({StartupMessage::Kind::EnginePrepared, {}, std::nullopt}))
    return rk::unexpected(AudioCoreError::stream(kNotAwaited));

  // The device is tested for being a hardware PCM only if realtime was requested.
  auto tracker =
      realtime_tracker_new(request.realtime, request.realtime && host.is_hardware_pcm(name), format->sample_rate, t);
  std::unique_ptr<PlaybackClockCheck> check;
  std::optional<RealtimeTarget> target;
  if (tracker) {
    check = std::move(tracker->check);
    target = tracker->target;
  }
  auto cell = std::make_shared<RendererCell>(std::move(renderer));
  const SampleFormat sample_format = format->format;
  // Every stream attempt gets its own callback state over the same renderer
  // cell, so a second attempt can still take the renderer.
  auto callbacks = [&](std::unique_ptr<PlaybackClockCheck> clock) {
    // The state is owned jointly by the data callback and the returned tuple. The tuple's share is
    // what lets the fallback below take the clock check back out after data1 has been moved away.
    auto state = std::make_shared<OutputCallbackState>(cell, channels, t, format->sample_rate, std::move(clock));
    DataCallback data = [state, sample_format](void* buffer, std::size_t samples) {
      fill_output_block_any(sample_format, buffer, samples, *state);
    };
    // Captures its own copy of status, so the callback does not depend on this function's frame.
    ErrorCallback error = [status](StreamErrorKind kind) { note_stream_error(*status, kind); };
    return std::tuple{state, std::move(data), std::move(error)};
  };
  auto [state1, data1, error1] = callbacks(std::move(check));
  auto first = (*device)->build_output_stream(config, sample_format, std::move(data1), std::move(error1));
  std::unique_ptr<OutputStream> stream;
  if (first) {
    stream = std::move(*first);
  } else {
    StreamConfig fallback = config;
    // Without a fixed size the second attempt leaves the buffer size to the device. If that fails
    // too, the error text carries both reasons.
    fallback.fixed_buffer_frames.reset();
    // The refused attempt never ran its callback: its clock check moves on.
    auto [state2, data2, error2] = callbacks(std::move(state1->clock_check));
    auto second = (*device)->build_output_stream(fallback, sample_format, std::move(data2), std::move(error2));
    if (!second) {
      return rk::unexpected(AudioCoreError::stream(
          fmt::format("output stream failed with fixed buffer ({}); default buffer also failed: {}",
                      AudioCoreError::stream(first.error()).text(), AudioCoreError::stream(second.error()).text())));
    }
    stream = std::move(*second);
  }
  stream->play();
  return OpenedStream{std::move(stream), target, OutputStreamInfo{name, format->sample_rate, t, channels}};
}

// Waits for the stop message, writing a warning line at most once a second
// while the stream keeps counting underruns.
void wait_for_stop(channel::Receiver<int>& stop, StreamStatus& status) {
  // Underruns counted before this point are the baseline and bring no warning.
  std::uint64_t reported = status.underruns.load(std::memory_order_relaxed);
  auto last = Clock::now();
  for (;;) {
    auto msg = stop.recv_timeout(std::chrono::milliseconds(250));
    if (msg || msg.error() == channel::RecvError::Disconnected) return;
    const auto now = Clock::now();
    if (now - last < std::chrono::seconds(1)) continue;
    const std::uint64_t total = status.underruns.load(std::memory_order_relaxed);
    if (auto line = underrun_warning(total, reported, std::chrono::duration<double>(now - last).count())) {
      std::fprintf(stderr, "audio-core: %s\n", line->c_str());
      // Moves only when a line was written, so underruns that gave no line are still part of the
      // next difference. The time base below restarts either way.
      reported = total;
    }
    last = now;
  }
}

// Polls the handoff every 10 ms until a report arrives. That one report settles how the rest of
// the run goes, and a stop message or the loss of the sender ends the polling early.
void realtime_loop(channel::Receiver<int>& stop, const std::optional<RealtimeTarget>& target, StreamStatus& status,
                   RealtimeService& service) {
  if (!target) return wait_for_stop(stop, status);
  for (;;) {
    auto msg = stop.recv_timeout(std::chrono::milliseconds(10));
    if (msg || msg.error() == channel::RecvError::Disconnected) return;
    const HandoffReport report = take_handoff_report(*target->handoff);
    switch (report.kind) {
      case HandoffReport::Kind::Empty: continue;
      // Returns without waiting for a stop, so the worker closes the stream. The stored kind tells
      // the caller why.
      case HandoffReport::Kind::NoPlaybackClock: status.kind.store(kStreamNoPlaybackClock); return;
      case HandoffReport::Kind::IdentityUnavailable:
      case HandoffReport::Kind::Identity: {
        std::uint8_t expected = kStreamClockCheckRunning;
        // Moves to healthy only from the running clock check. If another thread has stored a
        // different kind in the meantime, the exchange fails and that kind stays.
        status.kind.compare_exchange_strong(expected, kStreamHealthy);
        if (report.kind == HandoffReport::Kind::Identity && target->hardware_device) {
          auto promoted = service.promote(report.identity, target->buffer_frames, std::max(target->sample_rate, 8000u));
          if (promoted) {
            wait_for_stop(stop, status);
            // The opened stream is still held by the worker function here, so the thread is
            // demoted before the stream is torn down.
            auto demoted = service.demote(report.identity);
            if (!demoted) produce_message(status, "could not release realtime audio scheduling: " + demoted.error());
          } else {
            // A refused promotion is not fatal: it is reported and playback goes on with ordinary
            // scheduling.
            produce_message(status, "realtime audio scheduling unavailable: " + promoted.error());
            wait_for_stop(stop, status);
          }
        } else {
          wait_for_stop(stop, status);
        }
        return;
      }
    }
  }
}

}  // namespace

RealtimeService& realtime_kit_service() {
  // Built on the first call and kept until the program ends, so workers may hold a plain reference
  // to it.
  static RealtimeKitService service;
  return service;
}

std::uint32_t stream_buffer_frames(std::uint32_t requested, const BufferSizeRange& range) {
  // Zero means no preference and gives 512; other requests are held to 16..16384, so 5 becomes 16.
  std::uint32_t t = requested == 0 ? 512 : std::clamp<std::uint32_t>(requested, 16, 16384);
  if (range.known && std::max(range.min, range.max) > 0) {
    // The bounds are sorted first, so a range reported backwards still works. The device has the
    // last word: a request of 0 gives 512, which a range of 1024..4096 raises to 1024. A known
    // range with both bounds zero is ignored.
    const std::uint32_t hi = std::max(range.min, range.max);
    const std::uint32_t lo = std::max<std::uint32_t>(std::min(range.min, range.max), 1);
    t = std::clamp(t, lo, hi);
  }
  return t;
}

// Returns the Ready or Failed message, or the channel's error. The budget covers the startup steps
// but not the building of the renderer, which may take as long as it needs.
rk::expected<StartupMessage, channel::RecvError> wait_output_startup(channel::Receiver<StartupMessage>& startup,
                                                                     std::uint64_t budget_ms) {
  auto budget = std::chrono::nanoseconds(std::chrono::milliseconds(budget_ms));
  bool timed = true;
  for (;;) {
    const auto before = Clock::now();
    auto msg = timed ? startup.recv_timeout(budget) : startup.recv();
    if (!msg) return rk::unexpected(msg.error());
    // With a budget of 5000 ms and PreparingEngine arriving after 1200, 3800 are left. The wait
    // for EnginePrepared is untimed and takes nothing off, so the next wait again has 3800. The
    // floor of zero still lets a message that is already queued through.
    if (timed) budget = std::max(std::chrono::nanoseconds(0), budget - (Clock::now() - before));
    switch (msg->kind) {
      case StartupMessage::Kind::PreparingEngine: timed = false; break;
      case StartupMessage::Kind::EnginePrepared: timed = true; break;
      case StartupMessage::Kind::Ready:
      case StartupMessage::Kind::Failed: return msg;
    }
  }
}

rk::expected<OutputWorker, AudioCoreError> output_worker(OutputRequest request,
                                                         std::unique_ptr<RendererFactory> factory,
                                                         OutputWorkerEnvironment env) {
  // The thread keeps plain references to host and service, so whatever env points to must outlive
  // the thread, even one that was detached.
  AudioHost& host = env.host ? *env.host : alsa_host();
  RealtimeService& service = env.realtime ? *env.realtime : realtime_kit_service();
  // Capacity 0 matters here: a successful send proves that the caller took the message. The stop
  // channel is unbounded so that asking for a stop does not block.
  auto [startup_tx, startup_rx] = channel::make_channel<StartupMessage>(0);
  auto [stop_tx, stop_rx] = channel::make_channel<int>(channel::kUnbounded);
  SharedStreamStatus status = make_stream_status(request.realtime);

  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::thread thread;
  try {
    thread = std::thread([request = std::move(request), factory = std::move(factory), &host, &service,
                          startup = std::move(startup_tx), stop = std::move(stop_rx), status, finished]() mutable {
      pthread_setname_np(pthread_self(), "audio-core outp");  // the kernel keeps 15 bytes of the name
      {
        // Everything the thread owns dies in this scope, before `finished`.
        auto my_factory = std::move(factory);
        auto my_startup = std::move(startup);
        auto my_stop = std::move(stop);
        auto my_status = std::move(status);
        // Declared last, so destroyed first: the stream goes before the status, the channels and
        // the factory.
        auto opened = open_stream(request, *my_factory, host, my_startup, my_status);
        if (!opened) {
          (void)my_startup.send({StartupMessage::Kind::Failed, {}, opened.error()});
        } else if (my_startup.send({StartupMessage::Kind::Ready, opened->info, std::nullopt})) {
          realtime_loop(my_stop, opened->target, *my_status, service);
        }
      }
      finished->store(true);
    });
  } catch (const std::system_error& e) {
    return rk::unexpected(AudioCoreError::stream(fmt::format("could not spawn output worker: {}", e.what())));
  }

  auto final_message = wait_output_startup(startup_rx, env.startup_budget_ms);
  if (!final_message) {
    if (final_message.error() == channel::RecvError::Timeout) {
      // The thread may be stuck in a device call or a long step, so joining could block well past
      // the budget. Returning drops the receiver, which makes the thread's next startup send fail
      // and lets it finish by itself.
      thread.detach();
      return rk::unexpected(AudioCoreError::start_timeout(env.startup_budget_ms));
    }
    // Disconnected means the thread's only sender is gone. It is then already leaving its scope,
    // and the join is short.
    thread.join();
    return rk::unexpected(AudioCoreError::stream("output worker exited before the stream became ready"));
  }
  if (final_message->kind == StartupMessage::Kind::Failed) {
    thread.join();
    return rk::unexpected(*final_message->error);
  }
  return OutputWorker{std::move(stop_tx), final_message->info, std::move(thread), status, finished};
}

// std::thread has no join with a time limit, so the flag is polled every 2 ms up to the deadline.
void join_when_finished(std::thread& thread, const std::atomic<bool>& finished,
                        std::chrono::steady_clock::time_point join_until) {
  if (!thread.joinable()) return;
  while (!finished.load() && std::chrono::steady_clock::now() < join_until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  // Read again because the thread may have finished right at the deadline. Otherwise it must be
  // detached, since destroying a joinable std::thread terminates the program.
  if (finished.load()) {
    thread.join();
  } else {
    thread.detach();
  }
}

// Takes the worker by value and uses it up. The number sent has no meaning, as any message ends
// the waiting loops; dropping the sender afterwards would end them too.
void stop_output_worker(OutputWorker worker, std::chrono::steady_clock::time_point join_until) {
  (void)worker.stop.send(0);
  { auto drop = std::move(worker.stop); }
  // Without a flag there is no telling whether a join would block, so the thread is detached.
  if (worker.finished) {
    join_when_finished(worker.thread, *worker.finished, join_until);
  } else if (worker.thread.joinable()) {
    worker.thread.detach();
  }
}

}  // namespace audio_core
