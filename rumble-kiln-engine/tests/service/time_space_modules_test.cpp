/*
 * Tests the chorus, delay and reverb modules from their control values through to the audio. A
 * test starts from a kind's default values, changes some by key, and has them applied and then
 * reset, so that processing starts on those settings and not on a glide towards them. Audio then
 * goes through process_stereo in blocks, and the checks read either the output or the inner
 * engines the modules expose. Exact comparisons are used where a path must be bypassed, silent or
 * independent of block size.
 */
#include "rumble-kiln-engine/service/modules/time_space_modules.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "fx-core/tests/time_space_test_util.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/tests/service/module_controls.hpp"
#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace engine::service::modules {
namespace {

using domain::catalogue::module_descriptor;
using domain::catalogue::module_param_index;
using Values = std::array<float, kModuleValueSlots>;

// One millisecond is 48 frames at this rate; the frame positions expected below follow from it,
// such as 100 ms at frame 4800.
constexpr float kRate = 48000.0f;

Values defaults(ModuleKind kind) { return engine::service::test_controls::default_values(kind); }

// ASSERT_TRUE returns from this helper only: an unknown key records a failure and leaves v
// unchanged, while the calling test goes on.
void set(Values& v, ModuleKind kind, std::string_view key, float value) {
  const auto index = module_param_index(module_descriptor(kind), key);
  ASSERT_TRUE(index.has_value()) << key;
  v[*index] = value;
}

// Built, applied and reset as the chain does before its first block.
template <class Module>
Module prepared(ModuleKind kind, const Values& v, Module m) {
  // The order matters: reset settles the module on the values applied just before it. Without it,
  // a test could measure a glide from the earlier settings.
  m.apply_params(v, module_descriptor(kind));
  m.reset();
  return m;
}

using time_space_test::noise;
using time_space_test::Stereo;

// Module state carries over from one run to the next on the same m. Some callers pass a single
// sample or nothing and read far beyond it, so they rely on the input being extended with silence
// up to frames.
Stereo run(RackModule& m, std::vector<float> left, std::vector<float> right, std::size_t frames,
           std::size_t block = 1024) {
  return time_space_test::run_blocks([&](std::span<float> l, std::span<float> r) { m.process_stereo(l, r); },
                                     std::move(left), std::move(right), frames, block);
}

TEST(TimeSpaceModules, family_builds_its_three_kinds_only) {
  for (const ModuleKind kind : {ModuleKind::kChorus, ModuleKind::kDelay, ModuleKind::kReverb}) {
    auto m = build_time_space_module(kind, 1024, kRate);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->channel_kind(), ChannelKind::kStereo);
    EXPECT_EQ(m->latency(), 0u);
    EXPECT_EQ(m->meter(), 0.0f);
  }
  // A kind outside the family gives null, not a substitute module.
  EXPECT_EQ(build_time_space_module(ModuleKind::kEq, 1024, kRate), nullptr);
}

