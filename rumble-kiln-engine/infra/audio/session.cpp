/*
 * Ties an output worker and an optional capture thread into one session that owns both and stops
 * them together. The output starts first, because its actual rate and period decide how the
 * capture is opened; the two then share the capture ring and clock. Slow work, such as listing
 * devices or restarting with new settings, runs on detached threads that answer through one-slot
 * channels, which the caller polls. A session travels by move, and its active flag marks the
 * single object that still has threads to stop.
 */
#include "rumble-kiln-engine/infra/audio/session.hpp"

#include <pthread.h>

#include <array>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "audio-core/device/devices.hpp"
#include "rumble-kiln-engine/infra/audio/output_engine.hpp"

namespace engine::infra::audio {

namespace ch = audio_core::channel;
using service::chain::ChainMeters;

std::string AudioSessionError::text() const {
  switch (kind) {
    case Kind::Unavailable: return fmt::format("no audio device matches `{}`", message);
    case Kind::StartFailed: return fmt::format("audio stream could not start: {}", message);
    case Kind::DeviceFailed: return fmt::format("audio device reported: {}", message);
  }
  // Reached only if kind holds a value outside the enumerators; it keeps every path returning a
  // text.
  return fmt::format("audio device reported: {}", message);
}

// Unlisted values go to the default, not to the nearest choice: 300 frames become 256, and so do
// 2048. Device names pass through unchanged.
AudioSettings normalize_audio_settings(AudioSettings s) {
  switch (s.sample_rate) {
    case 44100:
    case 48000:
    case 88200:
    case 96000:
    case 192000: break;
    default: s.sample_rate = 48000;
  }
  switch (s.buffer_frames) {
    case 64:
    case 128:
    case 256:
    case 512:
    case 1024: break;
    default: s.buffer_frames = 256;
  }
  return s;
}

AudioSession::AudioSession(audio_core::OutputWorker output, std::optional<CaptureHandle> capture,
                           AudioSettings settings, service::render::RackMailboxPublisher publisher,
                           SessionSwitches switches, std::shared_ptr<service::render::AnalysisRing> analysis,
                           std::shared_ptr<ChainMeters> meters, std::uint64_t generation, bool input_missing,
                           std::shared_ptr<service::render::CaptureClock> capture_clock)
    : output_(std::move(output)),
      capture_(std::move(capture)),
      settings_(std::move(settings)),
      publisher_(std::move(publisher)),
      switches_(std::move(switches)),
      analysis_(std::move(analysis)),
      meters_(std::move(meters)),
      generation_(generation),
      input_missing_(input_missing),
      capture_clock_(std::move(capture_clock)) {}

AudioSession::AudioSession(AudioSession&& other) noexcept
    : active_(other.active_),
      output_(std::move(other.output_)),
      capture_(std::move(other.capture_)),
      settings_(std::move(other.settings_)),
      publisher_(std::move(other.publisher_)),
      switches_(std::move(other.switches_)),
      analysis_(std::move(other.analysis_)),
      meters_(std::move(other.meters_)),
      generation_(other.generation_),
      input_missing_(other.input_missing_),
      capture_clock_(std::move(other.capture_clock_)) {
  // Moving members does not clear a plain bool, so without this the source's destructor would run
  // stop() on a worker it no longer owns.
  other.active_ = false;
}

AudioSession& AudioSession::operator=(AudioSession&& other) noexcept {
  if (this != &other) {
    // The running threads must end before their handles are overwritten: assigning over a joinable
    // std::thread terminates the program.
    stop();
    active_ = other.active_;
    output_ = std::move(other.output_);
    capture_ = std::move(other.capture_);
    settings_ = std::move(other.settings_);
    publisher_ = std::move(other.publisher_);
    switches_ = std::move(other.switches_);
    analysis_ = std::move(other.analysis_);
    meters_ = std::move(other.meters_);
    generation_ = other.generation_;
    input_missing_ = other.input_missing_;
    capture_clock_ = std::move(other.capture_clock_);
    other.active_ = false;
  }
  return *this;
}

AudioSession::~AudioSession() { stop(); }

// Can be called again at no cost, which the destructor relies on after an explicit stop. Both
// threads get the same deadline, so the time the output takes is taken from what the capture has
// left, and the total wait stays bounded by one limit.
void AudioSession::stop(std::chrono::steady_clock::time_point join_until) {
  if (!active_) return;  // stopped, or moved from
  active_ = false;
  audio_core::stop_output_worker(std::move(output_), join_until);
  if (capture_) {
    stop_capture(std::move(*capture_), join_until);
    capture_.reset();
  }
}

// The flags are shared, so a caller can keep them and watch the threads end after the session
// itself is gone.
std::vector<std::shared_ptr<std::atomic<bool>>> AudioSession::finished_flags() const {
  std::vector<std::shared_ptr<std::atomic<bool>>> flags;
  if (output_.finished) flags.push_back(output_.finished);
  if (capture_ && capture_->finished) flags.push_back(capture_->finished);
  return flags;
}

// Uses the rate and period the stream reported, not the requested ones. A sum of 512 frames at
// 48000 Hz shows as about 10.7 ms. Capture counts as 0 when it never started or has ended, and a
// zero rate returns early to avoid dividing by it.
double AudioSession::shown_latency_ms() const {
  const std::uint32_t rate = output_.info.sample_rate;
  if (rate == 0) return 0.0;
  const std::size_t period = output_.info.buffer_frames;
  const std::size_t capture = capture_clock_ ? capture_clock_->period_frames.load() : 0;
  const std::size_t chain = meters_ ? meters_->latency_frames.load() : 0;
  const std::size_t frames = service::render::live_latency_frames(period, capture, chain);
  return static_cast<double>(frames) * 1000.0 / static_cast<double>(rate);
}

void stop_audio_session(AudioSession& session) { session.stop(); }

rk::expected<AudioSession, AudioSessionError> start_audio_session(const AudioSettings& requested,
                                                                  const domain::rack::RackState& rack,
                                                                  std::uint64_t generation,
                                                                  service::render::RepaintHook repaint,
                                                                  SessionSwitches switches, AudioEnvironment env) {
  auto capture_ring = sync_core::channel::spsc_ring_new<fx_core::stereo::StereoFrame>(kCaptureRingFrames);
  auto analysis_ring = sync_core::channel::spsc_ring_new<float>(kAnalysisRingSamples);
  auto mailbox = sync_core::channel::snapshot_mailbox_new<domain::rack::RackState>(kMailboxReturnSlots);
  auto [prepared_tx, prepared_rx] = ch::make_channel<std::shared_ptr<ChainMeters>>(1);
  // The session stores this normalized copy, and everything below must read it rather than the raw
  // request.
  const AudioSettings settings = normalize_audio_settings(requested);

  audio_core::OutputRequest request{settings.output_device, settings.sample_rate, settings.buffer_frames, true};
  auto capture_clock = std::make_shared<service::render::CaptureClock>();
  service::render::RendererLinks links{std::move(mailbox.taker), capture_ring,          analysis_ring, switches.bypass,
                                       switches.riff_playing,    switches.riff_variant, repaint,       capture_clock};
  links.output_paced = true;
  auto notice = [tx = std::move(prepared_tx)](std::shared_ptr<ChainMeters> meters) mutable {
    (void)tx.send(std::move(meters));  // a session that stopped listening just drops it
  };
  auto factory = std::make_unique<EngineRendererFactory>(rack, std::move(links), std::move(notice));
  auto worker = audio_core::output_worker(request, std::move(factory), {env.host, env.realtime});
  if (!worker) return rk::unexpected(AudioSessionError::start_failed(worker.error().text()));

  // The meters come from EngineRendererFactory::build, which runs on the worker's thread, so their
  // arrival proves that the renderer exists. The wait is bounded so that a stuck device cannot
  // hold the caller forever.
  auto meters = prepared_rx.recv_timeout(std::chrono::seconds(5));
  if (!meters) {
    audio_core::stop_output_worker(std::move(*worker));
    return rk::unexpected(AudioSessionError::start_failed("the output stream never prepared its engine"));
  }

  std::optional<CaptureHandle> capture;
  bool input_missing = false;
  // Takes what the output actually got. The capture does not resample, so opening it at the
  // requested rate would let the two streams drift whenever the device granted another.
  const CaptureLinks capture_links{worker->info.buffer_frames, worker->status, capture_clock};
  auto started =
      capture_thread_start(settings.input_device, worker->info.sample_rate, capture_ring, env.host, capture_links);
  if (started) {
    // A named input that fails brings the whole session down, since the user asked for that
    // device. With no name given, any capture failure is tolerated and recorded as a missing
    // input.
    capture = std::move(*started);
  } else if (settings.input_device) {
    audio_core::stop_output_worker(std::move(*worker));
    return rk::unexpected(started.error());
  } else {
    input_missing = true;  // output only: the renderer plays silence in place of the instrument
  }
  return AudioSession(std::move(*worker), std::move(capture), settings, std::move(mailbox.publisher),
                      std::move(switches), analysis_ring, std::move(*meters), generation, input_missing,
                      std::move(capture_clock));
}

// The session holds normalized settings, so the request should be normalized too: a raw 300 frames
// differs from the running 256 although both start the same stream.
bool audio_config_changed(const AudioSettings& requested, const AudioSession& session) {
  const AudioSettings& s = session.settings();
  return requested.sample_rate != s.sample_rate || requested.buffer_frames != s.buffer_frames ||
         requested.input_device != s.input_device || requested.output_device != s.output_device;
}

void drain_analysis_ring(AudioSession& session, std::vector<float>& out) {
  drain_analysis_ring(session.analysis(), out);
}

void drain_analysis_ring(service::render::AnalysisRing& ring, std::vector<float>& out) {
  out.clear();
  std::array<float, kAnalysisPieceSamples> piece;
  for (;;) {
    // A full piece may mean more is waiting, so the loop ends only on a short one. If the ring
    // holds exactly one piece, the second pop returns 0 and stops it. Old contents of out are
    // discarded first, even when nothing is new.
    const std::size_t n = ring.pop(piece.data(), piece.size());
    out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    if (n < piece.size()) break;
  }
}

DeviceListingResult list_audio_devices(audio_core::AudioHost* host_ptr) {
  audio_core::AudioHost& host = host_ptr ? *host_ptr : audio_core::alsa_host();
  auto inputs = host.input_devices();
  if (!inputs)
    return rk::unexpected(AudioSessionError::device_failed(fmt::format("input device list: {}", inputs.error())));
  AudioDeviceLists lists;
  for (auto& d : *inputs) {
    // A device whose ranges can't be read or are empty is left out, while a failure to enumerate
    // either direction fails the whole listing.
    auto ranges = d->supported_input_ranges();
    if (ranges && !ranges->empty()) lists.inputs.push_back(d->name());
  }
  auto outputs = audio_core::list_output_devices(host);
  if (!outputs)
    return rk::unexpected(
        AudioSessionError::device_failed(fmt::format("output device list: {}", outputs.error().text())));
  for (auto& e : *outputs) lists.outputs.push_back(e.name);
  return lists;
}

// At most one listing runs per slot; calls made while one is pending do nothing. The thread is
// detached and keeps the raw host pointer, so a host passed in must outlive the listing.
void start_device_listing(DeviceListingSlot& slot, service::render::RepaintHook repaint, audio_core::AudioHost* host) {
  if (slot.pending) return;
  auto [tx, rx] = ch::make_channel<DeviceListingResult>(1);
  try {
    std::thread([tx = std::move(tx), repaint = std::move(repaint), host]() mutable {
      // The repaint is skipped when nobody listens any more. Both the hook and the callable it
      // points to may be empty.
      if (tx.send(list_audio_devices(host)) && repaint && *repaint) (*repaint)();
    }).detach();
  } catch (const std::system_error&) {
    return;  // no thread: the listing simply stays idle
  }
  // Set only after the thread exists; setting it earlier would leave the slot pending for good if
  // the thread could not start.
  slot.pending.emplace(std::move(rx));
}

// Hands each result over once and frees the slot for the next listing. A thread that ended without
// an answer frees it too, while an answer still on its way leaves the slot pending.
std::optional<DeviceListingResult> poll_device_listing(DeviceListingSlot& slot) {
  if (!slot.pending) return std::nullopt;
  auto got = slot.pending->try_recv();
  if (got) {
    slot.pending.reset();
    return std::move(*got);
  }
  if (got.error() == ch::RecvError::Disconnected) slot.pending.reset();
  return std::nullopt;
}

std::optional<std::string> device_listing_error_text(const DeviceListingResult& result) {
  if (result) return std::nullopt;
  // Takes the bare message instead of text(), whose own lead-in would follow this one.
  return fmt::format("Could not list audio devices: {}", result.error().message);
}

namespace {

// Stops a session and waits, bounded, until its threads have closed their
// streams and ended, so a restart never opens a device the old stream still
// holds.
void stop_and_release(AudioSession& session) { session.stop(std::chrono::steady_clock::now() + kDeviceReleaseWait); }

// Leaves one of three outcomes: a new session without a message, the previous settings running
// again with the reason the new ones failed, or no session with a message. The old session is
// stopped before the new one is tried, because both may need the same device.
AudioSettingsOutcome restart(std::optional<AudioSession> previous, const AudioSettings& requested,
                             const domain::rack::RackState& rack, std::uint64_t generation,
                             const service::render::RepaintHook& repaint, const SessionSwitches& switches,
                             AudioEnvironment env) {
  std::optional<AudioSettings> previous_settings;
  bool had_input = false;
  if (previous) {
    // Settings and input state are copied out first, since the session is destroyed before they
    // are needed for the comparison and the way back.
    previous_settings = previous->settings();
    had_input = previous->has_input();
    stop_and_release(*previous);
    previous.reset();
  }
  auto fresh = start_audio_session(requested, rack, generation, repaint, switches, env);
  std::optional<AudioSessionError> error;
  // A start without input normally succeeds, but here it would silently take away an instrument
  // input that was working, so it counts as a failure. The fresh session is released before the
  // old settings are tried again.
  if (fresh && previous_settings && had_input && !fresh->has_input()) {
    stop_and_release(*fresh);
    error = AudioSessionError::unavailable("default input");
  } else if (!fresh) {
    error = fresh.error();
  }
  if (!error) return {std::move(*fresh), std::nullopt};
  std::string message = error->text();
  if (!previous_settings) return {std::nullopt, message};
  auto restored = start_audio_session(*previous_settings, rack, generation, repaint, switches, env);
  if (restored) return {std::move(*restored), message};
  // Both reasons are kept, for example "audio stream could not start: A. Previous settings: audio
  // stream could not start: B".
  return {std::nullopt, message + ". Previous settings: " + restored.error().text()};
}

}  // namespace

// The thread starts empty-handed and receives the session through a channel. If it can't be
// created, the slot has not been touched and the old session keeps playing. On success the slot is
// empty until an outcome is polled, so the caller has no session in between.
rk::expected<AudioSettingsWorker, std::string> audio_settings_worker(
    std::optional<AudioSession>& slot, const AudioSettings& requested, const domain::rack::RackState& rack,
    std::uint64_t generation, service::render::RepaintHook repaint, SessionSwitches switches, AudioEnvironment env) {
  auto [session_tx, session_rx] = ch::make_channel<std::optional<AudioSession>>(1);
  auto [outcome_tx, outcome_rx] = ch::make_channel<AudioSettingsOutcome>(1);
  try {
    std::thread([session_rx = std::move(session_rx), outcome_tx = std::move(outcome_tx), requested, rack, generation,
                 repaint, switches, env]() mutable {
      pthread_setname_np(pthread_self(), "rumble audio se");  // the kernel keeps 15 bytes
      auto previous = session_rx.recv();
      if (!previous) return;
      AudioSettingsOutcome outcome = restart(std::move(*previous), requested, rack, generation, repaint, switches, env);
      // The repaint wakes the interface so that it polls; it follows the send, or the poll could
      // come too early and find nothing.
      if (outcome_tx.send(std::move(outcome)) && repaint && *repaint) (*repaint)();
    }).detach();
  } catch (const std::system_error& e) {
    return rk::unexpected(std::string(e.what()));
  }
  std::optional<AudioSession> current = std::move(slot);
  // A moved-from optional still counts as filled, so it has to be reset for the slot to read as
  // empty.
  slot.reset();
  // When nobody receives it, the session is dropped with the message, which stops it.
  (void)session_tx.send(std::move(current));
  return AudioSettingsWorker{std::move(outcome_rx), requested};
}

// An outcome is moved out and can be taken once. Drop the worker afterwards: its thread ends after
// sending, and a later poll would find the channel disconnected and report a stopped worker.
std::variant<SettingsPending, AudioSettingsOutcome> poll_audio_settings_worker(AudioSettingsWorker& worker) {
  auto got = worker.outcome.try_recv();
  if (got) return std::move(*got);
  if (got.error() == ch::RecvError::Disconnected)
    return AudioSettingsOutcome{std::nullopt, std::string("The audio settings worker stopped.")};
  return SettingsPending{};
}

}  // namespace engine::infra::audio
