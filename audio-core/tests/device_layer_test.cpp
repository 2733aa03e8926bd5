/*
 * Tests the layer between a renderer and an output device without opening a real one: sample
 * conversion, the callback that fills a device buffer, the playback clock check, the stream status
 * record, and the choice of device and format. The callback tests put a scripted BlockSource into
 * a RendererCell and call the fill functions directly, so the test thread plays the part of the
 * audio thread. The clock check is driven with invented times, which lets it reach a verdict
 * without waiting. The device tests go through FakeHost, which copies a setup into each device it
 * hands out, so changing host.outputs affects later lookups and not devices already held.
 */
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <limits>

#include "audio-core/device/devices.hpp"
#include "audio-core/device/output_callback.hpp"
#include "audio-core/device/stream_status.hpp"
#include "audio-core/error.hpp"
#include "audio-core/tests/fake_backend.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace audio_core {
namespace {

using testing::FakeHost;
using testing::FakeOutputSetup;

// Left = `left`, right = `right`, every frame; counts frames rendered.
class ConstantSource final : public BlockSource {
 public:
  ConstantSource(float left, float right) : left_(left), right_(right) {}
  void render_block(float* l, float* r, std::size_t frames) override {
    for (std::size_t i = 0; i < frames; ++i) {
      l[i] = left_;
      r[i] = right_;
    }
    rendered += frames;
  }
  // Public because the tests keep a raw pointer to the source after its ownership has passed to
  // the callback state, and read the count through it.
  std::size_t rendered = 0;

