/*
 * Drives a prepared chain block by block and checks what reaches the modules, what leaves the
 * output and what the meters report. Many tests put probes in place of real modules: the probes
 * are set up first, the chain is built from a rack and the probes' builder, and their records then
 * show which calls arrived, in what order and with which values. Other tests feed the same audio
 * to two real chains and compare the results. A rack edit reaches a running chain through a whole
 * apply or one limited to changes, and processing overwrites its buffers.
 */
#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rumble-kiln-engine/tests/service/probe_module.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace engine::service::chain {
namespace {

using domain::rack::default_rack_state;
using domain::rack::rack_chain_from_kinds;
using testing::ProbeRack;
using K = ModuleKind;

// A rack whose chain is `kinds`, with the given kinds enabled and the master
// limiter off unless asked (so levels pass exactly).
RackState rack_with(std::vector<K> kinds, std::vector<K> enabled, bool limiter = false) {
  RackState rack = default_rack_state();
  // Cleared first so that just the requested kinds are on, whatever the default rack enables. A
  // kind's enum value is its index in the module blocks.
  for (auto& block : rack.modules) block.enabled = false;
  for (K k : enabled) rack.modules[static_cast<std::size_t>(k)].enabled = true;
  rack.chain = rack_chain_from_kinds(kinds);
  rack.limiter = limiter;
  return rack;
}

// A constant level on each side makes the expected output simple arithmetic. The chain works in
// place, so the same vectors hold the result afterwards.
struct Stereo {
  std::vector<float> left, right;
  Stereo(std::size_t n, float l, float r) : left(n, l), right(n, r) {}
};

TEST(PreparedChain, rates_below_8000_build_the_chain_at_8000) {
  for (auto [asked, built] : std::vector<std::pair<std::uint32_t, float>>{
           {0, 8000.0f}, {4000, 8000.0f}, {8000, 8000.0f}, {48000, 48000.0f}}) {
    EXPECT_EQ(prepared_chain_new(asked, default_rack_state()).sample_rate(), built) << asked;
  }
}

TEST(PreparedChain, empty_chain_passes_the_mono_mix_with_master_level_and_output_stage) {
  RackState rack = rack_with({}, {}, /*limiter=*/true);
  rack.level_db = -6.0f;
  PreparedChain chain(48000, rack);
  Stereo x(256, 0.4f, 0.2f);
  prepared_chain_process(chain, x.left, x.right);
  // The mono mix is (0.4 + 0.2) / 2 = 0.3, and -6 dB scales it by about 0.501 to 0.150, low enough
  // for the output stage to leave it alone.
  const float expected = 0.3f * std::pow(10.0f, -6.0f / 20.0f);
  for (std::size_t i = 0; i < 256; ++i) {
    ASSERT_NEAR(x.left[i], expected, 1e-6f) << i;
    ASSERT_EQ(x.left[i], x.right[i]) << i;
  }

  // The output stage's guard keeps a full-scale input under its ceiling.
  rack.level_db = 0.0f;
  prepared_chain_apply(chain, rack);
  // Clears what the quiet pass left behind, so the loud block is judged by itself.
  prepared_chain_reset(chain);
  Stereo loud(256, 1.0f, 1.0f);
  prepared_chain_process(chain, loud.left, loud.right);
  for (float s : loud.left) ASSERT_LE(s, 0.95f + 1e-6f);
  // Bringing 1.0 down to 0.95 takes about 0.45 dB, which has to appear in the reading.
  EXPECT_GT(prepared_chain_meters(chain).gain_reduction_db, 0.0f);

  // With stereo-image in the chain the two sides stay apart.
  PreparedChain stereo(48000, rack_with({K::kStereoImage}, {}));
  // Stereo-image is in the chain but not enabled here: its place in the chain alone selects stereo
  // mode.
  EXPECT_TRUE(stereo.stereo());
  Stereo y(64, 0.4f, 0.2f);
  prepared_chain_process(stereo, y.left, y.right);
  EXPECT_EQ(y.left[10], 0.4f);
  EXPECT_EQ(y.right[10], 0.2f);
}

TEST(PreparedChain, each_channel_kind_gets_the_layout_of_the_running_signal) {
  {
    SCOPED_TRACE("mono mode: comp, then chorus turns stereo, then eq averages");
    ProbeRack probes;
    // The levels run as follows: the mix of 0.2 and 0.6 is 0.4, comp doubles it to 0.8, chorus
    // gets 0.8 on both sides, and eq halves their average back to 0.4.
    probes.probe(K::kComp).gain = 2.0f;
    probes.probe(K::kChorus);
    probes.probe(K::kEq).gain = 0.5f;
    PreparedChain chain(48000, rack_with({K::kComp, K::kChorus, K::kEq}, {K::kComp, K::kChorus, K::kEq}),
                        probes.builder());
    Stereo x(100, 0.2f, 0.6f);
    chain.process(x.left, x.right);
    EXPECT_EQ(probes.record(K::kComp).mono_calls, 1);
    EXPECT_EQ(probes.record(K::kComp).stereo_calls, 0);
    EXPECT_EQ(probes.record(K::kChorus).stereo_calls, 1);
    EXPECT_FALSE(probes.record(K::kChorus).saw_unequal_sides);  // the mono signal on both sides
    EXPECT_EQ(probes.record(K::kEq).mono_calls, 1);
    EXPECT_LT(probes.record(K::kComp).order, probes.record(K::kChorus).order);
    EXPECT_LT(probes.record(K::kChorus).order, probes.record(K::kEq).order);
    EXPECT_FLOAT_EQ(x.left[50], 0.4f);
    EXPECT_FLOAT_EQ(x.right[50], 0.4f);
  }
  {
    SCOPED_TRACE("stereo mode: stereo-image keeps sides, a mono module gets their average");
    ProbeRack probes;
    probes.probe(K::kStereoImage);
    // Comp and stereo-image keep 0.2 and 0.6 apart; eq gets their average, 0.4, and halves it, so
    // both sides end at 0.2.
    probes.probe(K::kEq).gain = 0.5f;
    probes.probe(K::kComp).gain = 1.0f;
    PreparedChain chain(48000, rack_with({K::kComp, K::kStereoImage, K::kEq}, {K::kComp, K::kStereoImage, K::kEq}),
                        probes.builder());
    Stereo x(100, 0.2f, 0.6f);
    chain.process(x.left, x.right);
    // Comp comes before stereo-image and is still called in stereo, so the layout is settled for
    // the chain as a whole and not from the module's position onwards.
    EXPECT_EQ(probes.record(K::kComp).stereo_calls, 1);  // Either runs stereo
    EXPECT_TRUE(probes.record(K::kComp).saw_unequal_sides);
    EXPECT_TRUE(probes.record(K::kStereoImage).saw_unequal_sides);
    EXPECT_EQ(probes.record(K::kEq).mono_calls, 1);
    EXPECT_FLOAT_EQ(x.left[50], 0.2f);
    EXPECT_FLOAT_EQ(x.right[50], 0.2f);
  }
}

TEST(PreparedChain, only_enabled_modules_in_the_chain_run_but_all_are_applied_and_tails_kept) {
  ProbeRack probes;
  for (K k : {K::kGate, K::kComp, K::kEq}) probes.probe(k);
  // gate: enabled, not in the chain; comp: in the chain, disabled.
  PreparedChain chain(48000, rack_with({K::kComp, K::kEq}, {K::kGate, K::kEq}), probes.builder());
  Stereo x(64, 0.1f, 0.1f);
  chain.process(x.left, x.right);
  // A module needs both the enabled flag and a place in the chain to run; gate and comp each lack
  // one of them.
  EXPECT_EQ(probes.record(K::kGate).mono_calls, 0);
  EXPECT_EQ(probes.record(K::kComp).mono_calls + probes.record(K::kComp).stereo_calls, 0);
  EXPECT_EQ(probes.record(K::kEq).mono_calls, 1);

  // The whole apply also reaches modules that do not run, so one that is enabled or inserted later
  // already holds its current values.
  chain.apply(rack_with({K::kComp, K::kEq}, {K::kGate, K::kEq}));
  for (K k : {K::kGate, K::kComp, K::kEq}) {
    EXPECT_EQ(probes.record(k).applies, 2);  // construction and the new rack
    EXPECT_EQ(probes.record(k).resets, 1);   // construction only: apply keeps tails
  }
}

// The automation path applies only the modules whose controls moved, and
// the real rack then sounds exactly as after a whole-rack apply.
TEST(PreparedChain, applying_changes_only_reaches_the_changed_modules_with_the_whole_apply_result) {
  ProbeRack probes;
  for (K k : {K::kGate, K::kComp, K::kEq}) probes.probe(k);
  RackState rack = rack_with({K::kComp, K::kEq}, {K::kComp, K::kEq});
  PreparedChain probed(48000, rack, probes.builder());
  rack.modules[static_cast<std::size_t>(K::kEq)].values[0] += 1.0f;
  probed.apply_changed(rack);
  EXPECT_EQ(probes.record(K::kEq).applies, 2);
  EXPECT_EQ(probes.record(K::kComp).applies, 1);
  EXPECT_EQ(probes.record(K::kGate).applies, 1);
  // The same rack a second time has to count as unchanged, which works only if the call before
  // recorded the values it applied.
  probed.apply_changed(rack);  // nothing moved
  EXPECT_EQ(probes.record(K::kEq).applies, 2);

  RackState all = default_rack_state();
  for (auto& block : all.modules) block.enabled = true;
  PreparedChain whole(48000, all);
  PreparedChain changed(48000, all);
  // The 4096 frames are four blocks of 1024, one for each automation step below.
  Stereo a(4096, 0.0f, 0.0f);
  for (std::size_t i = 0; i < a.left.size(); ++i) a.left[i] = a.right[i] = 0.3f * std::sin(0.01f * i);
  Stereo b = a;
  for (int step = 0; step < 4; ++step) {
    // Move a few controls of two modules, as host automation does.
    all.modules[static_cast<std::size_t>(K::kComp)].values[0] = -30.0f + 4.0f * step;
    // The delay control goes through 0.2, 0.3, 0.4 and 0.5 while the comp control goes from -30 to
    // -18 in steps of 4.
    all.modules[static_cast<std::size_t>(K::kDelay)].values[1] = 0.2f + 0.1f * step;
    whole.apply(all);
    changed.apply_changed(all);
    const std::size_t at = 1024 * static_cast<std::size_t>(step);
    whole.process(std::span(a.left).subspan(at, 1024), std::span(a.right).subspan(at, 1024));
    changed.process(std::span(b.left).subspan(at, 1024), std::span(b.right).subspan(at, 1024));
  }
  // Bit-exact equality covers the unmoved modules too: giving them their old values again, as the
  // whole apply does, must not alter the sound.
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
}

// A module that does not run may wait for its values on the automation path
// while its adapter allows; it gets the last of them before it next runs or
// resets, and a whole-rack apply gives them at once.
TEST(PreparedChain, a_module_that_does_not_run_gets_its_waiting_values_before_it_runs_or_resets) {
  ProbeRack probes;
  probes.probe(K::kGate).can_wait = true;
  probes.probe(K::kComp);  // may not wait
  RackState rack = rack_with({K::kGate, K::kComp, K::kEq}, {K::kEq});
  PreparedChain chain(48000, rack, probes.builder());
  // References to live records and rack values: the counts read below follow the chain, and writes
  // to the values change the rack passed to it.
  const auto& gate = probes.record(K::kGate);
  const auto& comp = probes.record(K::kComp);
  auto& gate_values = rack.modules[static_cast<std::size_t>(K::kGate)].values;
  auto& comp_values = rack.modules[static_cast<std::size_t>(K::kComp)].values;
  Stereo x(32, 0.1f, 0.1f);
  for (int step = 1; step <= 3; ++step) {
    gate_values[0] = -60.0f + static_cast<float>(step);
    comp_values[0] = -30.0f + static_cast<float>(step);
    // A new guard for each step, so both the apply and the block after it must run without
    // allocating every time.
    test_support::AllocGuard guard;
    chain.apply_changed(rack);
    chain.process(x.left, x.right);
    ASSERT_EQ(guard.total(), 0u);
  }
  EXPECT_EQ(gate.applies, 1);  // construction only
  // One apply at construction and one for each of the three steps: comp is disabled too, but it
  // may not wait.
  EXPECT_EQ(comp.applies, 4);
  // Enabled: the last values arrive before the first block it runs.
  rack.modules[static_cast<std::size_t>(K::kGate)].enabled = true;
  chain.apply_changed(rack, 0);
  // The three missed moves arrive as a single apply, made when the enabling rack comes in and
  // before the block is processed.
  EXPECT_EQ(gate.applies, 2);
  chain.process(x.left, x.right);
  EXPECT_EQ(gate.mono_calls, 1);
  // The last of the three steps wrote -60 + 3 = -57; the earlier values are never delivered.
  EXPECT_EQ(gate.value_at_run, -57.0f);
  // Disabled again, moved, then reset: the reset sees the values.
  rack.modules[static_cast<std::size_t>(K::kGate)].enabled = false;
  gate_values[0] = -40.0f;
  chain.apply_changed(rack);
  EXPECT_EQ(gate.applies, 2);
  chain.reset();
  // Reset hands over the waiting value first, so the module starts again from -40 and not from the
  // -57 it last ran with.
  EXPECT_EQ(gate.applies, 3);
  EXPECT_EQ(gate.value_at_reset, -40.0f);
  // A whole-rack apply waits for nothing.
  gate_values[0] = -30.0f;
  chain.apply(rack);
  // Gate is still disabled and still allowed to wait, yet the whole apply reaches it at once.
  EXPECT_EQ(gate.applies, 4);
  EXPECT_EQ(gate.last_value, -30.0f);
}

TEST(PreparedChain, non_finite_samples_never_reach_modules_nor_leave_the_chain) {
  ProbeRack probes;
  probes.probe(K::kComp).emit_nan = true;
  probes.probe(K::kEq);
  // Two things are tested together: bad input samples must be replaced before comp sees them, and
  // the NaN that comp emits must be stopped before the output.
  PreparedChain chain(48000, rack_with({K::kComp, K::kEq}, {K::kComp, K::kEq}, true), probes.builder());
  Stereo x(300, 0.1f, 0.1f);
  x.left[3] = std::numeric_limits<float>::quiet_NaN();
  x.right[7] = std::numeric_limits<float>::infinity();
  x.left[9] = -std::numeric_limits<float>::infinity();
  chain.process(x.left, x.right);
  EXPECT_FALSE(probes.record(K::kComp).saw_non_finite);
  for (std::size_t i = 0; i < x.left.size(); ++i) {
    ASSERT_TRUE(std::isfinite(x.left[i]) && std::isfinite(x.right[i])) << i;
  }
  // Input sample 0 was a healthy 0.1, so the zero here comes from the NaN made inside and not from
  // the bad samples at 3, 7 and 9.
  EXPECT_EQ(x.left[0], 0.0f);  // the NaN made inside is zeroed
}

TEST(PreparedChain, an_output_at_minus_0_1_dbfs_lights_clip_for_one_and_a_half_seconds) {
  PreparedChain chain(48000, rack_with({}, {}));
  // The limit of -0.1 dBFS is an amplitude of about 0.9886, so 0.98 falls just under it and 0.99
  // just over.
  Stereo quiet(1024, 0.98f, 0.98f);  // -0.18 dBFS
  chain.process(quiet.left, quiet.right);
  EXPECT_FALSE(prepared_chain_meters(chain).clip);

  chain.reset();
  Stereo loud(1024, 0.99f, 0.99f);  // -0.09 dBFS
  chain.process(loud.left, loud.right);
  EXPECT_TRUE(prepared_chain_meters(chain).clip);
  // One and a half seconds at 48000 are 72000 frames, counted from the last loud one. After 71999
  // silent frames the light is still on, and the single frame that follows turns it off.
  Stereo silence(72000 - 1, 0.0f, 0.0f);
  chain.process(silence.left, silence.right);
  EXPECT_TRUE(prepared_chain_meters(chain).clip);
  Stereo one(1, 0.0f, 0.0f);
  chain.process(one.left, one.right);
  EXPECT_FALSE(prepared_chain_meters(chain).clip);
}

TEST(PreparedChain, bypass_delays_by_the_enabled_chain_latency_without_a_gap) {
  ProbeRack probes;
  probes.probe(K::kGate).latency = 3;   // not in the chain
  probes.probe(K::kDrive).latency = 5;  // in the chain, enabled
  probes.probe(K::kDelay).latency = 7;  // in the chain, disabled
  RackState rack = rack_with({K::kDrive, K::kDelay}, {K::kGate, K::kDrive});
  PreparedChain chain(48000, rack, probes.builder());
  // The ring has room for the latency of all three probes, running or not, so enabling one later
  // needs no longer ring. The latency in use counts just the enabled module in the chain, 5.
  EXPECT_EQ(chain.dry_ring_length(), 1u + 3u + 5u + 7u);
  EXPECT_EQ(chain_latency(chain), 5u);
  EXPECT_EQ(prepared_chain_latency(chain), 5u);

  std::vector<float> left(200), right(200);
  // Every sample of the ramp is different, so a shift by one frame or a gap at the switch cannot
  // go unnoticed.
  for (std::size_t i = 0; i < 200; ++i) left[i] = right[i] = 0.001f * static_cast<float>(i + 1);
  const std::vector<float> input = left;
  chain.process(std::span(left).first(100), std::span(right).first(100));
  // The switch comes in mid-signal: frame 100 has to return input 95, which was fed in during
  // normal play, so the dry ring must also be filled while bypass is off.
  chain.set_bypass(true);
  chain.process(std::span(left).subspan(100), std::span(right).subspan(100));
  for (std::size_t i = 0; i < 200; ++i) {
    const float expected = i < 5 ? 0.0f : input[i - 5];
    ASSERT_EQ(left[i], expected) << i;
    ASSERT_EQ(right[i], expected) << i;
  }

  rack.guard.mode = fx_core::output::PeakGuardMode::kTruePeak;
  chain.apply(rack);
  // The true-peak guard adds 384 frames, 8 ms at 48000, for 389 in total; in live mode the guard
  // added none.
  EXPECT_EQ(prepared_chain_latency(chain), 5u + 384u);
}

TEST(PreparedChain, long_blocks_run_in_1024_frame_chunks_and_meters_describe_the_last) {
  ProbeRack probes;
  probes.probe(K::kEq);
  PreparedChain chain(48000, rack_with({K::kEq}, {K::kEq}), probes.builder());
  Stereo x(2500, 0.5f, 0.5f);
  // 2500 frames split into 1024 + 1024 + 452, and the quieter level starts at 2048, exactly where
  // the last chunk begins.
  std::fill(x.left.begin() + 2048, x.left.end(), 0.25f);
  std::fill(x.right.begin() + 2048, x.right.end(), 0.25f);
  x.left.push_back(0.75f);  // longer left side: its extra frame stays untouched
  chain.process(x.left, x.right);
  EXPECT_EQ(probes.record(K::kEq).mono_calls, 3);
  EXPECT_EQ(probes.record(K::kEq).last_block, 452u);
  EXPECT_EQ(x.left.back(), 0.75f);
  const ChainMeterReading m = prepared_chain_meters(chain);
  // 0.25 reads as about -12.04 dB. A meter that still covered the earlier chunks would show the
  // -6.02 dB of 0.5.
  EXPECT_NEAR(m.input_db, 20.0f * std::log10(0.25f), 1e-4f);
  EXPECT_NEAR(m.output_db, 20.0f * std::log10(0.25f), 1e-4f);
  EXPECT_EQ(m.ceiling_db, m.output_db);  // live mode reports no true peak
}

TEST(PreparedChain, meters_take_module_readings_in_normal_play_only) {
  ProbeRack probes;
  probes.probe(K::kComp).meter = 3.5f;
  probes.probe(K::kOctave).telemetry_a = {440.0f, 0.9f};
  probes.probe(K::kEnvelope).telemetry_b = {0.3f, 0.7f};
  PreparedChain chain(48000, rack_with({K::kComp, K::kOctave, K::kEnvelope}, {K::kComp, K::kOctave}, true),
                      probes.builder());
  Stereo x(128, 0.1f, 0.1f);
  chain.process(x.left, x.right);
  ChainMeterReading m = prepared_chain_meters(chain);
  // At a level of 0.1 the output guard has nothing to reduce, so the 3.5 dB is comp's own reading.
  EXPECT_FLOAT_EQ(m.gain_reduction_db, 3.5f);
  EXPECT_EQ(m.octave_a, 440.0f);
  EXPECT_EQ(m.octave_b, 0.9f);
  // Envelope is in the chain and its probe offers 0.3 and 0.7, but a module that does not run adds
  // nothing to the meters.
  EXPECT_EQ(m.envelope_a, 0.0f);  // envelope disabled
  EXPECT_EQ(m.envelope_b, 0.0f);

  chain.set_bypass(true);
  chain.process(x.left, x.right);
  m = prepared_chain_meters(chain);
  // Bypass puts the readings back to zero instead of holding the last values from normal play.
  EXPECT_EQ(m.octave_a, 0.0f);
  EXPECT_EQ(m.gain_reduction_db, 0.0f);

  chain.reset();
  EXPECT_EQ(prepared_chain_meters(chain), ChainMeterReading{});
  // Level readings start at a floor of -60 dB and not at 0, which would mean full scale.
  EXPECT_EQ(ChainMeterReading{}.input_db, -60.0f);
}

std::vector<float> sine(std::size_t n, float freq, float amp) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = amp * std::sin(6.2831853f * freq * static_cast<float>(i) / 48000.0f);
  return x;
}

