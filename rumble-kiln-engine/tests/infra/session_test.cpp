#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "audio-core/tests/alsa_fixture.hpp"
#include "audio-core/tests/fake_backend.hpp"
#include "pitch-core/tuner/analyzer.hpp"
#include "pitch-core/tuner/reading.hpp"
#include "rumble-kiln-engine/infra/audio/session.hpp"
#include "tools/test-support/eventually.hpp"

namespace engine::infra::audio {
namespace {

using namespace std::chrono_literals;
using audio_core::testing::FakeHost;
using audio_core::testing::FakeInputSetup;
using audio_core::testing::FakeOutputSetup;
using audio_core::testing::FakeRecorder;

using test_support::eventually;

struct NoRealtime final : audio_core::RealtimeService {
  rk::expected<void, std::string> promote(const audio_core::AudioThreadIdentity&, std::uint32_t,
                                          std::uint32_t) override {
    return {};
  }
  rk::expected<void, std::string> demote(const audio_core::AudioThreadIdentity&) override { return {}; }
};

SessionSwitches switches(bool bypass = false, bool riff = false) {
  return {std::make_shared<std::atomic<bool>>(bypass), std::make_shared<std::atomic<bool>>(riff),
          std::make_shared<std::atomic<std::uint32_t>>(0)};
}

// A host with one clocked output "out" (recorded) and, optionally, one input.
struct Rig {
  FakeHost host;
  NoRealtime realtime;
  std::shared_ptr<FakeRecorder> recorder = std::make_shared<FakeRecorder>();
  FakeOutputSetup out;

  explicit Rig(std::vector<float> input_signal = {}, bool with_input = true) {
    out.name = "out";
    out.default_format = {2, 48000, {true, 16, 8192}, audio_core::SampleFormat::F32};
    out.ranges = {{8000, 192000, 2, {true, 16, 8192}, audio_core::SampleFormat::F32}};
    out.recorder = recorder;
    host.outputs = {out};
    if (with_input) {
      FakeInputSetup in;
      in.name = "bass in";
      in.signal = std::move(input_signal);
      host.inputs = {in};
      host.default_input = "bass in";
    }
  }
  AudioEnvironment env() { return {&host, &realtime}; }
  AudioSettings settings(std::optional<std::string> input = std::nullopt) {
    return {std::move(input), std::string("out"), 48000, 256};
  }
  std::vector<float> played() {
    std::lock_guard lock(recorder->mutex);
    return recorder->samples;
  }
};

// Stops a session and joins its threads, which have then let go of the fakes.
void settle(AudioSession& session) {
  auto flags = session.finished_flags();
  session.stop(std::chrono::steady_clock::now() + std::chrono::seconds(30));
  for (auto& f : flags) EXPECT_TRUE(f->load());
}

TEST(AudioSessionThreads, the_input_reaches_the_output_processed_in_order) {
  // A ramp of distinct non-zero values, well below the output ceiling.
  std::vector<float> ramp;
  for (int i = 1; i <= 2000; ++i) {
    ramp.push_back(static_cast<float>(i) / 8000.0f);
    ramp.push_back(-static_cast<float>(i) / 8000.0f);
  }
  Rig rig(ramp);
  auto session = start_audio_session(rig.settings(std::string("bass in")), domain::rack::default_rack_state(), 1,
                                     nullptr, switches(true), rig.env());
  ASSERT_TRUE(session) << session.error().text();
  EXPECT_TRUE(session->has_input());
  EXPECT_FALSE(session->input_missing());
  ASSERT_TRUE(eventually([&] { return rig.played().size() > 2 * 48000 / 4; }));
  settle(*session);
  // Missing input is played as zeros; every frame that arrived comes out
  // once and in order, except where the renderer cut its backlog back: the
  // oldest frames are skipped behind a fade (frames blended between two
  // ramp values, so no ramp value), never spliced.
  const auto out = rig.played();
  std::vector<std::pair<float, float>> frames;
  for (std::size_t i = 0; i + 1 < out.size(); i += 2)
    if (out[i] != 0.0f || out[i + 1] != 0.0f) frames.emplace_back(out[i], out[i + 1]);
  ASSERT_GT(frames.size(), 1000u);
  auto ramp_index = [](float v) {
    const float scaled = v * 8000.0f;
    return scaled == std::round(scaled) ? static_cast<int>(scaled) : -1;
  };
  int previous = ramp_index(frames[0].first);
  bool after_fade = previous < 0;
  for (std::size_t k = 1; k < frames.size(); ++k) {
    ASSERT_EQ(frames[k].second, -frames[k].first);
    const int index = ramp_index(frames[k].first);
    if (index < 0) {
      after_fade = true;
      continue;
    }
    if (!after_fade && previous >= 0) {
      ASSERT_EQ(index, previous % 2000 + 1) << "frame " << k;
    }
    previous = index;
    after_fade = false;
  }
}

TEST(AudioSessionThreads, without_a_capture_device_it_plays_silence_or_the_riff) {
  Rig rig({}, false);
  auto sw = switches(false, false);
  auto session = start_audio_session(rig.settings(), domain::rack::default_rack_state(), 1, nullptr, sw, rig.env());
  ASSERT_TRUE(session) << session.error().text();
  EXPECT_TRUE(session->input_missing());
  EXPECT_FALSE(session->has_input());
  ASSERT_TRUE(eventually([&] { return rig.played().size() > 4096; }));
  for (float v : rig.played()) ASSERT_TRUE(std::isfinite(v));
  const std::size_t before = rig.played().size();
  sw.riff_playing->store(true);
  ASSERT_TRUE(eventually([&] {
    auto p = rig.played();
    for (std::size_t i = before; i < p.size(); ++i)
      if (std::fabs(p[i]) > 1e-3f) return true;
    return false;
  }));
  settle(*session);
}

TEST(AudioSessionThreads, a_named_input_must_exist_and_settings_are_normalised) {
  Rig rig;
  auto missing = start_audio_session(rig.settings(std::string("ghost")), domain::rack::default_rack_state(), 1, nullptr,
                                     switches(), rig.env());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "no audio device matches `ghost`");

