// The test audio device through alsa-lib, as a program finds it: the default
// device of a temporary HOME's .asoundrc.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tools/test-audio-device/device_setup.hpp"

namespace test_audio_device {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr snd_pcm_uframes_t kPeriod = 256;
constexpr snd_pcm_uframes_t kBuffer = 512;

class TestDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/rk-test-device-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
    setup_.playback_file = dir_ / "out.f32";
    setenv("HOME", dir_.c_str(), 1);
    unsetenv("ALSA_CONFIG_PATH");
  }
  void TearDown() override {
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
    snd_config_update_free_global();  // the next test reads its own HOME
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  void write_config() {
    std::ofstream(dir_ / ".asoundrc") << asoundrc_text(setup_);
    snd_config_update_free_global();
  }

  // Opens and configures the default device as the audio layer does; the
  // error code when any step fails.
  int open(snd_pcm_stream_t direction, snd_pcm_uframes_t buffer = kBuffer) {
    int err = snd_pcm_open(&pcm_, "default", direction, 0);
    if (err < 0) return err;
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    snd_pcm_uframes_t period = kPeriod;
    if ((err = snd_pcm_hw_params_any(pcm_, hw)) < 0 ||
        (err = snd_pcm_hw_params_set_access(pcm_, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
        (err = snd_pcm_hw_params_set_format(pcm_, hw, SND_PCM_FORMAT_FLOAT)) < 0 ||
        (err = snd_pcm_hw_params_set_channels(pcm_, hw, setup_.channels)) < 0 ||
        (err = snd_pcm_hw_params_set_rate(pcm_, hw, setup_.rate, 0)) < 0 ||
        (err = snd_pcm_hw_params_set_period_size(pcm_, hw, period, 0)) < 0 ||
        (err = snd_pcm_hw_params_set_buffer_size_near(pcm_, hw, &buffer)) < 0 ||
        (err = snd_pcm_hw_params(pcm_, hw)) < 0 || (err = snd_pcm_prepare(pcm_)) < 0)
      return err;
    return 0;
  }

  void write_all(std::span<const float> samples) {
    const std::size_t frames = samples.size() / setup_.channels;
    for (std::size_t done = 0; done < frames;) {
      const snd_pcm_uframes_t n = std::min<std::size_t>(kPeriod, frames - done);
      const snd_pcm_sframes_t w = snd_pcm_writei(pcm_, samples.data() + done * setup_.channels, n);
      ASSERT_GT(w, 0) << snd_strerror(static_cast<int>(w));
      done += static_cast<std::size_t>(w);
    }
  }

  std::vector<float> read_frames(std::size_t frames) {
    std::vector<float> got(frames * setup_.channels);
    for (std::size_t done = 0; done < frames;) {
      const snd_pcm_uframes_t n = std::min<std::size_t>(kPeriod, frames - done);
      const snd_pcm_sframes_t r = snd_pcm_readi(pcm_, got.data() + done * setup_.channels, n);
      EXPECT_GT(r, 0) << snd_strerror(static_cast<int>(r));
      if (r <= 0) break;
      done += static_cast<std::size_t>(r);
    }
    return got;
  }

  void close() {
    snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }

  // Frames whose every sample differs from zero, in order.
  std::vector<float> without_silent_frames(const std::vector<float>& samples) const {
    std::vector<float> out;
    for (std::size_t i = 0; i + setup_.channels <= samples.size(); i += setup_.channels) {
      bool silent = true;
      for (std::size_t c = 0; c < setup_.channels; ++c) silent = silent && samples[i + c] == 0.0f;
      if (!silent)
        out.insert(out.end(), samples.begin() + static_cast<long>(i),
                   samples.begin() + static_cast<long>(i + setup_.channels));
    }
    return out;
  }

  fs::path dir_;
  DeviceSetup setup_;
  snd_pcm_t* pcm_ = nullptr;
};

// A signal with no zero sample, different on each channel.
std::vector<float> ramp(std::size_t frames, std::uint16_t channels) {
  std::vector<float> out;
  for (std::size_t i = 0; i < frames; ++i)
    for (std::uint16_t c = 0; c < channels; ++c)
      out.push_back(0.25f + static_cast<float>(i % 1000) / 4000.0f + static_cast<float>(c) * 0.5f);
  return out;
}

TEST_F(TestDevice, two_seconds_of_playback_take_two_seconds_and_land_in_the_file_in_order) {
  write_config();
  ASSERT_EQ(open(SND_PCM_STREAM_PLAYBACK), 0);
  const std::vector<float> played = ramp(2 * setup_.rate, setup_.channels);
  const auto before = Clock::now();
  write_all(played);
  const double took_s = std::chrono::duration<double>(Clock::now() - before).count();
  // The last buffer is still queued when the last write returns. The device
  // never plays faster than its clock; how much slower the writer gets there
  // is the machine's load (3.4 to 4.7 s seen beside a busy build), so the
  // upper bound only catches a device that stalls.
  EXPECT_GT(took_s, 2.0 - static_cast<double>(kBuffer) / setup_.rate - 0.01);
  EXPECT_LT(took_s, 30.0);
  close();

  const std::vector<float> recorded = read_samples(setup_.playback_file, setup_.channels);
  EXPECT_GE(recorded.size(), played.size());
  // A writer that fell behind would have silence between its frames.
  EXPECT_EQ(without_silent_frames(recorded), played);
}

TEST_F(TestDevice, a_late_writer_leaves_silence_for_the_time_it_missed) {
  write_config();
  ASSERT_EQ(open(SND_PCM_STREAM_PLAYBACK), 0);
  const std::vector<float> first = ramp(kBuffer, setup_.channels);
  write_all(first);  // starts the stream, fills the buffer
  std::this_thread::sleep_for(300ms);
  const std::vector<float> second = ramp(kPeriod, setup_.channels);
  write_all(second);
  close();

  const std::vector<float> recorded = read_samples(setup_.playback_file, setup_.channels);
  ASSERT_GE(recorded.size(), first.size() + second.size());
  const std::size_t silent_frames = (recorded.size() - first.size() - second.size()) / setup_.channels;
  // 300 ms of clock, less the buffer that was still playing.
  EXPECT_GE(silent_frames, 0.3 * setup_.rate - kBuffer - 1);
  EXPECT_LT(silent_frames, 0.6 * setup_.rate);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), recorded.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), recorded.end() - static_cast<long>(second.size())));
  EXPECT_EQ(without_silent_frames(recorded).size(), first.size() + second.size());
}

