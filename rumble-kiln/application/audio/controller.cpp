/*
 * Owns the audio session: starts it, replaces it when settings change and turns its state into
 * toasts, meters and a status line. A settings change hands the session to a worker; a later poll
 * installs what comes back and compares the settings it was started with to those requested now,
 * so a change made meanwhile starts another round. The switches are shared atomics that outlive a
 * single session, and a generation number ties the meters to their session. Nothing the worker
 * produces is installed until the poll runs.
 */
#include "rumble-kiln/application/audio/controller.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

namespace rumble_kiln::application {

namespace {
constexpr const char* kIdleError = "Audio is not running. Choose a device, or try to open it again.";

// Stops the session and joins its threads once they have closed their
// streams, at most the device release wait in all.
void stop_and_wait(audio::AudioSession& session) {
  session.stop(std::chrono::steady_clock::now() + audio::kDeviceReleaseWait);
}

// Kinds other than the two named share the general wording, so each error gives a readable text.
std::string start_failure_text(const audio::AudioSessionError& e) {
  switch (e.kind) {
    case audio::AudioSessionError::Kind::Unavailable: return "Audio device unavailable: " + e.text();
    case audio::AudioSessionError::Kind::StartFailed: return "Audio could not start: " + e.text();
    default: return "Audio device failed: " + e.text();
  }
}

// The separator goes in front of a part once there is text, so a single part comes out unchanged
// and an empty list gives an empty string.
std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += " \u00B7 ";
    out += p;
  }
  return out;
}

AudioSettings settings_of(const state::StoredAudio& stored) {
  return AudioSettings{stored.input, stored.output, stored.sample_rate, stored.buffer_frames};
}
}  // namespace

// For example -12.4 dB, 8.3 ms, live and 2 underruns give "-12 dB out · 8.3 ms latency · live · 2
// underruns". With no underruns the last part is left out.
std::string audio_status_detail(float output_db, double latency_ms, const char* mode, std::uint64_t underruns) {
  // The floor makes silence at minus infinity print as -99 dB.
  const float level = std::max(output_db, -99.0f);
  std::string text = fmt::format("{:.0f} dB out \u00B7 {:.1f} ms latency \u00B7 {}", level, latency_ms, mode);
  if (underruns == 1) text += " \u00B7 1 underrun";
  if (underruns > 1) text += fmt::format(" \u00B7 {} underruns", underruns);
  return text;
}

AudioSessionController::AudioSessionController(AudioSettings requested, audio::AudioDeviceLists devices,
                                               audio::RepaintHook repaint, audio::AudioEnvironment env)
    : switches_{std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false),
                std::make_shared<std::atomic<std::uint32_t>>(0)},
      devices_(std::move(devices)),
      tuner_(pitch_core::tuner::tuner_analyzer_new()),
      requested_(std::move(requested)),
      repaint_(std::move(repaint)),
      env_(env) {
  // The floor keeps a requested rate of 0 from reaching the tuner. tuner_rate_sync applies the
  // same one, so it does not rebuild the analyzer while the rate is unchanged.
  tuner_.sample_rate_hz = std::max<std::uint32_t>(requested_.sample_rate, 8000);
}

AudioSessionController::~AudioSessionController() {
  if (worker_) {
    // Give the restart the same bounded wait; a session it hands back is
    // stopped like the running one.
    auto got = worker_->outcome.recv_timeout(audio::kDeviceReleaseWait);
    // On a timeout there is no outcome, and so no session to stop here.
    if (got && got->session) stop_and_wait(*got->session);
    worker_.reset();
  }
  release_session();
}

// Also works without a session, as on the first start. What was known of the session goes with it,
// so nobody reads the settings or meters of a stopped one.
void AudioSessionController::release_session() {
  if (session_) {
    stop_and_wait(*session_);
    session_.reset();
  }
  applied_.reset();
  meters_.reset();
}

void AudioSessionController::start_audio(const RackState& rack, state::ToastSlot& toasts) {
  // Set before the attempt and kept when it fails, so a later settings change can still try to
  // open the audio.
  audio_wanted_ = true;
  const AudioSettings settings = requested_;
  tuner_rate_sync();
  // The new session starts before the old one is released, so a failed start leaves the current
  // one in place. It is given the next generation number, which becomes current only on success.
  auto started = audio::start_audio_session(settings, rack, generation_ + 1, repaint_, switches_, env_);
  if (!started) {
    state::show_toast(toasts, state::ToastKind::failure, start_failure_text(started.error()));
    return;
  }
  release_session();
  ++generation_;
  install_session(std::move(*started), settings, toasts);
}

