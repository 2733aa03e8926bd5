/*
 * Checks a stereo filter whose cutoff sweeps between a base and a top frequency as the input
 * envelope rises. The tests build it from a default parameter array with entries overridden by
 * index, feed it frames, and read both the output and its public state, such as the cutoffs,
 * followers and glides. Parameter changes snap into place before the first frame and glide
 * afterwards, so the order of apply and process calls matters. The mono entry point is held to the
 * stereo one by running two copies side by side.
 */
#include "fx-core/envelope/envelope_filter.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numbers>
#include <string_view>

#include "fx-core/graph/descriptors.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace ev = fx_core::envelope;
namespace gr = fx_core::graph;

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(EnvelopeFilter, parameter_positions_match_the_descriptor_table) {
  const auto rows = gr::static_param_descriptors(gr::GraphNodeKind::of(gr::NodeCode::EnvelopeFilter));
  ASSERT_EQ(rows.size(), ev::kEnvelopeFilterParamCount);
  const std::pair<std::size_t, std::string_view> names[] = {
      {ev::kEnvBaseCutoffHz, "Base cutoff"},
      {ev::kEnvSweepDirection, "Sweep direction"},
      {ev::kEnvProtectionHz, "Low-end protection"},
      {ev::kEnvSensitivityDbfs, "Sensitivity"},
      {ev::kEnvShape, "Envelope shape"},
      {ev::kEnvSidechainHighCutHz, "Sidechain high cut"},
      {ev::kEnvRmsAverageMs, "RMS average"},
      {ev::kEnvListen, "Listen to sidechain"},
  };
  for (const auto& [i, name] : names) EXPECT_EQ(rows[i].name, name);
  const auto d = ev::envelope_filter_defaults();
  // The expected cutoffs in the tests below are worked out from these two defaults.
  EXPECT_EQ(d[ev::kEnvBaseCutoffHz], 115.0);
  EXPECT_EQ(d[ev::kEnvSweepSpanOct], 3.75);
}

TEST(EnvelopeFilter, sweep_range_cases) {
  struct Case {
    float rate;
    double base;
    double span;
    double want_base;
    double want_top;
  };
  const double top_default = 115.0 * std::exp2(3.75);  // about 1547.25
  // The top is base x 2^span, so 115 x 32 = 3680, then limited to 0.45 of the rate. A NaN rate
  // gives the 48 kHz result. In the last two rows a base of 5000 is lowered to 1800, and 1800 x 32
  // = 57600 is cut to 0.45 x 48000 = 21600.
  const Case cases[] = {
      {48000.0f, 115.0, 3.75, 115.0, top_default},
      {48000.0f, 115.0, 5.0, 115.0, 3680.0},
      {std::numeric_limits<float>::quiet_NaN(), 115.0, 5.0, 115.0, 3680.0},
      {48000.0f, 20.0, 1.0, 45.0, 90.0},           // base raised to 45
      {48000.0f, 115.0, 6.0, 115.0, 3680.0},       // span limited to 5
      {8000.0f, 115.0, 5.0, 115.0, 3600.0},        // top limited to 0.45 x 8000
      {1000.0f, 115.0, 5.0, 115.0, 3600.0},        // rate raised to 8000
      {48000.0f, kNan, kNan, 115.0, top_default},  // non-finite base and span
      {48000.0f, 5000.0, 0.0, 1800.0, 1800.0},
      {48000.0f, 1800.0, 5.0, 1800.0, 21600.0},
  };
  for (const Case& c : cases) {
    const ev::SweepBounds b = ev::envelope_sweep_range(c.rate, c.base, c.span);
    EXPECT_DOUBLE_EQ(b.base_hz, c.want_base) << c.rate << " " << c.base << " " << c.span;
    EXPECT_DOUBLE_EQ(b.top_hz, c.want_top) << c.rate << " " << c.base << " " << c.span;
  }
  EXPECT_NEAR(top_default, 1547.25, 0.01);
  // The bounds themselves: a NaN span gives the limit, the base floor is 20 Hz.
  EXPECT_EQ(ev::envelope_sweep_bounds(48000.0, 115.0, kNan).top_hz, 21600.0);
  // This function lets the base go down to 20 Hz, whereas envelope_sweep_range raises a base of 20
  // to 45 in the table above.
  EXPECT_EQ(ev::envelope_sweep_bounds(48000.0, 5.0, 1.0).base_hz, 20.0);
}

