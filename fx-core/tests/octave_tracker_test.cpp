/*
 * Checks a pitch tracker that adds octave voices below and above the note it holds. Input frames
 * are decimated into a ring, the detector keeps lag sums over a window of them, the hold decides
 * which frequency counts as a note, and the voices follow a smoothed copy of that frequency. The
 * tests read these stages directly from the tracker's public state as well as from its output.
 * Several of them demand exact equality, because an idle tracker has to pass the dry signal
 * untouched and the mono path has to match the stereo one.
 */
#include "fx-core/pitch/octave_tracker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <numbers>
#include <string_view>
#include <vector>

#include "fx-core/graph/descriptors.hpp"
#include "fx-core/tests/octave_test_spectrum.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace pt = fx_core::pitch;
namespace gr = fx_core::graph;

namespace {

float sine(double amplitude, double freq_hz, std::size_t i, double rate = 48000.0) {
  // The phase is computed from the index instead of accumulated, so long runs do not drift and a
  // caller can continue a tone by passing the next index.
  return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * freq_hz * static_cast<double>(i) / rate));
}

// Frames until a note within `tolerance_hz` of `freq_hz` is held, or 0.
std::size_t frames_until_held(pt::OctaveTracker& t, double amplitude, double freq_hz, double tolerance_hz,
                              std::size_t limit) {
  for (std::size_t i = 0; i < limit; ++i) {
    const float x = sine(amplitude, freq_hz, i, t.sample_rate_hz);
    pt::octave_process(t, x, x);
    // The held frequency is 0 without a note, so it cannot match a real target by accident.
    // Returning i + 1 keeps 0 free to mean that the limit was reached.
    if (std::fabs(t.hold.held_hz - freq_hz) <= tolerance_hz) return i + 1;
  }
  return 0;
}

TEST(OctaveTracker, parameter_positions_match_the_descriptor_table) {
  const auto rows = gr::static_param_descriptors(gr::GraphNodeKind::of(gr::NodeCode::Octave));
  // Stops the test before the loop below could index past a shorter table.
  ASSERT_EQ(rows.size(), pt::kOctaveParamCount);
  // The constants are positions in the flat parameter list, so a row inserted or moved in the
  // table would send values to the wrong control. Names spread over the list reveal such a shift.
  const std::pair<std::size_t, std::string_view> names[] = {
      {pt::kOctDryLevel, "Dry level"},         {pt::kOctUpOne, "One octave up"},
      {pt::kOctSubsonicCutHz, "Subsonic cut"}, {pt::kOctTrackingHighHz, "Tracking high"},
      {pt::kOctNoteFloorDbfs, "Note floor"},   {pt::kOctGlideMs, "Pitch glide"},
  };
  for (const auto& [i, name] : names) EXPECT_EQ(rows[i].name, name);
}

TEST(OctaveTracker, detector_plan_follows_the_rate) {
  struct Case {
    float rate;
    std::uint32_t decimation;
    double analysis_hz;
    double antialias_hz;
    std::uint32_t window;
    std::uint32_t hop;
    std::uint32_t max_lag;
  };
  // The decimation divides the rate: 48000 / 16 = 3000 Hz. In these cases the window is 36 ms (108
  // frames at 3000 Hz) and the hop 3.5 ms (10.5, rounded to 11). The longest lag is about 46 ms,
  // which reaches just under 22 Hz. The anti-alias cutoff is 0.28 of the analysis rate, except at
  // 4000 Hz, where that would be 1120 and the result is 920.
  const Case cases[] = {
      {48000.0f, 16, 3000.0, 840.0, 108, 11, 138},
      {44100.0f, 14, 3150.0, 882.0, 113, 11, 145},
      {8000.0f, 2, 4000.0, 920.0, 144, 14, 183},
      {96000.0f, 32, 3000.0, 840.0, 108, 11, 138},
  };
  for (const Case& c : cases) {
    const pt::OctaveDetector d = pt::octave_detector_new(c.rate);
    EXPECT_EQ(d.decimation, c.decimation) << c.rate;
    EXPECT_DOUBLE_EQ(d.analysis_rate_hz, c.analysis_hz) << c.rate;
    EXPECT_NEAR(d.antialias_hz, c.antialias_hz, 1e-9) << c.rate;
    EXPECT_EQ(d.window, c.window) << c.rate;
    EXPECT_EQ(d.hop, c.hop) << c.rate;
    EXPECT_EQ(d.max_lag, c.max_lag) << c.rate;
  }
}