// Output does not depend on where the blocks split; the whole path
// (apply, process, reset) stays allocation-free.
TEST(TimeSpaceModules, odd_block_splits_match_whole_blocks_without_allocating) {
  const auto l = noise(3000, 1), r = noise(3000, 2);
  for (const ModuleKind kind : {ModuleKind::kChorus, ModuleKind::kDelay, ModuleKind::kReverb}) {
    SCOPED_TRACE(module_descriptor(kind).id);
    Values v = defaults(kind);
    set(v, kind, "mix", 0.8f);
    if (kind == ModuleKind::kChorus) set(v, kind, "engine", 1.0f);
    // 40 ms is 1920 frames, so the first repeat falls inside the 3000 frames compared.
    if (kind == ModuleKind::kDelay) set(v, kind, "time", 40.0f);
    std::vector<Stereo> outs;
    // The first size is the reference for the others. None divides 3000 except 1, so the runs also
    // end on a short block, such as 79 frames for 127.
    for (const std::size_t block : {std::size_t{1024}, std::size_t{1}, std::size_t{96}, std::size_t{127}}) {
      auto m = build_rack_module(kind, 1024, kRate);
      m->apply_params(v, module_descriptor(kind));
      m->reset();
      std::vector<float> left = l, right = r;
      {
        // The guard covers the module calls only: the buffers are copied before it starts and
        // stored after it ends, since both steps allocate.
        test_support::AllocGuard guard;
        for (std::size_t i = 0; i < left.size(); i += block) {
          const std::size_t n = std::min(block, left.size() - i);
          m->process_stereo(std::span(left).subspan(i, n), std::span(right).subspan(i, n));
          // Applying unchanged values must not alter the sound. Blocks of 1024 apply them 3 times
          // and blocks of 1 apply them 3000 times, yet the outputs have to match.
          m->apply_params(v, module_descriptor(kind));
        }
        m->reset();
        EXPECT_EQ(guard.total(), 0u);
      }
      outs.push_back({left, right});
    }
    for (std::size_t i = 1; i < outs.size(); ++i) {
      EXPECT_EQ(outs[i].left, outs[0].left) << i;
      EXPECT_EQ(outs[i].right, outs[0].right) << i;
    }
    // Rules out a trivial pass, as a module that left its input alone would also match itself at
    // every split.
    EXPECT_NE(outs[0].left, l);
  }
}

TEST(ChorusModule, classic_engine_is_mono_and_studio_follows_the_controls) {
  Values v = defaults(ModuleKind::kChorus);
  set(v, ModuleKind::kChorus, "mix", 0.7f);
  ChorusModule classic = prepared(ModuleKind::kChorus, v, ChorusModule(1024, kRate));
  const Stereo out = run(classic, noise(2000, 3), noise(2000, 4), 2000);
  // The two sides get different noise, so equal outputs mean both were merged into one signal.
  EXPECT_EQ(out.left, out.right);

  set(v, ModuleKind::kChorus, "engine", 1.0f);
  set(v, ModuleKind::kChorus, "voices", 3.0f);  // "4"
  set(v, ModuleKind::kChorus, "depth", 0.0f);
  ChorusModule studio = prepared(ModuleKind::kChorus, v, ChorusModule(1024, kRate));
  // This mix is the fade between the two engines, not the "mix" control, which is 0.7 here. After
  // reset it stands fully on the studio engine.
  EXPECT_EQ(studio.stage().mix(), 1.0);
  // The control holds a position in a list of choices, so 3 selects the fourth entry, which is 4
  // voices.
  EXPECT_EQ(studio.stage().chorus().settings().voices, 4);
  EXPECT_EQ(studio.stage().chorus().settings().excursion_ms, 0.0);
  EXPECT_EQ(studio.classic().settings().base_delay_ms, 12.0f);
  const Stereo wide = run(studio, noise(2000, 3), noise(2000, 4), 2000);
  EXPECT_NE(wide.left, wide.right);
}

TEST(ChorusModule, engine_switch_cross_fades_over_the_stage_mix) {
  Values v = defaults(ModuleKind::kChorus);
  ChorusModule m = prepared(ModuleKind::kChorus, v, ChorusModule(1024, kRate));
  // Processing first makes the module count as running, so the next apply has to fade where an
  // apply followed by reset would jump.
  run(m, noise(512, 5), noise(512, 6), 512);
  set(v, ModuleKind::kChorus, "engine", 1.0f);
  m.apply_params(v, module_descriptor(ModuleKind::kChorus));
  EXPECT_EQ(m.stage().mix(), 0.0);  // running: glides
  // 96 frames are 2 ms. The fade must have started by then but not finished, hence the strict
  // bounds on both sides.
  run(m, noise(96, 7), noise(96, 8), 96);
  EXPECT_GT(m.stage().mix(), 0.0);
  EXPECT_LT(m.stage().mix(), 1.0);
}