 private:
  float left_, right_;
};

// Gives the source a RendererCell of its own, so no other state can compete for the renderer.
// `block` is the most frames rendered in one go; a longer device buffer is filled in several
// chunks.
OutputCallbackState state_with(std::unique_ptr<BlockSource> source, std::uint16_t channels, std::uint32_t block = 64) {
  return OutputCallbackState(std::make_shared<RendererCell>(std::move(source)), channels, block, 48000, nullptr);
}

// Negative full scale fits each signed type exactly, but positive full scale would be one code too
// high (1.0 * 128 = 128 in i8), so 1.0 has to saturate to 127. The expected codes are long double
// because on x86 its 64-bit mantissa holds 9223372036854775807 exactly; a double would round it up
// to 2^63, which no longer fits an int64.
TEST(SampleConversion, every_format_maps_the_unit_range_to_its_codes) {
  struct Case {
    float x;
    long double i8, i16, i32, i64;
  };
  // x, then the signed codes; unsigned codes are the signed ones + offset.
  const Case cases[] = {
      {1.0f, 127, 32767, 2147483647.0L, 9223372036854775807.0L},
      {-1.0f, -128, -32768, -2147483648.0L, -9223372036854775808.0L},
      {0.0f, 0, 0, 0, 0},
      {0.5f, 64, 16384, 1073741824.0L, 4611686018427387904.0L},
      {-0.5f, -64, -16384, -1073741824.0L, -4611686018427387904.0L},
      {0.00390625f, 0, 128, 8388608.0L, 36028797018963968.0L},  // 2^-8: truncates to 0 in i8
      {-0.0078125f, -1, -256, -16777216.0L, -72057594037927936.0L},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(FormatTraits<SampleFormat::I8>::convert(c.x), static_cast<std::int8_t>(c.i8));
    EXPECT_EQ(FormatTraits<SampleFormat::I16>::convert(c.x), static_cast<std::int16_t>(c.i16));
    EXPECT_EQ(FormatTraits<SampleFormat::I32>::convert(c.x), static_cast<std::int32_t>(c.i32));
    EXPECT_EQ(FormatTraits<SampleFormat::I64>::convert(c.x), static_cast<std::int64_t>(c.i64));
    // The unsigned codes are the signed ones shifted up by half the range: for 0.5 in U8 that is
    // 64 + 128 = 192, and -1.0 lands on 0. The addition is done before the cast, so no negative
    // value is converted to an unsigned type.
    EXPECT_EQ(FormatTraits<SampleFormat::U8>::convert(c.x), static_cast<std::uint8_t>(c.i8 + 128));
    EXPECT_EQ(FormatTraits<SampleFormat::U16>::convert(c.x), static_cast<std::uint16_t>(c.i16 + 32768));
    EXPECT_EQ(FormatTraits<SampleFormat::U32>::convert(c.x), static_cast<std::uint32_t>(c.i32 + 2147483648.0L));
    EXPECT_EQ(FormatTraits<SampleFormat::U64>::convert(c.x),
              static_cast<std::uint64_t>(c.i64 + 9223372036854775808.0L));
    // The float formats have no codes to round to, so the sample has to come through bit for bit;
    // all the table's values are exact in binary, which allows plain equality.
    EXPECT_EQ(FormatTraits<SampleFormat::F32>::convert(c.x), c.x);
    EXPECT_EQ(FormatTraits<SampleFormat::F64>::convert(c.x), static_cast<double>(c.x));
  }
  // Silence in an unsigned format is the middle of the range. A buffer filled with zero bytes
  // would instead hold the most negative level.
  EXPECT_EQ(FormatTraits<SampleFormat::U8>::silence, 128u);
  EXPECT_EQ(FormatTraits<SampleFormat::U16>::silence, 32768u);
  EXPECT_EQ(FormatTraits<SampleFormat::U32>::silence, 2147483648u);
  EXPECT_EQ(FormatTraits<SampleFormat::U64>::silence, 9223372036854775808ull);
  // Non-finite samples become silence, while finite ones beyond the range are clamped. Infinity
  // therefore gives 0 and not 1, so a renderer that has blown up doesn't turn into a full-scale
  // level.
  EXPECT_EQ(sanitize_output_sample(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_EQ(sanitize_output_sample(std::numeric_limits<float>::infinity()), 0.0f);
  EXPECT_EQ(sanitize_output_sample(3.0f), 1.0f);
  EXPECT_EQ(sanitize_output_sample(-3.0f), -1.0f);
}

// Mono output is the average of both sides: (0.5 - 0.25) / 2 = 0.125. With four channels, left and
// right go to the first two and the rest are zeroed. The buffers start at 9 and 7, values the
// callback would not produce here, so a sample it skipped would show.
TEST(OutputCallback, mixes_mono_and_pads_extra_channels) {
  auto mono = state_with(std::make_unique<ConstantSource>(0.5f, -0.25f), 1);
  std::vector<float> out(10, 9.0f);
  fill_output_block<SampleFormat::F32>(out.data(), out.size(), mono);
  for (float v : out) EXPECT_FLOAT_EQ(v, 0.125f);

  auto quad = state_with(std::make_unique<ConstantSource>(0.5f, -0.25f), 4);
  std::vector<std::int16_t> q(16, 7);
  fill_output_block<SampleFormat::I16>(q.data(), q.size(), quad);
  for (std::size_t f = 0; f < 4; ++f) {
    EXPECT_EQ(q[f * 4 + 0], 16384);
    EXPECT_EQ(q[f * 4 + 1], -8192);
    EXPECT_EQ(q[f * 4 + 2], 0);
    EXPECT_EQ(q[f * 4 + 3], 0);
  }
}

// Eleven samples at two channels are five whole frames and one odd sample. The block size of 4
// splits the frames into chunks of 4 and 1, and the odd sample must still be written, as 128, the
// U8 silence code, rather than left at its old value.
TEST(OutputCallback, trailing_partial_frame_and_missing_renderer_get_silence) {
  auto stereo = state_with(std::make_unique<ConstantSource>(1.0f, 1.0f), 2, 4);
  std::vector<std::uint8_t> out(11, 0);  // 5 whole frames in chunks of 4, then half a frame
  fill_output_block<SampleFormat::U8>(out.data(), out.size(), stereo);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(out[i], 255) << i;
  EXPECT_EQ(out[10], 128);

  // Two stream attempts share one cell: only the first gets the renderer.
  auto cell = std::make_shared<RendererCell>(std::make_unique<ConstantSource>(0.5f, 0.5f));
  OutputCallbackState first(cell, 2, 64, 48000, nullptr);
  OutputCallbackState second(cell, 2, 64, 48000, nullptr);
  // Both buffers start at 1, so the expected 32768 in `b` shows that silence was written and not
  // that the buffer was left alone. A state without a renderer still has to fill its whole buffer,
  // since the device plays whatever is in it.
  std::vector<std::uint16_t> a(8, 1), b(8, 1);
  fill_output_block<SampleFormat::U16>(a.data(), a.size(), first);
  fill_output_block<SampleFormat::U16>(b.data(), b.size(), second);
  EXPECT_EQ(a[0], 32768 + 16384);
  for (auto v : b) EXPECT_EQ(v, 32768);
}

TEST(OutputCallback, renders_in_chunks_of_the_block_size_without_allocating) {
  // The state takes ownership of the source; this pointer is for reading the counter and is valid
  // only while the renderer lives.
  auto* source = new ConstantSource(0.25f, 0.25f);
  auto state = state_with(std::unique_ptr<BlockSource>(source), 2, 96);
  std::vector<double> out(2 * 1000);
  // These are sample counts, so at two channels they ask for 1, 96, 127 and 1000 frames: below the
  // block size, exactly one block, one block plus 31, and ten blocks plus 40.
  for (std::size_t samples : {2u, 192u, 254u, 2000u}) {
    EXPECT_REALTIME_SAFE(fill_output_block<SampleFormat::F64>(out.data(), samples, state));
  }
  // The total catches a chunk that is rendered twice, dropped or rounded up to a full block, which
  // the constant output values could not reveal.
  EXPECT_EQ(source->rendered, 1u + 96u + 127u + 1000u);
  EXPECT_EQ(out[1999], 0.25);
}

// Records the floating-point control state it renders under.
class ControlStateProbe final : public BlockSource {
 public:
  // Reads the SSE control and status register from inside the render call, the one place where the
  // callback's temporary setting can be observed.
  void render_block(float* l, float* r, std::size_t frames) override {
    seen = _mm_getcsr();
    for (std::size_t i = 0; i < frames; ++i) l[i] = r[i] = 0.0f;
  }
  unsigned seen = 0;
};

// Flushing denormals keeps decaying tails from slowing the render, but the register belongs to the
// whole thread, so the callback must put back what it found.
TEST(OutputCallback, renders_with_denormals_flushed_and_restores_the_callers_state) {
  auto* probe = new ControlStateProbe;
  auto state = state_with(std::unique_ptr<BlockSource>(probe), 2);
  std::vector<float> out(2 * 64);
  const unsigned before = _mm_getcsr();
  // The caller's own state: rounding toward zero, flush-to-zero and
  // denormals-are-zero off, so that every bit the callback touches shows.
  const unsigned caller = (before & ~(rk::kFlushDenormalsBits | 0x6000u)) | 0x6000u;
  _mm_setcsr(caller);
  // Enters through the function that picks the format at run time, not through the template the
  // other tests call.
  fill_output_block_any(SampleFormat::F32, out.data(), out.size(), state);
  const unsigned after = _mm_getcsr();
  // Restored before the expectations run, so that a failing one doesn't leave the test thread
  // rounding toward zero for the tests that follow.
  _mm_setcsr(before);
  EXPECT_EQ(probe->seen & rk::kFlushDenormalsBits, rk::kFlushDenormalsBits);
  // The low six bits (0x3F) are sticky exception flags that ordinary arithmetic may raise, so they
  // are left out. The rounding mode must still be the caller's while rendering: only the flush
  // bits may differ.
  EXPECT_EQ(probe->seen & ~rk::kFlushDenormalsBits & ~0x3Fu, caller & ~0x3Fu);  // status flags aside
  // Compared without a mask: the whole register comes back, exception flags included.
  EXPECT_EQ(after, caller);
}

// 256 frames at 48000 Hz last 5,333,333 ns, so the first row is a device running in real time. The
// second takes 256 frames every 100,000 ns, about 53 times too fast, as a sink that discards its
// input would.
TEST(PlaybackClockCheck, settles_only_when_two_windows_agree) {
  struct Case {
    const char* what;
    std::uint64_t frames_per_callback;
    std::int64_t ns_per_callback;
    ClockVerdict expected;
  };
  const Case cases[] = {
      {"paced device", 256, 5'333'333, kClockPresent},
      {"device swallowing samples", 256, 100'000, kNoClock},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PlaybackClockCheck check(std::make_shared<RealtimeHandoff>());
    ClockVerdict v = kClockUndecided;
    std::int64_t now = 0;
    int calls = 0;
    // The limit on calls makes a check that never settles fail on the verdict below instead of
    // hanging the test.
    for (; calls < 100000 && v == kClockUndecided; ++calls) {
      v = check.step(c.frames_per_callback, 48000, now);
      now += c.ns_per_callback;
    }
    EXPECT_EQ(v, c.expected);
    // At least two windows of 100 ms each had to pass.
    EXPECT_GE(now, 200'000'000);
  }
}

TEST(PlaybackClockCheck, reports_through_the_handoff_and_retries_when_it_is_held) {
  auto handoff = std::make_shared<RealtimeHandoff>();
  PlaybackClockCheck check(handoff);
  // The verdict is reached with invented times first, so that the on_callback calls below have
  // only the report left to deliver.
  std::int64_t now = 0;
  while (check.step(256, 48000, now) == kClockUndecided) now += 5'333'333;
  {
    std::lock_guard hold(handoff->mutex);
    EXPECT_FALSE(check.on_callback(256, 48000));  // worker holds the mutex: no wait, try later
  }
  // Writing the report only tries the lock and never allocates.
  bool finished = false;
  EXPECT_REALTIME_SAFE(finished = check.on_callback(256, 48000));
  EXPECT_TRUE(finished);
  // Taking the report also empties the handoff, which is why the second take below finds nothing.
  // The identity carries this process's id because the callback was run from the test itself.
  HandoffReport r = take_handoff_report(*handoff);
  EXPECT_EQ(r.kind, HandoffReport::Kind::Identity);
  EXPECT_EQ(r.identity.pid, getpid());
  EXPECT_EQ(take_handoff_report(*handoff).kind, HandoffReport::Kind::Empty);
}

TEST(StreamStatus, texts_follow_the_kind) {
  auto status = make_stream_status(true);
  EXPECT_EQ(status->kind.load(), kStreamClockCheckRunning);
  EXPECT_EQ(make_stream_status(false)->kind.load(), kStreamHealthy);
  // Kinds are stored as raw numbers to cover values without a named state: 5 and 200 get the
  // generic text instead of no text, so an unexpected value is still shown as an error. 0 and 4
  // are not errors.
  const std::pair<std::uint8_t, std::optional<std::string>> table[] = {
      {0, std::nullopt},
      {1, "audio output device is no longer available"},
      {2, "audio output backend reported a stream error"},
      {3, "audio output device is consuming samples without a playback clock"},
      {4, std::nullopt},
      {5, "audio output stream reported an unknown error"},
      {200, "audio output stream reported an unknown error"},
  };
  for (const auto& [kind, text] : table) {
    status->kind.store(kind);
    EXPECT_EQ(stream_error_text(*status), text) << int(kind);
  }
  // The status text is kept apart from the kind: after all the kinds stored above there is still
  // no message.
  EXPECT_EQ(stream_status_text(*status), std::nullopt);
  record_stream_message(*status, "one");
  // There is room for one message, and a newer one replaces it.
  record_stream_message(*status, "two");
  EXPECT_EQ(stream_status_text(*status), "two");
  // The latest error decides the kind, so a backend error reported after a lost device overwrites
  // it.
  note_stream_error(*status, StreamErrorKind::DeviceNotAvailable);
  EXPECT_EQ(status->kind.load(), kStreamDeviceGone);
  note_stream_error(*status, StreamErrorKind::Backend);
  EXPECT_EQ(status->kind.load(), kStreamBackendError);
}

// An underrun is counted without touching the stream's kind, and the
// warning line names only what is new since the last one.
TEST(StreamStatus, underruns_are_counted_and_warned_about_once) {
  auto status = make_stream_status(false);
  note_stream_error(*status, StreamErrorKind::Underrun);
  note_stream_error(*status, StreamErrorKind::Underrun);
  EXPECT_EQ(status->underruns.load(), 2u);
  EXPECT_EQ(status->kind.load(), kStreamHealthy);
  EXPECT_EQ(stream_error_text(*status), std::nullopt);
  // The first argument is the running total and the second the total at the last warning: 2 - 0 =
  // 2 new ones are reported, while 2 - 2 = 0 gives no line at all.
  EXPECT_EQ(underrun_warning(2, 0, 1.0), "output underruns: 2 in the last 1 s, 2 since the stream started");
  EXPECT_EQ(underrun_warning(2, 2, 1.0), std::nullopt);
}

TEST(AudioCoreError, display_texts) {
  EXPECT_EQ(AudioCoreError::device("x").text(), "audio device error: x");
  EXPECT_EQ(AudioCoreError::stream("y").text(), "audio stream error: y");
  EXPECT_EQ(AudioCoreError::start_timeout(5000).text(), "audio stream start timed out after 5000 ms");
}

// Sets only the name and the capability; the rest keeps the defaults of FakeOutputSetup, among
// them a single stereo F32 range.
FakeOutputSetup device_setup(std::string name, bool capable = true) {
  FakeOutputSetup s;
  s.name = std::move(name);
  s.output_capable = capable;
  return s;
}

// Six setups shrink to three entries: the second "default" is merged, the blank name is dropped,
// and "mute" goes because it can't play. "default" leads and the others are sorted by name, so
// alpha comes before zeta although it was listed after it.
TEST(DeviceList, dedupes_drops_blanks_and_puts_the_default_first) {
  FakeHost host;
  host.outputs = {device_setup("zeta"),  device_setup("default"), device_setup("  "),
                  device_setup("alpha"), device_setup("default"), device_setup("mute", false)};
  auto list = list_output_devices(host);
  ASSERT_TRUE(list);
  const std::vector<OutputDeviceEntry> expected = {{"default", true}, {"alpha", false}, {"zeta", false}};
  EXPECT_EQ(*list, expected);

  host.enumeration_fails = true;
  EXPECT_EQ(list_output_devices(host).error().text(),
            "audio device error: could not enumerate output devices: no hints");
}

TEST(DeviceList, lookup_by_name_and_its_errors) {
  FakeHost host;
  // Ten devices against an error text that names at most eight: dev8 and dev9 are missing from the
  // message, yet dev9 can be found by name.
  for (int i = 0; i < 10; ++i) host.outputs.push_back(device_setup("dev" + std::to_string(i)));
  auto found = find_output_device(host, std::string("dev9"));
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)->name(), "dev9");
  EXPECT_EQ(find_output_device(host, std::string("nope")).error().text(),
            "audio device error: output device not found: nope; available output devices: "
            "dev0, dev1, dev2, dev3, dev4, dev5, dev6, dev7");
  // With no playable device to suggest, the message ends after the name instead of adding an empty
  // list.
  host.outputs = {device_setup("silent", false)};
  EXPECT_EQ(find_output_device(host, std::string("nope")).error().text(),
            "audio device error: output device not found: nope");
  // No device is called "default" at this point; FakeHost makes one up for its default name.
  // Clearing that name makes it return null, which the lookup has to turn into an error.
  EXPECT_EQ((*find_output_device(host, std::nullopt))->name(), "default");
  host.default_name.reset();
  EXPECT_EQ(find_output_device(host, std::nullopt).error().text(),
            "audio device error: no default output device available");
}

TEST(DeviceList, format_for_a_rate) {
  FakeHost host;
  FakeOutputSetup s = device_setup("d");
  s.default_format = {2, 48000, {true, 64, 4096}, SampleFormat::I16};
  // All three ranges contain 22050, the last two contain 96000, and none contains 192000. Only the
  // last has the channel count and sample type of the default format.
  s.ranges = {{8000, 44100, 1, {}, SampleFormat::F32},
              {8000, 96000, 6, {}, SampleFormat::I32},
              {8000, 96000, 2, {true, 32, 2048}, SampleFormat::I16}};
  host.outputs = {s};
  auto dev = *find_output_device(host, std::string("d"));
  // Compared with the count so far rather than with zero, since the lookup above may have read
  // ranges itself.
  const int reads_before = host.counters.range_reads.load();
  auto same = output_format_for_rate(*dev, 48000u);
  EXPECT_EQ(host.counters.range_reads.load(), reads_before);  // default rate: ranges never read
  EXPECT_EQ(same->format, SampleFormat::I16);
  auto none = output_format_for_rate(*dev, std::nullopt);
  EXPECT_EQ(none->sample_rate, 48000u);

  auto matching = output_format_for_rate(*dev, 96000u);  // the range with the default's channels and format
  EXPECT_EQ(matching->channels, 2);
  EXPECT_EQ(matching->sample_rate, 96000u);
  // 2048 is the limit of the chosen range, where the default format says 4096: the buffer limits
  // come from the range along with the rate.
  EXPECT_EQ(matching->buffer.max, 2048u);
  auto first_containing = output_format_for_rate(*dev, 22050u);
  EXPECT_EQ(first_containing->channels, 2);  // the I16 stereo range wins over the first one
  // A rate no range offers is not an error. The default format comes back, so a caller has to look
  // at the returned rate and not assume it got the one it asked for.
  auto outside = output_format_for_rate(*dev, 192000u);
  EXPECT_EQ(outside->sample_rate, 48000u);

  FakeOutputSetup bad = device_setup("bad", false);
  host.outputs = {bad};
  // Made directly, without a lookup or counters, so the failure tested is that of reading the
  // format.
  auto bad_dev = std::make_unique<testing::FakeDevice>(bad, nullptr);
  EXPECT_EQ(output_format_for_rate(*bad_dev, 44100u).error().text(),
            "audio device error: could not read the default output format: no output");
}

}  // namespace
}  // namespace audio_core