// Takes over a started session and reports where the device departed from the request. The caller
// raises generation_ first; otherwise meter_snapshot would treat the new meters as belonging to
// another session.
void AudioSessionController::install_session(audio::AudioSession session, const AudioSettings& requested,
                                             state::ToastSlot& toasts) {
  const auto& info = session.stream_info();
  std::vector<std::string> gave;
  std::vector<std::string> asked;
  // Only differing values are listed. Asking for 48000 Hz and 256 frames and getting 44100 Hz and
  // 256 frames reads "gave 44100 Hz instead of 48000 Hz".
  if (info.sample_rate != requested.sample_rate) {
    gave.push_back(fmt::format("{} Hz", info.sample_rate));
    asked.push_back(fmt::format("{} Hz", requested.sample_rate));
  }
  if (info.buffer_frames != requested.buffer_frames) {
    gave.push_back(fmt::format("{} frames", info.buffer_frames));
    asked.push_back(fmt::format("{} frames", requested.buffer_frames));
  }
  if (!gave.empty())
    state::show_toast(toasts, state::ToastKind::error,
                      fmt::format("{} gave {} instead of {}", info.device_name, join(gave), join(asked)));
  // Keeps the start settings, which fall_back returns to, next to the actual rate, which the tuner
  // needs.
  applied_ = AppliedAudio{info.device_name, session.settings(), info.sample_rate, info.buffer_frames};
  meters_ = session.meters();
  meters_generation_ = session.generation();
  no_default_input_ = !session.has_input();
  // Moved last, because info refers into session and the lines above still read from it. From here
  // on only session_ may be used.
  session_ = std::move(session);
  if (auto warning = audio_core::stream_status_text(session_->status()))
    state::show_toast(toasts, state::ToastKind::error, *warning);
}

// Puts requested_ back to the settings of the applied session, or to the caller's stored ones when
// there is none, so a failed request does not linger.
void AudioSessionController::fall_back(const state::StoredAudio& fallback) {
  if (applied_) {
    requested_ = applied_->settings;
  } else {
    requested_ = settings_of(fallback);
  }
}

void AudioSessionController::apply_audio_settings(const RackState& rack, const state::StoredAudio& fallback,
                                                  state::ToastSlot& toasts) {
  // Before the first start there is nothing to restart; the request stays in requested_ until
  // start_audio reads it.
  if (!audio_wanted_) return;
  if (!begin_apply(rack, toasts)) fall_back(fallback);
}

bool AudioSessionController::begin_apply(const RackState& rack, state::ToastSlot& toasts) {
  // One worker at a time. True counts as accepted: the newer request waits in requested_, and
  // poll_audio_settings finds the difference when this worker is done.
  if (worker_) return true;
  // The worker takes the session over; what the controller knew of it goes.
  auto started = audio::audio_settings_worker(session_, requested_, rack, generation_ + 1, repaint_, switches_, env_);
  // The controller's record is cleared only after this check, so fall_back can still use applied_
  // when the worker does not start.
  if (!started) {
    state::show_toast(toasts, state::ToastKind::failure, "Could not apply audio settings: " + started.error());
    return false;
  }
  session_.reset();
  applied_.reset();
  meters_.reset();
  worker_ = std::move(*started);
  state::show_toast(toasts, state::ToastKind::info, "Applying audio settings\u2026");
  return true;
}

// Gives none while there is no worker or it is still busy. Otherwise it retires the worker,
// installs the session that came back, if any, and reports which settings were tried and whether
// they held.
std::optional<WorkerFinish> AudioSessionController::finish_settings_worker(const RackState& rack,
                                                                           state::ToastSlot& toasts) {
  if (!worker_) return std::nullopt;
  auto polled = audio::poll_audio_settings_worker(*worker_);
  auto* outcome = std::get_if<audio::AudioSettingsOutcome>(&polled);
  if (outcome == nullptr) return std::nullopt;
  // Copied out first, because the reset destroys the worker that holds it.
  const AudioSettings started_with = worker_->requested;
  worker_.reset();
  release_session();
  if (outcome->session) {
    ++generation_;
    // The worker was started with an earlier copy of the rack, and publish drops edits while there
    // is no session. This brings the new session up to date.
    outcome->session->publisher().publish_snapshot(rack);
    if (!outcome->message) state::show_toast(toasts, state::ToastKind::info, "Audio settings applied");
    install_session(std::move(*outcome->session), started_with, toasts);
  }
  // A message with a session means the change failed and the earlier settings are back; a message
  // alone means no audio is left. session_ tells them apart, since it was released above and is
  // set again only by the install.
  if (outcome->message) {
    std::string text = *outcome->message;
    if (session_) text += ". Previous audio settings restored.";
    state::show_toast(toasts, state::ToastKind::failure, std::move(text));
  }
  return WorkerFinish{started_with, !outcome->message.has_value()};
}