// Left and right energy around frame `at`.
std::pair<double, double> energy_near(const Stereo& s, std::size_t at) {
  // Sums squares over 45 frames, from 5 before the position to 39 after it, since a filtered
  // repeat spreads to later frames. The position must be at least 5, or the unsigned start wraps,
  // and the output must reach at + 40 frames.
  double l = 0.0, r = 0.0;
  for (std::size_t i = at - 5; i < at + 40; ++i) {
    l += double(s.left[i]) * s.left[i];
    r += double(s.right[i]) * s.right[i];
  }
  return {l, r};
}

TEST(DelayModule, routing_choices_keep_or_bounce_the_repeats) {
  struct Case {
    float routing;
    const char* sides;  // first three repeats
  };
  // Routing 0 sets neither the cross feed nor the ping-pong flag, and routing 2 sets both.
  for (const Case c : {Case{0.0f, "LLL"}, Case{2.0f, "LRL"}}) {
    Values v = defaults(ModuleKind::kDelay);
    set(v, ModuleKind::kDelay, "time", 100.0f);
    set(v, ModuleKind::kDelay, "feedback", 0.5f);
    set(v, ModuleKind::kDelay, "mix", 1.0f);
    set(v, ModuleKind::kDelay, "feedback_tone", 16000.0f);
    set(v, ModuleKind::kDelay, "routing", c.routing);
    DelayModule m = prepared(ModuleKind::kDelay, v, DelayModule(kRate));
    EXPECT_EQ(m.ping_pong(), c.routing >= 1.5f);
    EXPECT_TRUE(m.applied().cross_feed == (c.routing >= 0.5f));
    // The impulse enters on the left only, so energy on the right can only come from a bounce.
    // Four times 4800 frames hold the repeats at 4800, 9600 and 14400 with their windows.
    const Stereo out = run(m, {1.0f}, {}, 4800 * 4);
    for (int k = 1; k <= 3; ++k) {
      const auto [l, r] = energy_near(out, 4800 * std::size_t(k));
      SCOPED_TRACE(testing::Message() << "routing " << c.routing << " repeat " << k);
      if (c.sides[k - 1] == 'L') {
        EXPECT_GT(l, 1e-4);
        // The other side has to be exactly zero, so even a tiny leak between the channels fails.
        EXPECT_EQ(r, 0.0);
      } else {
        EXPECT_GT(r, 1e-4);
        EXPECT_EQ(l, 0.0);
      }
    }
  }
}

TEST(DelayModule, offset_moves_one_side_and_the_longest_setting_fits_the_capacity) {
  struct Case {
    float time_ms, offset_ms;
    std::size_t left_at, right_at;
  };
  // The offset only ever lengthens a side: +10 ms moves the right from 4800 to 5280, and -10 ms
  // moves the left instead. The longest case is 1200 + 100 = 1300 ms, or 62400 frames, which still
  // fits in the 63000 frames run.
  for (const Case c : {Case{100, 10, 4800, 5280}, Case{100, -10, 5280, 4800}, Case{1200, 100, 57600, 62400},
                       Case{1200, -100, 62400, 57600}}) {
    Values v = defaults(ModuleKind::kDelay);
    set(v, ModuleKind::kDelay, "time", c.time_ms);
    set(v, ModuleKind::kDelay, "offset", c.offset_ms);
    set(v, ModuleKind::kDelay, "feedback", 0.0f);
    set(v, ModuleKind::kDelay, "mix", 1.0f);
    set(v, ModuleKind::kDelay, "routing", 0.0f);
    DelayModule m = prepared(ModuleKind::kDelay, v, DelayModule(kRate));
    const Stereo out = run(m, {1.0f}, {1.0f}, 63000);
    EXPECT_NEAR(out.left[c.left_at], 1.0f, 1e-6) << c.time_ms << " " << c.offset_ms;
    EXPECT_NEAR(out.right[c.right_at], 1.0f, 1e-6) << c.time_ms << " " << c.offset_ms;
  }
}

