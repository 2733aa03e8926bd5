#pragma once
// The audio session of the standalone program: one output worker with its
// stream, an optional capture thread, the lock-free exchange with the block
// renderer and the shared switches and meters; the audio-settings worker
// that restarts it off the GUI thread; the background device listing; and
// the small helpers the application calls every frame.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "audio-core/worker/output_worker.hpp"
#include "base/expected.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/infra/audio/capture.hpp"
#include "rumble-kiln-engine/infra/audio/session_error.hpp"
#include "rumble-kiln-engine/service/chain/chain_meters.hpp"
#include "rumble-kiln-engine/service/render/block_renderer.hpp"

namespace engine::infra::audio {

// The user interface's repaint request, shared with the block renderer.
using service::render::make_repaint_hook;
using service::render::RepaintHook;
using service::render::request_repaint;

inline constexpr std::size_t kCaptureRingFrames = 8192;
inline constexpr std::size_t kAnalysisRingSamples = 32768;
inline constexpr std::size_t kMailboxReturnSlots = 8;
inline constexpr std::size_t kAnalysisPieceSamples = 512;
inline constexpr const char* kSettingsThreadName = "rumble audio settings";

struct AudioSettings {
  std::optional<std::string> input_device;   // none: the default input
  std::optional<std::string> output_device;  // none: the default output
  std::uint32_t sample_rate = 48000;
  std::uint32_t buffer_frames = 256;
  bool operator==(const AudioSettings&) const = default;
};

// 44100/48000/88200/96000/192000 Hz, else 48000; 64..1024 frames in powers
// of two, else 256.
AudioSettings normalize_audio_settings(AudioSettings settings);

// Where a session runs: the audio host and the real-time service (defaults:
// this machine's ALSA and RealtimeKit).
struct AudioEnvironment {
  audio_core::AudioHost* host = nullptr;
  audio_core::RealtimeService* realtime = nullptr;
};

struct SessionSwitches {
  service::render::SharedSwitch bypass;
  service::render::SharedSwitch riff_playing;
  service::render::SharedVariant riff_variant;
};

// Move-only; dropping a running session stops it (without waiting for its
// threads: a thread already finished is joined, any other detached).
class AudioSession {
 public:
  AudioSession(audio_core::OutputWorker output, std::optional<CaptureHandle> capture, AudioSettings settings,
               service::render::RackMailboxPublisher publisher, SessionSwitches switches,
               std::shared_ptr<service::render::AnalysisRing> analysis,
               std::shared_ptr<service::chain::ChainMeters> meters, std::uint64_t generation, bool input_missing,
               std::shared_ptr<service::render::CaptureClock> capture_clock = nullptr);
  AudioSession(AudioSession&& other) noexcept;
  AudioSession& operator=(AudioSession&&) noexcept;
  ~AudioSession();

  const audio_core::OutputStreamInfo& stream_info() const { return output_.info; }
  const AudioSettings& settings() const { return settings_; }
  bool has_input() const { return capture_.has_value(); }
  bool input_missing() const { return input_missing_; }
  std::uint64_t generation() const { return generation_; }
  audio_core::StreamStatus& status() const { return *output_.status; }
  const std::shared_ptr<service::chain::ChainMeters>& meters() const { return meters_; }
  service::render::RackMailboxPublisher& publisher() { return publisher_; }
  service::render::AnalysisRing& analysis() { return *analysis_; }
  const SessionSwitches& switches() const { return switches_; }
  // The input-to-output latency the player gets: the output buffer, the
  // capture backlog the renderer holds and the chain's delay, in ms.
  double shown_latency_ms() const;
  // Output underruns the stream has recovered from.
  std::uint64_t underruns() const { return output_.status ? output_.status->underruns.load() : 0; }
  // The rate the renderer reads the capture at, in parts per million off
  // the output's clock (0 until it measured a drift).
  std::int32_t capture_read_offset_ppm() const { return capture_clock_ ? capture_clock_->read_offset_ppm.load() : 0; }
  // Times the renderer found the capture ring dry.
  std::uint64_t input_underflows() const { return capture_clock_ ? capture_clock_->input_underflows.load() : 0; }

