#include "rumble-kiln-engine/service/render/block_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "pitch-core/tuner/analyzer.hpp"
#include "rumble-kiln-engine/tests/service/probe_module.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace engine::service::render {
namespace {

using chain::ChainMeterReading;
using domain::rack::default_rack_state;
using domain::rack::rack_chain_from_kinds;
using modules::ModuleKind;
using sync_core::channel::MailboxPublisher;
using sync_core::channel::snapshot_mailbox_new;
using sync_core::channel::spsc_ring_new;

TEST(MeterNotifier, thresholds_follow_the_sample_rate) {
  struct Case {
    std::uint32_t rate, fast, slow;
  };
  for (const Case c : {Case{48000, 1584, 12000}, Case{8000, 264, 2000}, Case{44100, 1452, 11000}, Case{500, 1, 1}}) {
    const MeterNotifier n = meter_notifier_new(c.rate);
    EXPECT_EQ(n.fast_threshold, c.fast) << c.rate;
    EXPECT_EQ(n.slow_threshold, c.slow) << c.rate;
  }
}

TEST(MeterNotifier, moving_meters_wake_fast_still_meters_slow) {
  MeterNotifier n = meter_notifier_new(8000);  // 264 / 2000 frames
  ChainMeterReading m;
  m.input_db = -20.0f;
  EXPECT_FALSE(meter_notify_due(n, m, 200));
  EXPECT_TRUE(meter_notify_due(n, m, 100));  // first values: fast threshold
  EXPECT_FALSE(meter_notify_due(n, m, 1999));
  EXPECT_TRUE(meter_notify_due(n, m, 1));  // unchanged: slow threshold
  m.input_db = -20.1f;                     // within the same half-dB step
  EXPECT_FALSE(meter_notify_due(n, m, 1000));
  m.input_db = -21.0f;
  EXPECT_TRUE(meter_notify_due(n, m, 0));  // moved: 1000 frames already counted
  m.clip = true;
  EXPECT_FALSE(meter_notify_due(n, m, 263));
  EXPECT_TRUE(meter_notify_due(n, m, 1));
  // The counter saturates instead of wrapping.
  meter_notify_due(n, m, std::numeric_limits<std::uint32_t>::max());
  m.output_db = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(meter_notify_due(n, m, std::numeric_limits<std::uint32_t>::max()));
}

RackState empty_rack() {
  RackState rack = default_rack_state();
  rack.chain = rack_chain_from_kinds({});
  rack.limiter = false;
  return rack;
}

// A renderer with its mailbox, rings, switches and a counting repaint hook.
struct Rig {
  explicit Rig(std::uint32_t rate, const RackState& rack = empty_rack(), const chain::ModuleBuilder& builder = {},
               bool output_paced = false) {
    auto handles = snapshot_mailbox_new<RackState>(8);
    publisher.emplace(std::move(handles.publisher));
    RendererLinks links{std::move(handles.taker),
                        capture,
                        analysis,
                        bypass,
                        playing,
                        variant,
                        std::make_shared<const std::function<void()>>([this] { repaints.fetch_add(1); }),
                        capture_clock};
    links.output_paced = output_paced;
    renderer = std::make_unique<BlockRenderer>(rate, rack, std::move(links), builder);
  }
  void feed(float l, float r, std::size_t n) {
    std::vector<StereoFrame> frames(n, StereoFrame{l, r});
    ASSERT_EQ(capture->push(frames.data(), n), n);
  }
  std::vector<float> drain_analysis() {
    std::vector<float> out(analysis->size());
    analysis->pop(out.data(), out.size());
    return out;
  }

