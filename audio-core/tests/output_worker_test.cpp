/*
 * Runs the output worker with its real thread, mostly against FakeHost and once against ALSA's
 * null device, and checks two helpers: the choice of buffer size and the channels. A typical test
 * describes a device, calls output_worker, which returns a started stream or an error, and then
 * polls the shared status until the worker's later decisions show. The host and the real-time
 * service are lent by pointer, so the worker must be done with them before they leave scope;
 * stop_and_settle takes care of that. Handles such as status and finished are copied out before
 * the worker is moved into the stop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "audio-core/tests/alsa_fixture.hpp"
#include "audio-core/tests/fake_backend.hpp"
#include "audio-core/worker/output_worker.hpp"
#include "tools/test-support/eventually.hpp"

namespace audio_core {
namespace {

using namespace std::chrono_literals;
using testing::FakeHost;
using testing::FakeOutputSetup;

class SilentSource final : public BlockSource {
 public:
  void render_block(float* l, float* r, std::size_t frames) override {
    for (std::size_t i = 0; i < frames; ++i) l[i] = r[i] = 0.0f;
  }
};

class SlowFactory final : public RendererFactory {
 public:
  // The delay stands for an engine that takes long to build; it is spent inside build(), on
  // whichever thread calls it.
  explicit SlowFactory(std::chrono::milliseconds delay = 0ms) : delay_(delay) {}
  std::unique_ptr<BlockSource> build(std::uint32_t) override {
    std::this_thread::sleep_for(delay_);
    return std::make_unique<SilentSource>();
  }

 private:
  std::chrono::milliseconds delay_;
};

// Stands in for the service that grants real-time scheduling. The counters are atomic because they
// are written outside the test thread while the test polls them; `refuse` is a plain bool and has
// to be set before the worker starts.
struct FakeRealtime final : RealtimeService {
  std::atomic<int> promotions{0}, demotions{0};
  std::atomic<std::uint32_t> frames{0}, rate{0};
  bool refuse = false;
  rk::expected<void, std::string> promote(const AudioThreadIdentity&, std::uint32_t f, std::uint32_t r) override {
    ++promotions;
    frames = f;
    rate = r;
    if (refuse) return rk::unexpected(std::string("service missing"));
    return {};
  }
  rk::expected<void, std::string> demote(const AudioThreadIdentity&) override {
    ++demotions;
    return {};
  }
};

// Offers exactly one rate, which is also its default, with stereo F32 and buffers of 16 to 8192
// frames.
FakeOutputSetup device(std::uint32_t rate = 48000) {
  FakeOutputSetup s;
  s.name = "fake";
  s.default_format = {2, rate, {true, 16, 8192}, SampleFormat::F32};
  s.ranges = {{rate, rate, 2, {true, 16, 8192}, SampleFormat::F32}};
  return s;
}

// Leaves the rate open, so the device's default rate is used.
OutputRequest request(std::uint32_t frames = 256) {
  return OutputRequest{std::string("fake"), std::nullopt, frames, true};
}

using test_support::eventually;

// Stops the worker and joins its thread, which has then released everything
// the test lent it (the host and the real-time service live on the test's
// stack).
void stop_and_settle(OutputWorker worker) {
  // Copied first because the worker is moved away on the next line, while the flag is still needed
  // after it.
  auto finished = worker.finished;
  // The deadline is far beyond what a normal close needs, so reaching it points to a stuck worker
  // and not to a busy machine.
  stop_output_worker(std::move(worker), std::chrono::steady_clock::now() + 30s);
  EXPECT_TRUE(finished->load());
}

// The process's threads that carry the worker's name.
int worker_threads_alive() {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    // A thread can end between the listing and this read; the name then stays empty and simply
    // doesn't match.
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    // Linux keeps at most 15 characters of a thread name, so the name is compared in its cut form.
    if (name == "audio-core outp") ++n;
  }
  return n;
}

// A request of 0 means 512 frames. Without a device range the result is held between 16 and 16384;
// with one, the device's limits apply too, so 2048 becomes 1024 for a device that stops there, and
// 0 first becomes 512 and then 128. The rows with a range of 0 to 0 and with a minimum above the
// maximum make sure that odd driver answers still yield a usable size.
TEST(OutputBuffer, requested_frames_are_clamped_into_the_device_range) {
  struct Case {
    std::uint32_t requested;
    BufferSizeRange range;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0, {}, 512},
      {8, {}, 16},
      {50000, {}, 16384},
      {300, {}, 300},
      {64, {true, 256, 256}, 256},
      {4096, {true, 256, 256}, 256},
      {2048, {true, 64, 1024}, 1024},
      {16, {true, 0, 0}, 16},
      {16, {true, 4096, 32}, 32},
      {0, {true, 0, 128}, 128},
  };
  for (const auto& c : cases)
    EXPECT_EQ(stream_buffer_frames(c.requested, c.range), c.expected) << c.requested << " " << c.range.min;
}

// Capacity 0 means that nothing is stored: send returns true only once a receiver has taken the
// value, and false when the receiver goes away first.
TEST(ChannelThreads, rendezvous_send_waits_for_the_receiver_and_fails_without_one) {
  auto [tx, rx] = channel::make_channel<int>(0);
  std::atomic<bool> sent{false};
  std::thread sender([&, tx = std::move(tx)]() mutable {
    EXPECT_TRUE(tx.send(7));
    sent = true;
    EXPECT_FALSE(tx.send(8));  // the receiver is dropped before taking it
  });
  // Gives a send that wrongly doesn't wait the time to finish. A slow machine can only make this
  // check less strict, not make it fail.
  std::this_thread::sleep_for(30ms);
  EXPECT_FALSE(sent.load());
  EXPECT_EQ(*rx.recv(), 7);
  EXPECT_TRUE(eventually([&] { return sent.load(); }));
  // Lets the second send start waiting before the receiver is dropped on the next line, so the
  // drop has to wake it. If the send comes later it fails just the same.
  std::this_thread::sleep_for(10ms);
  { auto gone = std::move(rx); }
  sender.join();

  // With an unbounded queue, values already sent survive the sender: 1 and 2 are still delivered,
  // and only then does recv report Disconnected. While the sender is alive, an empty queue gives
  // Timeout instead.
  auto [tx2, rx2] = channel::make_channel<int>(channel::kUnbounded);
  EXPECT_EQ(rx2.recv_timeout(10ms).error(), channel::RecvError::Timeout);
  EXPECT_TRUE(tx2.send(1));
  EXPECT_TRUE(tx2.send(2));
  { auto gone = std::move(tx2); }
  EXPECT_EQ(*rx2.recv(), 1);
  EXPECT_EQ(*rx2.recv(), 2);
  EXPECT_EQ(rx2.recv().error(), channel::RecvError::Disconnected);
}

TEST(OutputWorkerThreads, starts_reports_and_promotes_a_hardware_device) {
  FakeHost host;
  // The rate of 4000 Hz is chosen to lie under the 8 kHz floor of the promotion request; the
  // stream itself still runs, and is reported, at 4000.
  host.outputs = {device(4000)};
  host.hardware = true;
  FakeRealtime rt;
  auto worker = output_worker(request(), std::make_unique<SlowFactory>(), {&host, &rt, kStartupBudgetMs});
  ASSERT_TRUE(worker) << worker.error().text();
  EXPECT_EQ(worker->info, (OutputStreamInfo{"fake", 4000, 256, 2}));
  auto status = worker->status;
  // Promotion happens after output_worker has returned, hence the polling.
  EXPECT_TRUE(eventually([&] { return rt.promotions.load() == 1; }));
  EXPECT_EQ(status->kind.load(), kStreamHealthy);
  EXPECT_EQ(rt.frames.load(), 256u);
  EXPECT_EQ(rt.rate.load(), 8000u);  // below 8 kHz the promotion asks for 8 kHz
  stop_and_settle(std::move(*worker));
  // The promotion is undone once when the stream ends.
  EXPECT_TRUE(eventually([&] { return rt.demotions.load() == 1; }));
}

TEST(OutputWorkerThreads, a_non_hardware_device_is_never_promoted) {
  FakeHost host;
  host.outputs = {device()};
  FakeRealtime rt;
  auto worker = output_worker(request(), std::make_unique<SlowFactory>(), {&host, &rt, kStartupBudgetMs});
  ASSERT_TRUE(worker);
  auto status = worker->status;
  // Still undecided right after the start, because the clock check needs two windows of 100 ms
  // each.
  EXPECT_EQ(status->kind.load(), kStreamClockCheckRunning);
  EXPECT_TRUE(eventually([&] { return status->kind.load() == kStreamHealthy; }));
  // Extra time for an unwanted promotion to show up, since there is no event to wait for when
  // nothing should happen.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(rt.promotions.load(), 0);
  stop_and_settle(std::move(*worker));
}

TEST(OutputWorkerThreads, a_refused_promotion_is_reported_and_audio_keeps_running) {
  FakeHost host;
  host.outputs = {device()};
  host.hardware = true;
  FakeRealtime rt;
  rt.refuse = true;
  auto worker = output_worker(request(), std::make_unique<SlowFactory>(), {&host, &rt, kStartupBudgetMs});
  ASSERT_TRUE(worker);
  auto status = worker->status;
  // A refusal goes into the status message and not into the error text, so whoever watches for
  // stream errors doesn't take a playing stream for a broken one.
  EXPECT_TRUE(eventually([&] { return stream_status_text(*status).has_value(); }));
  EXPECT_EQ(stream_status_text(*status), "realtime audio scheduling unavailable: service missing");
  EXPECT_EQ(stream_error_text(*status), std::nullopt);
  stop_and_settle(std::move(*worker));
}

TEST(OutputWorkerThreads, a_clockless_device_is_closed_with_its_status) {
  FakeHost host;
  FakeOutputSetup s = device();
  // The callbacks now come about every 50 microseconds, far quicker than 256 frames last, which
  // the clock check must notice on the running stream.
  s.clocked = false;
  host.outputs = {s};
  FakeRealtime rt;
  auto worker = output_worker(request(), std::make_unique<SlowFactory>(), {&host, &rt, kStartupBudgetMs});
  ASSERT_TRUE(worker);
  auto status = worker->status;
  EXPECT_TRUE(eventually([&] { return status->kind.load() == kStreamNoPlaybackClock; }));
  EXPECT_EQ(stream_error_text(*status), "audio output device is consuming samples without a playback clock");
  // The stop has to work as well on a worker that has already closed its stream by itself.
  stop_and_settle(std::move(*worker));
}

TEST(OutputWorkerThreads, falls_back_to_the_default_buffer_and_reports_both_failures) {
  FakeHost host;
  FakeOutputSetup s = device();
  s.refuse_fixed_buffer = true;
  host.outputs = {s};
  FakeRealtime rt;
  auto worker = output_worker(request(100), std::make_unique<SlowFactory>(), {&host, &rt, kStartupBudgetMs});
  ASSERT_TRUE(worker) << worker.error().text();
  EXPECT_EQ(worker->info.buffer_frames, 100u);  // the asked-for size, even after the fallback
  // Reading the list without a lock is fine here: both attempts to open were made before
  // output_worker returned.
  ASSERT_EQ(host.counters.configs.size(), 2u);
  EXPECT_EQ(host.counters.configs[0].fixed_buffer_frames, 100u);
  EXPECT_FALSE(host.counters.configs[1].fixed_buffer_frames.has_value());
  auto status = worker->status;
  EXPECT_TRUE(eventually([&] { return status->kind.load() == kStreamHealthy; }));  // the second stream got the check
  stop_and_settle(std::move(*worker));

  FakeHost refusing;
  // `s` still refuses fixed buffers, and now the second attempt fails as well. The error has to
  // quote both causes, because the first is usually the one that explains the problem.
  s.refuse_any_buffer = true;
  refusing.outputs = {s};
  auto failed = output_worker(request(), std::make_unique<SlowFactory>(), {&refusing, &rt, kStartupBudgetMs});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(),
            "audio stream error: output stream failed with fixed buffer (audio stream error: refused); "
            "default buffer also failed: audio stream error: refused");
}

TEST(OutputWorkerThreads, device_errors_come_back_from_the_worker) {
  FakeHost host;
  host.outputs = {device()};
  FakeRealtime rt;
  OutputRequest r = request();
  // The name is looked up by the worker, yet the failure comes back as the result of
  // output_worker; there is then no worker to stop.
  r.device_name = "other";
  auto failed = output_worker(r, std::make_unique<SlowFactory>(), {&host, &rt, kStartupBudgetMs});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().text(),
            "audio device error: output device not found: other; available output devices: fake");
}

// The budget is there to catch a device that doesn't respond, so time spent building the engine is
// not charged to it: a build of 1500 ms passes with a budget of 1000 ms, while a device lookup of
// 600 ms exceeds one of 200 ms.
TEST(OutputWorkerThreads, start_budget_counts_silence_but_not_the_engine_build) {
  FakeRealtime rt;
  FakeHost slow_engine;
  slow_engine.outputs = {device()};
  // The build alone outlasts the budget by half, and the budget leaves the
  // stream's start a whole second: far more than a loaded machine's
  // scheduling delays (at 200 ms it failed under ctest -j 16).
  auto built = output_worker(request(), std::make_unique<SlowFactory>(1500ms), {&slow_engine, &rt, 1000});
  ASSERT_TRUE(built) << built.error().text();
  stop_and_settle(std::move(*built));

  // The abandoned worker keeps using the host after the call returns.
  FakeHost slow_device;
  slow_device.outputs = {device()};
  slow_device.enumerate_delay = 600ms;
  auto timed_out = output_worker(request(), std::make_unique<SlowFactory>(), {&slow_device, &rt, 200});
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().kind, AudioCoreError::Kind::StartTimeout);
  EXPECT_EQ(AudioCoreError::start_timeout(kStartupBudgetMs).text(), "audio stream start timed out after 5000 ms");
  // The abandoned worker finishes its lookup, notices nobody listens and
  // ends on its own; the fake host must outlive the lookup.
  EXPECT_TRUE(eventually([&] { return slow_device.enumerations.load(std::memory_order_acquire) == 1; }));
}

using OutputWorkerAlsaThreads = testing::AlsaConfigFixture;

// Leaving out the last argument uses the real backend instead of a fake. ALSA's null device
// accepts samples without waiting, so opening it succeeds and the clock check then closes it. The
// fixture points HOME at its own configuration before ALSA is first used.
TEST_F(OutputWorkerAlsaThreads, the_null_device_starts_and_closes_for_lack_of_a_clock) {
  auto worker = output_worker(OutputRequest{std::string("null"), 48000u, 256, true}, std::make_unique<SlowFactory>());
  ASSERT_TRUE(worker) << worker.error().text();
  EXPECT_EQ(worker->info.device_name, "null");
  EXPECT_EQ(worker->info.sample_rate, 48000u);
  auto status = worker->status;
  EXPECT_TRUE(eventually([&] { return status->kind.load() == kStreamNoPlaybackClock; }));
  stop_and_settle(std::move(*worker));
}

TEST(OutputWorkerThreads, a_stop_with_a_deadline_joins_the_worker_and_gives_up_on_a_hanging_close) {
  FakeRealtime rt;
  {
    // The stream closes at once: the thread has ended when the stop returns.
    FakeHost host;
    host.outputs = {device()};
    auto worker = output_worker(request(), std::make_unique<SlowFactory>(), {&host, &rt, kStartupBudgetMs});
    ASSERT_TRUE(worker) << worker.error().text();
    // Shows that the thread can be found by name at all; without this, the count of zero after the
    // stop would prove nothing.
    ASSERT_GE(worker_threads_alive(), 1);
    auto finished = worker->finished;
    stop_output_worker(std::move(*worker), std::chrono::steady_clock::now() + 10s);
    EXPECT_TRUE(finished->load());
    // Counts across the whole process, so a worker left over from another test would break it;
    // this relies on each test having a process of its own.
    EXPECT_EQ(worker_threads_alive(), 0);
  }
  // A close that outlasts the deadline: the stop returns at the deadline and
  // the worker ends on its own (the host outlives it).
  static FakeHost* const slow = new FakeHost;
  // The close takes 3000 ms against a deadline of 50 ms, a gap wide enough that a delayed test
  // thread still finds the worker unfinished.
  FakeOutputSetup closing = device();
  closing.close_delay = 3000ms;
  slow->outputs = {closing};
  // On the heap and never freed, like the host: the worker may still use both after the stop has
  // given up on it.
  static FakeRealtime* const slow_rt = new FakeRealtime;
  auto worker = output_worker(request(), std::make_unique<SlowFactory>(), {slow, slow_rt, kStartupBudgetMs});
  ASSERT_TRUE(worker) << worker.error().text();
  auto finished = worker->finished;
  stop_output_worker(std::move(*worker), std::chrono::steady_clock::now() + 50ms);
  EXPECT_FALSE(finished->load()) << "the stop waited for the close";
  // Giving up on the wait doesn't cancel the worker: it still completes its close and sets the
  // flag. Waiting for that also keeps the process from exiting in the middle of it.
  EXPECT_TRUE(eventually([&] { return finished->load(); }));
}

}  // namespace
}  // namespace audio_core
