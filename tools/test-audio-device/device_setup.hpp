#pragma once
// The test audio device from a test's side: the ALSA configuration that
// makes it the default device of a program, the raw sample files it plays
// into and captures from, and the measurements tests make on them.
//
// The device (pcm_plugin.cpp) is an ALSA plug-in that runs at the pace of
// its sample rate, like a sound card; a program under test finds it through
// $HOME/.asoundrc:
//
//   DeviceSetup setup;
//   setup.playback_file = home / "out.f32";
//   setup.capture_file = home / "in.f32";
//   write_samples(setup.capture_file, sine(kE1Hz, 0.5, 5.0, setup.rate, setup.channels));
//   std::ofstream(home / ".asoundrc") << asoundrc_text(setup);
//   ... run the program with HOME=home ...
//   const auto heard = read_samples(setup.playback_file, setup.channels);
//   rms_dbfs(last_seconds(heard, 1.0, setup.rate, setup.channels));
//
// Sample files are raw interleaved 32-bit float in native byte order, with
// the device's channel count; the device appends to its playback file, and
// one frame of the file is one frame of device time since the stream
// started.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace test_audio_device {

// The lowest open string of a bass in standard tuning.
inline constexpr double kE1Hz = 41.2;

struct DeviceSetup {
  std::filesystem::path playback_file;  // empty: what is played is dropped
  std::filesystem::path capture_file;   // empty: capture is silence
  bool capture_loop = true;             // false: silence after the file's end
  std::uint32_t rate = 48000;
  std::uint16_t channels = 2;
  // Session measurements (see pcm_plugin.cpp): underruns reported as ALSA
  // does, output stalls forced now and then, capture stamped with time.
  bool xrun = false;
  std::uint32_t stall_every_ms = 0;  // 0: no stalls
  std::uint32_t stall_ms = 0;
  std::filesystem::path stall_log;  // one line per forced stall
  bool capture_timecode = false;
  std::int32_t capture_ppm = 0;  // capture clock against playback, parts per million
};

// Capture stamps and what the playback file frames carry of them.
inline constexpr double kStampScale = 1.0 / 16777216.0;  // 2^-24

// The built plug-in's path.
std::filesystem::path plugin_path();

// An ALSA configuration that defines the device as `pcm_name` (the default
// "!default" replaces the default device for both directions).
std::string asoundrc_text(const DeviceSetup& setup, const std::string& pcm_name = "!default");

// Writes interleaved samples; false when the file cannot be written.
bool write_samples(const std::filesystem::path& file, std::span<const float> samples);
// The file's whole frames (empty when it is missing).
std::vector<float> read_samples(const std::filesystem::path& file, std::uint16_t channels);

// A sine of `amplitude` on every channel, starting at phase zero.
std::vector<float> sine(double freq_hz, double amplitude, double seconds, std::uint32_t rate, std::uint16_t channels);

// Frames [begin_s, end_s) of interleaved samples, clipped to what is there.
std::span<const float> time_range(std::span<const float> samples, double begin_s, double end_s, std::uint32_t rate,
                                  std::uint16_t channels);
// The last `seconds` (all of it when shorter).
std::span<const float> last_seconds(std::span<const float> samples, double seconds, std::uint32_t rate,
                                    std::uint16_t channels);

// Root mean square over every sample, in dB relative to full scale; -200
// for silence or nothing.
double rms_dbfs(std::span<const float> samples);

}  // namespace test_audio_device
