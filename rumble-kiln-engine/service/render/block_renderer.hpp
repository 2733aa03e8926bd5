#pragma once
// The block renderer: the body of the standalone program's output callback.
//
// Each call takes the newest rack snapshot from the mailbox, pulls input
// frames from the capture ring (a shortfall is played as silence), feeds the
// tuner's analysis ring with the mono mix of the frames that arrived,
// cross-fades to the demo riff while it plays, runs the chain (which fades
// over a module switched on or off and cross-fades to a new voice) and wakes
// the user interface when the meters moved.
//
// Built on the output worker (allocates there); render_block runs on the
// device's real-time thread and never allocates, frees, locks or blocks.
// Shared state is touched only through the mailbox and rings, the three
// switches (read once per block with plain atomic loads), the chain's meters
// and the repaint hook.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fx-core/stereo/stereo_frame.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"
#include "rumble-kiln-engine/service/chain/switching_chain.hpp"
#include "rumble-kiln-engine/service/render/capture_clock.hpp"
#include "rumble-kiln-engine/service/render/capture_drift.hpp"
#include "rumble-kiln-engine/service/render/riff.hpp"
#include "sync-core/channel/mailbox/snapshot_mailbox.hpp"
#include "sync-core/channel/spsc/ring.hpp"

namespace engine::service::render {

using domain::rack::RackState;
using fx_core::stereo::StereoFrame;

// Reference-counted switches written by the user interface.
using SharedSwitch = std::shared_ptr<std::atomic<bool>>;
using SharedVariant = std::shared_ptr<std::atomic<std::uint32_t>>;  // riff variant, 0..2 used
// Asks the user interface to draw soon; callable from any thread, never
// blocks, cannot fail.
using RepaintHook = std::shared_ptr<const std::function<void()>>;

inline RepaintHook make_repaint_hook(std::function<void()> request) {
  return std::make_shared<const std::function<void()>>(std::move(request));
}

// Calls the hook; an empty hook does nothing.
inline void request_repaint(const RepaintHook& hook) {
  if (hook && *hook) (*hook)();
}

using CaptureRing = sync_core::channel::SpscRing<StereoFrame>;
using AnalysisRing = sync_core::channel::SpscRing<float>;
using RackMailboxTaker = sync_core::channel::MailboxTaker<RackState>;
using RackMailboxPublisher = sync_core::channel::MailboxPublisher<RackState>;

// User interface side: boxes a copy of the rack and publishes it, freeing
// what the audio thread handed back. Allocates; never on the audio thread.
inline void publish_rack_snapshot(RackMailboxPublisher& publisher, const RackState& rack) {
  publisher.publish_snapshot(rack);
}

// Rate limiter of the repaint hook: a moving meter wakes the user interface
// at most every ~33 ms, a still one at least every ~250 ms.
struct MeterNotifier {
  static constexpr std::size_t kValues = 9;
  std::optional<std::array<std::int32_t, kValues>> previous;
  std::uint32_t counter = 0;  // frames since the last notice, saturating
  std::uint32_t fast_threshold = 1;
  std::uint32_t slow_threshold = 1;
};

// Thresholds from k = sample_rate / 1000: fast 33 k (1 when k is 0), slow
// max(250 k, fast).
MeterNotifier meter_notifier_new(std::uint32_t sample_rate);

// Counts `frames` and tells whether the hook is due for these meters.
bool meter_notify_due(MeterNotifier& notifier, const chain::ChainMeterReading& meters, std::uint32_t frames);

struct RendererLinks {
  RackMailboxTaker mailbox;
  std::shared_ptr<CaptureRing> capture;    // consumer side; null reads as empty
  std::shared_ptr<AnalysisRing> analysis;  // producer side; null drops the mix
  SharedSwitch bypass;
  SharedSwitch riff_playing;
  SharedVariant riff_variant;
  RepaintHook repaint;  // optional
  // What the capture side tells about its stream (null: nothing).
  std::shared_ptr<CaptureClock> capture_clock;
  // The calls come at a device's pace, so a pause longer than the output's
  // buffer is an underrun (a test that calls at its own pace leaves it off).
  bool output_paced = false;
};

// How deep the capture backlog is held, as the age in frames of the oldest
// frame waiting (the frames in the ring plus the time since the newest
// arrived): one output block plus one capture period is the target. A
// backlog that has stayed above the target plus the margin (one capture
// period of scheduling jitter, at least one fade) for kBacklogPersistMs is
// cut back to the target, the oldest frames dropped behind a short
// cross-fade. A late output callback alone (whose output buffer then holds
// less by as much as the ring holds more) passes within that time and is
// never cut.
struct BacklogPolicy {
  std::size_t target = 0;
  std::size_t margin = 0;
};
BacklogPolicy backlog_policy(std::size_t output_block, std::size_t capture_period, std::size_t fade_frames);
inline constexpr std::uint32_t kBacklogPersistMs = 50;

// The input-to-output latency a player gets, in frames: the output stream's
// buffer (two periods), the capture backlog target and the chain's delay.
std::size_t live_latency_frames(std::size_t output_period, std::size_t capture_period, std::size_t chain_latency);

// Frames of the cross-fade over a dropped stretch of input: 5 ms.
std::size_t backlog_fade_frames(std::uint32_t sample_rate);

class BlockRenderer {
 public:
  // Frames per chunk; also the size of the input buffer.
  static constexpr std::size_t kChunkFrames = 1024;

