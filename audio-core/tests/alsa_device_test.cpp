#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio-core/device/devices.hpp"
#include "audio-core/device/output_callback.hpp"
#include "audio-core/tests/alsa_fixture.hpp"
#include "tools/test-audio-device/device_setup.hpp"
#include "tools/test-support/eventually.hpp"

namespace audio_core {
namespace {

using AlsaDevices = testing::AlsaConfigFixture;

class SineSource final : public BlockSource {
 public:
  void render_block(float* l, float* r, std::size_t frames) override {
    for (std::size_t i = 0; i < frames; ++i, ++n_) l[i] = r[i] = 0.5f * static_cast<float>((n_ % 96) < 48 ? 1 : -1);
  }

 private:
  std::size_t n_ = 0;
};

TEST_F(AlsaDevices, list_shows_openable_devices_and_drops_the_unopenable_one) {
  auto list = list_output_devices();
  ASSERT_TRUE(list) << list.error().text();
  auto has = [&](const std::string& name) {
    for (const auto& e : *list)
      if (e.name == name) return true;
    return false;
  };
  EXPECT_TRUE(has("null"));
  EXPECT_TRUE(has("rk_out"));
  EXPECT_FALSE(has("rk_hw"));
  ASSERT_FALSE(list->empty());
  EXPECT_EQ(list->front().name, "default");
  EXPECT_TRUE(list->front().is_default);
}

TEST_F(AlsaDevices, hardware_pcm_table) {
  const std::pair<std::string, bool> table[] = {
      {"hw:0", true},         {"hw:0,0", true},
      {"rk_hw", true},        {"rk_plughw", true},
      {"plughw:0", true},     {"rk_plugname", false},
      {"null", false},        {"rk_out", false},
      {"no_such_pcm", false}, {std::string("hw\0:0", 5), false},
  };
  for (const auto& [name, hw] : table) EXPECT_EQ(is_hardware_pcm(name), hw) << name;
}

TEST_F(AlsaDevices, a_stream_to_the_recording_device_writes_the_rendered_audio) {
  auto device = find_output_device(alsa_host(), std::string("rk_out"));
  ASSERT_TRUE(device) << device.error().text();
  auto format = output_format_for_rate(**device, 48000u);
  ASSERT_TRUE(format) << format.error().text();
  const std::uint16_t channels = format->channels;
  auto state = std::make_shared<OutputCallbackState>(std::make_shared<RendererCell>(std::make_unique<SineSource>()),
                                                     channels, 256, 48000, nullptr);
  const SampleFormat sf = format->format;
  {
    auto stream = (*device)->build_output_stream(
        {channels, 48000, 256u}, sf,
        [state, sf](void* buf, std::size_t samples) { fill_output_block_any(sf, buf, samples, *state); },
        [](StreamErrorKind) {});
    ASSERT_TRUE(stream) << stream.error();
    (*stream)->play();
    // Until the device has written a block: on a loaded machine the stream's
    // thread may take far longer than one block's time to get there.
    const std::uintmax_t block_bytes = 256u * channels * sample_bytes(sf);
    EXPECT_TRUE(test_support::eventually([&] {
      std::error_code ec;
      const std::uintmax_t size = std::filesystem::file_size(out_file_, ec);
      return !ec && size >= block_bytes;
    }));
  }
  std::ifstream f(out_file_, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 256u * channels * sample_bytes(sf));
  bool non_silent = false;
  for (char b : bytes) non_silent |= b != 0;
  EXPECT_TRUE(non_silent);
}

TEST_F(AlsaDevices, the_null_device_settles_the_clock_check_as_no_clock) {
  auto device = find_output_device(alsa_host(), std::string("null"));
  ASSERT_TRUE(device) << device.error().text();
  auto format = *output_format_for_rate(**device, 48000u);
  auto tracker = realtime_tracker_new(true, is_hardware_pcm("null"), 48000, 256);
  ASSERT_TRUE(tracker);
  EXPECT_FALSE(tracker->target.hardware_device);
  auto state = std::make_shared<OutputCallbackState>(std::make_shared<RendererCell>(std::make_unique<SineSource>()),
                                                     format.channels, 256, 48000, std::move(tracker->check));
  auto stream = (*device)->build_output_stream(
      {format.channels, 48000, 256u}, format.format,
      [state, f = format.format](void* buf, std::size_t samples) { fill_output_block_any(f, buf, samples, *state); },
      [](StreamErrorKind) {});
  ASSERT_TRUE(stream) << stream.error();
  (*stream)->play();
  HandoffReport report;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (report.kind == HandoffReport::Kind::Empty && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    report = take_handoff_report(*tracker->target.handoff);
  }
  EXPECT_EQ(report.kind, HandoffReport::Kind::NoPlaybackClock);
}

// Standard error, caught in a file for the length of one scope.
class StderrCatcher {
 public:
  StderrCatcher() : file_(std::tmpfile()), saved_(dup(2)) {
    std::fflush(stderr);
    dup2(fileno(file_), 2);
  }
  ~StderrCatcher() {
    restore();
    std::fclose(file_);
  }
  std::string text() {
    restore();
    std::string out;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
  }
  std::FILE* file_;
  int saved_;
};

// The hints name PCMs that do not open here (rk_hw's missing card and the
// system's per-card layouts); walking both directions and probing every
// device as the device lists do must leave standard error empty.
TEST_F(AlsaDevices, enumerating_devices_prints_nothing_on_standard_error) {
  StderrCatcher caught;
  auto outputs = alsa_host().devices();
  ASSERT_TRUE(outputs);
  for (auto& d : *outputs) (void)d->supported_output_ranges();
  auto inputs = alsa_host().input_devices();
  ASSERT_TRUE(inputs);
  bool probed_missing_card = false;
  for (auto& d : *inputs) {
    probed_missing_card |= d->name() == "rk_hw" && !d->supported_input_ranges();
    (void)d->supported_input_ranges();
  }
  EXPECT_TRUE(probed_missing_card);
  EXPECT_EQ(caught.text(), "");
}

// "null" hands out capture frames as fast as they are asked for; the loop
// must still wake about once per period of real time (48000 / 256 = 187.5
// a second), not spin.
TEST_F(AlsaDevices, capture_from_a_device_that_never_blocks_wakes_once_a_period) {
  auto inputs = alsa_host().input_devices();
  ASSERT_TRUE(inputs);
  std::unique_ptr<InputDevice> null_device;
  for (auto& d : *inputs)
    if (d->name() == "null") null_device = std::move(d);
  ASSERT_TRUE(null_device);
  std::atomic<std::uint64_t> wakeups{0};
  auto stream = null_device->build_input_stream(2, 48000, SampleFormat::F32, 256u,
                                                [&](const void*, std::size_t) { wakeups.fetch_add(1); });
  ASSERT_TRUE(stream) << stream.error();
  EXPECT_EQ((*stream)->period_frames(), 256u);
  const auto started = std::chrono::steady_clock::now();
  (*stream)->play();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::uint64_t count = wakeups.load();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  stream->reset();
  EXPECT_GT(count, 0u);
  EXPECT_LE(static_cast<double>(count), 1.5 * 187.5 * seconds + 4.0) << count << " wake-ups";
}

// A capture thread held up longer than the device's buffer (here by its
// own callback) loses frames to an overrun: the stream says so with an
// empty callback, starts again and goes on delivering, as a sound card's
// capture must after a busy moment.
TEST(AlsaCapture, an_overrun_is_reported_and_capture_goes_on) {
  char tmpl[] = "/tmp/rk-alsa-overrun-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::filesystem::path dir = tmpl;
  test_audio_device::DeviceSetup setup;
  setup.xrun = true;
  std::ofstream(dir / ".asoundrc") << test_audio_device::asoundrc_text(setup);
  setenv("HOME", dir.c_str(), 1);
  unsetenv("ALSA_CONFIG_PATH");
  auto device = alsa_host().default_input_device();
  ASSERT_TRUE(device);
  std::atomic<int> periods{0}, overruns{0}, periods_after{0};
  auto stream = device->build_input_stream(2, 48000, SampleFormat::F32, 256u, [&](const void* data, std::size_t) {
    if (data == nullptr) {
      overruns.fetch_add(1);
      return;
    }
    if (periods.fetch_add(1) == 10) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (overruns.load() > 0) periods_after.fetch_add(1);
  });
  ASSERT_TRUE(stream) << stream.error();
  (*stream)->play();
  EXPECT_TRUE(test_support::eventually([&] { return periods_after.load() >= 20; }));
  stream->reset();
  EXPECT_GE(overruns.load(), 1);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace audio_core
