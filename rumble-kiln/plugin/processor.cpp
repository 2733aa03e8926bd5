// The processor side of the component: buses, arrangements, processing
// setup, activation and the process call.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/float_state.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln/plugin/abi/guard.hpp"
#include "rumble-kiln/plugin/abi/text.hpp"
#include "rumble-kiln/plugin/component.hpp"

namespace rumble_kiln::plugin {

namespace param = engine::domain::parameter;

namespace {

// Also keeps 4 * frames at 32768 bytes or less in the address checks below.
constexpr std::uint64_t kMaxBlock = 8192;

// A channel pointer the block may use: non-null, 4-byte aligned, and
// [p, p + 4n) inside the address space.
bool usable_channel(const float* p, std::size_t frames) {
  const auto address = reinterpret_cast<std::uintptr_t>(p);
  if (p == nullptr || address % 4 != 0) return false;
  // Compared by subtraction, since address + 4 * frames could wrap past the top and look like a
  // small, valid end.
  return address <= UINTPTR_MAX - 4 * frames;
}

// Half-open byte ranges, so buffers that merely touch pass: 64 frames at 1000 and at 1256 give
// 1256 < 1000 + 256, which is false. The sums cannot wrap once both pointers have passed
// usable_channel.
bool overlapping(const float* a, const float* b, std::size_t frames) {
  const auto x = reinterpret_cast<std::uintptr_t>(a);
  const auto y = reinterpret_cast<std::uintptr_t>(b);
  const std::uintptr_t bytes = 4 * frames;
  return x < y + bytes && y < x + bytes;
}

bool all_zero(const float* p, std::size_t frames) {
  for (std::size_t i = 0; i < frames; ++i) {
    if (!(p[i] == 0.0f)) return false;  // NaN is not silent
  }
  return true;
}

std::int32_t queue_count(abi::IParameterChanges* changes) {
  return changes == nullptr ? 0 : changes->getParameterCount();
}

// Calls `each(id, value)` with the last point of every usable queue among
// the first `count` (queue_count, asked once).
template <class Each>
void for_each_last_point(abi::IParameterChanges* changes, std::int32_t count, Each&& each) {
  for (std::int32_t i = 0; i < count; ++i) {
    abi::IParamValueQueue* queue = changes->getParameterData(i);
    if (queue == nullptr) continue;
    const abi::ParamID id = queue->getParameterId();
    // Ids outside the host range are dropped here, so the callbacks need no check of their own
    // before they write the engine's rack.
    if (id >= kHostParamCount) continue;
    const std::int32_t points = queue->getPointCount();
    if (points <= 0) continue;
    std::int32_t offset = 0;
    abi::ParamValue value = 0.0;
    // Only the last point counts: its sample offset is read and dropped, so the value holds for
    // the whole block. A queue that fails to deliver its point is skipped and the old value stays.
    if (queue->getPoint(points - 1, &offset, &value) != abi::kResultOk) continue;
    each(id, static_cast<float>(value));
  }
}

// Host queues into the engine's rack and the store (engine lock held).
// True when the latency changed.
bool apply_host_param_changes(PluginEngine& engine, ControlStore& store, abi::IParameterChanges* changes) {
  const std::int32_t queues = queue_count(changes);
  if (queues <= 0) return false;
  // One version per queue, issued at once; a skipped queue leaves a gap.
  std::uint64_t version = store.reserve_versions(static_cast<std::uint64_t>(queues));
  // With the counter at 100 and three queues, the reserved versions are 101 to 103; if one queue
  // is unusable, 101 and 102 are used and 103 stays free. If version still equals first
  // afterwards, nothing was written.
  const std::uint64_t first = version;
  // The engine's rack is sanitized whenever it changes, and each write keeps
  // it so. The chain was applied from the rack as it stood before these
  // writes, so only the modules whose slots these writes changed have moved.
  std::uint32_t written = 0;
  bool enabled_written = false;
  // Queues are written in order with rising versions, so when an id appears twice the later queue
  // wins in the engine's rack and carries the higher version.
  for_each_last_point(changes, queues, [&](abi::ParamID id, float value) {
    const param::ParamWrite wrote = param::write_param_normalized(id, engine.rack, value);
    written |= wrote.modules;
    enabled_written |= wrote.enabled;
    store.host_write(id, value, version++);
  });
  if (version == first) return false;
  engine.with_effective_rack([&](const RackState& rack) { engine.chain.apply_moved(rack, written, enabled_written); });
  // Read before set_running replaces it; read afterwards, the comparison below would never see a
  // change.
  const std::uint32_t before = store.latency();
  const std::uint32_t latency = prepared_chain_latency(engine.chain);
  store.set_running(engine.sample_rate, latency, engine.effective_true_peak() ? kTruePeakLookahead : 0);
  return latency != before;
}

// Host queues into the store only, for the next block that gets the engine.
void store_host_param_changes(ControlStore& store, abi::IParameterChanges* changes) {
  // write marks each id dirty, so the next apply carries the value into the engine. Its result can
  // be dropped because apply itself reports a latency change.
  for_each_last_point(changes, queue_count(changes), [&](abi::ParamID id, float value) { store.write(id, value); });
}

void write_silence(float* left, float* right, std::size_t frames, abi::AudioBusBuffers& out) {
  std::memset(left, 0, frames * sizeof(float));
  std::memset(right, 0, frames * sizeof(float));
  out.silenceFlags = 3;
}

}  // namespace

std::int32_t PluginComponent::getBusCount(abi::MediaType type, abi::BusDirection) noexcept {
  return type == abi::kAudio ? 1 : 0;
}

abi::tresult PluginComponent::getBusInfo(abi::MediaType type, abi::BusDirection dir, std::int32_t index,
                                         abi::BusInfo* bus) noexcept {
  if (type != abi::kAudio || index != 0 || bus == nullptr) return abi::kInvalidArgument;
  if (dir != abi::kInput && dir != abi::kOutput) return abi::kInvalidArgument;
  // Only the input can be mono; the stored arrangement is 1 for mono and 2 for stereo, and the
  // output is described as stereo either way.
  const bool mono = dir == abi::kInput && input_arrangement_.load(std::memory_order_acquire) == 1;
  bus->mediaType = abi::kAudio;
  bus->direction = dir;
  bus->channelCount = mono ? 1 : 2;
  abi::copy_utf16_field(mono ? "Bass In" : "Stereo", bus->name, 128);
  bus->busType = abi::kMain;
  bus->flags = abi::kDefaultActive;
  return abi::kResultOk;
}

abi::tresult PluginComponent::getRoutingInfo(abi::RoutingInfo*, abi::RoutingInfo*) noexcept {
  return abi::kNotImplemented;
}

abi::tresult PluginComponent::activateBus(abi::MediaType type, abi::BusDirection, std::int32_t index,
                                          abi::TBool) noexcept {
  return (type != abi::kAudio || index != 0) ? abi::kInvalidArgument : abi::kResultOk;
}

abi::tresult PluginComponent::setActive(abi::TBool state) noexcept {
  if (!state) {
    // Deactivation also ends processing, so after the next activation blocks stay silent until
    // setProcessing turns it on again.
    processing_.store(0, std::memory_order_release);
    active_.store(0, std::memory_order_release);
    return abi::kResultOk;
  }
  if (active_.load(std::memory_order_acquire)) return abi::kResultOk;
  {
    PoisonGuard lock(engine_lock_, PoisonGuard::Mode::kWait);
    if (lock.poisoned()) return abi::kResultFalse;
    store_->apply(engine_);
    engine_.guard_latch = store_->current_guard_mode();
    prepared_chain_apply(engine_.chain, engine_.effective_rack());
    store_->set_running(engine_.sample_rate, prepared_chain_latency(engine_.chain),
                        engine_.effective_true_peak() ? kTruePeakLookahead : 0);
  }
  // Set last: a process call that sees the component active also finds the engine prepared. A
  // poisoned lock returns earlier and leaves it inactive.
  active_.store(1, std::memory_order_release);
  return abi::kResultOk;
}

abi::tresult PluginComponent::setBusArrangements(abi::SpeakerArrangement* inputs, std::int32_t num_ins,
                                                 abi::SpeakerArrangement* outputs, std::int32_t num_outs) noexcept {
  // Each refusal comes before the store, so the previous arrangement stays in force.
  if (num_ins != 1 || num_outs != 1 || inputs == nullptr || outputs == nullptr) return abi::kResultFalse;
  if (outputs[0] != abi::kStereo) return abi::kResultFalse;
  if (inputs[0] != abi::kStereo && inputs[0] != abi::kMono) return abi::kResultFalse;
  input_arrangement_.store(inputs[0] == abi::kMono ? 1 : 2, std::memory_order_release);
  return abi::kResultOk;
}

abi::tresult PluginComponent::getBusArrangement(abi::BusDirection dir, std::int32_t index,
                                                abi::SpeakerArrangement* arr) noexcept {
  if (index != 0 || arr == nullptr || (dir != abi::kInput && dir != abi::kOutput)) return abi::kInvalidArgument;
  const bool mono = dir == abi::kInput && input_arrangement_.load(std::memory_order_acquire) == 1;
  *arr = mono ? abi::kMono : abi::kStereo;
  return abi::kResultOk;
}

abi::tresult PluginComponent::canProcessSampleSize(std::int32_t size) noexcept {
  return size == abi::kSample32 ? abi::kResultOk : abi::kResultFalse;
}

// When active, this is the engine's published latency; when inactive, an estimate from the saved
// controls, because the engine may not have taken them in yet.
std::uint32_t PluginComponent::getLatencySamples() noexcept {
  if (active_.load(std::memory_order_acquire)) return store_->latency();
  return store_->latency_estimate(store_->snapshot());
}

// Asked of a snapshot, not the engine, so edits still waiting for the next block count as well.
std::uint32_t PluginComponent::getTailSamples() noexcept {
  return param::rack_has_tail(store_->snapshot()) ? abi::kInfiniteTail : abi::kNoTail;
}

abi::tresult PluginComponent::setupProcessing(abi::ProcessSetup* setup) noexcept {
  if (setup == nullptr || active_.load(std::memory_order_acquire)) return abi::kInvalidArgument;
  if (setup->symbolicSampleSize != abi::kSample32) return abi::kResultFalse;
  if (setup->maxSamplesPerBlock < 1 || static_cast<std::uint64_t>(setup->maxSamplesPerBlock) > kMaxBlock) {
    return abi::kInvalidArgument;
  }
  max_block_.store(static_cast<std::uint64_t>(setup->maxSamplesPerBlock), std::memory_order_release);
  const double rate_hz = setup->sampleRate;
  // The finite test turns away NaN, which both range comparisons would let through.
  if (!std::isfinite(rate_hz) || rate_hz < 8000.0 || rate_hz > 384000.0) return abi::kInvalidArgument;
  const auto rate = static_cast<std::uint32_t>(std::clamp(std::round(rate_hz), 0.0, 4294967295.0));
  PoisonGuard lock(engine_lock_, PoisonGuard::Mode::kWait);
  if (lock.poisoned()) return abi::kResultFalse;
  store_->apply(engine_);
  // The chain is tied to its rate and is built anew only when that differs; a repeated setup at
  // the same rate keeps the chain and republishes its latency and meters.
  if (rate != engine_.sample_rate) {
    engine_.sample_rate = rate;
    engine_.chain = SwitchingChain(rate, engine_.effective_rack());
  }
  store_->set_running(rate, prepared_chain_latency(engine_.chain),
                      engine_.effective_true_peak() ? kTruePeakLookahead : 0);
  store_->update_meters(prepared_chain_meters(engine_.chain));
  return abi::kResultOk;
}

abi::tresult PluginComponent::setProcessing(abi::TBool state) noexcept {
  // On a stop this is set before the lock is waited for, so blocks that begin in the meantime
  // already come out silent.
  processing_.store(state ? 1 : 0, std::memory_order_release);
  if (!state) {
    PoisonGuard lock(engine_lock_, PoisonGuard::Mode::kWait);
    // A poisoned engine makes audio blocks silent anyway, so stopping still succeeds.
    if (lock.poisoned()) return abi::kResultOk;
    store_->apply(engine_);
    prepared_chain_reset(engine_.chain);
    store_->update_meters(prepared_chain_meters(engine_.chain));
  }
  return abi::kResultOk;
}

abi::tresult PluginComponent::process(abi::ProcessData* data) noexcept {
  return abi::guarded(abi::kResultFalse, [&] {
    if (data == nullptr) return abi::kInvalidArgument;
    rk::FloatStateGuard denormals;
    return process_block(*data);
  });
}

// Arguments are checked in full before the lock, so a refused call applies no host changes and
// writes no output. The lock is only tried, never waited for; when it is held elsewhere, the
// changes go to the store and an audio block turns silent.
abi::tresult PluginComponent::process_block(abi::ProcessData& data) {
  if (data.numSamples < 0 || data.symbolicSampleSize != abi::kSample32) return abi::kInvalidArgument;
  const auto n = static_cast<std::size_t>(data.numSamples);
  if (n > kMaxBlock || n > max_block_.load(std::memory_order_acquire)) return abi::kInvalidArgument;
  const bool is_active = active_.load(std::memory_order_acquire) != 0;

  if (n == 0) {  // a parameter flush
    PoisonGuard lock(engine_lock_, PoisonGuard::Mode::kTry);
    if (!lock.owns() || lock.poisoned()) {
      store_host_param_changes(*store_, data.inputParameterChanges);
      return abi::kResultOk;
    }
    // Both calls must run, so each result is held first; joined directly with || the second could
    // be skipped. Store edits go in before this call's host changes, which therefore win for the
    // same id.
    const bool latency_a = store_->apply(engine_);
    const bool latency_b = apply_host_param_changes(engine_, *store_, data.inputParameterChanges);
    // Only marks the restart; the host is not called from here. While inactive no mark is needed,
    // since getLatencySamples then estimates from the controls.
    if ((latency_a || latency_b) && is_active) restart_pending_.store(1, std::memory_order_release);
    store_->update_meters(prepared_chain_meters(engine_.chain));
    return abi::kResultOk;
  }

  // Output bus: one stereo bus with two distinct, usable channels.
  if (data.numOutputs != 1 || data.outputs == nullptr) return abi::kInvalidArgument;
  abi::AudioBusBuffers& out = data.outputs[0];
  if (out.numChannels != 2 || out.channelBuffers32 == nullptr) return abi::kInvalidArgument;
  float* left = out.channelBuffers32[0];
  float* right = out.channelBuffers32[1];
  // overlapping comes last because its sums rely on usable pointers. Left and right must be
  // separate, as the chain processes both in place.
  if (!usable_channel(left, n) || !usable_channel(right, n) || overlapping(left, right, n)) {
    return abi::kInvalidArgument;
  }
  // Input bus, when there is one; a mono input feeds both sides.
  const float* in_left = nullptr;
  const float* in_right = nullptr;
  // A missing input bus is allowed: both pointers stay null and the chain is fed silence. Of
  // several buses only the first is read.
  if (data.numInputs > 0 && data.inputs != nullptr) {
    const abi::AudioBusBuffers& in = data.inputs[0];
    if (in.numChannels < 1 || in.channelBuffers32 == nullptr) return abi::kInvalidArgument;
    in_left = in.channelBuffers32[0];
    in_right = in.numChannels == 1 ? in_left : in.channelBuffers32[1];
    if (!usable_channel(in_left, n) || !usable_channel(in_right, n)) return abi::kInvalidArgument;
  }

  const bool silent = !processing_.load(std::memory_order_acquire) || !is_active;
  PoisonGuard lock(engine_lock_, PoisonGuard::Mode::kTry);
  if (!lock.owns() || lock.poisoned()) {
    store_host_param_changes(*store_, data.inputParameterChanges);
    write_silence(left, right, n, out);
    return abi::kResultOk;
  }
  const bool latency_a = store_->apply(engine_);
  const bool latency_b = apply_host_param_changes(engine_, *store_, data.inputParameterChanges);
  if ((latency_a || latency_b) && is_active) restart_pending_.store(1, std::memory_order_release);
  // Tested after the changes are applied, so the engine's controls keep up while the output is
  // held silent.
  if (silent) {
    write_silence(left, right, n, out);
    return abi::kResultOk;
  }
  // Moved, not copied: the host may pass the same memory in and out. The
  // right input is read before the left output may overwrite it.
  if (in_left != nullptr) {
    // A host that passes the channels crosswise needs a swap, as either copy would destroy the
    // other's source.
    if (in_left == right && in_right == left) {
      std::swap_ranges(left, left + n, right);
    } else if (in_right == left) {
      // Right goes first, as left holds its source. A mono input in the left output buffer lands
      // here too: it is copied to the right and then onto itself.
      std::memmove(right, in_right, n * sizeof(float));
      std::memmove(left, in_left, n * sizeof(float));
    } else {
      // Left can go first here, which also covers a left input that sits in the right output
      // buffer: it is read before right is overwritten.
      std::memmove(left, in_left, n * sizeof(float));
      std::memmove(right, in_right, n * sizeof(float));
    }
  } else {
    std::memset(left, 0, n * sizeof(float));
    std::memset(right, 0, n * sizeof(float));
  }
  prepared_chain_process(engine_.chain, std::span<float>(left, n), std::span<float>(right, n));
  store_->update_meters(prepared_chain_meters(engine_.chain));
  // Judged from the processed samples: a silent left beside a sounding right gives 1, both silent
  // give 3.
  out.silenceFlags = (all_zero(left, n) ? 1u : 0u) | (all_zero(right, n) ? 2u : 0u);
  return abi::kResultOk;
}

}  // namespace rumble_kiln::plugin