TEST_F(TestDevice, capture_yields_the_file_at_the_device_pace_then_loops_or_falls_silent) {
  constexpr std::size_t kFileFrames = 1000;
  constexpr std::size_t kReadFrames = 12000;  // 250 ms
  setup_.capture_file = dir_ / "in.f32";
  const std::vector<float> source = ramp(kFileFrames, setup_.channels);
  ASSERT_TRUE(write_samples(setup_.capture_file, source));
  for (const bool loop : {true, false}) {
    SCOPED_TRACE(loop ? "looping" : "once");
    setup_.capture_loop = loop;
    write_config();
    ASSERT_EQ(open(SND_PCM_STREAM_CAPTURE), 0);
    ASSERT_EQ(snd_pcm_start(pcm_), 0);
    const auto before = Clock::now();
    const std::vector<float> got = read_frames(kReadFrames);
    const double took_s = std::chrono::duration<double>(Clock::now() - before).count();
    close();
    EXPECT_GT(took_s, static_cast<double>(kReadFrames - kBuffer) / setup_.rate - 0.01);
    EXPECT_LT(took_s, 1.0);
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < got.size(); ++i) {
      const std::size_t frame = i / setup_.channels;
      const float want =
          loop || frame < kFileFrames ? source[(frame % kFileFrames) * setup_.channels + i % setup_.channels] : 0.0f;
      mismatches += got[i] != want;
    }
    EXPECT_EQ(mismatches, 0u);
  }
}

// A capture clock 10 % slow records 0.9 frames per frame of true time; its
// stamps stay in true time, rounded, so stamps of frames read in a row step
// by 1, and by 2 about once in nine frames.
TEST_F(TestDevice, a_slow_capture_clock_stamps_its_frames_in_true_time) {
  setup_.capture_timecode = true;
  setup_.capture_ppm = -100000;
  write_config();
  ASSERT_EQ(open(SND_PCM_STREAM_CAPTURE), 0);
  ASSERT_EQ(snd_pcm_start(pcm_), 0);
  constexpr std::size_t kFrames = 4800;
  const std::vector<float> got = read_frames(kFrames);
  ASSERT_EQ(got.size(), kFrames * setup_.channels);
  auto stamp = [&](std::size_t frame) { return static_cast<double>(got[frame * setup_.channels + 1]) * 16777216.0; };
  // A late read may lose frames (one long step).
  std::size_t ones = 0, twos = 0;
  for (std::size_t i = 1; i < kFrames; ++i) {
    const double step = stamp(i) - stamp(i - 1);
    ones += step == 1.0;
    twos += step == 2.0;
  }
  EXPECT_GE(ones + twos, kFrames * 99 / 100);
  EXPECT_NEAR(static_cast<double>(twos) / static_cast<double>(ones + twos), 1.0 / 9.0, 0.02);
}

