// rk-session-check: runs a whole audio session through the test audio
// device and reports what a player would hear and read.
//
//   rk-session-check [--seconds 60] [--rate 48000] [--buffer 256]
//                    [--stall-every-ms 5000] [--stall-ms 30] [--capture-ppm 0]
//                    [--keep DIR]
//
// The capture loops a steady E1 sine at -12 dBFS on the left and stamps its
// recording time on the right; bypass is on, so the output carries both bit
// for bit. The device forces an output stall now and then and reports the
// underrun as ALSA does; the capture clock may run slower or faster than
// the output's (--capture-ppm, parts per million). While the session runs, the tuner analyses the
// analysis ring as the program's tuner does. At the end the report gives
// the latency at the start and the end, the latency range, the splices
// without a fade, the underruns counted against the stalls forced, the
// latency the program shows against the one measured, and the tuner's
// wrong readings.
#include <fmt/format.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "pitch-core/tuner/analyzer.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/infra/audio/session.hpp"
#include "tools/rk-session-check/session_measure.hpp"
#include "tools/test-audio-device/device_setup.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engine::infra::audio;

struct Options {
  double seconds = 60.0;
  std::uint32_t rate = 48000;
  std::uint32_t buffer = 256;
  std::uint32_t stall_every_ms = 5000;
  std::uint32_t stall_ms = 30;
  std::int32_t capture_ppm = 0;
  std::string keep;
};

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    if (a == "--seconds")
      o.seconds = std::stod(v);
    else if (a == "--rate")
      o.rate = static_cast<std::uint32_t>(std::stoul(v));
    else if (a == "--buffer")
      o.buffer = static_cast<std::uint32_t>(std::stoul(v));
    else if (a == "--stall-every-ms")
      o.stall_every_ms = static_cast<std::uint32_t>(std::stoul(v));
    else if (a == "--stall-ms")
      o.stall_ms = static_cast<std::uint32_t>(std::stoul(v));
    else if (a == "--capture-ppm")
      o.capture_ppm = static_cast<std::int32_t>(std::stol(v));
    else if (a == "--keep")
      o.keep = v;
    else
      return false;
  }
  return o.seconds > 0;
}

