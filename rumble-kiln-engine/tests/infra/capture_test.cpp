#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio-core/tests/fake_backend.hpp"
#include "rumble-kiln-engine/infra/audio/capture.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace engine::infra::audio {
namespace {

using fx_core::stereo::StereoFrame;

std::vector<StereoFrame> drain(CaptureRing& ring) {
  std::vector<StereoFrame> out(ring.capacity());
  out.resize(ring.pop(out.data(), out.size()));
  return out;
}

TEST(CaptureConversion, formats_and_layouts_become_stereo_float) {
  auto ring = sync_core::channel::spsc_ring_new<StereoFrame>(1024);
  const std::int16_t mono[] = {-32768, 16384, 0};
  push_input_block(mono, 3, 1, *ring);
  auto got = drain(*ring);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].left, -1.0f);
  EXPECT_EQ(got[0].right, -1.0f);
  EXPECT_EQ(got[1].left, 0.5f);

  const std::uint16_t quad[] = {32768, 0, 65535, 1, 0, 32768, 7, 7, 99};  // two frames and a partial one
  push_input_block(quad, 9, 4, *ring);
  got = drain(*ring);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].left, 0.0f);
  EXPECT_EQ(got[0].right, -1.0f);
  EXPECT_EQ(got[1].left, -1.0f);
  EXPECT_EQ(got[1].right, 0.0f);

  const std::int32_t wide[] = {-2147483647 - 1, 1073741824};
  push_input_block(wide, 2, 2, *ring);
  got = drain(*ring);
  EXPECT_EQ(got[0].left, -1.0f);
  EXPECT_EQ(got[0].right, 0.5f);
}

TEST(CaptureConversion, long_callbacks_arrive_whole_and_in_order_without_allocating) {
  auto ring = sync_core::channel::spsc_ring_new<StereoFrame>(1024);
  std::vector<float> frames(600);
  for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<float>(i);
  EXPECT_REALTIME_SAFE(push_input_block(frames.data(), frames.size(), 2, *ring));  // 300 frames: 128 + 128 + 44
  auto got = drain(*ring);
  ASSERT_EQ(got.size(), 300u);
  for (std::size_t f = 0; f < got.size(); ++f) {
    EXPECT_EQ(got[f].left, static_cast<float>(2 * f));
    EXPECT_EQ(got[f].right, static_cast<float>(2 * f + 1));
  }
  // A full ring drops what does not fit.
  std::vector<float> many(2 * 2000, 0.25f);
  push_input_block(many.data(), many.size(), 2, *ring);
  EXPECT_EQ(drain(*ring).size(), ring->capacity());
}

TEST(CaptureRange, the_best_readable_range_at_the_rate_wins) {
  struct Case {
    const char* what;
    std::vector<InputRange> ranges;
    std::uint32_t rate;
    std::optional<InputRange> expected;
  };
  const InputRange f32_mono{8000, 96000, 1, 0}, i16_stereo{8000, 96000, 2, 1};
  const InputRange f32_stereo_low{8000, 96000, 2, 0}, f32_stereo_high{44100, 96000, 2, 0};
  const InputRange only_44k{44100, 44100, 2, 0}, quad{8000, 96000, 4, 0}, no_channels{8000, 96000, 0, 0};
  const Case cases[] = {
      {"format outranks layout", {i16_stereo, f32_mono}, 48000, f32_mono},
      {"stereo before mono before wider", {quad, f32_mono, f32_stereo_low}, 48000, f32_stereo_low},
      {"higher minimum rate among equals", {f32_stereo_low, f32_stereo_high}, 48000, f32_stereo_high},
      {"earlier range on a tie", {f32_stereo_high, f32_stereo_high}, 48000, f32_stereo_high},
      {"rate outside every range", {only_44k}, 48000, std::nullopt},
      {"no channels", {no_channels}, 48000, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(choose_input_range(c.ranges, c.rate), c.expected) << c.what;

  const audio_core::SupportedRange device[] = {{8000, 96000, 2, {}, audio_core::SampleFormat::I8},
                                               {8000, 96000, 2, {}, audio_core::SampleFormat::U16},
                                               {8000, 96000, 1, {}, audio_core::SampleFormat::F64}};
  EXPECT_EQ(input_ranges_from(device), (std::vector<InputRange>{{8000, 96000, 2, 3}}));
}

TEST(CaptureThreads, start_errors_carry_their_kind_and_sentence) {
  audio_core::testing::FakeHost host;
  audio_core::testing::FakeInputSetup low;
  low.name = "interface";
  low.ranges = {{44100, 44100, 2, {}, audio_core::SampleFormat::F32}};
  host.inputs = {low};
  auto ring = sync_core::channel::spsc_ring_new<StereoFrame>(64);

  auto wrong_rate = capture_thread_start(std::string("interface"), 48000, ring, &host);
  ASSERT_FALSE(wrong_rate);
  EXPECT_EQ(wrong_rate.error().text(),
            "no audio device matches `interface does not offer a 48000 Hz audio input this product can read "
            "(f32, i16, i32, u16)`");
  auto missing = capture_thread_start(std::string("bass in"), 48000, ring, &host);
  EXPECT_EQ(missing.error().text(), "no audio device matches `bass in`");
  auto no_default = capture_thread_start(std::nullopt, 48000, ring, &host);
  EXPECT_EQ(no_default.error().text(), "no audio device matches `default input`");

  host.inputs[0].ranges = {{8000, 96000, 2, {}, audio_core::SampleFormat::F32}};
  host.inputs[0].refuse_open = true;
  auto refused = capture_thread_start(std::string("interface"), 48000, ring, &host);
  EXPECT_EQ(refused.error().text(), "audio stream could not start: input stream: input refused");
}

TEST(CaptureThreads, a_started_capture_fills_the_ring_until_stopped) {
  audio_core::testing::FakeHost host;
  audio_core::testing::FakeInputSetup in;
  in.name = "interface";
  in.signal = {0.25f, -0.25f};
  host.inputs = {in};
  auto ring = sync_core::channel::spsc_ring_new<StereoFrame>(8192);
  auto handle = capture_thread_start(std::string("interface"), 48000, ring, &host);
  ASSERT_TRUE(handle) << handle.error().text();
  std::vector<StereoFrame> got;
  for (int i = 0; i < 300 && got.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    got = drain(*ring);
  }
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].left, 0.25f);
  EXPECT_EQ(got[0].right, -0.25f);
  auto finished = handle->finished;
  stop_capture(std::move(*handle), std::chrono::steady_clock::now() + std::chrono::seconds(30));
  EXPECT_TRUE(finished->load()) << "the stop joins the thread once it has closed its stream";
}