// The RMS meter reads a steady sine's RMS (3 dB under its peak), in normal
// play and in bypass, at low and high notes and rates.
TEST(PreparedChain, the_output_rms_of_a_sine_reads_within_a_tenth_of_a_decibel) {
  for (const std::uint32_t rate : {44100u, 48000u, 96000u}) {
    for (const double freq : {41.2, 110.0, 1000.0}) {
      for (const bool bypass : {false, true}) {
        PreparedChain chain(rate, rack_with({}, {}));
        chain.set_bypass(bypass);
        constexpr double kAmp = 0.25;
        std::vector<float> l(512), r(512);
        std::size_t t = 0;
        // About two seconds of audio, 187 blocks at 48000, so that the meter has settled before it
        // is read.
        for (int block = 0; block < static_cast<int>(rate) * 2 / 512; ++block) {
          // t runs on across blocks, so the tone has no phase jump at a block edge that would
          // disturb the reading.
          for (std::size_t i = 0; i < l.size(); ++i, ++t)
            l[i] = r[i] = static_cast<float>(kAmp * std::sin(2.0 * M_PI * freq * static_cast<double>(t) / rate));
          prepared_chain_process(chain, l, r);
        }
        const ChainMeterReading m = prepared_chain_meters(chain);
        // For a peak of 0.25 this is 0.1768, or about -15.05 dB. The peak itself is -12.04 dB, a
        // gap of 3.01, which leaves room for the 2.9 dB check on the peak meter.
        const double expected = 20.0 * std::log10(kAmp / std::sqrt(2.0));
        EXPECT_NEAR(m.output_rms_db, expected, 0.1) << rate << " Hz, " << freq << " Hz tone, bypass " << bypass;
        EXPECT_GT(m.output_db, m.output_rms_db + 2.9f);
      }
    }
  }
}