  std::optional<MailboxPublisher<RackState>> publisher;
  std::shared_ptr<CaptureRing> capture = spsc_ring_new<StereoFrame>(8192);
  std::shared_ptr<AnalysisRing> analysis = spsc_ring_new<float>(32768);
  SharedSwitch bypass = std::make_shared<std::atomic<bool>>(false);
  SharedSwitch playing = std::make_shared<std::atomic<bool>>(false);
  SharedVariant variant = std::make_shared<std::atomic<std::uint32_t>>(0);
  std::shared_ptr<CaptureClock> capture_clock = std::make_shared<CaptureClock>();
  std::atomic<int> repaints{0};
  std::unique_ptr<BlockRenderer> renderer;
};

TEST(BlockRenderer, empty_capture_gives_processed_silence_or_the_riff) {
  Rig rig(8000);
  std::vector<float> left(512, 1.0f), right(512, 1.0f);
  rig.renderer->render_block(left, right);
  for (std::size_t i = 0; i < 512; ++i) ASSERT_EQ(left[i], 0.0f) << i;

  rig.playing->store(true);
  rig.variant->store(1);
  rig.renderer->render_block(left, right);
  const std::vector<float> loop = render_demo_riff(8000, 1);
  const std::size_t fade = 144;  // 18 ms at 8000 Hz
  for (std::size_t i = fade; i < 512; ++i) {
    ASSERT_EQ(left[i], loop[i]) << i;
    ASSERT_EQ(right[i], loop[i]) << i;
  }
  // The tuner hears the instrument (silence), never the riff.
  for (float s : rig.drain_analysis()) ASSERT_EQ(s, 0.0f);
}

TEST(BlockRenderer, a_4096_frame_block_runs_four_chunks_each_with_pop_push_and_meter_check) {
  Rig rig(1000);               // notifier thresholds 33 / 250 frames, so every chunk is due
  rig.feed(0.4f, 0.2f, 3000);  // the fourth chunk finds the ring short
  std::vector<float> left(4096), right(4096);
  rig.renderer->render_block(left, right);
  EXPECT_EQ(rig.repaints.load(), 4);
  const std::vector<float> mix = rig.drain_analysis();
  ASSERT_EQ(mix.size(), 3000u);  // the tuner gets only what arrived, unfaded
  for (float s : mix) ASSERT_FLOAT_EQ(s, 0.3f);
  // The shortfall is silence, the frames before it fading out.
  const std::size_t fade = backlog_fade_frames(1000);
  for (std::size_t i = 0; i < 4096; ++i) {
    if (i < 3000 - fade || i >= 3000) {
      ASSERT_FLOAT_EQ(left[i], i < 3000 ? 0.3f : 0.0f) << i;
    } else {
      ASSERT_LT(left[i], i == 3000 - fade ? 0.3f : left[i - 1]) << i;
      ASSERT_GT(left[i], 0.0f) << i;
    }
    ASSERT_EQ(right[i], left[i]) << i;
  }
}

// A capture side that keeps up with only half of every block: the tuner
// still hears an unbroken 110 Hz sine, since padding never reaches it.
TEST(BlockRenderer, a_short_capture_ring_does_not_pull_the_tuner_flat) {
  Rig rig(48000);
  constexpr std::size_t kBlock = 256;
  auto tuner = pitch_core::tuner::tuner_analyzer_new(0);
  std::vector<float> left(kBlock), right(kBlock);
  std::vector<StereoFrame> frames(kBlock / 2);
  std::int64_t now_ns = 0;
  std::size_t t = 0;
  for (int block = 0; block < 400; ++block) {
    for (auto& f : frames) {
      const float v = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 110.0 * static_cast<double>(t++) / 48000.0));
      f = {v, v};
    }
    ASSERT_EQ(rig.capture->push(frames.data(), frames.size()), frames.size());
    rig.renderer->render_block(left, right);
    now_ns += 10'000'000;  // analysed every ninth block
    pitch_core::tuner::tuner_analyze_at(tuner, rig.drain_analysis(), now_ns);
  }
  ASSERT_TRUE(tuner.reading.has_note());
  EXPECT_EQ(tuner.reading.note.midi, 45);  // A2
  EXPECT_NEAR(tuner.reading.note.freq_hz, 110.0f, 0.2f);
}