TEST(OctaveTracker, holds_55_hz_within_150_ms) {
  for (float rate : {48000.0f, 44100.0f, 96000.0f}) {
    pt::OctaveTracker t = pt::octave_new(pt::octave_defaults(), rate);
    const auto limit = static_cast<std::size_t>(0.15 * rate);
    const std::size_t held_at = frames_until_held(t, 0.1, 55.0, 0.3, limit);  // -20 dBFS
    ASSERT_GT(held_at, 0u) << rate;
    EXPECT_GE(t.hold.held_clarity, 0.88f) << rate;
    // It stays held and accurate while the note lasts.
    for (std::size_t i = held_at; i < static_cast<std::size_t>(0.5 * rate); ++i) {
      const float x = sine(0.1, 55.0, i, rate);
      pt::octave_process(t, x, x);
      ASSERT_NEAR(t.hold.held_hz, 55.0, 0.3) << rate << " at " << i;
    }
  }
}

TEST(OctaveTracker, voices_sound_one_and_two_octaves_down_and_one_up) {
  auto v = pt::octave_defaults();
  // The dry signal is muted so that the 55 Hz input can serve as the floor for the comparison.
  // Zero colours leave plain sines, and a subsonic cut of 0 keeps the 13.75 Hz voice from being
  // filtered away.
  v[pt::kOctDryLevel] = 0.0;
  v[pt::kOctDownOne] = 1.0;
  v[pt::kOctDownTwo] = 1.0;
  v[pt::kOctUpOne] = 1.0;
  v[pt::kOctSubColor] = 0.0;
  v[pt::kOctUpperColor] = 0.0;
  v[pt::kOctSubsonicCutHz] = 0.0;
  pt::OctaveTracker t = pt::octave_new(v, 48000.0f);
  std::vector<float> out;
  for (std::size_t i = 0; i < 48000; ++i) {
    const float x = sine(0.3, 55.0, i);
    const fx_core::stereo::StereoFrame y = pt::octave_process(t, x, x);
    // The first 200 ms cover detection and attack. The remaining 0.8 s holds whole cycles of the
    // probed tones, 11 at 13.75 Hz and 44 at 55 Hz, so they hardly leak into one another.
    if (i >= 9600) out.push_back(y.left);
  }
  const double p_input = octave_test::power_at(out, 55.0, 48000.0);
  for (double f : {13.75, 27.5, 110.0}) {
    // A factor of 1000 in power is 30 dB.
    EXPECT_GT(octave_test::power_at(out, f, 48000.0), 1000.0 * p_input) << f;
  }
}

TEST(OctaveTracker, refuses_notes_above_the_ceiling_and_below_the_floor) {
  struct Case {
    double freq_hz;
    double amplitude;
    double ceiling_hz;
  };
  const Case cases[] = {
      {300.0, 0.3, 250.0},   // above "Tracking high"
      {55.0, 0.003, 350.0},  // -50 dBFS, under the -48 dBFS note floor
  };
  for (const Case& c : cases) {
    auto v = pt::octave_defaults();
    v[pt::kOctTrackingHighHz] = c.ceiling_hz;
    pt::OctaveTracker t = pt::octave_new(v, 48000.0f);
    for (std::size_t i = 0; i < 48000; ++i) {
      const float x = sine(c.amplitude, c.freq_hz, i);
      const fx_core::stereo::StereoFrame y = pt::octave_process(t, x, x);
      // This also rules out an octave error: 150 Hz, half of the 300 Hz tone, would fit under the
      // 250 Hz ceiling.
      ASSERT_EQ(t.hold.held_hz, 0.0f) << c.freq_hz << " at " << i;
      ASSERT_EQ(y.left, x);  // nothing synthesised: dry level 1 passes exactly
    }
  }
}

TEST(OctaveTracker, a_jump_needs_two_agreeing_analyses_unless_it_is_small) {
  pt::OctaveHold h;
  pt::octave_hold_accept(h, 55.0, 0.95);
  EXPECT_EQ(h.held_hz, 0.0f);  // a new note needs a second analysis
  pt::octave_hold_accept(h, 55.5, 0.95);
  // The two readings differ by under 1 %, so they agree, and the newer one is held rather than
  // their average.
  EXPECT_FLOAT_EQ(h.held_hz, 55.5f);
  pt::octave_hold_accept(h, 55.5 * 1.03, 0.9);  // 3 %: at once
  EXPECT_FLOAT_EQ(h.held_hz, static_cast<float>(55.5 * 1.03));
  EXPECT_FLOAT_EQ(h.held_clarity, 0.9f);
  const float before = h.held_hz;
  // 57.165 Hz times 1.10 is about 62.9 Hz. It is remembered as a candidate while the old note
  // stays, and the next reading of about 63.5 Hz confirms it.
  pt::octave_hold_accept(h, before * 1.10, 0.9);  // 10 %: wait
  EXPECT_EQ(h.held_hz, before);
  pt::octave_hold_accept(h, before * 1.10 * 1.01, 0.9);  // agrees with the previous analysis
  EXPECT_FLOAT_EQ(h.held_hz, static_cast<float>(before * 1.10 * 1.01));
  pt::octave_hold_drop(h);
  EXPECT_EQ(h.held_hz, 0.0f);
  // Dropping also forgets the candidate, so the 80 Hz reading below counts as a first one and is
  // not held.
  EXPECT_FALSE(h.had_pitch);
  pt::octave_hold_accept(h, 80.0, 0.9);
  EXPECT_EQ(h.held_hz, 0.0f);
}

