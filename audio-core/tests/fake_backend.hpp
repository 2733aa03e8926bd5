/*
 * Plays the part of the audio system in tests: a host hands out devices described by setups, and a
 * device opens streams whose own thread calls the data callback. The setup is copied at each step,
 * so later edits don't reach an open stream; results come back through the shared pointers inside
 * the setup and through the host's counters. Output devices made by the host point at those
 * counters, so the host must outlive them. A stream does nothing until play() is called, at most
 * once, and its destructor joins the thread, after which the callback is no longer called.
 */
#pragma once
// A scripted audio host for tests: devices with fixed names and ranges and
// streams whose audio thread calls the data callback at a chosen pace.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "audio-core/device/backend.hpp"

namespace audio_core::testing {

// What a fake output stream played (f32 streams only), for tests to read.
struct FakeRecorder {
  // Guards `samples`, which the audio thread appends to while a test may be reading.
  std::mutex mutex;
  std::vector<float> samples;
  // 384,000 samples, four seconds of stereo at 48 kHz. The size is checked before a whole period
  // is appended, so the recording can end up to one period beyond the limit.
  std::size_t limit = 48000 * 2 * 4;
};

struct FakeOutputSetup {
  std::string name;
  // When false, asking for the default format or the ranges fails; build_output_stream doesn't
  // look at it.
  bool output_capable = true;
  StreamFormat default_format{};
  std::vector<SupportedRange> ranges{{8000, 192000, 2, {}, SampleFormat::F32}};
  bool refuse_fixed_buffer = false;  // build fails when a fixed buffer is asked
  bool refuse_any_buffer = false;    // build always fails
  bool clocked = true;               // false: callbacks as fast as possible
  // Frames per callback for a stream opened without a fixed buffer size.
  std::uint32_t default_period = 256;
  std::shared_ptr<FakeRecorder> recorder;
  // Streams open on this device right now and the most ever open at once;
  // `close_delay` makes closing slow, like a device still draining.
  std::shared_ptr<std::atomic<int>> open_streams = std::make_shared<std::atomic<int>>(0);
  // A shared pointer, like open_streams, so that all copies of one setup, in devices and streams
  // alike, count together.
  std::shared_ptr<std::atomic<int>> most_open = std::make_shared<std::atomic<int>>(0);
  std::chrono::milliseconds close_delay{0};
};

struct FakeCounters {
  std::atomic<int> range_reads{0};
  // Counts attempts to open a stream, refused ones included.
  std::atomic<int> builds{0};
  std::vector<StreamConfig> configs;  // written before the audio thread starts
};

class FakeStream final : public OutputStream {
 public:
  FakeStream(FakeOutputSetup setup, StreamConfig config, SampleFormat format, DataCallback data)
      : setup_(std::move(setup)), config_(config), format_(format), data_(std::move(data)) {
    // Raises the maximum without a lock. If another stream changes it first, the failed exchange
    // reloads `seen` and the loop tries again only while `now` is still larger: with now = 3 and a
    // rival's 4 already stored, it stops.
    const int now = ++*setup_.open_streams;
    int seen = setup_.most_open->load();
    while (now > seen && !setup_.most_open->compare_exchange_weak(seen, now)) {
    }
  }
  // The order matters: the thread uses this object's members, so it is joined before they go away,
  // and the stream still counts as open during the delay, so that a second one opened too early
  // shows in most_open. A stream that was never played has no thread to join.
  ~FakeStream() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (setup_.close_delay.count() > 0) std::this_thread::sleep_for(setup_.close_delay);
    --*setup_.open_streams;
  }
  void play() override {
    thread_ = std::thread([this] {
      const std::uint32_t period = config_.fixed_buffer_frames.value_or(setup_.default_period);
      // Allocated once, ahead of the loop, and reused for every period. The size is in bytes, for
      // example 256 frames * 2 channels * 4 bytes = 2048 for stereo F32.
      std::vector<unsigned char> buf(period * config_.channels * sample_bytes(format_));
      // 256 frames at 48000 Hz give 5333 microseconds, the fraction being cut off. A rate of 0 is
      // taken as 48000 to avoid dividing by zero.
      const auto pace = std::chrono::microseconds(
          static_cast<long>(1e6 * period / (config_.sample_rate ? config_.sample_rate : 48000)));
      // Each wake-up time is computed from the previous one and not from the current time, so one
      // late callback is caught up and the average rate holds.
      auto next = std::chrono::steady_clock::now();
      while (!stop_) {
        // The length passed is in samples across all channels, not in frames.
        data_(buf.data(), period * config_.channels);
        if (setup_.recorder && format_ == SampleFormat::F32) {
          // Taken only after the callback has returned, so a test reading the recording can't
          // block the code under test inside its callback.
          std::lock_guard lock(setup_.recorder->mutex);
          auto& r = setup_.recorder->samples;
          const auto* f = reinterpret_cast<const float*>(buf.data());
          if (r.size() < setup_.recorder->limit) r.insert(r.end(), f, f + period * config_.channels);
        }
        if (setup_.clocked) {
          next += pace;
          std::this_thread::sleep_until(next);
        } else {
          // The short pause keeps the loop from taking a whole core and is still far quicker than
          // real time: 256 frames at 48 kHz should last over 5 ms.
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
      }
    });
  }

 private:
  FakeOutputSetup setup_;
  StreamConfig config_;
  SampleFormat format_;
  DataCallback data_;
  // Checked once per period, so the destructor may wait for the current callback and sleep to end.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class FakeDevice final : public OutputDevice {
 public:
  // `counters` may be null, in which case nothing is counted.
  FakeDevice(FakeOutputSetup setup, FakeCounters* counters) : setup_(std::move(setup)), counters_(counters) {}
  std::string name() const override { return setup_.name; }
  rk::expected<StreamFormat, std::string> default_output_format() override {
    if (!setup_.output_capable) return rk::unexpected(std::string("no output"));
    return setup_.default_format;
  }
  rk::expected<std::vector<SupportedRange>, std::string> supported_output_ranges() override {
    // Counted ahead of the capability test, so a failed read counts too.
    if (counters_) ++counters_->range_reads;
    if (!setup_.output_capable) return rk::unexpected(std::string("no output"));
    return setup_.ranges;
  }
  rk::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(const StreamConfig& config,
                                                                               SampleFormat format, DataCallback data,
                                                                               ErrorCallback) override {
    // Recorded before a refusal, so a test can see the configuration of each attempt and their
    // order. The error callback is ignored: these streams never report an error of their own.
    if (counters_) {
      ++counters_->builds;
      counters_->configs.push_back(config);
    }
    if (setup_.refuse_any_buffer || (setup_.refuse_fixed_buffer && config.fixed_buffer_frames))
      return rk::unexpected(std::string("refused"));
    return std::make_unique<FakeStream>(setup_, config, format, std::move(data));
  }

 private:
  FakeOutputSetup setup_;
  FakeCounters* counters_;
};

// A capture device whose stream delivers `signal` (interleaved f32, looped)
// at the pace of its rate, `period` frames per callback.
struct FakeInputSetup {
  std::string name;
  std::vector<SupportedRange> ranges{{8000, 192000, 2, {}, SampleFormat::F32}};
  std::vector<float> signal;  // interleaved with the chosen range's channels
  std::uint32_t period = 128;
  bool refuse_open = false;
  // Where the period asked of build_input_stream is written (0: none asked).
  std::shared_ptr<std::atomic<std::uint32_t>> opened_period;
  // Reports an overrun (the callback with no frames) before every
  // `overrun_every`-th period (0: never).
  std::uint32_t overrun_every = 0;
};

class FakeInputStream final : public InputStream {
 public:
  FakeInputStream(FakeInputSetup setup, std::uint16_t channels, std::uint32_t rate, InputCallback data)
      : setup_(std::move(setup)), channels_(channels), rate_(rate), data_(std::move(data)) {}
  // The period actually delivered, taken from the setup; it may differ from the one asked of
  // build_input_stream, as real hardware may.
  std::uint32_t period_frames() const override { return setup_.period; }
  ~FakeInputStream() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void play() override {
    thread_ = std::thread([this] {
      const std::size_t samples = setup_.period * channels_;
      std::vector<float> buf(samples, 0.0f);
      std::size_t at = 0;
      const auto pace = std::chrono::microseconds(static_cast<long>(1e6 * setup_.period / rate_));
      auto next = std::chrono::steady_clock::now();
      // Counting starts at 1, so with overrun_every = 3 the overruns come before the 3rd, 6th and
      // 9th periods and never before the first.
      for (std::uint64_t period = 1; !stop_; ++period) {
        if (setup_.overrun_every > 0 && period % setup_.overrun_every == 0) data_(nullptr, 0);
        // The position carries over between periods and may wrap inside one: three signal samples
        // and four per callback give 0 1 2 0, then 1 2 0 1. The signal length should be a multiple
        // of the channel count, or the channels trade places at each wrap. An empty signal gives
        // zeros.
        for (auto& v : buf) {
          v = setup_.signal.empty() ? 0.0f : setup_.signal[at];
          at = setup_.signal.empty() ? 0 : (at + 1) % setup_.signal.size();
        }
        data_(buf.data(), samples);
        next += pace;
        std::this_thread::sleep_until(next);
      }
    });
  }