// The capture side keeps pushing a block for every block played, a 55 Hz
// sine on the left and each frame's index on the right (bypass keeps both
// bit for bit), over a standing backlog. One that stays above the target
// plus the margin loses its oldest frames once, behind a fade: the stamps
// run on without a jump but for the one fade, after which they are the
// oldest dropped ones' successors; the output steps no further than the
// sine plus the fade's own slope over the largest difference two sines can
// have (a splice would step up to 1); the backlog ends at the target.
TEST(BlockRenderer, a_standing_backlog_above_the_target_loses_its_oldest_frames_behind_a_fade) {
  constexpr std::size_t kBlock = 256, kPeriod = 256;
  const std::size_t fade = backlog_fade_frames(48000);
  const BacklogPolicy policy = backlog_policy(kBlock, kPeriod, fade);
  ASSERT_EQ(policy.target, 512u);
  ASSERT_EQ(policy.margin, 256u);
  constexpr double kStep = 2.0 * M_PI * 55.0 / 48000.0;
  const double bound = 0.5 * kStep + 2.0 * 0.5 * (M_PI / 2.0 / static_cast<double>(fade));
  for (const std::size_t held : {std::size_t{256}, std::size_t{512}, std::size_t{768}, std::size_t{769},
                                 std::size_t{1500}, std::size_t{4096}, std::size_t{7936}}) {
    Rig rig(48000);
    rig.bypass->store(true);
    rig.capture_clock->period_frames.store(kPeriod);
    std::size_t next = 0;
    auto push = [&](std::size_t n) {
      std::vector<StereoFrame> frames(n);
      for (auto& f : frames) {
        f = {0.5f * static_cast<float>(std::sin(kStep * static_cast<double>(next))),
             static_cast<float>(next) / 1048576.0f};
        ++next;
      }
      ASSERT_EQ(rig.capture->push(frames.data(), n), n);
    };
    push(held);
    std::vector<float> left, right;
    std::vector<float> l(kBlock), r(kBlock);
    for (int block = 0; block < 40; ++block) {
      EXPECT_REALTIME_SAFE(rig.renderer->render_block(l, r));
      left.insert(left.end(), l.begin(), l.end());
      right.insert(right.end(), r.begin(), r.end());
      push(kBlock);
    }
    const bool drops = held > policy.target + policy.margin;
    const std::size_t dropped = drops ? held - policy.target : 0;
    EXPECT_EQ(rig.renderer->dropped_frames(), dropped) << held;
    EXPECT_EQ(rig.capture->size(), drops ? policy.target : held) << held;
    std::size_t fades = 0, expected = 0;
    for (std::size_t i = 0; i < right.size(); ++i) {
      if (right[i] == static_cast<float>(expected) / 1048576.0f) {
        ++expected;
        continue;
      }
      ASSERT_TRUE(drops) << held << " frame " << i;
      ++fades;
      // The fade starts a block (its first frames may round to the old
      // stamps); skip its blended frames.
      const std::size_t start = i / kBlock * kBlock;
      expected = expected - (i - start) + fade + dropped;
      i = start + fade - 1;
    }
    EXPECT_EQ(fades, drops ? 1u : 0u) << held;
    for (std::size_t i = 1; i < left.size(); ++i)
      ASSERT_LE(std::fabs(left[i] - left[i - 1]), bound) << held << " frame " << i;
  }
}

// `n` frames from frame `next` on (which moves past them): a sine of `step`
// radians a frame at 0.5 on the left, each frame's index times 2^-20 on the
// right.
std::vector<StereoFrame> stamped_sine(std::uint64_t& next, std::size_t n, double step) {
  std::vector<StereoFrame> frames(n);
  for (auto& f : frames) {
    f = {0.5f * static_cast<float>(std::sin(step * static_cast<double>(next))), static_cast<float>(next) / 1048576.0f};
    ++next;
  }
  return frames;
}