TEST(OctaveTracker, glide_and_fresh_notes) {
  // Glide 0 jumps to the held note.
  auto v = pt::octave_defaults();
  v[pt::kOctGlideMs] = 0.0;
  pt::OctaveTracker t = pt::octave_new(v, 48000.0f);
  ASSERT_GT(frames_until_held(t, 0.2, 55.0, 0.3, 9600), 0u);
  EXPECT_EQ(t.smoothed_hz, static_cast<double>(t.hold.held_hz));

  // With a long glide, a note after the envelope died starts at its own
  // frequency instead of gliding from the last one.
  v[pt::kOctGlideMs] = 140.0;
  v[pt::kOctReleaseMs] = 10.0;
  pt::OctaveTracker g = pt::octave_new(v, 48000.0f);
  ASSERT_GT(frames_until_held(g, 0.2, 55.0, 0.3, 9600), 0u);
  // The short release lets the envelope end at exactly 0 within 200 ms. Only then does the next
  // note count as fresh, which is why the following assertion stops the test otherwise.
  for (int i = 0; i < 9600 && g.amp != 0.0; ++i) pt::octave_process(g, 0.0f, 0.0f);
  ASSERT_EQ(g.amp, 0.0);
  for (std::size_t i = 0; i < 9600 && g.hold.held_hz == 0.0f; ++i) {
    const float x = sine(0.2, 82.0, i);
    pt::octave_process(g, x, x);
  }
  ASSERT_GT(g.hold.held_hz, 0.0f);
  // The loop above ends on the frame where the new note is first held. With a 140 ms glide from
  // about 55 Hz, the smoothed value would still be far from 82 Hz at this point.
  EXPECT_EQ(g.smoothed_hz, static_cast<double>(g.hold.held_hz));
}

TEST(OctaveTracker, silence_passes_exactly_and_subsonic_zero_bypasses_the_high_passes) {
  pt::OctaveTracker t = pt::octave_new(pt::octave_defaults(), 48000.0f);
  for (std::size_t i = 0; i < 4800; ++i) {
    const fx_core::stereo::StereoFrame y = pt::octave_process(t, 0.0f, 0.0f);
    ASSERT_EQ(y.left, 0.0f);
    ASSERT_EQ(y.right, 0.0f);
  }
  // The envelope must be exactly zero, not a tiny residue, after silence.
  EXPECT_EQ(t.level_env, 0.0);

  auto v = pt::octave_defaults();
  v[pt::kOctSubsonicCutHz] = 0.0;
  pt::OctaveTracker s = pt::octave_new(v, 48000.0f);
  EXPECT_EQ(s.subsonic_coef, 0.0f);
  for (std::size_t i = 0; i < 9600; ++i) {
    const float x = sine(0.3, 55.0, i);
    pt::octave_process(s, x, x);
  }
  EXPECT_GT(s.amp, 0.0);
  // The voices are sounding by now, so filter states that are still zero show that the high-pass
  // stages were skipped rather than run with a coefficient of 0.
  EXPECT_EQ(s.subsonic_1, 0.0f);
  EXPECT_EQ(s.subsonic_2, 0.0f);
}

TEST(OctaveTracker, voice_wave_fades_the_fifth_near_the_top) {
  // The phase is given in cycles, so 0.1 is 36 degrees.
  const double t = 0.1;
  const double s = std::sin(2.0 * std::numbers::pi * t);
  const double sin3 = std::sin(6.0 * std::numbers::pi * t);
  const double sin5 = std::sin(10.0 * std::numbers::pi * t);
  EXPECT_NEAR(pt::octave_voice_wave(t, 100.0, 48000.0, 0.0), s, 1e-12);
  EXPECT_NEAR(pt::octave_voice_wave(t, 100.0, 48000.0, 1.0), s + sin3 / 4.0 + 0.1 * sin5, 1e-12);
  // At 4416 Hz the fifth harmonic would lie at 22080 Hz, 0.46 of the sample rate, and is gone. The
  // third at 13248 Hz keeps its full quarter weight.
  EXPECT_NEAR(pt::octave_voice_wave(t, 0.092 * 48000.0, 48000.0, 1.0), s + sin3 / 4.0, 1e-12);
}

