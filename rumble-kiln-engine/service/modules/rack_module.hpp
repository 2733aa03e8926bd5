#pragma once
// The adapter between one rack module kind and its signal processors.
//
// The prepared chain owns exactly one RackModule per ModuleKind, built once
// per sample rate by build_rack_module. Construction is the only place an
// adapter allocates: apply_params, the process calls, the readings and reset
// never allocate, free, lock or block, and run on the chain's thread (the
// audio thread in real time), one at a time.
//
// Calling pattern the adapters rely on:
// - apply_params is called for all 16 kinds after construction and after
//   every new rack snapshot, whether the module is in the chain or not: it
//   compares with what it applied last and only re-derives what changed, and
//   keeps audio history unless a changed setting invalidates it. A module
//   that is not running may have its applies held back while
//   apply_can_wait says that makes no difference (the chain's automation
//   path does so); it is given the values it holds before it next runs or
//   resets;
// - blocks never exceed the maximum block given at construction;
// - meter is read after every processed block; latency is read at
//   construction and whenever the chain needs its current latency, and never
//   changes after construction;
// - reset clears audio history and snaps smoothed values to their targets,
//   keeping the applied settings.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <tuple>
#include <utility>

#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"

namespace engine::service::modules {

using domain::catalogue::kModuleCount;
using domain::catalogue::kModuleValueSlots;
using domain::catalogue::ModuleDescriptor;
using domain::catalogue::ModuleKind;

// The channel layout a module works in.
enum class ChannelKind : std::uint8_t {
  kMono = 0,    // one channel
  kStereo = 1,  // needs both channels
  kEither = 2,  // has a mono and a stereo path
};

// The channel kind of every module kind, in ModuleKind order.
inline constexpr std::array<ChannelKind, kModuleCount> kModuleChannelKinds = {
    ChannelKind::kMono,    // gate
    ChannelKind::kEither,  // comp
    ChannelKind::kMono,    // drive
    ChannelKind::kMono,    // eq
    ChannelKind::kEither,  // octave
    ChannelKind::kStereo,  // chorus
    ChannelKind::kMono,    // cab
    ChannelKind::kStereo,  // delay
    ChannelKind::kStereo,  // reverb
    ChannelKind::kEither,  // envelope
    ChannelKind::kMono,    // preamp
    ChannelKind::kStereo,  // limiter
    ChannelKind::kEither,  // dynamic-eq
    ChannelKind::kEither,  // expander
    ChannelKind::kStereo,  // acoustic-room
    ChannelKind::kStereo,  // stereo-image
};

constexpr ChannelKind module_channel_kind(ModuleKind kind) {
  return kModuleChannelKinds[static_cast<std::size_t>(kind)];
}

// A pair of live readings of a studio effect (telemetry).
using ModuleReading = std::pair<float, float>;

// The 25 control values of a module's block, in descriptor order.
using ModuleValues = std::span<const float, kModuleValueSlots>;

class RackModule {
 public:
  virtual ~RackModule() = default;

  // Constant per kind.
  virtual ChannelKind channel_kind() const = 0;

  // Follows the module's controls; `descriptor` is the module's catalogue
  // entry. The block's enabled flag is the chain's business, not the
  // adapter's.
  virtual void apply_params(ModuleValues values, const ModuleDescriptor& descriptor) = 0;

  // True when applying `values` may be left until just before the module
  // next runs or resets: however many applies come between, the adapter
  // then ends as if each had been made in turn, because an apply of these
  // values only sets what the values alone decide (coefficients, targets)
  // and touches no audio history. The default, false, always applies.
  virtual bool apply_can_wait(ModuleValues values, const ModuleDescriptor& descriptor) const {
    (void)values;
    (void)descriptor;
    return false;
  }

  // In place. The default (for a Stereo kind) leaves the samples untouched.
  virtual void process_mono(std::span<float> samples) { (void)samples; }

  // In place over min(left.size(), right.size()) frames. The default (for a
  // Mono kind) leaves both channels untouched.
  virtual void process_stereo(std::span<float> left, std::span<float> right) {
    (void)left;
    (void)right;
  }

  // The current gain reduction in dB as a positive number (0 when nothing
  // is reduced or the module has no reduction meter).
  virtual float meter() const { return 0.0f; }

  // Live readings of a studio effect inside the module; (0, 0) where none.
  virtual ModuleReading telemetry_a() const { return {0.0f, 0.0f}; }
  virtual ModuleReading telemetry_b() const { return {0.0f, 0.0f}; }

  // Samples by which the output is delayed relative to the input.
  virtual std::size_t latency() const { return 0; }

  virtual void reset() = 0;

 protected:
  // Frames a stereo call processes.
  static std::size_t stereo_frames(std::span<float> left, std::span<float> right) {
    return std::min(left.size(), right.size());
  }

  // Runs `frame(left, right) -> StereoFrame` over the frames a stereo call
  // processes, writing each result back in place.
  template <class Frame>
  static void for_each_frame(std::span<float> left, std::span<float> right, Frame&& frame) {
    const std::size_t n = stereo_frames(left, right);
    for (std::size_t i = 0; i < n; ++i) {
      const auto [l, r] = frame(left[i], right[i]);
      left[i] = l;
      right[i] = r;
    }
  }
};

}  // namespace engine::service::modules
