#pragma once
// The prepared chain: turns a RackState into sound.
//
// It owns one module adapter per module kind, built once for a sample rate,
// and runs the rack's chain of enabled modules over a stereo block in place,
// followed by the master level and the output stage, keeping the meters the
// user interface shows.
//
// Building allocates. apply, process, reset and the readings never allocate,
// lock or make a system call, so they run on the real-time audio thread. All
// operations of one chain run on one thread at a time; only the meters record
// is shared with other threads.
//
// Mono mode is the default: the chain runs on the mono mix of the two input
// channels and the output carries that signal on both sides unless a
// stereo-only module turns it stereo. With stereo-image in the chain the two
// input channels stay separate from the start.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

#include "fx-core/output/output_stage.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/chain/chain_meters.hpp"
#include "rumble-kiln-engine/service/modules/rack_module.hpp"

namespace engine::service::chain {

using domain::rack::RackChain;
using domain::rack::RackState;
using fx_core::output::OutputMeters;
using fx_core::output::OutputStage;
using modules::ChannelKind;
using modules::ModuleKind;
using modules::RackModule;

// Frames per module call; also the adapters' maximum block.
inline constexpr std::size_t kChainChunkFrames = 1024;
inline constexpr std::uint32_t kMinChainSampleRate = 8000;

// Builds the adapter of a kind for a maximum block and a rate; the chain uses
// build_rack_module unless a caller (a test) supplies its own.
using ModuleBuilder = std::function<std::unique_ptr<RackModule>(ModuleKind, std::size_t, float)>;

class PreparedChain {
 public:
  static constexpr std::uint32_t kAllModules = (std::uint32_t{1} << modules::kModuleCount) - 1;

  // Builds the 16 adapters at max(sample_rate, 8000) Hz, sizes the dry rings
  // from their latencies, then applies `rack` and resets.
  PreparedChain(std::uint32_t sample_rate, const RackState& rack, const ModuleBuilder& builder = {});
  PreparedChain(PreparedChain&&) noexcept = default;
  PreparedChain& operator=(PreparedChain&&) noexcept = default;
  PreparedChain(const PreparedChain&) = delete;
  PreparedChain& operator=(const PreparedChain&) = delete;
  ~PreparedChain();

  // Follows a rack: chain order and enabled flags, every module's controls
  // (all 16, in the chain or not), then the master section. Keeps running
  // state, so effects keep their tails. Real-time safe.
  void apply(const RackState& rack);
  // As apply, but a module whose control values are, bit for bit, those it
  // was last given is not applied again, and one that is not running waits
  // for its new values while its adapter allows (RackModule::apply_can_wait)
  // until it runs or resets: the same result (adapters follow their values
  // only), at the cost of the modules that changed and run. The caller may
  // name the modules whose values can have moved since the last apply (bit
  // k for kind k); every other module's values must be those it was last
  // given. For the host's parameter automation. Real-time safe.
  void apply_changed(const RackState& rack, std::uint32_t moved_modules = kAllModules);
  // As apply_changed, for a caller that knows which modules' control values
  // differ from those they were last given (bit k for kind k, and every
  // other module's values are those it was given): the named modules are
  // taken as moved without comparing their values. Unless `enabled_moved`,
  // the rack's chain and enabled flags are those of the last apply too, and
  // are not looked at. For the host's automation, whose writes report the
  // slots they changed and any Enabled they wrote.
  void apply_moved(const RackState& rack, std::uint32_t moved_modules, bool enabled_moved);

  // Clears every module's history, the output stage, the dry rings, the
  // frame counters and the meters. Real-time safe.
  void reset();

  // Processes min(left.size(), right.size()) frames in place, in chunks of
  // at most kChainChunkFrames; frames beyond are not touched. Real-time safe.
  void process(std::span<float> left, std::span<float> right);

  // Fades a module switched on or off within an unchanged chain order over
  // `frames` frames instead of switching it at once (0, the default): while
  // it fades the module runs and its output is cross-faded with its input, a
  // module switched on starting from cleared history on an input that rises
  // from silence, one switched off with its whole output, tail included,
  // falling to nothing. A new chain order switches at once. Allocates: call
  // it off the audio thread.
  void set_enable_fade_frames(std::size_t frames);
  // True while a module's enable fade runs.
  bool enable_fading() const { return fading_ != 0; }
  // Takes over `from`'s meters record and its output level's running state
  // (RMS and clip hold), so that a chain that replaces another keeps the
  // meters the user interface reads and their history. Real-time safe.
  void take_meters_from(const PreparedChain& from);

  // Set from the shared bypass switch before each block.
  void set_bypass(bool bypass) { bypass_ = bypass; }
  bool bypass() const { return bypass_; }
  // True when the chain processes in stereo (stereo-image in the chain).
  bool stereo() const { return stereo_; }
  float sample_rate() const { return sample_rate_; }

  // The two latencies (declared below the class).
  friend std::size_t chain_latency(const PreparedChain& chain);
  friend std::uint32_t prepared_chain_latency(const PreparedChain& chain);

  // The shared meters record (reference-counted, read by other threads).
  const std::shared_ptr<ChainMeters>& meters() const { return meters_; }

  // For tests and diagnostics: the length of each dry ring.
  std::size_t dry_ring_length() const { return dry_left_.size(); }