TEST(OctaveTracker, non_finite_input_and_reset) {
  pt::OctaveTracker t = pt::octave_new(pt::octave_defaults(), 48000.0f);
  // Kept for the fields whose starting value need not be zero, such as the hop countdown and the
  // gate.
  const pt::OctaveTracker fresh = t;
  for (std::size_t i = 0; i < 9600; ++i) {
    // The first frame is already NaN. One bad sample kept in a filter or a lag sum would spoil
    // later frames, yet a note has to be held by the end.
    const float x = i % 1000 == 0 ? std::numeric_limits<float>::quiet_NaN() : sine(0.3, 55.0, i);
    const fx_core::stereo::StereoFrame y = pt::octave_process(t, x, x);
    ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
  }
  EXPECT_GT(t.hold.held_hz, 0.0f);
  pt::octave_reset(t);
  EXPECT_EQ(t.hold.held_hz, 0.0f);
  EXPECT_EQ(t.amp, 0.0);
  EXPECT_EQ(t.detector.fill, 0u);
  EXPECT_EQ(t.detector.r[40], 0.0);
  EXPECT_EQ(t.detector.hop_countdown, fresh.detector.hop_countdown);
  EXPECT_EQ(t.gate, fresh.gate);
}

// Mono frames against (x, x) frames of a twin through a held note, a
// stereo spell (after which the detector's right filters differ until a
// reset), edge samples and a reset: outputs, the held note and the
// detector's sums identical bit for bit.
TEST(OctaveTracker, mono_frames_equal_the_left_of_equal_stereo_frames) {
  auto v = pt::octave_defaults();
  v[pt::kOctDownTwo] = 0.5;
  v[pt::kOctUpOne] = 0.3;
  pt::OctaveTracker mono = pt::octave_new(v, 48000.0f);
  pt::OctaveTracker twin = mono;
  // Comparing bit patterns tells +0 from -0 and lets equal NaNs match, which float equality would
  // not.
  const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
  // Runs on across the calls for the failure messages only, while the inputs restart from the
  // local index.
  std::size_t frame = 0;
  const auto run_mono = [&](std::size_t frames, auto&& input) {
    for (std::size_t i = 0; i < frames; ++i, ++frame) {
      const float x = input(i);
      const float a = pt::octave_process_mono(mono, x);
      const fx_core::stereo::StereoFrame b = pt::octave_process(twin, x, x);
      ASSERT_EQ(bits(a), bits(b.left)) << frame;
      ASSERT_EQ(mono.hold.held_hz, twin.hold.held_hz) << frame;
    }
    // Equal sums matter beyond equal output, since a difference here could change a later pitch
    // decision.
    EXPECT_EQ(mono.detector.r, twin.detector.r);
  };
  const auto run_stereo = [&](std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i, ++frame) {
      // Other levels and a 40-frame offset make the two channels differ, so the detector's right
      // side can no longer be copied from the left.
      const float l = sine(0.3, 82.4, i), r = sine(0.2, 82.4, i + 40);
      const fx_core::stereo::StereoFrame a = pt::octave_process(mono, l, r);
      const fx_core::stereo::StereoFrame b = pt::octave_process(twin, l, r);
      ASSERT_EQ(bits(a.left), bits(b.left)) << frame;
      ASSERT_EQ(bits(a.right), bits(b.right)) << frame;
    }
  };
  const auto note = [](std::size_t i) { return sine(0.4, 55.0, i); };
  run_mono(9600, note);
  EXPECT_TRUE(mono.detector.right_follows_left);  // the one-channel path ran
  run_stereo(4800);
  // The mono call has to work here although the right filters still carry the stereo spell.
  run_mono(4800, note);
  const float edges[] = {
      0.0f,  1.0f,  -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
      1e30f, 1e-40f};
  // Each edge value lasts 64 frames, which is four analysis frames at a decimation of 16, so it
  // gets past the decimator into the sums.
  run_mono(std::size(edges) * 64, [&](std::size_t i) { return edges[i / 64]; });
  pt::octave_reset(mono);
  pt::octave_reset(twin);
  run_mono(9600, [](std::size_t i) { return sine(0.4, 41.2, i); });
  EXPECT_TRUE(mono.detector.right_follows_left);
  run_stereo(4800);
}