  // Builds the chain for (sample_rate, rack), the input buffer, the demo riff
  // and the notifier. Allocates: call it off the audio thread.
  BlockRenderer(std::uint32_t sample_rate, const RackState& rack, RendererLinks links,
                const chain::ModuleBuilder& builder = {});

  // Fills both output buffers: renders min(left.size(), right.size()) frames
  // and zeroes the rest of the longer one. Real-time safe.
  void render_block(std::span<float> left, std::span<float> right);

  // The chain that plays (the new one while a switch cross-fades).
  const chain::PreparedChain& chain() const { return chain_.current(); }
  // Input frames cut behind a fade so far to hold the backlog (audio
  // thread's view; not those a refill trims as the input rises from
  // silence).
  std::uint64_t dropped_frames() const { return dropped_frames_; }
  // Times the capture ring ran dry (the input faded out, then waited for
  // the backlog's target before fading in again); also published on the
  // capture clock for the status.
  std::uint64_t input_underflows() const { return underflows_; }
  // The drift loop: engaged once the two clocks were seen to drift apart,
  // and the ratio the ring is read at.
  const DriftLoop& drift() const { return drift_; }

 private:
  void take_new_racks();
  void hold_backlog(std::size_t block);
  // Cuts from the oldest frames up to a hole the capture left (a push that
  // found the ring full) behind a fade; true when it did.
  bool cut_to_hole();
  // Frames waiting in the ring before the capture's latest hole (0: none).
  std::size_t frames_before_hole() const;
  // Keeps the next `fade` frames (at most a whole fade) aside as the fade's
  // start (the last one held where fewer are waiting) and discards
  // `discard` more.
  void cut(std::size_t discard, std::size_t fade);
  void watch_output_pace(std::size_t block);
  // Pops and discards the oldest `discard` frames (the tuner still hears
  // them) and starts the resampler and the drift loop's watch afresh.
  void discard_oldest(std::size_t discard);
  // The next input frames: the ring's own until a drift between the capture
  // and output clocks has been measured, then resampled to follow it.
  std::size_t read_source(std::span<StereoFrame> out);
  // Pushes the frames' mono mix to the tuner's analysis ring.
  void feed_analysis(std::span<const StereoFrame> frames);
  std::size_t pop_input(std::span<StereoFrame> input);
  void fade_dry_spells(std::span<StereoFrame> input, std::size_t got);
  std::size_t waiting_since_last_push() const;
  void fade_from_dropped(std::span<StereoFrame> input, std::size_t got);
  void render_chunk(std::span<float> left, std::span<float> right, bool bypass, bool playing, unsigned variant);

  chain::SwitchingChain chain_;
  std::vector<StereoFrame> input_;
  DemoRiff riff_;
  RendererLinks links_;
  MeterNotifier notifier_;
  // The frames that would have played next when a stretch was dropped, and
  // the fade from them into the frames after the stretch.
  std::vector<StereoFrame> fade_from_;
  std::vector<float> fade_gain_;  // rising raised cosine, 0 < g < 1
  std::size_t fade_at_ = 0;       // == fade_len_: no fade running
  std::size_t fade_len_ = 0;      // the running fade's length, at most fade_gain_.size()
  std::uint64_t dropped_frames_ = 0;
  std::uint64_t underflows_ = 0;
  bool starved_ = false;      // ran dry, waiting for the target
  std::size_t rise_at_ = 0;   // position in the fade-in after a dry spell
  std::size_t refill_ = 0;    // frames the ring must hold to end a dry spell
  StereoFrame last_frame_{};  // the last input frame played
  StereoFrame fall_from_{};   // held and falling at the start of a dry spell
  std::size_t fall_at_ = 0;   // position in that fall
  std::uint32_t sample_rate_ = 48000;
  // Frames rendered since the backlog went above the target plus the
  // margin, and the smallest age seen since.
  std::size_t over_frames_ = 0;
  std::size_t over_min_age_ = 0;
  std::size_t persist_frames_ = 0;
  std::vector<float> mono_;  // the analysis ring's staging
  std::int64_t last_call_ns_ = 0;
  std::size_t after_gap_ = 0;  // blocks until the backlog is brought back after an underrun
  DriftLoop drift_;
  DriftResampler resampler_;
};

// A renderer on the heap, ready to be moved into a stream callback.
inline std::unique_ptr<BlockRenderer> block_renderer_new(std::uint32_t sample_rate, const RackState& rack,
                                                         RendererLinks links) {
  return std::make_unique<BlockRenderer>(sample_rate, rack, std::move(links));
}

inline void render_block(BlockRenderer& renderer, std::span<float> left, std::span<float> right) {
  renderer.render_block(left, right);
}

}  // namespace engine::service::render
