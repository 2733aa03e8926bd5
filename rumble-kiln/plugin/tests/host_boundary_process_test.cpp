// Processing setup, activation and the process call through the ABI.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "rumble-kiln/plugin/tests/host_fixture.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace host_test {
namespace {

// Drives the plug-in's audio side through its binary interface and checks result codes, output
// samples and silence flags. A test builds an Effect, usually calls start() to make it active,
// then passes a Block to process() and looks at what came back in the same Block. Order matters:
// setup is refused once the effect is active, and an effect that was never started gives zeros.
// Tests that need sound call fill_sine before process() and keep one frame counter across blocks,
// so the input stays a continuous wave.
constexpr double kPi = 3.14159265358979323846;

// Writes the same 55 Hz sample, at amplitude 0.5, to each input channel and moves the caller's
// frame counter on by the block length. With blocks of 256 the second call starts at frame 256, so
// there is no phase jump at the block edge. The 48000 is fixed here: an effect set to another rate
// would receive a different pitch.
void fill_sine(Block& b, long& frame) {
  for (int i = 0; i < b.data.frames; ++i, ++frame) {
    const float s = 0.5f * static_cast<float>(std::sin(2.0 * kPi * 55.0 * static_cast<double>(frame) / 48000.0));
    for (auto& channel : b.in.data) channel[static_cast<std::size_t>(i)] = s;
  }
}

TEST(HostBoundaryProcess, setup_processing_bounds) {
  struct Case {
    const char* what;
    std::int32_t sample_size;
    std::int32_t max_block;
    double rate;
    wire::Result expected;
  };
  // The limits are tried from both sides: 1 and 8192 frames pass while 0 and 8193 fail, and half a
  // hertz outside 8000 to 384000 fails. NaN has its own case because it compares false with both
  // limits, so a check that only asks "too low or too high" would let it in. An unsupported sample
  // size answers kFalse, unlike a value out of range.
  const Case cases[] = {
      {"64-bit samples", 1, 256, 48000.0, wire::kFalse},
      {"block 0", 0, 0, 48000.0, wire::kInvalidArg},
      {"block 8193", 0, 8193, 48000.0, wire::kInvalidArg},
      {"block 1", 0, 1, 48000.0, wire::kOk},
      {"block 8192", 0, 8192, 48000.0, wire::kOk},
      {"rate 7999.5", 0, 256, 7999.5, wire::kInvalidArg},
      {"rate 8000", 0, 256, 8000.0, wire::kOk},
      {"rate 384000", 0, 256, 384000.0, wire::kOk},
      {"rate 384000.5", 0, 256, 384000.5, wire::kInvalidArg},
      {"rate NaN", 0, 256, std::numeric_limits<double>::quiet_NaN(), wire::kInvalidArg},
      {"rate 44100", 0, 512, 44100.0, wire::kOk},
  };
  Effect effect;
  for (const Case& c : cases) {
    wire::Setup setup{0, c.sample_size, c.max_block, c.rate};
    EXPECT_EQ(effect.processor()->setup(&setup), c.expected) << c.what;
  }
  EXPECT_EQ(effect.processor()->setup(nullptr), wire::kInvalidArg);
  effect.start();
  // These values are acceptable on an inactive effect, so the refusal can only come from the
  // active state.
  wire::Setup setup{0, 0, 256, 48000.0};
  EXPECT_EQ(effect.processor()->setup(&setup), wire::kInvalidArg) << "while active";
  EXPECT_EQ(effect.component()->set_active(1), wire::kOk) << "already active";
}

// A rate refused after the block limit was accepted keeps the new limit.
TEST(HostBoundaryProcess, refused_rate_keeps_the_new_block_limit) {
  Effect effect(512);
  // The block limit of 128 is valid and the rate is not. A block of 200 then tells the outcomes
  // apart: it fits the earlier limit of 512 but not 128.
  wire::Setup setup{0, 0, 128, 7999.0};
  EXPECT_EQ(effect.processor()->setup(&setup), wire::kInvalidArg);
  effect.start();
  Block b(200);
  EXPECT_EQ(effect.processor()->process(&b.data), wire::kInvalidArg);
  // Only the frame count shrinks; the buffers still hold 200 samples, which is more than the call
  // may use.
  b.data.frames = 128;
  EXPECT_EQ(effect.processor()->process(&b.data), wire::kOk);
}

TEST(HostBoundaryProcess, tail_follows_the_delay) {
  Effect effect;
  EXPECT_EQ(effect.processor()->tail(), 0u);
  // The effect is never started in this test, so the tail must follow the parameter as soon as it
  // is set, without waiting for a processed block.
  ASSERT_EQ(effect.controller()->set_normalized(32, 1.0), wire::kOk);  // delay Enabled
  EXPECT_EQ(effect.processor()->tail(), 0xFFFFFFFFu);
}

TEST(HostBoundaryProcess, sine_runs_through_finite_and_audible) {
  Effect effect(256);
  effect.start();
  Block b(256);
  long frame = 0;
  double energy = 0.0;
  for (int block = 0; block < 375; ++block) {  // 2 s at 48 kHz
    fill_sine(b, frame);
    ASSERT_EQ(effect.processor()->process(&b.data), wire::kOk);
    for (const auto& channel : b.out.data) {
      for (float s : channel) {
        ASSERT_TRUE(std::isfinite(s));
        energy += static_cast<double>(s) * s;
      }
    }
    // The first 21 blocks, 5376 frames, may still be flagged silent; from block 21 on both flags
    // must be clear.
    if (block > 20) {
      EXPECT_EQ(b.out.bus.silence, 0u);
    }
  }
  // The energy covers two channels, so the divisor is 2 × 96000 samples. Taking 10·log10 of the
  // mean square gives the RMS level in decibels: the bound of -40 dB is an RMS of 0.01, while the
  // input sine is near -9 dB.
  const double rms_db = 10.0 * std::log10(energy / (2.0 * static_cast<double>(frame)));
  EXPECT_GT(rms_db, -40.0);
  // Active, the host is told the running chain's latency, which for the
  // default rack is also the estimate given while inactive.
  const std::uint32_t running = effect.processor()->latency();
  effect.component()->set_active(0);
  EXPECT_EQ(effect.processor()->latency(), running);
}

// The component says which process-context fields it reads, and it reads
// exactly those: none, so a context on a page that cannot be read is never
// touched.
TEST(HostBoundaryProcess, process_context_requirements_match_what_process_reads) {
  Effect effect(256);
  void* raw = nullptr;
  ASSERT_EQ(effect.component()->query(wire::raw(wire::kProcessContextRequirements), &raw), wire::kOk);
  auto* requirements = static_cast<wire::IContextRequirements*>(raw);
  EXPECT_EQ(requirements->context_requirements(), 0u);
  // A successful query hands over a reference, which has to be given back here.
  requirements->release();

  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  // The pointer is not null, so a null check in the plug-in would not skip it, and a single read
  // through it would crash the test.
  void* unreadable = ::mmap(nullptr, page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(unreadable, MAP_FAILED);
  effect.start();
  Block b(256);
  b.data.context = unreadable;
  long frame = 0;
  for (int block = 0; block < 8; ++block) {
    fill_sine(b, frame);
    ASSERT_EQ(effect.processor()->process(&b.data), wire::kOk);
  }
  ::munmap(unreadable, page);
}

// The output does not depend on how the host splits the blocks.
TEST(HostBoundaryProcess, varying_block_lengths_match_fixed_blocks) {
  // Renders the same sine cut into the given lengths and returns the left output. A new Effect for
  // each run keeps filter or delay state from leaking into the other one. The check inside is an
  // EXPECT because ASSERT macros need a function that returns void.
  auto render = [](const std::vector<int>& lengths) {
    Effect effect;
    effect.start();
    std::vector<float> left;
    long frame = 0;
    for (int length : lengths) {
      Block b(length);
      fill_sine(b, frame);
      EXPECT_EQ(effect.processor()->process(&b.data), wire::kOk);
      left.insert(left.end(), b.out.data[0].begin(), b.out.data[0].end());
    }
    return left;
  };
  const std::vector<int> varied = {1, 96, 127, 8192, 3, 256, 1000, 1, 8192, 2};
  int total = 0;
  for (int n : varied) total += n;
  // The varied lengths add up to 17870 frames, which makes 279 blocks of 64 and a last one of 14,
  // so both renders have equal length.
  std::vector<int> fixed(static_cast<std::size_t>(total / 64), 64);
  if (total % 64) fixed.push_back(total % 64);
  const std::vector<float> a = render(varied);
  const std::vector<float> b = render(fixed);
  ASSERT_EQ(a.size(), b.size());
  // The comparison is exact: even a rounding difference that depends on block boundaries fails.
  for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "frame " << i;
}

TEST(HostBoundaryProcess, silence_flags) {
  Effect effect;
  Block b(128);
  long frame = 0;
  fill_sine(b, frame);
  // The 9.0 filling shows that process() really writes the zeros and does not just leave the
  // buffer alone.
  for (auto& channel : b.out.data) std::fill(channel.begin(), channel.end(), 9.0f);
  // Never started: zeros and both flags, whatever the input.
  ASSERT_EQ(effect.processor()->process(&b.data), wire::kOk);
  // One bit for each channel: 3 is bits 0 and 1, left and right.
  EXPECT_EQ(b.out.bus.silence, 3u);
  for (const auto& channel : b.out.data)
    for (float s : channel) ASSERT_EQ(s, 0.0f);
  effect.start();
  for (auto& channel : b.in.data) std::fill(channel.begin(), channel.end(), 0.0f);
  ASSERT_EQ(effect.processor()->process(&b.data), wire::kOk);
  EXPECT_EQ(b.out.bus.silence, 3u) << "silent input";
  // After terminate the flags are cleared: silence again.
  fill_sine(b, frame);
  effect.component()->terminate();
  ASSERT_EQ(effect.processor()->process(&b.data), wire::kOk);
  EXPECT_EQ(b.out.bus.silence, 3u);
  for (float s : b.out.data[1]) ASSERT_EQ(s, 0.0f);
}

TEST(HostBoundaryProcess, mono_input_feeds_both_sides) {
  Effect effect;
  effect.start();
  Block b(256, 1);
  long frame = 0;
  for (int i = 0; i < 8; ++i) {
    fill_sine(b, frame);
    ASSERT_EQ(effect.processor()->process(&b.data), wire::kOk);
  }
  EXPECT_EQ(b.out.data[0], b.out.data[1]);
  // Two silent channels would be equal as well; the cleared flags rule that out.
  EXPECT_EQ(b.out.bus.silence, 0u);
}

TEST(HostBoundaryProcess, refused_blocks_touch_nothing) {
  Effect effect(256);
  effect.start();
  struct Case {
    const char* what;
    void (*spoil)(Block&, float*&);
  };
  // Static, so the lambdas below can use it without a capture and still convert to plain function
  // pointers.
  static float misaligned_storage[300];
  // A case spoils one thing in a valid block of 256 frames. The overlapping right channel starts
  // 100 samples into the left, so 156 samples are shared. The overflowing address is a multiple of
  // four and thus aligned, but leaves 64 bytes before the top of memory where 1024 are needed.
  const Case cases[] = {
      {"negative length", [](Block& b, float*&) { b.data.frames = -1; }},
      {"64-bit samples", [](Block& b, float*&) { b.data.sample_size = 1; }},
      {"above 8192", [](Block& b, float*&) { b.data.frames = 8193; }},
      {"above the maximum block", [](Block& b, float*&) { b.data.frames = 257; }},
      {"no output bus", [](Block& b, float*&) { b.data.output_count = 0; }},
      {"two output buses", [](Block& b, float*&) { b.data.output_count = 2; }},
      {"null outputs", [](Block& b, float*&) { b.data.outputs = nullptr; }},
      {"one output channel", [](Block& b, float*&) { b.out.bus.channel_count = 1; }},
      {"null channel array", [](Block& b, float*&) { b.out.bus.channels = nullptr; }},
      {"null left", [](Block& b, float*&) { b.out.pointers[0] = nullptr; }},
      {"left equals right", [](Block& b, float*&) { b.out.pointers[1] = b.out.pointers[0]; }},
      {"overlapping channels", [](Block& b, float*&) { b.out.pointers[1] = b.out.pointers[0] + 100; }},
      {"misaligned right",
       [](Block& b, float*&) {
         // Two bytes off a float boundary. The array is still long enough for 256 samples, so
         // alignment is the only thing wrong with it.
         b.out.pointers[1] = reinterpret_cast<float*>(reinterpret_cast<char*>(misaligned_storage) + 2);
       }},
      {"address overflow", [](Block& b, float*&) { b.out.pointers[1] = reinterpret_cast<float*>(UINTPTR_MAX - 63); }},
      {"input with no channels", [](Block& b, float*&) { b.in.bus.channel_count = 0; }},
      {"null input channel", [](Block& b, float*&) { b.in.pointers[1] = nullptr; }},
  };
  for (const Case& c : cases) {
    Block b(256);
    for (auto& channel : b.out.data) std::fill(channel.begin(), channel.end(), 7.0f);
    // Neither 99 nor the 7.0 above is something a processed block would leave behind, so a refusal
    // that comes after a partial write is caught.
    b.out.bus.silence = 99;
    float* unused = nullptr;
    c.spoil(b, unused);
    EXPECT_EQ(effect.processor()->process(&b.data), wire::kInvalidArg) << c.what;
    EXPECT_EQ(b.out.bus.silence, 99u) << c.what;
    for (const auto& channel : b.out.data) {
      for (float s : channel) ASSERT_EQ(s, 7.0f) << c.what;
    }
  }
  EXPECT_EQ(effect.processor()->process(nullptr), wire::kInvalidArg);
}

TEST(HostBoundaryProcess, parameter_flush_without_buffers_takes_the_last_point) {
  Effect effect;
  effect.start();
  ParameterChanges changes;
  changes.add(56, {{0, 0.2}, {10, 0.4}, {20, 0.75}});  // master level
  changes.add(999, {{0, 1.0}});                        // no such id: skipped
  changes.add(57, {});                                 // no points: skipped
  // Nothing but the change list is set. Missing outputs are refused in a block with audio, yet
  // this call has to succeed.
  wire::Block flush{};
  flush.in_changes = &changes;
  ASSERT_EQ(effect.processor()->process(&flush), wire::kOk);
  EXPECT_FLOAT_EQ(static_cast<float>(effect.controller()->get_normalized(56)), 0.75f);
  // A queue without points must leave the parameter at the value it started with.
  EXPECT_EQ(effect.controller()->get_normalized(57), 1.0);
}

TEST(HostBoundaryProcess, drive_toggle_while_active_restarts_the_component) {
  Effect effect;
  RecordingHandler handler;
  effect.controller()->set_handler(&handler);
  constexpr std::uint32_t kDriveEnabled = 11;
  // Inactive: the latency change is not reported.
  ASSERT_EQ(effect.controller()->set_normalized(kDriveEnabled, 1.0), wire::kOk);
  EXPECT_TRUE(handler.calls.empty());
  effect.start();
  // Going from 1.0 to 0.0 crosses 0.5 while active, which must give exactly one restart call.
  ASSERT_EQ(effect.controller()->set_normalized(kDriveEnabled, 0.0), wire::kOk);
  ASSERT_EQ(handler.calls.size(), 1u);
  EXPECT_EQ(handler.calls[0].kind, 'r');
  EXPECT_EQ(handler.calls[0].id, 8u);
  // The same side of 0.5 again, or another parameter: no restart.
  effect.controller()->set_normalized(kDriveEnabled, 0.2);
  effect.controller()->set_normalized(12, 0.9);
  EXPECT_EQ(handler.calls.size(), 1u);
  EXPECT_EQ(effect.controller()->set_normalized(196, 0.5), wire::kInvalidArg);
}

TEST(HostBoundaryProcess, process_with_automation_does_not_allocate) {
  Effect effect(256);
  effect.start();
  Block b(256);
  ParameterChanges changes;
  const std::uint32_t ids[20] = {1, 2, 5, 6, 7, 12, 13, 17, 18, 19, 20, 30, 31, 49, 50, 51, 56, 59, 98, 99};
  // Two points for each parameter, at the start and the middle of the block, so values change
  // inside it too. The queues are filled before the counting guard exists, as building them
  // allocates.
  for (std::uint32_t id : ids) changes.add(id, {{0, 0.3}, {128, 0.6}});
  b.data.in_changes = &changes;
  long frame = 0;
  fill_sine(b, frame);
  {
    // The guard does see the module's allocations.
    test_support::AllocGuard guard;
    Factory factory;
    auto instance = Instance::create(factory.f);
    // Without this check, a guard blind to the module's allocations would let the final zero pass
    // for the wrong reason.
    if (test_support::alloc_guard_active()) {
      EXPECT_GT(guard.allocations(), 0u);
    }
  }
  // Under the sanitizers the guard counts nothing; a short run still
  // exercises the path for them.
  const int calls = test_support::alloc_guard_active() ? 10000 : 200;
  test_support::AllocGuard guard;
  for (int i = 0; i < calls; ++i) {
    const double v = (i % 100) / 100.0;
    // Overwrites the second point in place, so the loop itself allocates nothing. The value climbs
    // from 0.00 to 0.99 and jumps back every 100 calls, which keeps the parameters moving.
    for (auto& q : changes.queues) q.points[1].second = v;
    if (effect.processor()->process(&b.data) != wire::kOk) FAIL() << "process failed";
  }
  EXPECT_EQ(guard.total(), 0u);
}

}  // namespace
}  // namespace host_test
