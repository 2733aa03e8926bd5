/*
 * Builds the configuration text that points ALSA at the test plug-in, moves raw float samples
 * between memory and files, and makes, cuts and measures interleaved signals. The functions share
 * no state, so the caller passes the same rate and channel count to each step. The cutting
 * functions turn seconds into frame indices and return views into the caller's samples, which must
 * outlive them.
 */
#include "tools/test-audio-device/device_setup.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace test_audio_device {

namespace fs = std::filesystem;

namespace {

// A string as ALSA's configuration syntax quotes it.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

fs::path plugin_path() { return RK_TEST_AUDIO_DEVICE_PLUGIN; }

// The plug-in refuses to open on a key it doesn't know, so each key written here must match one it
// reads. `pcm_name` goes in unquoted, which lets the leading "!" of "!default" act as ALSA's
// override mark.
std::string asoundrc_text(const DeviceSetup& setup, const std::string& pcm_name) {
  std::string text = "pcm_type.rk_test_device {\n  lib " + quoted(plugin_path().string()) + "\n}\n";
  text += "pcm." + pcm_name + " {\n  type rk_test_device\n";
  if (!setup.playback_file.empty()) text += "  playback_file " + quoted(setup.playback_file.string()) + "\n";
  if (!setup.capture_file.empty()) text += "  capture_file " + quoted(setup.capture_file.string()) + "\n";
  text += std::string("  capture_loop ") + (setup.capture_loop ? "true" : "false") + "\n";
  text += "  rate " + std::to_string(setup.rate) + "\n";
  text += "  channels " + std::to_string(setup.channels) + "\n";
  if (setup.xrun) text += "  xrun true\n";
  // The plug-in never stalls while the interval is zero, so leaving out both keys changes nothing.
  if (setup.stall_every_ms > 0) {
    text += "  stall_every_ms " + std::to_string(setup.stall_every_ms) + "\n";
    text += "  stall_ms " + std::to_string(setup.stall_ms) + "\n";
  }
  if (!setup.stall_log.empty()) text += "  stall_log " + quoted(setup.stall_log.string()) + "\n";
  if (setup.capture_timecode) text += "  capture_timecode true\n";
  if (setup.capture_ppm != 0) text += "  capture_ppm " + std::to_string(setup.capture_ppm) + "\n";
  text += "}\n";
  return text;
}

bool write_samples(const fs::path& file, std::span<const float> samples) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size_bytes()));
  return static_cast<bool>(out);
}

std::vector<float> read_samples(const fs::path& file, std::uint16_t channels) {
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t frame_bytes = sizeof(float) * std::max<std::uint16_t>(channels, 1);
  // Integer division drops a partial frame at the end: 20 bytes of stereo give 20 / 8 = 2 frames,
  // so 16 bytes and 4 floats.
  std::vector<float> samples(bytes.size() / frame_bytes * frame_bytes / sizeof(float));
  std::copy_n(bytes.data(), samples.size() * sizeof(float), reinterpret_cast<char*>(samples.data()));
  return samples;
}

std::vector<float> sine(double freq_hz, double amplitude, double seconds, std::uint32_t rate, std::uint16_t channels) {
  const auto frames = static_cast<std::size_t>(std::llround(seconds * rate));
  std::vector<float> out;
  out.reserve(frames * channels);
  // The phase comes from the frame index rather than a running sum, so rounding errors don't build
  // up over long signals.
  for (std::size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<float>(
        amplitude * std::sin(2.0 * std::numbers::pi * freq_hz * static_cast<double>(i) / static_cast<double>(rate)));
    out.insert(out.end(), channels, v);
  }
  return out;
}

std::span<const float> time_range(std::span<const float> samples, double begin_s, double end_s, std::uint32_t rate,
                                  std::uint16_t channels) {
  const std::size_t frames = samples.size() / channels;
  const auto frame_at = [&](double s) {
    // Negative times become 0 before the cast, since converting a negative double to an unsigned
    // type is undefined.
    return std::min(frames, static_cast<std::size_t>(std::max(0.0, std::floor(s * rate))));
  };
  // An end before the beginning gives an empty range instead of a wrapped unsigned length.
  const std::size_t begin = frame_at(begin_s), end = std::max(begin, frame_at(end_s));
  return samples.subspan(begin * channels, (end - begin) * channels);
}

std::span<const float> last_seconds(std::span<const float> samples, double seconds, std::uint32_t rate,
                                    std::uint16_t channels) {
  const double length_s = static_cast<double>(samples.size() / channels) / rate;
  // When `seconds` exceeds the length, the negative begin is clipped to frame 0.
  return time_range(samples, length_s - seconds, length_s, rate, channels);
}

double rms_dbfs(std::span<const float> samples) {
  double sum = 0.0;
  for (const float s : samples) sum += static_cast<double>(s) * s;
  if (samples.empty() || sum <= 0.0) return -200.0;
  // Ten times the log of the mean square equals twenty times the log of its root, so no square
  // root is needed. A mean square of 0.125, as from a sine of amplitude 0.5, gives about -9.03 dB.
  return std::max(-200.0, 10.0 * std::log10(sum / static_cast<double>(samples.size())));
}

}  // namespace test_audio_device