TEST(EnvelopeFilter, silent_input_parks_the_cutoff_at_base_or_top) {
  // Direction 0 rests at the base and sweeps up; direction 1 rests at the top, about 1547 Hz, and
  // sweeps down.
  for (double direction : {0.0, 1.0}) {
    auto v = ev::envelope_filter_defaults();
    v[ev::kEnvSweepDirection] = direction;
    ev::EnvelopeFilter f = ev::envelope_filter_new(v, 48000.0f);
    for (int i = 0; i < 256; ++i) {
      const fx_core::stereo::StereoFrame y = ev::envelope_filter_process(f, 0.0f, 0.0f);
      EXPECT_EQ(y.left, 0.0f);
      EXPECT_EQ(y.right, 0.0f);
    }
    const double want = direction == 0.0 ? 115.0 : 115.0 * std::exp2(3.75);
    // The tolerance is relative, so it is equally strict at both ends of the sweep.
    EXPECT_NEAR(f.cutoff_hz[0], want, want * 1e-6);
    EXPECT_NEAR(f.cutoff_hz[1], want, want * 1e-6);
  }
}

TEST(EnvelopeFilter, envelope_at_the_sensitivity_gives_the_geometric_mean) {
  auto v = ev::envelope_filter_defaults();
  v[ev::kEnvShape] = 1.0;
  v[ev::kEnvPeakRmsBlend] = 0.0;       // pure peak follower
  v[ev::kEnvSidechainLowCutHz] = 0.0;  // sidechain filters off: a DC level reaches the follower
  v[ev::kEnvSidechainHighCutHz] = 0.0;
  ev::EnvelopeFilter f = ev::envelope_filter_new(v, 48000.0f);
  // -24 dBFS is about 0.063. It has to equal the default sensitivity, which this test leaves
  // unchanged.
  const float level = static_cast<float>(std::pow(10.0, -24.0 / 20.0));
  for (int i = 0; i < 9600; ++i) ev::envelope_filter_process(f, level, level);
  // Half of the 3.75 octave span is 1.875 octaves, which puts the cutoff near 422 Hz.
  const double mean = std::sqrt(115.0 * 115.0 * std::exp2(3.75));
  EXPECT_NEAR(f.cutoff_hz[0], mean, mean * 1e-4);

  // A louder input moves the cutoff up; with direction 1 it moves down.
  for (int i = 0; i < 9600; ++i) ev::envelope_filter_process(f, 0.5f, 0.5f);
  EXPECT_GT(f.cutoff_hz[0], 1000.0f);
  v[ev::kEnvSweepDirection] = 1.0;
  // The filter is already running, so the direction glides to its new value; the 0.2 s of input
  // that follow let it arrive.
  ev::envelope_filter_apply_params(f, v);
  for (int i = 0; i < 9600; ++i) ev::envelope_filter_process(f, 0.5f, 0.5f);
  EXPECT_LT(f.cutoff_hz[0], 200.0f);
}

TEST(EnvelopeFilter, stereo_link_moves_both_cutoffs_together) {
  for (double link : {0.0, 1.0}) {
    auto v = ev::envelope_filter_defaults();
    v[ev::kEnvStereoLink] = link;
    ev::EnvelopeFilter f = ev::envelope_filter_new(v, 48000.0f);
    for (int i = 0; i < 9600; ++i) {
      const float s = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 110.0 * i / 48000.0));
      // Only the left channel has a signal. Unlinked, the right cutoff must stay at the base;
      // fully linked, both must be equal to the last bit.
      ev::envelope_filter_process(f, s, 0.0f);
    }
    if (link == 1.0) {
      EXPECT_EQ(f.cutoff_hz[0], f.cutoff_hz[1]);
    } else {
      EXPECT_NEAR(f.cutoff_hz[1], 115.0f, 0.01f);
    }
    // Checked for both link values, so the equality above cannot come from two cutoffs that never
    // left the base.
    EXPECT_GT(f.cutoff_hz[0], 500.0f);
  }
}