// Returns settings only once they are settled. None covers a worker still busy, a failed change
// and a further round just begun.
std::optional<AudioSettings> AudioSessionController::poll_audio_settings(const RackState& rack,
                                                                         const state::StoredAudio& fallback,
                                                                         state::ToastSlot& toasts) {
  auto finished = finish_settings_worker(rack, toasts);
  if (!finished) return std::nullopt;
  tuner_rate_sync();
  // Equal settings mean no newer request came in, so this outcome is final: confirmed, or taken
  // back by fall_back.
  if (finished->settings == requested_) {
    if (finished->ok) return requested_;
    fall_back(fallback);
    return std::nullopt;
  }
  // The request changed while the worker ran. If it started with 256 frames and 512 are wanted
  // now, another round begins; if the session already matches the new request, that request is
  // returned as settled.
  if (!session_ || audio::audio_config_changed(requested_, *session_)) {
    apply_audio_settings(rack, fallback, toasts);
    return std::nullopt;
  }
  return requested_;
}

void AudioSessionController::start_device_listing() { audio::start_device_listing(listing_, repaint_, env_.host); }

void AudioSessionController::poll_device_listing_result() {
  auto result = audio::poll_device_listing(listing_);
  // The outer optional says whether a listing has finished, the inner result whether it worked.
  // After a failure the previous lists stay.
  if (!result) return;
  if (*result) {
    devices_ = **result;
  } else if (auto text = audio::device_listing_error_text(*result)) {
    pending_message_ = "Could not list audio devices: " + *text;
  }
}

// The error text is settled first because the mode below depends on it. During a restart it is
// cleared, so the wait is not shown as a failure.
void AudioSessionController::refresh_status_detail() {
  if (session_) {
    last_error_ = audio_core::stream_error_text(session_->status());
  } else if (!worker_) {
    last_error_ = kIdleError;
  } else {
    last_error_.reset();
  }
  // A stream that reported an error is not live, whatever else holds.
  const char* mode = switches_.riff_playing->load() ? "demo riff"
                     : !session_                    ? "idle"
                     : last_error_                  ? "stopped"
                     : no_default_input_            ? "output only"
                                                    : "live";
  const auto meters = meter_snapshot();
  // Without a session the latency and the underrun count are shown as 0.
  status_detail_ = audio_status_detail(meters.output_db, session_ ? session_->shown_latency_ms() : 0.0, mode,
                                       session_ ? session_->underruns() : 0);
}

// Follows the device's actual rate while a session runs, since it can differ from the request, and
// the requested rate otherwise.
void AudioSessionController::tuner_rate_sync() {
  const std::uint32_t rate =
      std::max<std::uint32_t>(session_ && applied_ ? applied_->actual_rate : requested_.sample_rate, 8000);
  // A new rate means a fresh analyzer, so samples taken at the old rate do not mix with new ones.
  // An unchanged rate keeps its state.
  if (rate != tuner_.sample_rate_hz) {
    tuner_ = pitch_core::tuner::tuner_analyzer_new();
    tuner_.sample_rate_hz = rate;
  }
}

// The buffer is a member so its storage can be reused between calls. Without a session the
// analyzer still runs, on no samples.
void AudioSessionController::drain_tuner_input() {
  tuner_samples_.clear();
  if (session_) audio::drain_analysis_ring(*session_, tuner_samples_);
  pitch_core::tuner::tuner_analyze(tuner_, tuner_samples_);
}

// Meters of another generation read as the default, not as the current level.
ChainMeterReading AudioSessionController::meter_snapshot() const {
  if (meters_ && meters_generation_ == generation_) return meters_->load();
  return ChainMeterReading{};
}

// Without a session the rack is dropped here; the next start is given one as an argument.
void AudioSessionController::publish(const RackState& rack) {
  if (session_) session_->publisher().publish_snapshot(rack);
}

// The controller's own switch holds the value across restarts. The session is written to
// separately only if it holds a different atomic.
void AudioSessionController::set_bypass(bool on) {
  switches_.bypass->store(on);
  if (session_ && session_->switches().bypass != switches_.bypass) session_->switches().bypass->store(on);
}

void AudioSessionController::toggle_demo_riff() {
  // A running worker is enough, because it was given the same switches for the session it starts.
  if (!session_ && !worker_) return;
  // An atomic flip: the audio thread only reads the flag.
  bool was = switches_.riff_playing->load();
  // A failed exchange reloads was, and the negation is taken anew on each pass, so a spurious
  // failure just tries again.
  while (!switches_.riff_playing->compare_exchange_weak(was, !was)) {
  }
}

// Stores the mode as given and reaches the session the same way as set_bypass; build_view_model
// shows values above 2 as 0.
void AudioSessionController::set_monitor(std::uint8_t mode) {
  switches_.riff_variant->store(mode);
  if (session_ && session_->switches().riff_variant != switches_.riff_variant)
    session_->switches().riff_variant->store(mode);
}

}  // namespace rumble_kiln::application
