#pragma once
// The output worker: the thread that owns the output stream. It finds the
// device, chooses the format, builds the renderer on its own thread, opens
// and starts the stream, reports readiness, then asks for real-time
// scheduling of the audio thread once the data callback has shown that the
// device runs on a playback clock, and gives it back when told to stop.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "audio-core/device/backend.hpp"
#include "audio-core/device/output_callback.hpp"
#include "audio-core/device/stream_status.hpp"
#include "audio-core/error.hpp"
#include "audio-core/worker/channel.hpp"
#include "base/expected.hpp"

namespace audio_core {

inline constexpr std::uint64_t kStartupBudgetMs = 5000;
inline constexpr const char* kOutputWorkerThreadName = "audio-core output worker";

struct OutputRequest {
  std::optional<std::string> device_name;  // none: the default device
  std::optional<std::uint32_t> sample_rate;
  std::uint32_t buffer_frames = 256;
  bool realtime = true;
};

// Builds the block renderer for the stream's sample rate, on the worker
// thread (it may take long: that time does not count against the start
// budget). Whatever the engine must hear about the prepared engine (its
// meters) it sends from here.
class RendererFactory {
 public:
  virtual ~RendererFactory() = default;
  virtual std::unique_ptr<BlockSource> build(std::uint32_t sample_rate) = 0;
};

// Asks for and gives back real-time scheduling; the real one talks to
// RealtimeKit, tests put a fake in.
class RealtimeService {
 public:
  virtual ~RealtimeService() = default;
  virtual rk::expected<void, std::string> promote(const AudioThreadIdentity& thread, std::uint32_t buffer_frames,
                                                  std::uint32_t sample_rate) = 0;
  virtual rk::expected<void, std::string> demote(const AudioThreadIdentity& thread) = 0;
};
RealtimeService& realtime_kit_service();

struct OutputStreamInfo {
  std::string device_name;
  std::uint32_t sample_rate = 0;
  std::uint32_t buffer_frames = 0;  // what was asked for, even after a fallback
  std::uint16_t channels = 1;
  bool operator==(const OutputStreamInfo&) const = default;
};

struct StartupMessage {
  enum class Kind { PreparingEngine, EnginePrepared, Ready, Failed };
  Kind kind = Kind::PreparingEngine;
  OutputStreamInfo info{};
  std::optional<AudioCoreError> error;
};

struct OutputWorker {
  channel::Sender<int> stop;
  OutputStreamInfo info;
  std::thread thread;
  SharedStreamStatus status;
  // Set by the worker thread as its very last step, after the stream and
  // everything it owned are gone.
  std::shared_ptr<std::atomic<bool>> finished;
};

// Where the worker runs: the audio host, the real-time service and the start
// budget. Defaults are this machine's ALSA, RealtimeKit and 5000 ms.
struct OutputWorkerEnvironment {
  AudioHost* host = nullptr;
  RealtimeService* realtime = nullptr;
  std::uint64_t startup_budget_ms = kStartupBudgetMs;
};

rk::expected<OutputWorker, AudioCoreError> output_worker(OutputRequest request,
                                                         std::unique_ptr<RendererFactory> factory,
                                                         OutputWorkerEnvironment env = {});

// Sends the stop message and lets the worker demote the audio thread and
// close the stream on its own, then joins the thread once it has set
// `finished`, waiting for that until `join_until`. A worker still closing
// its device then (a driver that hangs) is detached and ends on its own.
void stop_output_worker(OutputWorker worker, std::chrono::steady_clock::time_point join_until = {});

// Joins `thread` once `finished` is set, polling until `join_until`;
// detaches it when the deadline passes first. A thread that finished is
// never left running beside its owner (it may still be freeing what it
// held, and a process ending meanwhile would end under it).
void join_when_finished(std::thread& thread, const std::atomic<bool>& finished,
                        std::chrono::steady_clock::time_point join_until);

// Waits for the final startup message: timed receives share the budget, the
// wait after PreparingEngine has no limit.
rk::expected<StartupMessage, channel::RecvError> wait_output_startup(channel::Receiver<StartupMessage>& startup,
                                                                     std::uint64_t budget_ms);

// The stream's fixed buffer for a request, clamped into the device's range.
std::uint32_t stream_buffer_frames(std::uint32_t requested, const BufferSizeRange& range);

}  // namespace audio_core