TEST(PreparedChain, default_rack_is_mono_split_independent_and_realtime_safe) {
  const RackState rack = default_rack_state();
  PreparedChain whole(48000, rack);
  PreparedChain split(48000, rack);
  // The two sides carry different tones, so equal outputs show that the default rack really runs
  // in mono.
  std::vector<float> l1 = sine(4096, 110.0f, 0.5f), r1 = sine(4096, 220.0f, 0.3f);
  std::vector<float> l2 = l1, r2 = r1;
  whole.process(l1, r1);
  // The lengths add up to 4096, and the last one, 2848, is over the 1024-frame chunk, so it is
  // split again inside the chain. Apply and reset come after the final block: they are checked for
  // real-time safety without touching the audio compared below.
  EXPECT_REALTIME_SAFE({
    std::size_t at = 0;
    for (std::size_t n : {std::size_t{1}, std::size_t{96}, std::size_t{127}, std::size_t{1024}, std::size_t{2848}}) {
      split.process(std::span(l2).subspan(at, n), std::span(r2).subspan(at, n));
      at += n;
    }
    split.apply(rack);
    split.reset();
  });
  for (std::size_t i = 0; i < 4096; ++i) {
    ASSERT_EQ(l1[i], r1[i]) << i;
    ASSERT_NEAR(l1[i], l2[i], 1e-6f) << i;
  }
}

}  // namespace
}  // namespace engine::service::chain