  // The threads' "finished" flags, for a restart that must not open the
  // device while the previous stream is still closing.
  std::vector<std::shared_ptr<std::atomic<bool>>> finished_flags() const;

  // Stops the output worker, then the capture thread, joining each once it
  // has closed its stream, waiting for that until `join_until` (none by
  // default); a thread still closing its device then is detached.
  void stop(std::chrono::steady_clock::time_point join_until = {});

 private:
  bool active_ = true;
  audio_core::OutputWorker output_;
  std::optional<CaptureHandle> capture_;
  AudioSettings settings_;
  service::render::RackMailboxPublisher publisher_;
  SessionSwitches switches_;
  std::shared_ptr<service::render::AnalysisRing> analysis_;
  std::shared_ptr<service::chain::ChainMeters> meters_;
  std::uint64_t generation_ = 0;
  bool input_missing_ = false;
  std::shared_ptr<service::render::CaptureClock> capture_clock_;
};

rk::expected<AudioSession, AudioSessionError> start_audio_session(const AudioSettings& settings,
                                                                  const domain::rack::RackState& rack,
                                                                  std::uint64_t generation,
                                                                  service::render::RepaintHook repaint,
                                                                  SessionSwitches switches, AudioEnvironment env = {});

void stop_audio_session(AudioSession& session);

// True when any of rate, frames, input or output differs from the session's.
bool audio_config_changed(const AudioSettings& requested, const AudioSession& session);

// Empties `out`, then pops the analysis ring into it 512 samples at a time
// until a pop yields fewer.
void drain_analysis_ring(AudioSession& session, std::vector<float>& out);
void drain_analysis_ring(service::render::AnalysisRing& ring, std::vector<float>& out);

std::string voice_label_with_change_mark(const std::string& name, bool modified);

// --- device listing -------------------------------------------------------

struct AudioDeviceLists {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  bool operator==(const AudioDeviceLists&) const = default;
};
using DeviceListingResult = rk::expected<AudioDeviceLists, AudioSessionError>;

DeviceListingResult list_audio_devices(audio_core::AudioHost* host = nullptr);

struct DeviceListingSlot {
  std::optional<audio_core::channel::Receiver<DeviceListingResult>> pending;
};
void start_device_listing(DeviceListingSlot& slot, service::render::RepaintHook repaint,
                          audio_core::AudioHost* host = nullptr);
std::optional<DeviceListingResult> poll_device_listing(DeviceListingSlot& slot);
std::optional<std::string> device_listing_error_text(const DeviceListingResult& result);

// --- audio-settings worker ------------------------------------------------

struct AudioSettingsOutcome {
  std::optional<AudioSession> session;
  std::optional<std::string> message;
};

struct AudioSettingsWorker {
  audio_core::channel::Receiver<AudioSettingsOutcome> outcome;
  AudioSettings requested;
};

// How long a restart waits for the previous session's threads to let go of
// the devices before it opens them again.
inline constexpr std::chrono::milliseconds kDeviceReleaseWait{2000};

// Takes the session out of `slot` and restarts it with `requested` on the
// worker thread "rumble audio settings".
rk::expected<AudioSettingsWorker, std::string> audio_settings_worker(
    std::optional<AudioSession>& slot, const AudioSettings& requested, const domain::rack::RackState& rack,
    std::uint64_t generation, service::render::RepaintHook repaint, SessionSwitches switches,
    AudioEnvironment env = {});

struct SettingsPending {};
std::variant<SettingsPending, AudioSettingsOutcome> poll_audio_settings_worker(AudioSettingsWorker& worker);

}  // namespace engine::infra::audio
