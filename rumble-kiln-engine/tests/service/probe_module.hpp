#pragma once
// A configurable stand-in adapter for chain and renderer tests: scales its
// input, optionally delays it, reports set readings and records how it was
// called. Real-time safe after construction.
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>

#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"
#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"

namespace engine::service::testing {

using modules::ChannelKind;
using modules::ModuleKind;
using modules::ModuleReading;
using modules::RackModule;

struct ProbeConfig {
  float gain = 1.0f;
  std::size_t latency = 0;  // frames of delay, at most kMaxProbeDelay
  float meter = 0.0f;
  ModuleReading telemetry_a{0.0f, 0.0f};
  ModuleReading telemetry_b{0.0f, 0.0f};
  bool emit_nan = false;                    // writes NaN into the first sample of every call
  bool can_wait = false;                    // what apply_can_wait answers
  std::optional<ChannelKind> channel_kind;  // default: the kind's own
};

struct ProbeRecord {
  int mono_calls = 0;
  int stereo_calls = 0;
  int resets = 0;
  int applies = 0;
  float last_value = 0.0f;      // the first control value of the last apply
  float value_at_reset = 0.0f;  // last_value when reset was last called
  float value_at_run = 0.0f;    // last_value when the module last processed
  std::size_t last_block = 0;
  bool saw_non_finite = false;
  bool saw_unequal_sides = false;  // a stereo call whose sides differed
  int order = -1;                  // position among the calls of one pass
};

inline constexpr std::size_t kMaxProbeDelay = 64;

class ProbeModule final : public RackModule {
 public:
  ProbeModule(ChannelKind kind, ProbeConfig config, ProbeRecord& record, int& call_counter)
      : kind_(kind), config_(config), record_(record), call_counter_(call_counter) {}
  ChannelKind channel_kind() const override { return kind_; }
  void apply_params(modules::ModuleValues values, const modules::ModuleDescriptor&) override {
    ++record_.applies;
    record_.last_value = values[0];
  }
  bool apply_can_wait(modules::ModuleValues, const modules::ModuleDescriptor&) const override {
    return config_.can_wait;
  }
  void process_mono(std::span<float> x) override {
    if (kind_ == ChannelKind::kStereo) return;
    ++record_.mono_calls;
    note_call(x.size());
    run(x, 0);
  }
  void process_stereo(std::span<float> l, std::span<float> r) override {
    if (kind_ == ChannelKind::kMono) return;
    ++record_.stereo_calls;
    const std::size_t n = stereo_frames(l, r);
    note_call(n);
    for (std::size_t i = 0; i < n; ++i) record_.saw_unequal_sides = record_.saw_unequal_sides || l[i] != r[i];
    run(l.first(n), 0);
    run(r.first(n), 1);
  }
  float meter() const override { return config_.meter; }
  ModuleReading telemetry_a() const override { return config_.telemetry_a; }
  ModuleReading telemetry_b() const override { return config_.telemetry_b; }
  std::size_t latency() const override { return config_.latency; }
  void reset() override {
    ++record_.resets;
    record_.value_at_reset = record_.last_value;
    delay_ = {};
  }

 private:
  void note_call(std::size_t n) {
    record_.value_at_run = record_.last_value;
    record_.last_block = n;
    record_.order = call_counter_++;
  }
  void run(std::span<float> x, int side) {
    for (float& s : x) {
      record_.saw_non_finite = record_.saw_non_finite || !std::isfinite(s);
      float y = s * config_.gain;
      if (config_.latency > 0) {
        auto& line = delay_[side];
        const std::size_t at = position_[side];
        std::swap(y, line[at]);
        position_[side] = (at + 1) % config_.latency;
      }
      s = y;
    }
    if (config_.emit_nan && !x.empty()) x[0] = std::nanf("");
  }

  ChannelKind kind_;
  ProbeConfig config_;
  ProbeRecord& record_;
  int& call_counter_;
  std::array<std::array<float, kMaxProbeDelay>, 2> delay_{};
  std::array<std::size_t, 2> position_{};
};

// A test double that passes audio through unchanged, with the kind's channel
// kind, no latency and the interface's default readings.
class PassThroughModule final : public RackModule {
 public:
  explicit PassThroughModule(ChannelKind kind) : kind_(kind) {}
  ChannelKind channel_kind() const override { return kind_; }
  void apply_params(modules::ModuleValues, const modules::ModuleDescriptor&) override {}
  void reset() override {}

 private:
  ChannelKind kind_;
};

// Builds probes for the configured kinds and pass-through doubles for the
// rest; records[k] shows how kind k was called.
struct ProbeRack {
  std::array<std::optional<ProbeConfig>, modules::kModuleCount> configs{};
  std::array<ProbeRecord, modules::kModuleCount> records{};
  int call_counter = 0;

  ProbeConfig& probe(ModuleKind kind) {
    auto& c = configs[static_cast<std::size_t>(kind)];
    if (!c) c.emplace();
    return *c;
  }
  const ProbeRecord& record(ModuleKind kind) const { return records[static_cast<std::size_t>(kind)]; }

  chain::ModuleBuilder builder() {
    return [this](ModuleKind kind, std::size_t, float) -> std::unique_ptr<RackModule> {
      const auto k = static_cast<std::size_t>(kind);
      if (!configs[k]) return std::make_unique<PassThroughModule>(modules::module_channel_kind(kind));
      const ChannelKind ck = configs[k]->channel_kind.value_or(modules::module_channel_kind(kind));
      return std::make_unique<ProbeModule>(ck, *configs[k], records[k], call_counter);
    };
  }
};

}  // namespace engine::service::testing