// A reader later than the capture buffer loses the oldest frames, as a
// sound card's would: with xrun on it is told so (-EPIPE) once, the loss is
// logged with its stamp, and after recovery the stamps run on in true time,
// past the frames lost.
TEST_F(TestDevice, a_late_reader_is_told_of_the_overrun_when_xruns_are_reported) {
  setup_.capture_timecode = true;
  setup_.xrun = true;
  setup_.stall_log = dir_ / "stalls.log";
  write_config();
  // A long buffer (85 ms), so that only the sleep below overruns it.
  ASSERT_EQ(open(SND_PCM_STREAM_CAPTURE, 4096), 0);
  ASSERT_EQ(snd_pcm_start(pcm_), 0);
  const std::vector<float> before = read_frames(kPeriod);
  std::this_thread::sleep_for(200ms);
  std::vector<float> frame(kPeriod * setup_.channels);
  EXPECT_EQ(snd_pcm_readi(pcm_, frame.data(), kPeriod), -EPIPE);
  ASSERT_EQ(snd_pcm_recover(pcm_, -EPIPE, 1), 0);
  const std::vector<float> after = read_frames(kPeriod);
  close();
  auto stamp = [&](const std::vector<float>& got, std::size_t f) {
    return static_cast<double>(got[f * setup_.channels + 1]) / kStampScale;
  };
  EXPECT_GT(stamp(after, 0) - stamp(before, kPeriod - 1), 0.19 * setup_.rate);
  for (std::size_t f = 1; f < kPeriod; ++f) ASSERT_EQ(stamp(after, f) - stamp(after, f - 1), 1.0) << f;
  std::ifstream log(setup_.stall_log);
  std::string word;
  double at = 0;
  std::size_t lost = 0;
  ASSERT_TRUE(log >> word >> at >> lost);
  EXPECT_EQ(word, "overrun");
  EXPECT_EQ(at, stamp(before, kPeriod - 1) + 1.0);
  EXPECT_GT(lost, 0.05 * setup_.rate);
}

TEST_F(TestDevice, without_a_capture_file_capture_is_silence) {
  setup_.channels = 1;
  write_config();
  ASSERT_EQ(open(SND_PCM_STREAM_CAPTURE), 0);
  ASSERT_EQ(snd_pcm_start(pcm_), 0);
  const std::vector<float> got = read_frames(2048);
  EXPECT_EQ(rms_dbfs(got), -200.0);
  EXPECT_EQ(got.size(), 2048u);
}

TEST_F(TestDevice, only_the_configured_format_rate_and_channels_are_offered) {
  setup_.rate = 44100;
  write_config();
  ASSERT_EQ(snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK), 0);
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  ASSERT_GE(snd_pcm_hw_params_any(pcm_, hw), 0);
  unsigned rate_min = 0, rate_max = 0, channels_min = 0, channels_max = 0;
  int dir = 0;
  snd_pcm_hw_params_get_rate_min(hw, &rate_min, &dir);
  snd_pcm_hw_params_get_rate_max(hw, &rate_max, &dir);
  snd_pcm_hw_params_get_channels_min(hw, &channels_min);
  snd_pcm_hw_params_get_channels_max(hw, &channels_max);
  EXPECT_EQ(rate_min, 44100u);
  EXPECT_EQ(rate_max, 44100u);
  EXPECT_EQ(channels_min, 2u);
  EXPECT_EQ(channels_max, 2u);
  EXPECT_EQ(snd_pcm_hw_params_test_format(pcm_, hw, SND_PCM_FORMAT_FLOAT), 0);
  EXPECT_NE(snd_pcm_hw_params_test_format(pcm_, hw, SND_PCM_FORMAT_S16), 0);
}

TEST_F(TestDevice, a_bad_configuration_or_a_missing_capture_file_refuses_the_device) {
  // An unknown key and an out-of-range value refuse the open.
  for (const std::string bad : {"  volume 3\n", "  channels 0\n", "  capture_loop maybe\n"}) {
    SCOPED_TRACE(bad);
    std::string text = asoundrc_text(setup_);
    text.insert(text.rfind('}'), bad);
    std::ofstream(dir_ / ".asoundrc") << text;
    snd_config_update_free_global();
    snd_pcm_t* pcm = nullptr;
    EXPECT_LT(snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, 0), 0);
    if (pcm != nullptr) snd_pcm_close(pcm);
  }
  // A capture file that is not there fails when the stream is prepared.
  setup_.capture_file = dir_ / "missing.f32";
  write_config();
  EXPECT_LT(open(SND_PCM_STREAM_CAPTURE), 0);
}

}  // namespace
}  // namespace test_audio_device