double ms(double frames, std::uint32_t rate) { return frames * 1000.0 / rate; }

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: rk-session-check [--seconds S] [--rate HZ] [--buffer FRAMES] [--stall-every-ms MS] "
                 "[--stall-ms MS] [--capture-ppm PPM] [--keep DIR]\n");
    return 2;
  }
  fs::path dir;
  if (o.keep.empty()) {
    char tmpl[] = "/tmp/rk-session-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    dir = tmpl;
  } else {
    dir = o.keep;
    fs::create_directories(dir);
  }
  test_audio_device::DeviceSetup setup;
  setup.playback_file = dir / "out.f32";
  setup.capture_file = dir / "in.f32";
  setup.stall_log = dir / "stalls.log";
  setup.rate = o.rate;
  setup.capture_loop = false;
  setup.xrun = true;
  setup.stall_every_ms = o.stall_every_ms;
  setup.stall_ms = o.stall_ms;
  setup.capture_timecode = true;
  setup.capture_ppm = o.capture_ppm;
  fs::remove(setup.playback_file);
  fs::remove(setup.stall_log);
  test_audio_device::write_samples(setup.capture_file,
                                   test_audio_device::sine(test_audio_device::kE1Hz, 0.25, o.seconds + 5.0, o.rate, 2));
  std::ofstream(dir / ".asoundrc") << test_audio_device::asoundrc_text(setup);
  setenv("HOME", dir.c_str(), 1);
  unsetenv("ALSA_CONFIG_PATH");

  SessionSwitches switches{std::make_shared<std::atomic<bool>>(true), std::make_shared<std::atomic<bool>>(false),
                           std::make_shared<std::atomic<std::uint32_t>>(0)};
  const auto rack = engine::domain::rack::default_rack_state();
  auto session = start_audio_session({std::nullopt, std::nullopt, o.rate, o.buffer}, rack, 1, nullptr, switches);
  if (!session) {
    std::fprintf(stderr, "session did not start: %s\n", session.error().text().c_str());
    return 1;
  }
  if (!session->has_input()) {
    std::fprintf(stderr, "session started without its input\n");
    return 1;
  }

  auto tuner = pitch_core::tuner::tuner_analyzer_new();
  tuner.sample_rate_hz = o.rate;
  session_check::TunerTally tally;
  // The device plays the capture file at its own clock: the tone's true
  // pitch is that much off E1 (28), and so off the sine's 41.2 Hz.
  const double true_cents = 1200.0 * std::log2(test_audio_device::kE1Hz * (1.0 + o.capture_ppm * 1e-6) / 41.2034446141);
  std::vector<float> drained;
  const auto started = std::chrono::steady_clock::now();
  const auto end = started + std::chrono::duration<double>(o.seconds);
  while (std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(16));  // about one interface frame
    drain_analysis_ring(*session, drained);
    const std::int64_t before = tuner.last_analysis_ns;
    pitch_core::tuner::tuner_analyze(tuner, drained);
    const bool warmed = std::chrono::steady_clock::now() - started > std::chrono::seconds(1);
    if (tuner.last_analysis_ns != before && warmed)
      session_check::tally_reading(tally, tuner.reading.has_note(), tuner.reading.note.midi, tuner.reading.note.cents,
                                   28, true_cents);
  }
  const std::uint64_t underruns = session->status().underruns.load();
  const std::uint32_t buffer = session->stream_info().buffer_frames;
  const double shown_ms = session->shown_latency_ms();
  const std::int32_t read_ppm = session->capture_read_offset_ppm();
  const std::uint64_t input_underflows = session->input_underflows();
  auto flags = session->finished_flags();
  session->stop();
  for (auto& f : flags)
    for (int i = 0; i < 1000 && !f->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));

  const auto played = test_audio_device::read_samples(setup.playback_file, 2);
  const auto a = session_check::analyse_playback(played, o.rate);
  const std::size_t stalls = session_check::count_stalls(setup.stall_log);
  const std::uint32_t r = o.rate;
  fmt::print("session: {:.0f} s at {} Hz, {} frames per buffer, a stall of {} ms every {} ms, capture clock {:+} ppm\n",
             o.seconds, r, buffer, o.stall_ms, o.stall_every_ms, o.capture_ppm);
  fmt::print("latency at the start: {:.2f} ms\n", ms(a.latency_start_frames, r));
  fmt::print("latency at the end: {:.2f} ms ({:+.2f} ms, one buffer is {:.2f} ms)\n", ms(a.latency_end_frames, r),
             ms(a.latency_end_frames - a.latency_start_frames, r), ms(buffer, r));
  fmt::print("latency range after the first second: {:.2f} to {:.2f} ms\n", ms(a.latency_min_frames, r),
             ms(a.latency_max_frames, r));
  fmt::print("backlog range (latency less the output's two periods): {:.2f} to {:.2f} ms\n",
             ms(a.latency_min_frames - 2.0 * buffer, r), ms(a.latency_max_frames - 2.0 * buffer, r));
  fmt::print("splices without a fade: {}\n", a.splices_without_fade);
  for (const auto& s : a.splices)
    fmt::print("  at {:.3f} s: stamp {:.0f} then {:.0f} ({:+.0f} frames)\n", static_cast<double>(s.frame) / r,
               s.stamp_before, s.stamp_after, s.stamp_after - s.stamp_before - 1.0);
  const auto overruns = session_check::capture_overruns(setup.stall_log);
  fmt::print("capture overruns (frames the device dropped): {}\n", overruns.size());
  for (const auto& o : overruns) fmt::print("  stamp {:.0f}: {} frames\n", o.stamp, o.frames);
  fmt::print("cuts behind a fade: {}, silent gaps: {}\n", a.fades, a.gaps);
  fmt::print("underruns counted: {}, stalls forced: {}, input underflows: {}\n", underruns, stalls, input_underflows);
  fmt::print("capture read at {:+} ppm at the end\n", read_ppm);
  fmt::print("latency shown: {:.2f} ms, measured at the end: {:.2f} ms ({:+.2f} ms)\n", shown_ms,
             ms(a.latency_end_frames, r), shown_ms - ms(a.latency_end_frames, r));
  fmt::print("tuner on a steady E1 ({:+.1f} cents): {} of {} readings wrong ({:.1f} %)\n", true_cents, tally.wrong,
             tally.readings,
             tally.readings ? 100.0 * static_cast<double>(tally.wrong) / static_cast<double>(tally.readings) : 0.0);
  if (o.keep.empty()) fs::remove_all(dir);
  return 0;
}