// The capture side misbehaving in the ways a live session meets: a capture
// clock slower than the output's (the backlog drains until the ring runs
// dry, again and again), a stall long enough to fill the ring (the capture
// drops what does not fit, leaving a hole), and a capture thread so late
// that the device dropped frames (an overrun, another hole). A 55 Hz sine on the
// left, each offered frame's index on the right (bypass keeps both bit for
// bit). Neither plays across a jump without a fade: no output step beyond
// the sine's own plus a fade's slope; every stamp that plays unfaded
// follows the one before it, or jumps only past a hole; the backlog is back
// near the target at the end.
TEST(BlockRenderer, a_ring_that_runs_dry_or_overflows_fades_and_recentres) {
  constexpr std::size_t kBlock = 256, kPeriod = 256;
  const std::size_t fade = backlog_fade_frames(48000);
  const BacklogPolicy policy = backlog_policy(kBlock, kPeriod, fade);
  constexpr double kStep = 2.0 * M_PI * 55.0 / 48000.0;
  const double bound = 0.5 * kStep + 2.0 * 0.5 * (M_PI / 2.0 / static_cast<double>(fade));
  struct Case {
    const char* what;
    // Frames offered before block b is rendered.
    std::function<std::size_t(int)> offered;
    bool holes;
    int lose_at = -1;  // the device drops 3000 frames before this block's
  };
  // A capture clock `slow` behind the output's offers that much less.
  auto slow_by = [](double slow) {
    return [slow](int b) {
      const double per_block = static_cast<double>(kBlock) * (1.0 - slow);
      return static_cast<std::size_t>(std::floor((b + 1) * per_block) - std::floor(b * per_block));
    };
  };
  // An output stall of `blocks` blocks at block `at`: the output renders
  // nothing meanwhile, so the capture's frames of all that time come at once.
  auto stalls = [](std::vector<std::pair<int, std::size_t>> at_blocks) {
    return [at_blocks](int b) {
      for (const auto& [at, blocks] : at_blocks)
        if (b == at) return kBlock * (blocks + 1);
      return kBlock;
    };
  };
  const std::vector<Case> cases = {
      {"capture 2 % slow", slow_by(0.02), false},
      {"capture 10 % slow", slow_by(0.10), false},
      {"output stall of 400 ms", stalls({{40, 75}}), true},
      {"output stalls of 200 ms and 1 s", stalls({{40, 38}, {150, 188}}), true},
      {"capture overrun", stalls({}), true, 40},
  };
  for (const Case& c : cases) {
    Rig rig(48000);
    rig.bypass->store(true);
    rig.capture_clock->period_frames.store(kPeriod);
    std::uint64_t next = 1;  // stamp 0 is silence
    auto offer = [&](std::size_t n) {
      const std::vector<StereoFrame> frames = stamped_sine(next, n, kStep);
      std::size_t accepted = 0;
      for (std::size_t at = 0; at < n; at += 128)
        accepted += rig.capture->push(frames.data() + at, std::min<std::size_t>(128, n - at));
      capture_clock_pushed(*rig.capture_clock, n, accepted);
    };
    offer(policy.target);
    std::vector<float> left, right;
    std::vector<float> l(kBlock), r(kBlock);
    for (int block = 0; block < 400; ++block) {
      if (block == c.lose_at) {
        next += 3000;
        capture_clock_lost(*rig.capture_clock);
      }
      offer(c.offered(block));
      EXPECT_REALTIME_SAFE(rig.renderer->render_block(l, r));
      left.insert(left.end(), l.begin(), l.end());
      right.insert(right.end(), r.begin(), r.end());
    }
    for (std::size_t i = 1; i < left.size(); ++i)
      ASSERT_LE(std::fabs(left[i] - left[i - 1]), bound) << c.what << " frame " << i;
    // Each unfaded frame carries its stamp and that stamp's sine; between
    // two of them lie only faded frames (a fade over a cut or a dry spell,
    // at most two fades long, and the frames beyond the target a refill
    // trims while the input rises from silence, at most a block) or a hole.
    std::uint64_t last = 0;
    std::size_t past_holes = 0;
    for (std::size_t i = 0; i < right.size(); ++i) {
      const double stamp = static_cast<double>(right[i]) * 1048576.0;
      const auto s = static_cast<std::uint64_t>(stamp);
      if (s == 0 || left[i] != 0.5f * static_cast<float>(std::sin(kStep * static_cast<double>(s)))) continue;
      if (last != 0) {
        ASSERT_GT(s, last) << c.what << " frame " << i;
        if (s - last > 2 * fade + 1 + kBlock) ++past_holes;
      }
      last = s;
    }
    EXPECT_GT(rig.renderer->input_underflows() + rig.renderer->dropped_frames(), 0u) << c.what;
    if (c.holes) {
      EXPECT_GE(past_holes, 1u) << c.what;
    } else {
      EXPECT_EQ(past_holes, 0u) << c.what;
      EXPECT_EQ(rig.renderer->dropped_frames(), 0u) << c.what;
    }
    EXPECT_LE(rig.capture->size(), policy.target + policy.margin) << c.what;
  }
}

// An output that ran dry (its calls paused for longer than its buffer)
// comes back to a ring that gained all the capture of the pause: the excess
// goes behind a fade as soon as the output's buffer is full again, not
// after the time a merely late call would be given; the stamps run on with
// no jump but for the one fade.
TEST(BlockRenderer, after_an_output_underrun_the_backlog_is_back_on_the_target_at_once) {
  constexpr std::size_t kBlock = 256, kPeriod = 256;
  const std::size_t fade = backlog_fade_frames(48000);
  const BacklogPolicy policy = backlog_policy(kBlock, kPeriod, fade);
  for (const std::size_t gained : {std::size_t{120}, std::size_t{1440}}) {
    SCOPED_TRACE(gained);
    Rig rig(48000, empty_rack(), {}, true);
    rig.bypass->store(true);
    rig.capture_clock->period_frames.store(kPeriod);
    std::uint64_t next = 1;
    auto offer = [&](std::size_t n) {
      const std::vector<StereoFrame> frames = stamped_sine(next, n, 0.01);
      capture_clock_pushed(*rig.capture_clock, n, rig.capture->push(frames.data(), n));
    };
    std::vector<float> l(kBlock), r(kBlock), right;
    offer(policy.target - kBlock);
    auto play = [&](int blocks) {
      for (int b = 0; b < blocks; ++b) {
        offer(kBlock);
        rig.renderer->render_block(l, r);
        right.insert(right.end(), r.begin(), r.end());
      }
    };
    play(8);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // longer than the two blocks the output holds
    offer(gained);
    play(3);
    EXPECT_EQ(rig.renderer->dropped_frames(), gained);
    EXPECT_EQ(rig.capture->size() + kBlock, policy.target);
    play(8);
    std::size_t jumps = 0;
    for (std::size_t i = 1; i < right.size(); ++i) jumps += right[i] - right[i - 1] != 1.0f / 1048576.0f;
    EXPECT_LE(jumps, std::min(gained, fade) + 1) << "the steps into, through and out of one fade";
    EXPECT_GT(jumps, 0u);
  }
}