  AudioSettings odd = rig.settings();
  odd.sample_rate = 22050;
  odd.buffer_frames = 100;
  auto session = start_audio_session(odd, domain::rack::default_rack_state(), 7, nullptr, switches(), rig.env());
  ASSERT_TRUE(session) << session.error().text();
  EXPECT_EQ(session->settings().sample_rate, 48000u);
  EXPECT_EQ(session->settings().buffer_frames, 256u);
  EXPECT_EQ(session->stream_info().sample_rate, 48000u);
  EXPECT_EQ(session->stream_info().buffer_frames, 256u);
  EXPECT_EQ(session->generation(), 7u);
  EXPECT_TRUE(audio_config_changed(odd, *session));  // the request is outside the lists
  EXPECT_FALSE(audio_config_changed(session->settings(), *session));
  settle(*session);
}

TEST(AudioSessionThreads, a_sine_on_the_input_reaches_the_tuner) {
  std::vector<float> sine;
  const double f = 110.0;  // A2
  for (int i = 0; i < 48000; ++i) {
    const float v = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * f * i / 48000.0));
    sine.push_back(v);
    sine.push_back(v);
  }
  Rig rig(sine);
  auto session =
      start_audio_session(rig.settings(), domain::rack::default_rack_state(), 1, nullptr, switches(), rig.env());
  ASSERT_TRUE(session) << session.error().text();
  auto tuner = pitch_core::tuner::tuner_analyzer_new();
  tuner.sample_rate_hz = session->stream_info().sample_rate;
  std::vector<float> drained;
  // The tuner needs a few analyses (and, on a loaded machine, the capture
  // side a moment) before it shows the note: wait for exactly what is
  // asserted.
  const auto on_a2 = [&] {
    return tuner.reading.has_note() && tuner.reading.note.midi == 45 &&  // A2
           std::abs(tuner.reading.note.freq_hz - 110.0f) <= 1.0f;
  };
  const bool heard = eventually([&] {
    drain_analysis_ring(*session, drained);
    pitch_core::tuner::tuner_analyze(tuner, drained);
    return on_a2();
  });
  ASSERT_TRUE(heard) << "last reading: midi " << int(tuner.reading.note.midi) << " at " << tuner.reading.note.freq_hz
                     << " Hz";
  settle(*session);
}

