#pragma once
// The application's owner of the audio session: starts it, hands device
// changes to the engine's settings worker so the GUI thread never waits on a
// device, takes the outcome back, and keeps the device lists, the shared
// switches, the tuner feed, the meters and the audio status texts. GUI
// thread only.
//
// Release: stops the running session and waits, at most the engine's device
// release wait, for its threads to finish; a worker in flight is given the
// same wait for its outcome. Whatever the audio threads can still reach (the
// switches, meters, the audio environment) is reference-counted or, for the
// environment, must outlive the process's audio threads.
#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "pitch-core/tuner/analyzer.hpp"
#include "rumble-kiln-engine/infra/audio/session.hpp"
#include "rumble-kiln/state/model/toast.hpp"
#include "rumble-kiln/state/stored_settings.hpp"

namespace rumble_kiln::application {

namespace audio = engine::infra::audio;
using audio::AudioSettings;
using engine::domain::rack::RackState;
using engine::service::chain::ChainMeterReading;

struct AppliedAudio {
  std::string device_name;
  AudioSettings settings;
  std::uint32_t actual_rate = 0;
  std::uint32_t actual_buffer = 0;
};

struct WorkerFinish {
  AudioSettings settings;
  bool ok = false;
};

class AudioSessionController {
 public:
  AudioSessionController(AudioSettings requested, audio::AudioDeviceLists devices, audio::RepaintHook repaint,
                         audio::AudioEnvironment env);
  ~AudioSessionController();
  AudioSessionController(const AudioSessionController&) = delete;
  AudioSessionController& operator=(const AudioSessionController&) = delete;

  void start_audio(const RackState& rack, state::ToastSlot& toasts);
  // Applies the requested settings (after start-up only); on failure to begin
  // the request falls back to the running session's or `fallback`.
  void apply_audio_settings(const RackState& rack, const state::StoredAudio& fallback, state::ToastSlot& toasts);
  // The settings to store when an apply finished and nothing newer waits.
  std::optional<AudioSettings> poll_audio_settings(const RackState& rack, const state::StoredAudio& fallback,
                                                   state::ToastSlot& toasts);
  void poll_device_listing_result();
  void start_device_listing();
  void refresh_status_detail();
  void tuner_rate_sync();
  void drain_tuner_input();
  ChainMeterReading meter_snapshot() const;
  // Publishes a rack to the running session; nothing when none runs.
  void publish(const RackState& rack);

  bool session_running() const { return session_.has_value(); }
  bool worker_in_flight() const { return worker_.has_value(); }
  bool input_present() const { return session_ && !no_default_input_; }
  const std::optional<AppliedAudio>& applied() const { return applied_; }
  const audio::SessionSwitches& switches() const { return switches_; }
  const audio::AudioDeviceLists& devices() const { return devices_; }
  const std::string& status_detail() const { return status_detail_; }
  const std::optional<std::string>& last_error() const { return last_error_; }
  std::optional<std::string> take_pending_message() { return std::exchange(pending_message_, std::nullopt); }
  const pitch_core::tuner::TunerReading& tuner_reading() const { return tuner_.reading; }
  AudioSettings& requested() { return requested_; }
  const AudioSettings& requested() const { return requested_; }
  std::uint64_t generation() const { return generation_; }

  void set_bypass(bool on);
  void toggle_demo_riff();
  void set_monitor(std::uint8_t mode);

 private:
  bool begin_apply(const RackState& rack, state::ToastSlot& toasts);
  std::optional<WorkerFinish> finish_settings_worker(const RackState& rack, state::ToastSlot& toasts);
  void install_session(audio::AudioSession session, const AudioSettings& requested, state::ToastSlot& toasts);
  void release_session();
  void fall_back(const state::StoredAudio& fallback);

  std::optional<audio::AudioSettingsWorker> worker_;
  std::optional<audio::AudioSession> session_;
  bool no_default_input_ = false;
  std::optional<AppliedAudio> applied_;
  audio::SessionSwitches switches_;
  std::shared_ptr<engine::service::chain::ChainMeters> meters_;
  std::uint64_t meters_generation_ = 0;
  std::uint64_t generation_ = 0;
  audio::DeviceListingSlot listing_;
  audio::AudioDeviceLists devices_;
  pitch_core::tuner::TunerAnalyzer tuner_;
  std::vector<float> tuner_samples_;
  std::string status_detail_;
  AudioSettings requested_;
  std::optional<std::string> last_error_;
  std::optional<std::string> pending_message_;
  audio::RepaintHook repaint_;
  audio::AudioEnvironment env_;
  bool audio_wanted_ = false;
};

// "{} dB out · {} ms latency · {}", then " · {} underruns" once the stream
// has had any: the latency is the one the player gets (output buffer,
// capture backlog, chain), the mode says whether the stream runs.
std::string audio_status_detail(float output_db, double latency_ms, const char* mode, std::uint64_t underruns);

}  // namespace rumble_kiln::application