// After a dry spell the input rises from silence on the target: what came
// beyond it is trimmed unheard, and the tuner still gets every frame.
TEST(BlockRenderer, a_refill_after_a_dry_spell_starts_on_the_target_and_the_tuner_hears_it_all) {
  constexpr std::size_t kBlock = 256, kPeriod = 256;
  Rig rig(48000);
  rig.capture_clock->period_frames.store(kPeriod);
  const std::size_t target = backlog_policy(kBlock, kPeriod, backlog_fade_frames(48000)).target;
  std::vector<float> l(kBlock), r(kBlock);
  rig.renderer->render_block(l, r);  // dry
  EXPECT_EQ(rig.renderer->input_underflows(), 1u);
  for (const std::size_t beyond : {std::size_t{0}, std::size_t{200}}) {
    SCOPED_TRACE(beyond);
    std::vector<StereoFrame> frames(target + beyond, StereoFrame{0.25f, 0.25f});
    rig.capture->push(frames.data(), frames.size());
    capture_clock_pushed(*rig.capture_clock, frames.size(), frames.size());
    rig.renderer->render_block(l, r);
    EXPECT_EQ(rig.capture->size(), target - kBlock);
    EXPECT_EQ(rig.drain_analysis().size(), target + beyond - (target - kBlock));
    rig.renderer->render_block(l, r);  // the rest, then dry again
    rig.renderer->render_block(l, r);
    rig.drain_analysis();
  }
}

// A hole the capture leaves while the ring is dry (an overrun of a capture
// thread late enough to empty the ring first) is never played across: the
// refill drops everything before it, waiting on if that leaves less than the
// target, so the rise starts after the hole.
TEST(BlockRenderer, a_hole_left_in_a_dry_spell_is_trimmed_at_the_refill) {
  constexpr std::size_t kBlock = 256, kPeriod = 256;
  const std::size_t target = backlog_policy(kBlock, kPeriod, backlog_fade_frames(48000)).target;
  for (const std::size_t after : {target - 100, target + 300}) {
    SCOPED_TRACE(after);
    Rig rig(48000);
    rig.bypass->store(true);
    rig.capture_clock->period_frames.store(kPeriod);
    std::vector<float> l(kBlock), r(kBlock), right;
    rig.renderer->render_block(l, r);  // dry
    std::uint64_t next = 1;
    auto offer = [&](std::size_t n) {
      const std::vector<StereoFrame> frames = stamped_sine(next, n, 0.01);
      capture_clock_pushed(*rig.capture_clock, n, rig.capture->push(frames.data(), n));
    };
    offer(400);
    capture_clock_lost(*rig.capture_clock);
    next += 5000;
    offer(after);
    for (int b = 0; b < 4; ++b) {
      rig.renderer->render_block(l, r);
      right.insert(right.end(), r.begin(), r.end());
      if (b == 0) {
        EXPECT_EQ(rig.capture->size(), after >= target ? target - kBlock : after);
      }
      offer(kBlock);
    }
    // From the end of the rise on, every frame is one after the hole.
    const auto first = static_cast<std::size_t>(
        std::find_if(right.begin(), right.end(), [](float v) { return v != 0.0f; }) - right.begin());
    ASSERT_LT(first + backlog_fade_frames(48000), right.size());
    for (std::size_t i = first + backlog_fade_frames(48000); i < right.size(); ++i)
      ASSERT_GT(right[i] * 1048576.0f, 5400.0f) << "frame " << i;
  }
}