 private:
  FakeInputSetup setup_;
  std::uint16_t channels_;
  std::uint32_t rate_;
  InputCallback data_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class FakeInputDevice final : public InputDevice {
 public:
  explicit FakeInputDevice(FakeInputSetup setup) : setup_(std::move(setup)) {}
  std::string name() const override { return setup_.name; }
  rk::expected<std::vector<SupportedRange>, std::string> supported_input_ranges() override { return setup_.ranges; }
  rk::expected<std::unique_ptr<InputStream>, std::string> build_input_stream(std::uint16_t channels, std::uint32_t rate,
                                                                             SampleFormat,
                                                                             std::optional<std::uint32_t> period,
                                                                             InputCallback data) override {
    // Written before the refusal, so the requested period is known even when opening fails.
    if (setup_.opened_period) *setup_.opened_period = period.value_or(0);
    if (setup_.refuse_open) return rk::unexpected(std::string("input refused"));
    return std::make_unique<FakeInputStream>(setup_, channels, rate, std::move(data));
  }

 private:
  FakeInputSetup setup_;
};

class FakeHost final : public AudioHost {
 public:
  std::vector<FakeInputSetup> inputs;
  std::optional<std::string> default_input;  // the name of one of `inputs`, or none

  // A default name that matches no entry gives null, unlike the output side below, which makes up
  // a device for it.
  std::unique_ptr<InputDevice> default_input_device() override {
    if (!default_input) return nullptr;
    for (auto& s : inputs)
      if (s.name == *default_input) return std::make_unique<FakeInputDevice>(s);
    return nullptr;
  }
  rk::expected<std::vector<std::unique_ptr<InputDevice>>, std::string> input_devices() override {
    std::vector<std::unique_ptr<InputDevice>> out;
    for (auto& s : inputs) out.push_back(std::make_unique<FakeInputDevice>(s));
    return out;
  }