// A device that reports an overrun (frames lost before the next ones)
// leaves a hole on the capture clock where the frames pushed so far end,
// as a push the ring could not take does, so that the renderer fades over
// the jump rather than play across it.
TEST(CaptureThreads, an_overrun_the_device_reports_leaves_a_hole_after_the_frames_pushed) {
  audio_core::testing::FakeHost host;
  audio_core::testing::FakeInputSetup in;
  in.name = "interface";
  in.signal = {0.25f, -0.25f};
  in.period = 256;
  in.overrun_every = 3;
  host.inputs = {in};
  auto ring = sync_core::channel::spsc_ring_new<StereoFrame>(8192);
  auto clock = std::make_shared<service::render::CaptureClock>();
  auto handle = capture_thread_start(std::string("interface"), 48000, ring, &host,
                                     CaptureLinks{256, audio_core::make_stream_status(false), clock});
  ASSERT_TRUE(handle) << handle.error().text();
  for (int i = 0; i < 500 && clock->hole_at.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  stop_capture(std::move(*handle), std::chrono::steady_clock::now() + std::chrono::seconds(30));
  EXPECT_NE(clock->hole_at.load(), 0u);
  EXPECT_EQ(clock->hole_at.load() % (3 * 256), 2u * 256);
}

// The capture asks for the output's period, publishes the period it got
// for the renderer, and closes by itself once the output has stopped for
// good (here: no playback clock), as the session then is not running.
TEST(CaptureThreads, capture_takes_the_output_period_and_stops_with_the_output) {
  audio_core::testing::FakeHost host;
  audio_core::testing::FakeInputSetup in;
  in.name = "interface";
  in.signal = {0.25f, -0.25f};
  in.period = 256;
  in.opened_period = std::make_shared<std::atomic<std::uint32_t>>(0);
  host.inputs = {in};
  auto ring = sync_core::channel::spsc_ring_new<StereoFrame>(8192);
  auto status = audio_core::make_stream_status(false);
  auto clock = std::make_shared<service::render::CaptureClock>();
  auto handle = capture_thread_start(std::string("interface"), 48000, ring, &host, CaptureLinks{256, status, clock});
  ASSERT_TRUE(handle) << handle.error().text();
  EXPECT_EQ(in.opened_period->load(), 256u);
  EXPECT_EQ(clock->period_frames.load(), 256u);
  for (int i = 0; i < 500 && clock->last_push_ns.load() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_NE(clock->last_push_ns.load(), 0);

  status->kind.store(audio_core::kStreamNoPlaybackClock);
  auto finished = handle->finished;
  for (int i = 0; i < 500 && !finished->load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_TRUE(finished->load());
  EXPECT_EQ(clock->period_frames.load(), 0u);
  stop_capture(std::move(*handle));
}

}  // namespace
}  // namespace engine::infra::audio