TEST(EnvelopeFilter, dry_mix_zero_returns_the_input_while_filters_run) {
  auto v = ev::envelope_filter_defaults();
  v[ev::kEnvDryWet] = 0.0;
  ev::EnvelopeFilter f = ev::envelope_filter_new(v, 48000.0f);
  for (int i = 0; i < 2000; ++i) {
    const float l = static_cast<float>(0.7 * std::sin(0.01 * i));
    const float r = static_cast<float>(0.3 * std::cos(0.017 * i));
    const fx_core::stereo::StereoFrame y = ev::envelope_filter_process(f, l, r);
    // Exact equality: at a mix of 0 the wet path must not add even a rounding error.
    ASSERT_EQ(y.left, l);
    ASSERT_EQ(y.right, r);
  }
  // Nonzero states show that the morph filter, the protection and the follower kept running
  // although none of them is heard.
  EXPECT_NE(f.morph[0].ic1, 0.0);
  EXPECT_NE(f.protection[1].ic1, 0.0);
  EXPECT_GT(f.followers[0].envelope, 0.0);
}

// RMS of the output relative to the input for a steady sine, after settling.
double gain_db(ev::EnvelopeFilter& f, double freq_hz) {
  double in = 0.0, out = 0.0;
  // 0.5 s at a fixed 48 kHz. The measured half is 0.25 s, which holds ten whole cycles of the 40
  // Hz tone used below. The state is not reset here, so each filter is measured from where it
  // stands.
  for (int i = 0; i < 24000; ++i) {
    const float x = static_cast<float>(0.3 * std::sin(2.0 * std::numbers::pi * freq_hz * i / 48000.0));
    const fx_core::stereo::StereoFrame y = ev::envelope_filter_process(f, x, x);
    if (i >= 12000) {
      in += static_cast<double>(x) * x;
      out += static_cast<double>(y.left) * y.left;
    }
  }
  return 10.0 * std::log10(out / in);
}

TEST(EnvelopeFilter, low_end_protection_keeps_the_lows_dry) {
  // A high-pass morph removes a 40 Hz tone from the wet path; the protection
  // puts it back when its frequency is well above the tone.
  auto v = ev::envelope_filter_defaults();
  // Fully wet and without trim, so the measured level is that of the filter path alone.
  v[ev::kEnvDryWet] = 1.0;
  v[ev::kEnvFilterMorph] = 1.0;
  v[ev::kEnvWetTrimDb] = 0.0;
  v[ev::kEnvBaseCutoffHz] = 900.0;
  // A span of 0 makes the top equal to the base, so the cutoff stays at 900 Hz whatever the
  // envelope does.
  v[ev::kEnvSweepSpanOct] = 0.0;
  // 0 turns the protection off. The two filters are otherwise built from the same values, so the
  // difference in level is due to the protection.
  v[ev::kEnvProtectionHz] = 0.0;
  ev::EnvelopeFilter open = ev::envelope_filter_new(v, 48000.0f);
  v[ev::kEnvProtectionHz] = 380.0;
  ev::EnvelopeFilter guarded = ev::envelope_filter_new(v, 48000.0f);
  // 40 Hz is about 4.5 octaves under the cutoff, deep in the high-pass stop band, and also far
  // below the 380 Hz protection frequency of the second filter.
  EXPECT_LT(gain_db(open, 40.0), -30.0);
  EXPECT_NEAR(gain_db(guarded, 40.0), 0.0, 1.0);
}

TEST(EnvelopeFilter, listen_outputs_the_sidechain) {
  auto v = ev::envelope_filter_defaults();
  v[ev::kEnvListen] = 1.0;
  // With both cuts off the sidechain is the input itself, so listening must return each channel
  // with its own sign, before any rectifying.
  v[ev::kEnvSidechainLowCutHz] = 0.0;
  v[ev::kEnvSidechainHighCutHz] = 0.0;
  ev::EnvelopeFilter f = ev::envelope_filter_new(v, 48000.0f);
  for (int i = 0; i < 500; ++i) {
    const float x = static_cast<float>(0.4 * std::sin(0.05 * i));
    const fx_core::stereo::StereoFrame y = ev::envelope_filter_process(f, x, -x);
    ASSERT_NEAR(y.left, x, 1e-6);
    ASSERT_NEAR(y.right, -x, 1e-6);
  }
}