  std::vector<FakeOutputSetup> outputs;
  std::optional<std::string> default_name = std::string("default");
  bool enumeration_fails = false;
  bool hardware = false;
  std::chrono::milliseconds enumerate_delay{0};  // a slow device lookup
  FakeCounters counters;
  // Counts only successful enumerations, for tests that must know when a worker has got past its
  // lookup.
  std::atomic<int> enumerations{0};  // finished device enumerations

  std::unique_ptr<OutputDevice> default_output_device() override {
    if (enumerate_delay.count() > 0) std::this_thread::sleep_for(enumerate_delay);
    if (!default_name) return nullptr;
    for (auto& s : outputs)
      if (s.name == *default_name) return std::make_unique<FakeDevice>(s, &counters);
    // The default name need not be listed in `outputs`: an unlisted one gets a device with the
    // standard settings, so a test of default selection needs no setup.
    FakeOutputSetup setup;
    setup.name = *default_name;
    return std::make_unique<FakeDevice>(setup, &counters);
  }
  rk::expected<std::vector<std::unique_ptr<OutputDevice>>, std::string> devices() override {
    if (enumerate_delay.count() > 0) std::this_thread::sleep_for(enumerate_delay);
    if (enumeration_fails) return rk::unexpected(std::string("no hints"));
    std::vector<std::unique_ptr<OutputDevice>> out;
    for (auto& s : outputs) out.push_back(std::make_unique<FakeDevice>(s, &counters));
    // The last access to the host in this call. Paired with an acquire load, it tells a waiting
    // test that the enumeration is done with the host's members.
    enumerations.fetch_add(1, std::memory_order_release);
    return out;
  }
  // One answer for every name, so a test can't mix hardware and other devices on one host.
  bool is_hardware_pcm(const std::string&) override { return hardware; }
};

}  // namespace audio_core::testing