 private:
  void process_chunk(std::span<float> left, std::span<float> right);
  void process_bypassed(std::span<float> left, std::span<float> right);
  void process_modules(std::span<float> left, std::span<float> right);
  void finish_chunk(std::span<float> left, std::span<float> right, const OutputMeters& stage,
                    ChainMeterReading& reading);
  bool running(std::size_t k) const { return enabled_[k] || (fading_ >> k & 1u) != 0; }
  // Starts, turns round or cancels the enable fades after a new layout.
  void start_enable_fades(const std::array<bool, modules::kModuleCount>& was_enabled, bool same_order);
  // Module k's share of the signal at frame i of this chunk.
  float enable_share(std::size_t k, std::size_t i) const;
  // Runs module k over the chunk while it fades; `signal_stereo` tells
  // where the signal is before and is updated to where it is after.
  void process_fading(std::size_t k, std::span<float> left, std::span<float> right, std::span<float> mono,
                      bool& signal_stereo);
  void run_module(std::size_t k, std::span<float> left, std::span<float> right, std::span<float> mono,
                  bool& signal_stereo);

  std::array<std::unique_ptr<RackModule>, modules::kModuleCount> modules_;
  std::array<const domain::catalogue::ModuleDescriptor*, modules::kModuleCount> descriptors_{};  // by kind
  std::array<ChannelKind, modules::kModuleCount> channel_kinds_{};
  std::array<std::size_t, modules::kModuleCount> latencies_{};
  std::vector<float> scratch_;
  std::vector<float> dry_left_;
  std::vector<float> dry_right_;
  std::size_t dry_position_ = 0;
  std::array<bool, modules::kModuleCount> enabled_{};
  std::size_t latency_ = 0;  // of the modules enabled in the chain
  // With changed_only, the modules outside moved_modules keep their values,
  // and with `compare` a module named there whose values are those it was
  // given is not applied again; without `layout`, the chain and enabled
  // flags are those the layout was made from.
  void apply_rack(const RackState& rack, bool changed_only, std::uint32_t moved_modules, bool compare, bool layout);
  // chain_, chain_length_, enabled_, stereo_ and latency_ from the rack's
  // chain and enabled flags.
  void make_layout(const RackState& rack);
  // Gives module k the values it was given last and has been waiting for.
  void apply_waiting(std::size_t k);

  // The control values each module was last given, and whether its adapter
  // has yet to be applied them.
  std::array<std::array<float, modules::kModuleValueSlots>, modules::kModuleCount> given_values_{};
  std::uint32_t waiting_ = 0;  // bit k for kind k
  // Modules applied without keeping their copy in given_values_ (bit k for
  // kind k); never a waiting one.
  std::uint32_t uncopied_ = 0;
  OutputStage output_;
  // The master level the output stage's gain was made from (NaN until
  // then), and that gain.
  float master_level_db_ = std::numeric_limits<float>::quiet_NaN();
  float master_gain_ = 1.0f;
  std::array<ModuleKind, modules::kModuleCount> chain_{};
  std::size_t chain_length_ = 0;
  // The rack chain and enabled flags (bit k for kind k) that chain_,
  // enabled_, stereo_ and latency_ were made from; an apply with both
  // unchanged keeps them.
  RackChain layout_chain_{};
  std::uint32_t layout_enabled_ = 0;
  bool layout_made_ = false;
  std::shared_ptr<ChainMeters> meters_;
  std::uint64_t frames_processed_ = 0;
  std::uint64_t clip_until_ = 0;
  std::uint64_t clip_hold_frames_ = 0;
  // Mean square of the output, one pole of about 300 ms, for the RMS meter.
  double output_mean_square_ = 0.0;
  double rms_coef_ = 0.0;
  float sample_rate_ = 48000.0f;
  bool stereo_ = false;
  bool bypass_ = false;
  bool true_peak_mode_ = false;
  // Enable fades: a rising raised cosine, each fading module's position in
  // it, the modules fading (bit k for kind k; in when enabled_[k], out
  // otherwise), those to be cleared once their values are applied, and the
  // dry signal of the chunk.
  std::vector<float> enable_gain_;
  std::array<std::size_t, modules::kModuleCount> fade_at_{};
  std::uint32_t fading_ = 0;
  std::uint32_t fade_resets_ = 0;
  std::vector<float> fade_dry_left_;
  std::vector<float> fade_dry_right_;
};

// Fills `gain` with a rising raised cosine over its length, each value
// strictly between 0 and 1: the curve of every fade over a switch or a cut.
void fill_rising_fade(std::span<float> gain);

// Frames of a module's enable fade: 20 ms.
std::size_t enable_fade_frames(std::uint32_t sample_rate);

// The named entry points of the chain.
PreparedChain prepared_chain_new(std::uint32_t sample_rate, const RackState& rack);
inline void prepared_chain_apply(PreparedChain& chain, const RackState& rack) { chain.apply(rack); }
inline void prepared_chain_reset(PreparedChain& chain) { chain.reset(); }
inline void prepared_chain_process(PreparedChain& chain, std::span<float> left, std::span<float> right) {
  chain.process(left, right);
}
// Sum of the latencies of the modules that are in the chain and enabled: the
// delay of the dry path while bypassed.
std::size_t chain_latency(const PreparedChain& chain);
// chain_latency plus the output stage's look-ahead in true-peak mode: the
// whole chain's delay in frames, as hosts and the offline render see it.
std::uint32_t prepared_chain_latency(const PreparedChain& chain);
inline ChainMeterReading prepared_chain_meters(const PreparedChain& chain) { return chain.meters()->load(); }

// Replaces every NaN or infinite sample of both buffers by 0.
void zero_non_finite(std::span<float> left, std::span<float> right);

}  // namespace engine::service::chain