// A capture clock apart from the output's (a second sound card), pushing a
// period per period of its own clock: a 55 Hz sine on the left, each
// frame's index on the right, bypass on, 60 s of audio, with or without a
// stall the renderer cuts back before it measured the drift. With one clock the
// input plays frame for frame; with two the renderer measures the drift
// and follows it by resampling: after the first seconds no fade, no
// dropped frame and no dry spell, the stamps run on at the clocks' ratio
// (a straight line stays straight through the resampler), no output step
// beyond the sine's own, and the backlog's mean over the last second sits
// on the target.
TEST(BlockRenderer, a_capture_clock_apart_from_the_output_is_followed_without_fades) {
  constexpr std::size_t kBlock = 256, kPeriod = 256;
  constexpr std::uint32_t kRate = 48000;
  constexpr int kBlocks = 60 * kRate / kBlock;
  constexpr int kSettled = 10 * kRate / kBlock;
  const std::size_t fade = backlog_fade_frames(kRate);
  const BacklogPolicy policy = backlog_policy(kBlock, kPeriod, fade);
  constexpr double kStep = 2.0 * M_PI * 55.0 / kRate;
  constexpr double kStampUnit = 1.0 / 1048576.0;  // as stamped_sine stamps
  struct Case {
    int ppm;
    bool stall;  // an output stall of 30 ms at 1 s, cut behind a fade before the drift is measured
  };
  for (const auto [ppm, stall] : {Case{0, false}, Case{200, false}, Case{-200, false}, Case{2000, false},
                                  Case{-2000, false}, Case{2000, true}, Case{-2000, true}}) {
    SCOPED_TRACE(std::to_string(ppm) + " ppm" + (stall ? ", a stall" : ""));
    Rig rig(kRate);
    rig.bypass->store(true);
    rig.capture_clock->period_frames.store(kPeriod);
    std::uint64_t next = 1;  // stamp 0 is silence
    auto offer = [&](std::size_t n) {
      const std::vector<StereoFrame> frames = stamped_sine(next, n, kStep);
      capture_clock_pushed(*rig.capture_clock, n, rig.capture->push(frames.data(), n));
    };
    const double per_block = static_cast<double>(kBlock) * (1.0 + ppm * 1e-6);
    offer(policy.target - kBlock);  // the target once the first period is in
    std::vector<float> left, right;
    std::vector<float> l(kBlock), r(kBlock);
    double held_sum = 0.0;
    std::uint64_t faded_at_settle = 0;
    for (int b = 0; b < kBlocks; ++b) {
      offer(static_cast<std::size_t>(std::floor((b + 1) * per_block) - std::floor(b * per_block)));
      if (stall && b == static_cast<int>(kRate / kBlock)) offer(kRate * 30 / 1000);
      if (b >= kBlocks - static_cast<int>(kRate / kBlock)) held_sum += static_cast<double>(rig.capture->size());
      EXPECT_REALTIME_SAFE(rig.renderer->render_block(l, r));
      if (b == kSettled) faded_at_settle = rig.renderer->dropped_frames() + rig.renderer->input_underflows();
      if (b >= kSettled) {
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
      }
    }
    EXPECT_EQ(rig.renderer->drift().engaged, ppm != 0);
    EXPECT_EQ(rig.renderer->dropped_frames() + rig.renderer->input_underflows(), faded_at_settle);
    const double held = held_sum / static_cast<double>(kRate / kBlock);
    EXPECT_NEAR(held, static_cast<double>(policy.target), 64.0);
    const double ratio = 1.0 + ppm * 1e-6;
    for (std::size_t i = 1; i < right.size(); ++i) {
      const double step = (static_cast<double>(right[i]) - static_cast<double>(right[i - 1])) / kStampUnit;
      if (ppm == 0) {
        ASSERT_EQ(step, 1.0) << "frame " << i;
      } else {
        ASSERT_NEAR(step, ratio, 0.01 + 0.5) << "frame " << i;  // a quarter of a stamp's rounding either side
      }
      ASSERT_LE(std::fabs(left[i] - left[i - 1]), 0.5 * kStep * 1.02) << "frame " << i;
    }
  }
}