TEST(DelayModule, low_cut_at_its_default_is_off_and_engages_just_above) {
  for (const float lowcut : {20.0f, 21.0f}) {
    Values v = defaults(ModuleKind::kDelay);
    set(v, ModuleKind::kDelay, "time", 100.0f);
    set(v, ModuleKind::kDelay, "feedback", 0.0f);
    set(v, ModuleKind::kDelay, "mix", 1.0f);
    set(v, ModuleKind::kDelay, "lowcut", lowcut);
    DelayModule m = prepared(ModuleKind::kDelay, v, DelayModule(kRate));
    const Stereo out = run(m, {1.0f}, {1.0f}, 5000);
    // An exact 1.0 shows the filter is skipped at 20. Once engaged at 21, it passes the first
    // sample of an impulse at slightly less than full level.
    if (lowcut == 20.0f) {
      EXPECT_EQ(out.left[4800], 1.0f);
    } else {
      EXPECT_LT(out.left[4800], 1.0f);
      EXPECT_GT(out.left[4800], 0.99f);
    }
  }
}

TEST(DelayModule, reset_clears_repeats_and_starts_on_the_applied_settings) {
  Values v = defaults(ModuleKind::kDelay);
  DelayModule m = prepared(ModuleKind::kDelay, v, DelayModule(kRate));
  // Fills the delay line with noise, so that reset has something to clear.
  run(m, noise(20000, 9), noise(20000, 10), 20000);
  set(v, ModuleKind::kDelay, "mix", 0.9f);
  set(v, ModuleKind::kDelay, "time", 700.0f);
  m.apply_params(v, module_descriptor(ModuleKind::kDelay));
  m.reset();
  // The control is a float widened to double, so the expected value is double(0.9f), which differs
  // from the literal 0.9.
  EXPECT_EQ(m.echo().mix().current, double(0.9f));
  EXPECT_EQ(m.echo().delay_samples(), double(700.0f) * 48.0);
  // The new delay is 700 * 48 = 33600 frames. Noise left from the 20000 frames before the reset
  // would come out between frames 13600 and 33600, so 40000 silent frames are enough to reveal it.
  const Stereo out = run(m, {}, {}, 40000);
  for (std::size_t i = 0; i < out.left.size(); ++i) ASSERT_EQ(out.left[i], 0.0f) << i;
}

TEST(ReverbModule, controls_reach_the_plate_clamped) {
  Values v = defaults(ModuleKind::kReverb);
  set(v, ModuleKind::kReverb, "decay", 1.0f);
  set(v, ModuleKind::kReverb, "damping", 0.2f);
  set(v, ModuleKind::kReverb, "predelay", 200.0f);
  set(v, ModuleKind::kReverb, "diffusion", 0.3f);
  set(v, ModuleKind::kReverb, "density", 0.6f);
  ReverbModule m = prepared(ModuleKind::kReverb, v, ReverbModule(kRate));
  // A decay of 1 is held just under unity, since a tail that lost nothing per pass would never die
  // away. The other controls set here arrive unchanged.
  EXPECT_EQ(m.plate().decay(), 0.999f);
  EXPECT_EQ(m.plate().damping(), 0.2f);
  EXPECT_EQ(m.plate().predelay_ms(), 200.0f);
  // Reads the default by slot, so slot 3 must remain the position of "mix" among the reverb's
  // values.
  EXPECT_EQ(m.plate().mix(), defaults(ModuleKind::kReverb)[3]);
  EXPECT_EQ(m.plate().input_diffusion(), 0.3f);
  EXPECT_EQ(m.plate().tank_diffusion(), 0.6f);

  set(v, ModuleKind::kReverb, "mix", 0.0f);
  // No reset follows, so a mix of 0 has to give the exact input from the first frame on.
  m.apply_params(v, module_descriptor(ModuleKind::kReverb));
  const auto l = noise(1000, 11), r = noise(1000, 12);
  const Stereo out = run(m, l, r, 1000);
  EXPECT_EQ(out.left, l);
  EXPECT_EQ(out.right, r);
}

}  // namespace
}  // namespace engine::service::modules