// The detector keeps its lag sums incrementally; they must equal the sums
// taken afresh over the window of the frames it holds: the window's last W
// frames against those j further back (the partners of the frames leaving
// the window are the ones these sums stop counting). Rates whose lag counts
// leave different remainders over the vector width, while the ring is
// still filling, once it has wrapped, and after mono steps.
TEST(OctaveTracker, detector_sums_are_the_window_sums_of_its_frames) {
  for (float rate : {48000.0f, 44100.0f, 8000.0f, 22050.0f}) {
    pt::OctaveDetector d = pt::octave_detector_new(rate);
    const std::uint32_t W = d.window;
    const auto check = [&](std::size_t steps) {
      // Masking wraps the index only because the ring length is a power of two.
      constexpr std::uint32_t kMask = pt::kOctaveRingFrames - 1;
      const auto frame = [&](std::uint32_t k) {  // the k-th newest frame
        // Older frames lie at higher indices, so the ring is filled downwards from the newest
        // frame.
        const std::uint32_t at = (d.newest + k) & kMask;
        return std::array<double, 2>{d.ring_left[at], d.ring_right[at]};
      };
      // A lag needs a partner frame, so with fill frames the largest usable lag is fill - 1. At
      // least one frame must be present, or the unsigned subtraction would wrap.
      const std::uint32_t lags = std::min(d.max_lag, d.fill - 1);
      for (std::uint32_t j = 1; j <= lags; ++j) {
        // Frames counted: the newest min(W, fill - j) against lag j.
        const std::uint32_t n = std::min(W, d.fill - j);
        double r = 0.0, e1 = 0.0, e2 = 0.0;
        for (std::uint32_t k = 0; k < n; ++k) {
          const auto a = frame(k), b = frame(k + j);
          r += a[0] * b[0] + a[1] * b[1];
          e1 += a[0] * a[0] + a[1] * a[1];
          e2 += b[0] * b[0] + b[1] * b[1];
        }
        // Adding and removing terms rounds differently from a new sum, so the tolerance grows with
        // the energy. The small constant keeps it above zero for silence.
        const double scale = 1e-9 * (e1 + e2) + 1e-18;
        ASSERT_NEAR(d.r[j], r, scale) << rate << " Hz, lag " << j << " after " << steps;
        ASSERT_NEAR(d.e1[j], e1, scale) << rate << " Hz, lag " << j << " after " << steps;
        ASSERT_NEAR(d.e2[j], e2, scale) << rate << " Hz, lag " << j << " after " << steps;
      }
    };
    std::size_t step = 0;
    const auto run = [&](std::size_t frames, bool mono) {
      for (std::size_t i = 0; i < frames; ++i, ++step) {
        // Different tones on each side make a channel that is left out or counted twice visible in
        // the sums. The step count continues across runs, so the tones stay continuous.
        const double l = sine(0.4, 61.0, step, rate) + 0.1 * sine(1.0, 347.0, step, rate);
        const double r = sine(0.3, 97.0, step + 11, rate);
        if (mono) {
          pt::octave_detector_step_mono(d, l, 500.0);
        } else {
          pt::octave_detector_step(d, l, r, 500.0);
        }
      }
      check(step);
    };
    // The runs are given in input frames, so analysis frames are multiplied by the decimation.
    const auto decimated = static_cast<std::size_t>(d.decimation);
    run(decimated * (W / 2), false);                    // filling, no frame left yet
    run(decimated * (W + d.max_lag), false);            // frames leaving the window
    run(decimated * 3 * pt::kOctaveRingFrames, false);  // the ring has wrapped
    run(decimated * 2 * pt::kOctaveRingFrames, true);
  }
}

TEST(OctaveTracker, set_process_and_reset_do_not_allocate) {
  auto v = pt::octave_defaults();
  pt::OctaveTracker t = pt::octave_new(v, 48000.0f);
  // Counting starts here, after the vector and the tracker exist, since building them may
  // allocate.
  test_support::AllocGuard guard;
  for (std::size_t i = 0; i < 9600; ++i) {
    // The cutoff and attack change from frame to frame, so the setter has real work to do instead
    // of meeting unchanged values.
    v[pt::kOctVoiceCutoffHz] = 2000.0 + static_cast<double>(i % 5);
    v[pt::kOctAttackMs] = 5.0 + static_cast<double>(i % 3);
    pt::octave_set_params(t, v);
    const float x = sine(0.3, 55.0, i);
    pt::octave_process(t, x, x);
    pt::octave_process_mono(t, x);
  }
  pt::octave_reset(t);
  EXPECT_EQ(guard.total(), 0u);
}

}  // namespace