TEST(EnvelopeFilter, changes_before_the_first_frame_apply_at_once_then_glide) {
  auto v = ev::envelope_filter_defaults();
  ev::EnvelopeFilter f = ev::envelope_filter_new(v, 48000.0f);
  v[ev::kEnvSidechainLowCutHz] = 300.0;
  v[ev::kEnvSweepDirection] = 1.0;
  ev::envelope_filter_apply_params(f, v);
  // No frame has been processed yet, so there is no sound to click and the new values are taken at
  // once.
  EXPECT_EQ(f.sidechain.low_cut.coefficient.current, f.sidechain.low_cut.coefficient.target);
  EXPECT_EQ(f.direction.current, 1.0);

  // This single frame makes the next apply glide instead of snap.
  ev::envelope_filter_process(f, 0.1f, 0.1f);
  v[ev::kEnvSidechainLowCutHz] = 600.0;
  v[ev::kEnvSweepDirection] = 0.0;
  ev::envelope_filter_apply_params(f, v);
  EXPECT_NE(f.sidechain.low_cut.coefficient.current, f.sidechain.low_cut.coefficient.target);
  // Apply only moves the target; the current value changes as frames are processed.
  EXPECT_EQ(f.direction.current, 1.0);

  // Reset ends a glide at its latest target, here direction 0, rather than returning to the values
  // before it. A cutoff of 0 is the state before any frame.
  ev::envelope_filter_reset(f);
  EXPECT_EQ(f.sidechain.low_cut.coefficient.current, f.sidechain.low_cut.coefficient.target);
  EXPECT_EQ(f.direction.current, 0.0);
  EXPECT_EQ(f.cutoff_hz[0], 0.0f);
}

TEST(EnvelopeFilter, non_finite_input_recovers_and_reset_gives_a_fresh_filter) {
  const auto v = ev::envelope_filter_defaults();
  ev::EnvelopeFilter f = ev::envelope_filter_new(v, 44100.0f);
  // Copied before any frame, so it holds the state that a reset has to restore.
  ev::EnvelopeFilter fresh = f;
  // -1e30 is finite, but its square exceeds the float range, so a test for NaN and infinity alone
  // would not catch it.
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f};
  for (float b : bad) {
    // Only the left input is bad, yet both outputs are checked, because linked channels could pass
    // the damage across.
    const fx_core::stereo::StereoFrame y = ev::envelope_filter_process(f, b, 0.2f);
    EXPECT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
  }
  ev::envelope_filter_reset(f);
  for (int i = 0; i < 300; ++i) {
    const float x = static_cast<float>(0.5 * std::sin(0.03 * i));
    const fx_core::stereo::StereoFrame a = ev::envelope_filter_process(f, x, x);
    const fx_core::stereo::StereoFrame b = ev::envelope_filter_process(fresh, x, x);
    // Exact equality over 300 frames: any filter, follower or glide state left behind would make
    // the outputs drift apart.
    ASSERT_EQ(a.left, b.left) << i;
    ASSERT_EQ(a.right, b.right) << i;
  }
}