TEST(AudioSessionThreads, a_restart_waits_for_the_old_stream_to_close) {
  Rig rig;
  rig.host.outputs[0].close_delay = 150ms;  // the device is slow to let go
  std::optional<AudioSession> slot;
  auto first =
      start_audio_session(rig.settings(), domain::rack::default_rack_state(), 1, nullptr, switches(), rig.env());
  ASSERT_TRUE(first);
  slot.emplace(std::move(*first));
  AudioSettings next = rig.settings();
  next.buffer_frames = 512;
  auto worker =
      audio_settings_worker(slot, next, domain::rack::default_rack_state(), 2, nullptr, switches(), rig.env());
  ASSERT_TRUE(worker);
  EXPECT_FALSE(slot.has_value());
  std::optional<AudioSettingsOutcome> outcome;
  ASSERT_TRUE(eventually([&] {
    auto polled = poll_audio_settings_worker(*worker);
    if (auto* o = std::get_if<AudioSettingsOutcome>(&polled)) outcome = std::move(*o);
    return outcome.has_value();
  }));
  ASSERT_TRUE(outcome->session);
  EXPECT_EQ(outcome->message, std::nullopt);
  EXPECT_EQ(outcome->session->settings().buffer_frames, 512u);
  EXPECT_EQ(rig.host.outputs[0].most_open->load(), 1);  // never two streams on the device
  settle(*outcome->session);
}

AudioSettingsOutcome run_restart(Rig& rig, std::optional<AudioSession>& slot, const AudioSettings& next) {
  auto worker =
      audio_settings_worker(slot, next, domain::rack::default_rack_state(), 2, nullptr, switches(), rig.env());
  EXPECT_TRUE(worker);
  std::optional<AudioSettingsOutcome> outcome;
  EXPECT_TRUE(eventually([&] {
    auto polled = poll_audio_settings_worker(*worker);
    if (auto* o = std::get_if<AudioSettingsOutcome>(&polled)) outcome = std::move(*o);
    return outcome.has_value();
  }));
  return std::move(*outcome);
}

TEST(AudioSessionThreads, a_failed_restart_brings_the_previous_settings_back) {
  Rig rig;
  std::optional<AudioSession> slot;
  slot.emplace(*start_audio_session(rig.settings(std::string("bass in")), domain::rack::default_rack_state(), 1,
                                    nullptr, switches(), rig.env()));
  // The chosen input was unplugged: the restart fails, the old settings come back.
  auto unplugged = run_restart(rig, slot, rig.settings(std::string("ghost")));
  ASSERT_TRUE(unplugged.session);
  EXPECT_EQ(unplugged.message, "no audio device matches `ghost`");
  EXPECT_EQ(unplugged.session->settings().input_device, "bass in");

  // A session with input may not be replaced by one whose default input failed.
  rig.host.default_input.reset();
  slot.emplace(std::move(*unplugged.session));
  auto lost = run_restart(rig, slot, rig.settings());
  ASSERT_TRUE(lost.session);
  EXPECT_EQ(lost.message, "no audio device matches `default input`");
  EXPECT_TRUE(lost.session->has_input());

  // Both the new and the previous settings fail.
  slot.emplace(std::move(*lost.session));
  rig.host.inputs.clear();
  auto both = run_restart(rig, slot, rig.settings(std::string("ghost")));
  EXPECT_FALSE(both.session);
  EXPECT_EQ(both.message, "no audio device matches `ghost`. Previous settings: no audio device matches `bass in`");
}