// A switch between racks cross-fades the old sound into the new one: over
// every module switched on and off alone, and over new voices (a new chain
// order, other modules, many controls at once), no output step is larger
// than twice the largest step the steady sound itself makes before or
// after the switch, and the level never falls through the switch by more
// than 6 dB below the quieter of the two sounds (a fade out to silence and
// back in would).
TEST(BlockRenderer, module_toggles_and_voice_changes_fade_without_a_step) {
  constexpr std::uint32_t kRate = 48000;
  constexpr std::size_t kBlock = 256;
  constexpr std::size_t kSegment = kRate * 3 / 10 / kBlock * kBlock;  // 0.3 s
  constexpr std::size_t kSettle = kRate / 10;                         // 100 ms after a switch
  struct Case {
    std::string what;
    RackState from, to;
  };
  std::vector<Case> cases;
  for (std::size_t k = 0; k < modules::kModuleCount; ++k) {
    RackState off = empty_rack();
    off.chain = rack_chain_from_kinds(std::vector<ModuleKind>{static_cast<ModuleKind>(k)});
    for (auto& m : off.modules) m.enabled = false;
    RackState on = off;
    on.modules[k].enabled = true;
    cases.push_back({"module " + std::to_string(k) + " on", off, on});
    cases.push_back({"module " + std::to_string(k) + " off", on, off});
  }
  RackState voice_a = default_rack_state();
  RackState voice_b = voice_a;
  for (ModuleKind k : {ModuleKind::kDrive, ModuleKind::kChorus, ModuleKind::kDelay})
    voice_b.modules[static_cast<std::size_t>(k)].enabled = true;
  std::vector<ModuleKind> reversed(voice_a.chain.kinds.begin(), voice_a.chain.kinds.begin() + voice_a.chain.length);
  std::reverse(reversed.begin(), reversed.end());
  voice_b.chain = rack_chain_from_kinds(reversed);
  RackState voice_c = voice_a;  // same modules, many controls at once
  for (auto& m : voice_c.modules)
    for (float& v : m.values) v = v * 0.5f + 0.25f;
  cases.push_back({"voice: other modules, chain reversed", voice_a, voice_b});
  cases.push_back({"voice: back", voice_b, voice_a});
  cases.push_back({"voice: many controls", voice_a, voice_c});

  for (const Case& c : cases) {
    Rig rig(kRate, c.from);
    std::size_t t = 0;
    std::vector<float> out;
    auto play = [&](std::size_t frames) {
      std::vector<StereoFrame> in(kBlock);
      std::vector<float> l(kBlock), r(kBlock);
      for (std::size_t done = 0; done < frames; done += kBlock) {
        for (auto& f : in) {
          const float v = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 82.4 * static_cast<double>(t++) / kRate));
          f = {v, v};
        }
        ASSERT_EQ(rig.capture->push(in.data(), in.size()), in.size());
        EXPECT_REALTIME_SAFE(rig.renderer->render_block(l, r));
        out.insert(out.end(), l.begin(), l.end());
      }
    };
    auto largest_step = [&](std::size_t from, std::size_t to) {
      float step = 0.0f;
      for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
        step = std::max(step, std::fabs(out[i] - out[i - 1]));
      return step;
    };
    play(kSegment);
    publish_rack_snapshot(*rig.publisher, c.to);
    play(kSegment);
    // RMS over windows of one block.
    auto rms = [&](std::size_t from) {
      double sum = 0.0;
      for (std::size_t i = from; i < from + kBlock; ++i) sum += static_cast<double>(out[i]) * out[i];
      return std::sqrt(sum / kBlock);
    };
    auto lowest_rms = [&](std::size_t from, std::size_t to) {
      double low = 1e9;
      for (std::size_t at = from; at + kBlock <= to; at += kBlock) low = std::min(low, rms(at));
      return low;
    };
    const float own = std::max(largest_step(kSettle, kSegment), largest_step(kSegment + kSettle, 2 * kSegment));
    const float at_switch = largest_step(kSegment, kSegment + kSettle);
    EXPECT_LE(at_switch, 2.0f * own) << c.what << ": own " << own;
    const double quieter = std::min(lowest_rms(kSettle, kSegment), lowest_rms(kSegment + kSettle, 2 * kSegment));
    EXPECT_GE(lowest_rms(kSegment, kSegment + kSettle), 0.5 * quieter) << c.what;
  }
}

TEST(BlockRenderer, unequal_buffers_render_the_common_length_and_zero_the_rest) {
  Rig rig(8000);
  rig.feed(0.5f, 0.5f, 100);
  std::vector<float> left(100, 9.0f), right(60, 9.0f);
  rig.renderer->render_block(left, right);
  for (std::size_t i = 0; i < 60; ++i) ASSERT_FLOAT_EQ(left[i], 0.5f) << i;
  for (std::size_t i = 60; i < 100; ++i) ASSERT_EQ(left[i], 0.0f) << i;
  EXPECT_EQ(rig.capture->size(), 40u);  // only the common length was pulled
}