// Mono frames against (x, x) frames of a twin, through spells of stereo
// input (after which the right channel's state differs until the two meet
// again, at the latest after a reset), edge samples and parameter changes:
// outputs and telemetry identical bit for bit, and stereo frames after a
// mono spell too.
TEST(EnvelopeFilter, mono_frames_equal_the_left_of_equal_stereo_frames) {
  auto v = ev::envelope_filter_defaults();
  // A partial link keeps each channel's own envelope in play as well as the shared one.
  v[ev::kEnvStereoLink] = 0.6;
  v[ev::kEnvSidechainLowCutHz] = 60.0;
  v[ev::kEnvSidechainHighCutHz] = 3000.0;
  ev::EnvelopeFilter mono = ev::envelope_filter_new(v, 48000.0f);
  ev::EnvelopeFilter twin = mono;
  // Comparing bits tells 0.0 from -0.0, which == does not, and lets identical NaNs match.
  const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  // A 55 Hz tone that decays by a factor e in 9000 frames, so the envelope moves through the whole
  // run.
  const auto note = [](int i) {
    return static_cast<float>(0.7 * std::exp(-i / 9000.0) * std::sin(2.0 * std::numbers::pi * 55.0 * i / 48000.0));
  };
  // Counts across all the phases, so a failure message shows the place in the complete sequence.
  int frame = 0;
  // An ASSERT inside a lambda leaves only the lambda, so the later phases still run after a
  // failure.
  const auto run_mono = [&](int frames, auto&& input) {
    for (int i = 0; i < frames; ++i, ++frame) {
      const float x = input(i);
      const float a = ev::envelope_filter_process_mono(mono, x);
      const fx_core::stereo::StereoFrame b = ev::envelope_filter_process(twin, x, x);
      ASSERT_EQ(bits(a), bits(b.left)) << frame;
      // The right cutoff is compared although mono returns one sample: it must stay valid for
      // readers of the state.
      ASSERT_EQ(bits(mono.cutoff_hz[1]), bits(twin.cutoff_hz[1])) << frame;
    }
  };
  const auto run_stereo = [&](int frames) {
    for (int i = 0; i < frames; ++i, ++frame) {
      // The right channel is half as loud and 300 frames ahead, so the two channels' states really
      // separate.
      const float l = note(i), r = 0.5f * note(i + 300);
      const fx_core::stereo::StereoFrame a = ev::envelope_filter_process(mono, l, r);
      const fx_core::stereo::StereoFrame b = ev::envelope_filter_process(twin, l, r);
      ASSERT_EQ(bits(a.left), bits(b.left)) << frame;
      ASSERT_EQ(bits(a.right), bits(b.right)) << frame;
    }
  };
  run_mono(9600, note);
  EXPECT_TRUE(mono.right_follows_left);  // the one-channel path ran
  run_stereo(4800);
  run_mono(4800, note);  // both channels, the right one still unlike the left
  const float edges[] = {
      0.0f,   1.0f,  -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
      -1e30f, 1e-30f};
  // Each edge value is held for 50 frames, 350 in all, so its effect can build up before the next
  // one.
  run_mono(static_cast<int>(std::size(edges)) * 50, [&](int i) { return edges[i / 50]; });
  v[ev::kEnvSweepDirection] = 1.0;
  v[ev::kEnvBaseCutoffHz] = 300.0;
  // Both copies are changed at the same frame; otherwise their glides would be out of step.
  ev::envelope_filter_apply_params(mono, v);
  ev::envelope_filter_apply_params(twin, v);
  run_mono(4800, note);
  // The reset makes the two channels alike again, which lets mono frames return to the one-channel
  // path.
  ev::envelope_filter_reset(mono);
  ev::envelope_filter_reset(twin);
  run_mono(4800, note);
  EXPECT_TRUE(mono.right_follows_left);
  // If the one-channel path had left the right channel's state stale, it would be heard here.
  run_stereo(2400);
}

TEST(EnvelopeFilter, apply_process_and_reset_do_not_allocate) {
  auto v = ev::envelope_filter_defaults();
  ev::EnvelopeFilter f = ev::envelope_filter_new(v, 48000.0f);
  test_support::AllocGuard guard;
  for (int i = 0; i < 2000; ++i) {
    v[ev::kEnvBaseCutoffHz] = 100.0 + i % 50;
    v[ev::kEnvAttackMs] = 2.0 + i % 7;
    v[ev::kEnvSidechainLowCutHz] = 40.0 + i % 3;
    ev::envelope_filter_apply_params(f, v);
    ev::envelope_filter_process(f, 0.3f, -0.1f);
    // Mixing unequal stereo frames with mono ones also covers the change between the two entry
    // points.
    ev::envelope_filter_process_mono(f, 0.3f);
  }
  ev::envelope_filter_reset(f);
  EXPECT_EQ(guard.total(), 0u);
}

}  // namespace