TEST(AudioSessionThreads, device_listing_runs_once_and_reports_failures) {
  Rig rig;
  DeviceListingSlot slot;
  std::atomic<int> repaints{0};
  auto hook = std::make_shared<const std::function<void()>>([&] { ++repaints; });
  start_device_listing(slot, hook, &rig.host);
  start_device_listing(slot, hook, &rig.host);  // already pending: no second thread
  std::optional<DeviceListingResult> result;
  ASSERT_TRUE(eventually([&] { return (result = poll_device_listing(slot)).has_value(); }));
  ASSERT_TRUE(*result);
  EXPECT_EQ((*result)->inputs, (std::vector<std::string>{"bass in"}));
  EXPECT_EQ((*result)->outputs, (std::vector<std::string>{"default", "out"}));
  EXPECT_EQ(device_listing_error_text(*result), std::nullopt);
  EXPECT_TRUE(eventually([&] { return repaints.load() == 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(repaints.load(), 1);
  EXPECT_FALSE(slot.pending.has_value());

  rig.host.enumeration_fails = true;
  auto failed = list_audio_devices(&rig.host);
  ASSERT_FALSE(failed);
  EXPECT_EQ(*device_listing_error_text(failed),
            "Could not list audio devices: output device list: audio device error: could not enumerate output "
            "devices: no hints");
}

TEST(AnalysisDrain, hands_out_everything_waiting_in_order) {
  auto ring = sync_core::channel::spsc_ring_new<float>(kAnalysisRingSamples);
  std::vector<float> out{9.0f};
  for (std::size_t waiting : {1200u, 1024u, 0u}) {
    std::vector<float> in(waiting);
    for (std::size_t i = 0; i < waiting; ++i) in[i] = static_cast<float>(i);
    ASSERT_EQ(ring->push(in.data(), in.size()), waiting);
    drain_analysis_ring(*ring, out);  // pieces of 512, 512, 176 (or 512, 512, 0)
    EXPECT_EQ(out, in);
    EXPECT_EQ(ring->pop(in.data(), 1), 0u);
  }
}

TEST(AudioSessionText, errors_labels_and_config_changes) {
  EXPECT_EQ(AudioSessionError::unavailable("x").text(), "no audio device matches `x`");
  EXPECT_EQ(AudioSessionError::start_failed("y").text(), "audio stream could not start: y");
  EXPECT_EQ(AudioSessionError::device_failed("z").text(), "audio device reported: z");
  EXPECT_EQ(voice_label_with_change_mark("", true), "");
  EXPECT_EQ(voice_label_with_change_mark("Studio DI", false), "Studio DI");
  EXPECT_EQ(voice_label_with_change_mark("Studio DI", true), "\u2022 Studio DI");
  const std::pair<AudioSettings, AudioSettings> same[] = {
      {{std::nullopt, std::nullopt, 44100, 64}, {std::nullopt, std::nullopt, 44100, 64}},
      {{std::string("a"), std::string("b"), 96000, 1024}, {std::string("a"), std::string("b"), 96000, 1024}},
  };
  for (const auto& [a, b] : same) EXPECT_EQ(normalize_audio_settings(a), b);
  EXPECT_EQ(normalize_audio_settings({std::nullopt, std::nullopt, 22050, 100}).sample_rate, 48000u);
  EXPECT_EQ(normalize_audio_settings({std::nullopt, std::nullopt, 22050, 100}).buffer_frames, 256u);
}

using AudioSessionAlsaThreads = audio_core::testing::AlsaConfigFixture;

TEST_F(AudioSessionAlsaThreads, file_devices_record_output_then_close_for_lack_of_a_clock) {
  // Bypassed, so rendering stays far faster than real time even in a
  // sanitizer build and the clockless device is told apart by its pace; the
  // riff makes the output audible.
  auto session = start_audio_session({std::string("rk_in"), std::string("rk_out"), 48000, 256},
                                     domain::rack::default_rack_state(), 1, nullptr, switches(true, true));
  ASSERT_TRUE(session) << session.error().text();
  EXPECT_TRUE(session->has_input());
  auto& status = session->status();
  EXPECT_TRUE(eventually([&] { return status.kind.load() == audio_core::kStreamNoPlaybackClock; }));
  settle(*session);
  std::ifstream f(out_file_, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  bool non_silent = false;
  for (char b : bytes) non_silent |= b != 0;
  EXPECT_TRUE(non_silent);
}

}  // namespace
}  // namespace engine::infra::audio
