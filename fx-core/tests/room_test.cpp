/*
 * Tests the two room reverbs, plain and acoustic, which share the RoomReverb type, the layout and
 * the process and reset calls but have their own parameter arrays, constructors and setters. A
 * test takes the default array, changes entries by index constant, builds a room through the
 * helpers and drives it frame by frame. Some tests judge the output, such as the measured decay or
 * the first arrival of an impulse, while others read gains, fades and envelopes straight from the
 * room's fields. After construction, new values reach a room only when the whole array is passed
 * to the setter that fits its kind.
 */
#include "fx-core/reverb/room.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "fx-core/graph/descriptors.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace rv = fx_core::reverb;
namespace gr = fx_core::graph;

namespace {

rv::RoomReverb make_room(const std::array<double, rv::kRoomParamCount>& p, float rate = 48000.0f) {
  return rv::room_new(rv::room_layout(rate).value(), p);
}
rv::RoomReverb make_acoustic(const std::array<double, rv::kAcousticRoomParamCount>& p, float rate = 48000.0f) {
  return rv::acoustic_room_new(rv::room_layout(rate).value(), p);
}

// RT60 from the backward-integrated energy of the impulse response (the
// fit runs from -5 dB to -25 dB and is extrapolated to 60 dB).
double measured_rt60_s(rv::RoomReverb& room, std::size_t frames, double rate) {
  // Feeds one impulse to both channels and adds the energies of the two outputs. The room must be
  // freshly built, since leftover sound would count as part of the response.
  std::vector<double> energy(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const fx_core::stereo::StereoFrame y = rv::room_process(room, i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f);
    energy[i] = static_cast<double>(y.left) * y.left + static_cast<double>(y.right) * y.right;
  }
  // Entry i holds the energy from frame i to the end, which falls steadily where the raw response
  // jumps about. The extra last entry is the zero that the backward sum starts from.
  std::vector<double> backward(frames + 1, 0.0);
  for (std::size_t i = frames; i-- > 0;) backward[i] = backward[i + 1] + energy[i];
  const auto db = [&](std::size_t i) { return 10.0 * std::log10(backward[i] / backward[0]); };
  // The first frames at or below -5 dB and -25 dB mark the 20 dB stretch. For a silent response
  // the level is 0 / 0, a NaN that fails both comparisons, so the result is 0.
  std::size_t i5 = 0, i25 = 0;
  while (i5 < frames && db(i5) > -5.0) ++i5;
  i25 = i5;
  while (i25 < frames && db(i25) > -25.0) ++i25;
  // The decay is taken from these two crossing points: 20 dB in 0.7 s gives 3 x 0.7 = 2.1 s for 60
  // dB.
  return 3.0 * static_cast<double>(i25 - i5) / rate;
}

// The index constants address both the parameter arrays and the descriptor tables, so reordering
// either side alone would send values to the wrong parameter. The names checked here pin the
// positions.
TEST(Room, parameter_positions_match_the_descriptor_table) {
  const auto room = gr::static_param_descriptors(gr::GraphNodeKind::of(gr::NodeCode::Room));
  // The size check is an ASSERT because the lines after it index into the table.
  ASSERT_EQ(room.size(), rv::kRoomParamCount);
  EXPECT_EQ(room[rv::kRoomDecayS].name, "Decay time (RT60)");
  EXPECT_EQ(room[rv::kRoomHighCutHz].name, "Wet high cut");
  EXPECT_EQ(room[rv::kRoomModDepthMs].name, "Modulation depth");
  const auto ac = gr::static_param_descriptors(gr::GraphNodeKind::of(gr::NodeCode::AcousticRoom));
  ASSERT_EQ(ac.size(), rv::kAcousticRoomParamCount);
  const std::pair<std::size_t, std::string_view> names[] = {
      {rv::kAcMidDecayS, "Mid decay (RT60)"},
      {rv::kAcReflectionWidth, "Reflection width"},
      {rv::kAcTailWidth, "Tail width"},
      {rv::kAcBassCrossoverHz, "Bass crossover"},
      {rv::kAcTrebleCrossoverHz, "Treble crossover"},
      {rv::kAcDuckRecoveryMs, "Ducking recovery"},
  };
  for (const auto& [i, name] : names) EXPECT_EQ(ac[i].name, name);
}

TEST(Room, layout_holds_the_longest_reads) {
  const auto layout = rv::room_layout(48000.0f).value();
  ASSERT_EQ(layout.lengths.size(), rv::kRoomHistoryCount);
  // These lengths are the longest delay in samples, rounded up, plus 3. For 54.6 ms at 48 kHz that
  // is 2620.8, so 2621 + 3 = 2624.
  EXPECT_EQ(layout.lengths[0], 12003u);  // 250 ms
  EXPECT_EQ(layout.lengths[2], 2624u);   // 54.6 ms
  EXPECT_EQ(layout.lengths[3], 3047u);   // 63.4 ms
  EXPECT_EQ(layout.lengths[4], 114u);    // 2.31 ms diffuser
  EXPECT_EQ(layout.lengths[17], 6146u);  // 2 x 62.98 + 2 = 127.96 ms, plus 3
  EXPECT_EQ(layout.storage().allocations, 18u);

  // Size 2 with 2 ms of modulation reads the longest line 127.96 ms back;
  // at every rate every read stays inside its history.
  for (float rate : {8000.0f, 44100.0f, 48000.0f, 384000.0f}) {
    auto p = rv::room_defaults();
    p[rv::kRoomSize] = 2.0;
    p[rv::kRoomModDepthMs] = 2.0;
    p[rv::kRoomModRateHz] = 4.0;
    p[rv::kRoomPredelayMs] = 250.0;
    rv::RoomReverb room = make_room(p, rate);
    auto a = rv::acoustic_room_defaults();
    a[rv::kAcSize] = 2.0;
    a[rv::kAcModDepthMs] = 2.0;
    a[rv::kAcModRateHz] = 4.0;
    a[rv::kAcPredelayMs] = 250.0;
    rv::RoomReverb ac = make_acoustic(a, rate);
    // No output is compared here; the run itself exercises the longest reads.
    for (int i = 0; i < 4000; ++i) {
      rv::room_process(room, 0.5f, -0.5f);
      rv::room_process(ac, 0.5f, -0.5f);
    }
  }
}

TEST(Room, dry_mix_zero_passes_the_input_exactly) {
  auto p = rv::room_defaults();
  p[rv::kRoomDryWet] = 0.0;
  rv::RoomReverb room = make_room(p);
  auto a = rv::acoustic_room_defaults();
  a[rv::kAcDryWet] = 0.0;
  rv::RoomReverb ac = make_acoustic(a);
  for (int i = 0; i < 3000; ++i) {
    // The two channels get unrelated signals, so a leak from one side to the other would break the
    // exact match.
    const float l = static_cast<float>(std::sin(0.01 * i)), r = static_cast<float>(std::cos(0.023 * i));
    const fx_core::stereo::StereoFrame y = rv::room_process(room, l, r);
    const fx_core::stereo::StereoFrame z = rv::room_process(ac, l, r);
    ASSERT_EQ(y.left, l);
    ASSERT_EQ(y.right, r);
    ASSERT_EQ(z.left, l);
    ASSERT_EQ(z.right, r);
  }
}

TEST(Room, decay_gains_follow_the_rt60) {
  const rv::RoomReverb room = make_room(rv::room_defaults());
  // A line of t seconds needs the gain 10^(-3t / T) to lose 60 dB in T seconds. The sum of the two
  // fields is the gain for the full 2.1 s, about 0.932 for 21.48 ms; gain_b alone is the gain for
  // 0.48 of that time, about 0.863.
  EXPECT_NEAR(room.gain_b[0] + room.gain_a_minus_b[0], std::pow(10.0, -3.0 * 0.02148 / 2.1), 1e-6);
  EXPECT_NEAR(room.gain_b[0], std::pow(10.0, -3.0 * 0.02148 / (2.1 * 0.48)), 1e-6);
  const rv::RoomReverb ac = make_acoustic(rv::acoustic_room_defaults());
  // In the acoustic room the gains follow the line length in whole samples: 21.48 ms at size 0.92
  // is 948.56 samples, so 949 is used. Without the rounding the expected gains would be slightly
  // off.
  const double n = std::round(21.48 * 0.92 * 48.0);
  EXPECT_NEAR(ac.gain_mid[0], std::pow(10.0, -3.0 * n / 48000.0 / 1.5), 1e-6);
  EXPECT_NEAR(ac.gain_bass[0], std::pow(10.0, -3.0 * n / 48000.0 / (1.5 * 0.82)), 1e-6);
  EXPECT_NEAR(ac.gain_treble[0], std::pow(10.0, -3.0 * n / 48000.0 / (1.5 * 0.55)), 1e-6);
}

TEST(Room, measured_decay_matches_the_setting) {
  struct Case {
    bool acoustic;
    double rt60_s;
    double size;
  };
  // The sizes differ from 1 in two cases because the gains must make up for longer or shorter
  // lines: the decay time has to stay as set whatever the size.
  for (const Case& c : {Case{false, 2.1, 1.0}, Case{false, 0.6, 1.6}, Case{true, 1.5, 0.92}}) {
    rv::RoomReverb room;
    if (!c.acoustic) {
      auto p = rv::room_defaults();
      p[rv::kRoomDryWet] = 1.0;
      p[rv::kRoomEarlyLate] = 1.0;
      p[rv::kRoomHighRatio] = 1.0;  // one decay for every band
      p[rv::kRoomLowCutHz] = 0.0;
      p[rv::kRoomDecayS] = c.rt60_s;
      p[rv::kRoomSize] = c.size;
      room = make_room(p);
    } else {
      auto a = rv::acoustic_room_defaults();
      a[rv::kAcDryWet] = 1.0;
      a[rv::kAcEarlyLate] = 1.0;
      // With both band ratios at 1 and no ducking, the response has a single decay that does not
      // depend on the input level.
      a[rv::kAcBassRatio] = 1.0;
      a[rv::kAcTrebleRatio] = 1.0;
      a[rv::kAcLowCutHz] = 0.0;
      a[rv::kAcDuckDepthDb] = 0.0;
      a[rv::kAcMidDecayS] = c.rt60_s;
      a[rv::kAcSize] = c.size;
      room = make_acoustic(a);
    }
    // The response must run well past the -25 dB point, which a decay of 2.1 s reaches after about
    // 0.875 s. That case gets 0.9 x 2.1 + 0.3 = 2.19 s, just under the cap of 2.2 s.
    const auto frames = static_cast<std::size_t>(48000.0 * std::min(0.9 * c.rt60_s + 0.3, 2.2));
    const double rt60 = measured_rt60_s(room, frames, 48000.0);
    EXPECT_NEAR(rt60, c.rt60_s, 0.2 * c.rt60_s) << c.acoustic << " " << c.rt60_s;
  }
}

TEST(Room, impulse_reaches_the_wet_output_first_through_the_first_left_tap) {
  auto p = rv::room_defaults();
  p[rv::kRoomDryWet] = 1.0;
  rv::RoomReverb room = make_room(p);
  // Zero stands for "not found yet", which works because the predelay keeps the wet output silent
  // at frame 0.
  std::size_t first_left = 0, first_right = 0;
  for (std::size_t i = 0; i < 4800 && (first_left == 0 || first_right == 0); ++i) {
    const fx_core::stereo::StereoFrame y = rv::room_process(room, i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f);
    if (first_left == 0 && y.left != 0.0f) first_left = i;
    if (first_right == 0 && y.right != 0.0f) first_right = i;
  }
  // Predelay 16 ms plus the 3.7 ms tap = 945.6 frames; the cubic read
  // reaches up to two samples ahead of the tap.
  EXPECT_GE(first_left, 943u);
  EXPECT_LE(first_left, 946u);
  // The right channel's first tap is at 4.9 ms, so its sound starts near frame 1003.2, about 58
  // frames after the left.
  EXPECT_NEAR(static_cast<double>(first_right), (16.0 + 4.9) * 48.0, 2.5);
}

TEST(Room, predelay_jumps_slew_in_the_room_and_crossfade_in_the_acoustic_room) {
  auto p = rv::room_defaults();
  rv::RoomReverb room = make_room(p);
  p[rv::kRoomPredelayMs] = 250.0;
  rv::room_set_params(room, p);
  // The plain room moves its predelay by 0.45 samples per frame, so the 11232 samples from 16 ms
  // to 250 ms take 24960 frames. The loop stops one frame short to show that the target is reached
  // on the last frame and not before.
  const auto frames = static_cast<std::size_t>(std::ceil((250.0 - 16.0) * 48.0 / 0.45));  // 24960
  for (std::size_t i = 0; i + 1 < frames; ++i) rv::room_process(room, 0.1f, 0.1f);
  EXPECT_LT(room.predelay_samples, 250.0 * 48.0);
  rv::room_process(room, 0.1f, 0.1f);
  EXPECT_DOUBLE_EQ(room.predelay_samples, 250.0 * 48.0);

  auto a = rv::acoustic_room_defaults();
  rv::RoomReverb ac = make_acoustic(a);
  a[rv::kAcPredelayMs] = 250.0;
  rv::acoustic_room_set_params(ac, a);
  // The acoustic room takes the new delay of 12000 samples as current from the first frame on and
  // blends over to it; 1152 frames are 24 ms at 48 kHz.
  for (int i = 0; i < 1152; ++i) {
    rv::room_process(ac, 0.1f, 0.1f);
    ASSERT_EQ(ac.predelay_fade.current, 250.0 * 48.0);
  }
  EXPECT_FALSE(ac.predelay_fade.running());  // done within 24 ms
}

TEST(Room, acoustic_ducking_follows_the_input_level) {
  auto a = rv::acoustic_room_defaults();
  rv::RoomReverb ac = make_acoustic(a);
  // The NaN on the right must not spoil the envelope, which still settles near 0.889 from the
  // full-scale left channel.
  for (int i = 0; i < 4800; ++i) rv::room_process(ac, 1.0f, std::numeric_limits<float>::quiet_NaN());
  EXPECT_NEAR(ac.duck_env, 1.0f / 1.125f, 1e-4f);
  // The factor is the depth as a linear gain minus 1: the default 4 dB gives about 0.585, and 12
  // dB gives about 2.98. The second value is checked without processing a frame, so the setter
  // itself must update it.
  EXPECT_NEAR(ac.duck_factor, std::pow(10.0, 4.0 / 20.0) - 1.0, 1e-6);
  a[rv::kAcDuckDepthDb] = 12.0;
  rv::acoustic_room_set_params(ac, a);
  EXPECT_NEAR(ac.duck_factor, std::pow(10.0, 12.0 / 20.0) - 1.0, 1e-6);
}

TEST(Room, acoustic_parameters_on_a_plain_room_are_fatal) {
  rv::RoomReverb room = make_room(rv::room_defaults());
  const auto a = rv::acoustic_room_defaults();
  // The call runs in a child process, which must die with a message containing "acoustic room";
  // the room in this process is left as it was.
  EXPECT_DEATH(rv::acoustic_room_set_params(room, a), "acoustic room");
}

TEST(Room, non_finite_input_recovers_and_reset_restarts_exactly) {
  for (bool acoustic : {false, true}) {
    rv::RoomReverb room = acoustic ? make_acoustic(rv::acoustic_room_defaults()) : make_room(rv::room_defaults());
    // Copied before any frame is processed, so it keeps the starting state. The comparison relies
    // on copies having their own delay memory.
    const rv::RoomReverb fresh = room;
    for (int i = 0; i < 2000; ++i) {
      // Every hundredth frame, starting with the first, sends infinities of opposite sign into the
      // two channels. One non-finite value kept in the feedback loop would spoil the frames that
      // follow.
      const float x = i % 100 == 0 ? std::numeric_limits<float>::infinity() : static_cast<float>(std::sin(0.05 * i));
      const fx_core::stereo::StereoFrame y = rv::room_process(room, x, -x);
      ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
    }
    rv::room_reset(room);
    rv::RoomReverb again = fresh;
    for (int i = 0; i < 3000; ++i) {
      const float x = static_cast<float>(std::sin(0.03 * i));
      const fx_core::stereo::StereoFrame a = rv::room_process(room, x, 0.5f * x);
      // Exact equality over 3000 frames shows that reset clears the whole state; a small remainder
      // in a delay line, filter or modulation phase would make the two outputs differ.
      const fx_core::stereo::StereoFrame b = rv::room_process(again, x, 0.5f * x);
      ASSERT_EQ(a.left, b.left) << acoustic << " " << i;
      ASSERT_EQ(a.right, b.right) << acoustic << " " << i;
    }
  }
}

TEST(Room, set_process_and_reset_do_not_allocate) {
  auto p = rv::room_defaults();
  auto a = rv::acoustic_room_defaults();
  rv::RoomReverb room = make_room(p);
  rv::RoomReverb ac = make_acoustic(a);
  // Both rooms are built before the guard starts, so only setting, processing and reset are
  // counted.
  test_support::AllocGuard guard;
  for (int i = 0; i < 3000; ++i) {
    // The size steps through 1.000 to 1.049 and changes on every frame, so new targets keep
    // arriving while earlier changes may still be under way.
    p[rv::kRoomSize] = 1.0 + 0.001 * (i % 50);
    a[rv::kAcDuckRecoveryMs] = 200.0 + i % 7;
    rv::room_set_params(room, p);
    rv::acoustic_room_set_params(ac, a);
    rv::room_process(room, 0.3f, -0.2f);
    rv::room_process(ac, 0.3f, -0.2f);
  }
  rv::room_reset(room);
  rv::room_reset(ac);
  EXPECT_EQ(guard.total(), 0u);
}

}  // namespace
