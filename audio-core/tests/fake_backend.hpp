#pragma once
// A scripted audio host for tests: devices with fixed names and ranges and
// streams whose audio thread calls the data callback at a chosen pace.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "audio-core/device/backend.hpp"

namespace audio_core::testing {

struct FakeDeviceSpec {
  std::string name;
  bool output_capable = true;
  StreamFormat default_format{};
  std::vector<SupportedRange> ranges{{8000, 192000, 2, {}, SampleFormat::F32}};
  bool refuse_fixed_buffer = false;  // build fails when a fixed buffer is asked
  bool refuse_any_buffer = false;    // build always fails
  bool clocked = true;               // false: callbacks as fast as possible
  std::uint32_t default_period = 256;
};

struct FakeCounters {
  std::atomic<int> range_reads{0};
  std::atomic<int> builds{0};
  std::vector<StreamConfig> configs;  // written before the audio thread starts
};

class FakeStream final : public OutputStream {
 public:
  FakeStream(FakeDeviceSpec spec, StreamConfig config, SampleFormat format, DataCallback data)
      : spec_(std::move(spec)), config_(config), format_(format), data_(std::move(data)) {}
  ~FakeStream() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void play() override {
    thread_ = std::thread([this] {
      const std::uint32_t period = config_.fixed_buffer_frames.value_or(spec_.default_period);
      std::vector<unsigned char> buf(period * config_.channels * sample_bytes(format_));
      const auto pace = std::chrono::microseconds(
          static_cast<long>(1e6 * period / (config_.sample_rate ? config_.sample_rate : 48000)));
      auto next = std::chrono::steady_clock::now();
      while (!stop_) {
        data_(buf.data(), period * config_.channels);
        if (spec_.clocked) {
          next += pace;
          std::this_thread::sleep_until(next);
        } else {
          std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
      }
    });
  }

 private:
  FakeDeviceSpec spec_;
  StreamConfig config_;
  SampleFormat format_;
  DataCallback data_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class FakeDevice final : public OutputDevice {
 public:
  FakeDevice(FakeDeviceSpec spec, FakeCounters* counters) : spec_(std::move(spec)), counters_(counters) {}
  std::string name() const override { return spec_.name; }
  std::expected<StreamFormat, std::string> default_output_format() override {
    if (!spec_.output_capable) return std::unexpected(std::string("no output"));
    return spec_.default_format;
  }
  std::expected<std::vector<SupportedRange>, std::string> supported_output_ranges() override {
    if (counters_) ++counters_->range_reads;
    if (!spec_.output_capable) return std::unexpected(std::string("no output"));
    return spec_.ranges;
  }
  std::expected<std::unique_ptr<OutputStream>, std::string> build_output_stream(
      const StreamConfig& config, SampleFormat format, DataCallback data, ErrorCallback) override {
    if (counters_) {
      ++counters_->builds;
      counters_->configs.push_back(config);
    }
    if (spec_.refuse_any_buffer || (spec_.refuse_fixed_buffer && config.fixed_buffer_frames))
      return std::unexpected(std::string("refused"));
    return std::make_unique<FakeStream>(spec_, config, format, std::move(data));
  }

 private:
  FakeDeviceSpec spec_;
  FakeCounters* counters_;
};

class FakeHost final : public AudioHost {
 public:
  std::vector<FakeDeviceSpec> specs;
  std::optional<std::string> default_name = std::string("default");
  bool enumeration_fails = false;
  bool hardware = false;
  std::chrono::milliseconds enumerate_delay{0};  // a slow device lookup
  FakeCounters counters;
  std::atomic<int> enumerations{0};  // finished device enumerations

  std::unique_ptr<OutputDevice> default_output_device() override {
    if (enumerate_delay.count() > 0) std::this_thread::sleep_for(enumerate_delay);
    if (!default_name) return nullptr;
    for (auto& s : specs)
      if (s.name == *default_name) return std::make_unique<FakeDevice>(s, &counters);
    FakeDeviceSpec spec;
    spec.name = *default_name;
    return std::make_unique<FakeDevice>(spec, &counters);
  }
  std::expected<std::vector<std::unique_ptr<OutputDevice>>, std::string> devices() override {
    if (enumerate_delay.count() > 0) std::this_thread::sleep_for(enumerate_delay);
    if (enumeration_fails) return std::unexpected(std::string("no hints"));
    std::vector<std::unique_ptr<OutputDevice>> out;
    for (auto& s : specs) out.push_back(std::make_unique<FakeDevice>(s, &counters));
    enumerations.fetch_add(1, std::memory_order_release);
    return out;
  }
  bool is_hardware_pcm(const std::string&) override { return hardware; }
};

}  // namespace audio_core::testing