TEST(BlockRenderer, bypass_keeps_the_sides_apart_while_the_tuner_gets_the_mix) {
  Rig rig(8000);
  std::vector<float> left(64), right(64);
  rig.feed(0.4f, 0.2f, 64);
  rig.renderer->render_block(left, right);
  EXPECT_FLOAT_EQ(left[10], 0.3f);
  EXPECT_FLOAT_EQ(right[10], 0.3f);

  rig.bypass->store(true);
  rig.feed(0.4f, 0.2f, 64);
  rig.renderer->render_block(left, right);
  EXPECT_FLOAT_EQ(left[10], 0.4f);
  EXPECT_FLOAT_EQ(right[10], 0.2f);
  for (float s : rig.drain_analysis()) ASSERT_FLOAT_EQ(s, 0.3f);
}

TEST(BlockRenderer, only_the_newest_of_several_snapshots_is_applied) {
  testing::ProbeRack probes;
  probes.probe(ModuleKind::kEq);
  Rig rig(8000, empty_rack(), probes.builder());
  const int built = probes.record(ModuleKind::kEq).applies;  // one per chain the renderer holds
  RackState stereo = empty_rack();
  stereo.chain = rack_chain_from_kinds(std::vector<ModuleKind>{ModuleKind::kStereoImage});
  rig.publisher->publish_snapshot(stereo);
  rig.publisher->publish_snapshot(stereo);
  rig.publisher->publish_snapshot(empty_rack());
  std::vector<float> left(32), right(32);
  rig.renderer->render_block(left, right);
  EXPECT_EQ(probes.record(ModuleKind::kEq).applies, built + 1);
  EXPECT_FALSE(rig.renderer->chain().stereo());
}

TEST(BlockRenderer, render_block_is_realtime_safe_with_snapshots_riff_and_hook) {
  Rig rig(48000, default_rack_state());
  publish_rack_snapshot(*rig.publisher, default_rack_state());
  rig.playing->store(true);
  rig.feed(0.1f, 0.2f, 8000);
  std::vector<float> left(4096), right(4096);
  EXPECT_REALTIME_SAFE({
    for (std::size_t n : {std::size_t{1}, std::size_t{96}, std::size_t{127}, std::size_t{1024}, std::size_t{4096}}) {
      rig.renderer->render_block(std::span(left).first(n), std::span(right).first(n));
    }
  });
  EXPECT_GT(rig.repaints.load(), 0);
}

// The publishing thread publishes 100000 rack snapshots while the audio
// thread renders blocks. The audio thread never allocates, frees or locks (the
// guard counts its calls), and the last snapshot always arrives.
TEST(BlockRendererThreads, publishing_races_rendering_and_only_the_publisher_frees) {
  constexpr int kSnapshots = 100000;
  Rig rig(8000);
  std::atomic<bool> published_all{false};
  std::atomic<bool> saw_last{false};
  std::atomic<std::size_t> audio_side_heap_calls{0};
  std::thread audio([&] {
    test_support::AllocGuard guard;
    std::array<float, 32> left{}, right{};
    while (!saw_last.load(std::memory_order_acquire)) {
      rig.renderer->render_block(left, right);
      // Only the final snapshot has stereo-image in its chain.
      if (published_all.load(std::memory_order_acquire) && rig.renderer->chain().stereo()) {
        saw_last.store(true, std::memory_order_release);
      }
    }
    audio_side_heap_calls = guard.total();
  });
  RackState rack = empty_rack();
  for (int i = 0; i < kSnapshots; ++i) {
    rack.level_db = static_cast<float>(i % 24) - 12.0f;
    rig.publisher->publish_snapshot(rack);
    std::array<StereoFrame, 16> frames{};
    rig.capture->push(frames.data(), frames.size());
    rig.drain_analysis();
  }
  rack.chain = rack_chain_from_kinds(std::vector<ModuleKind>{ModuleKind::kStereoImage});
  rig.publisher->publish_snapshot(rack);
  published_all.store(true, std::memory_order_release);
  while (!saw_last.load(std::memory_order_acquire)) {
    rig.publisher->reclaim_returned_snapshots();
    std::this_thread::yield();
  }
  audio.join();
  EXPECT_EQ(audio_side_heap_calls.load(), 0u);
}

}  // namespace
}  // namespace engine::service::render
