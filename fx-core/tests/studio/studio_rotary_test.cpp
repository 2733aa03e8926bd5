/*
 * Drives the rotary speaker from its memory layout up to complete stereo output, comparing results
 * with hand-computed geometry, speeds and levels. The layout and geometry functions are tested
 * alone first, the latter on a hand-built rotor whose direction histories hold one fixed angle.
 * The remaining tests build a RotarySpeaker, feed it noise, silence or sines one frame at a time,
 * and read back its delays, rotor phase and speed, microphone positions or output. In those
 * readings index 0 of the delays is the drum and index 1 the horn, while channel 0 is left. Speeds
 * and filters need time to settle, so several tests run the speaker before they measure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "fx-core/studio/rotary_speaker.hpp"
#include "fx-core/tests/time_space_test_util.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::studio {
namespace {

constexpr float kRate = 48000.0f;
// Converts metres to samples at 48 kHz: about 139.94 samples per metre with sound at 343 m/s.
constexpr double kSamplesPerM = 48000.0 / 343.0;

TEST(StudioRotaryLayout, four_histories_for_the_longest_path) {
  const auto layout = rotary_speaker_layout(kRate);
  ASSERT_TRUE(layout.has_value());
  // (0.17 + 2.4) / 343 s = 7.49271137 ms: 359.65 samples, rounded up, plus 3.
  EXPECT_EQ(layout->lengths, (std::vector<std::uint64_t>(4, 363)));
}

// A rotor standing still at `angle` radians.
RotaryRotor still_rotor(double radius, double floor, double angle) {
  // Both histories have the 363 entries of the 48 kHz layout and are filled completely below, so a
  // read at whatever delay the geometry works out finds the same direction. With a partly filled
  // history the result would depend on how far back the read reaches.
  RotaryRotor r{history::alloc_history(363), history::alloc_history(363)};
  r.radius_m = radius;
  r.directivity_floor = floor;
  r.angle_factor = 2.0 * std::numbers::pi;
  r.phase_offset = 0.0;
  for (int i = 0; i < 363; ++i) {
    history::history_write(r.cos_history, static_cast<float>(std::cos(angle)));
    history::history_write(r.sin_history, static_cast<float>(std::sin(angle)));
  }
  return r;
}

TEST(StudioRotaryGeometry, distance_and_directivity_follow_the_rotor_direction) {
  const double a = 0.62, k = kSamplesPerM;
  struct Case {
    double radius, floor, angle;
    double want_distance_m, want_factor;
  };
  // At a quarter turn the rotor sits at (0, 0.17) and the microphone at (0.62, 0), so the path is
  // the hypotenuse, about 0.643 m. The cosine between the rotor's direction and the line to the
  // microphone is -0.17 / 0.643 = -0.264, which maps to 0.368. Squared and scaled into the range
  // above the floor, this gives 0.76 * 0.135 + 0.24 = 0.343.
  const double side = std::sqrt(0.17 * 0.17 + a * a);
  const double side_dir = (-0.17 / side + 1.0) * 0.5;
  const Case cases[] = {
      {0.17, 0.24, 0.0, a - 0.17, 1.0},                // facing the microphone
      {0.17, 0.24, std::numbers::pi, a + 0.17, 0.24},  // facing away: the floor
      {0.14, 0.62, std::numbers::pi, a + 0.14, 0.62},
      {0.17, 0.24, 0.5 * std::numbers::pi, side, 0.76 * side_dir * side_dir + 0.24},
  };
  for (const auto& c : cases) {
    const auto g = rotary_geometry(still_rotor(c.radius, c.floor, c.angle), {1.0, 0.0}, a, k);
    EXPECT_NEAR(g.delay_samples, c.want_distance_m * k, 1e-4) << c.angle;
    EXPECT_NEAR(g.directivity, c.want_factor, 1e-6) << c.angle;
  }
}

// Takes a plain function pointer, so the lambdas passed in can't capture anything. The edit starts
// from default settings, and fields it leaves alone keep their defaults.
RotarySpeakerSettings with(void (*edit)(RotarySpeakerSettings&)) {
  RotarySpeakerSettings s;
  edit(s);
  return s;
}

TEST(StudioRotary, doppler_zero_keeps_the_nominal_delay_and_one_swings_it_by_the_radius) {
  RotarySpeaker still(kRate, with([](RotarySpeakerSettings& s) { s.doppler = 0.0; }));
  RotarySpeaker moving(kRate, with([](RotarySpeakerSettings& s) { s.rotor_speed = 1.0; }));
  const double nominal = 0.62 * kSamplesPerM;
  EXPECT_NEAR(nominal, 86.8, 0.05);
  const auto in = time_space_test::noise(48000, 1, 0.5f);
  double horn_min = 1e9, horn_max = 0.0;
  // One second at the fast speed is several horn turns, so the running minimum and maximum both
  // reach their extremes. The expected swing is from 0.45 m to 0.79 m, or about 63.0 to 110.6
  // samples.
  for (std::size_t i = 0; i < in.size(); ++i) {
    still.process(in[i], in[i]);
    moving.process(in[i], in[i]);
    for (std::size_t ch = 0; ch < 2; ++ch) {
      // Compared exactly: with doppler at 0 the rotor position must not enter the delay at all,
      // not even as a rounding error.
      ASSERT_EQ(still.last_delays(ch)[0], nominal);
      ASSERT_EQ(still.last_delays(ch)[1], nominal);
      horn_min = std::min(horn_min, moving.last_delays(ch)[1]);
      horn_max = std::max(horn_max, moving.last_delays(ch)[1]);
    }
  }
  EXPECT_NEAR(horn_min, (0.62 - 0.17) * kSamplesPerM, 0.05);
  EXPECT_NEAR(horn_max, (0.62 + 0.17) * kSamplesPerM, 0.05);
}

TEST(StudioRotary, rotors_glide_between_speeds_in_their_own_times) {
  RotarySpeakerSettings s;  // slow, at speed from the start
  RotarySpeaker r(kRate, s);
  EXPECT_EQ(r.horn().speed_hz, 0.88);
  EXPECT_EQ(r.drum().speed_hz, 0.68);
  EXPECT_EQ(r.horn().phase, 0.0);

  // Fast: 90 % of the change within the acceleration time.
  s.rotor_speed = 1.0;
  r.set_params(s);
  // 270 ms at 48 samples per ms. The horn has then covered 90 % of the way from 0.88 to 6.65 Hz
  // and stands at 6.073 Hz.
  for (int i = 0; i < 270 * 48; ++i) r.process(0.0f, 0.0f);
  EXPECT_NEAR(r.horn().speed_hz, 6.65 - 0.1 * (6.65 - 0.88), 1e-6);
  // Carries on from the horn's 270 ms, so the drum is read 1250 ms after the change, not 1250 ms
  // after the horn check. It should be at 5.423 Hz.
  for (int i = 270 * 48; i < 1250 * 48; ++i) r.process(0.0f, 0.0f);
  EXPECT_NEAR(r.drum().speed_hz, 5.95 - 0.1 * (5.95 - 0.68), 1e-6);

  // Stop: both brake toward 0 with their deceleration times.
  RotarySpeaker stopping(kRate, RotarySpeakerSettings{});
  s.rotor_speed = 2.0;
  stopping.set_params(s);
  // Braking has its own times: after 480 ms the horn is down to a tenth of 0.88 Hz, and after 1900
  // ms in total the drum is down to a tenth of 0.68 Hz.
  for (int i = 0; i < 480 * 48; ++i) stopping.process(0.0f, 0.0f);
  EXPECT_NEAR(stopping.horn().speed_hz, 0.088, 1e-6);
  for (int i = 480 * 48; i < 1900 * 48; ++i) stopping.process(0.0f, 0.0f);
  EXPECT_NEAR(stopping.drum().speed_hz, 0.068, 1e-6);
}

TEST(StudioRotary, stopped_rotors_come_to_rest_with_a_static_sound) {
  RotarySpeaker r(8000.0f, with([](RotarySpeakerSettings& s) { s.rotor_speed = 2.0; }));
  EXPECT_EQ(r.drum().speed_hz, 0.0);  // built stopped: at rest at once
  RotarySpeaker braking(8000.0f, RotarySpeakerSettings{});
  braking.set_params(with([](RotarySpeakerSettings& s) { s.rotor_speed = 2.0; }));
  // 20 seconds at 8 kHz. A drum that only lost nine tenths of its speed every 1.9 s would still
  // turn at about 2e-11 Hz, so the exact zeros below need the speed to be set to 0 once it is
  // small enough.
  for (int i = 0; i < 160000; ++i) braking.process(0.0f, 0.0f);
  EXPECT_EQ(braking.horn().speed_hz, 0.0);
  EXPECT_EQ(braking.drum().speed_hz, 0.0);
  // At rest the delays no longer move.
  const auto in = time_space_test::noise(2000, 3, 0.5f);
  braking.process(in[0], in[0]);
  const auto first = braking.last_delays(0);
  for (std::size_t i = 1; i < in.size(); ++i) {
    braking.process(in[i], in[i]);
    ASSERT_EQ(braking.last_delays(0), first);
  }
}

// Needs at least one sample, since an empty vector would divide zero by zero.
double rms(const std::vector<float>& v) {
  double e = 0.0;
  for (float x : v) e += double(x) * x;
  return std::sqrt(e / double(v.size()));
}

TEST(StudioRotary, balance_silences_one_rotor_path) {
  struct Case {
    double freq_hz, balance;
    bool audible;
  };
  // 100 Hz lives in the drum band, 6 kHz in the horn band (crossover 800 Hz).
  const Case cases[] = {{100.0, -1.0, true}, {100.0, 1.0, false}, {6000.0, 1.0, true}, {6000.0, -1.0, false}};
  // Each tone sits about three octaves from the crossover, so turning the balance fully to the
  // other rotor leaves just what leaks through the band split. That is why the silent cases are
  // held to -50 dB instead of exact zero.
  for (const auto& c : cases) {
    RotarySpeakerSettings s;
    s.balance = c.balance;
    RotarySpeaker r(kRate, s);
    std::vector<float> out;
    for (int i = 0; i < 24000; ++i) {
      const auto x = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * c.freq_hz * i / kRate));
      const float y = r.process(x, x).left;
      // The first 250 ms are dropped so that the filters and delay lines have settled. The rest
      // holds whole cycles of both tones, 25 at 100 Hz and 1500 at 6 kHz.
      if (i >= 12000) out.push_back(y);
    }
    // Level relative to the input sine, whose rms is 0.5 / sqrt(2). The tiny addend keeps the
    // logarithm finite for a silent output, which then reads -240 dB.
    const double level_db = 20.0 * std::log10(rms(out) / (0.5 / std::sqrt(2.0)) + 1e-12);
    if (c.audible) {
      EXPECT_GT(level_db, -12.0) << c.freq_hz << " " << c.balance;
    } else {
      EXPECT_LT(level_db, -50.0) << c.freq_hz << " " << c.balance;
    }
  }
}

TEST(StudioRotary, dry_wet_zero_returns_the_input_while_the_rotors_turn) {
  RotarySpeaker r(kRate, with([](RotarySpeakerSettings& s) { s.dry_wet = 0.0; }));
  const auto l = time_space_test::noise(5000, 4), rr = time_space_test::noise(5000, 5);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const auto y = r.process(l[i], rr[i]);
    ASSERT_EQ(y.left, l[i]);
    ASSERT_EQ(y.right, rr[i]);
  }
  // A dry output must not freeze the rotors. Phase counts turns, and 5000 samples at 0.88 Hz make
  // about 0.092 of one, so no wrap has to be allowed for.
  EXPECT_NEAR(r.horn().phase, 5000.0 * 0.88 / kRate, 1e-9);
}

TEST(StudioRotary, microphones_sit_at_half_the_angle_either_side) {
  RotarySpeaker r(kRate, RotarySpeakerSettings{});  // 100 degrees
  const double h = 50.0 * std::numbers::pi / 180.0;
  // The first coordinate is the same for both microphones, and the sign of the second separates
  // them, with channel 0 on the negative side.
  EXPECT_NEAR(r.mic(0)[0], std::cos(h), 1e-15);
  EXPECT_NEAR(r.mic(0)[1], -std::sin(h), 1e-15);
  EXPECT_NEAR(r.mic(1)[1], std::sin(h), 1e-15);
}

TEST(StudioRotary, reset_restores_the_fresh_state_and_nothing_allocates) {
  const auto l = time_space_test::noise(30000, 6), rr = time_space_test::noise(30000, 7);
  RotarySpeakerSettings fast;
  fast.rotor_speed = 1.0;
  // The largest microphone distance that the layout test allows for, so the longest delays are
  // exercised while allocations are watched.
  fast.mic_distance_m = 2.4;
  fast.mic_angle_deg = 180.0;
  fast.crossover_hz = 2400.0;
  RotarySpeaker fresh(96000.0f, RotarySpeakerSettings{}), used(96000.0f, RotarySpeakerSettings{});
  EXPECT_REALTIME_SAFE({
    for (std::size_t i = 0; i < l.size(); ++i) {
      // Settings are applied on every sample, with a jump back to the defaults halfway, so the
      // guard covers parameter changes as well as processing.
      used.set_params(i < 15000 ? fast : RotarySpeakerSettings{});
      used.process(l[i], rr[i]);
    }
    used.reset();
  });
  EXPECT_EQ(used.horn().phase, 0.0);
  // The reset puts the horn at the speed of the settings now in force, instead of letting it glide
  // there from wherever it was.
  EXPECT_EQ(used.horn().speed_hz, 0.88);
  // The reset speaker and the untouched one get the same input and must match sample for sample.
  // Anything left over in a delay line, filter or rotor would make them differ.
  for (std::size_t i = 0; i < l.size(); ++i) {
    const auto a = fresh.process(l[i], rr[i]), b = used.process(l[i], rr[i]);
    ASSERT_EQ(a.left, b.left) << i;
    ASSERT_EQ(a.right, b.right) << i;
    ASSERT_TRUE(std::isfinite(a.left));
  }
}

}  // namespace
}  // namespace fx_core::studio

namespace fx_core::studio {
namespace {

TEST(StudioRotary, directivity_blends_the_rotor_facing_gain) {
  // Stopped from the start: the drum points along -y, so with the mics at
  // +-90 degrees it faces the left one and turns its back on the right one.
  // Only the drum sounds and the delays sit still (no Doppler).
  auto right_over_left = [](double directivity) {
    RotarySpeakerSettings s;
    s.rotor_speed = 2.0;
    s.balance = -1.0;
    s.doppler = 0.0;
    s.mic_angle_deg = 180.0;
    s.directivity = directivity;
    RotarySpeaker r(48000.0f, s);
    double el = 0.0, er = 0.0;
    for (int i = 0; i < 24000; ++i) {
      const auto x = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 100.0 * i / 48000.0));
      const auto y = r.process(x, x);
      if (i >= 12000) {
        el += double(y.left) * y.left;
        er += double(y.right) * y.right;
      }
    }
    // The root of the energy ratio is an amplitude ratio, so the input level cancels out.
    return std::sqrt(er / el);
  };
  // Here 0.62 is the microphone distance in metres. The 0.62 in the directivity 1 check below is
  // the drum's gain floor, equal by coincidence, so changing one must not change the other.
  const double a = 0.62, radius = 0.14;
  const double distance_ratio = (a - radius) / (a + radius);  // inverse-distance gains N/T
  EXPECT_NEAR(right_over_left(0.0), distance_ratio, 1e-3);
  EXPECT_NEAR(right_over_left(1.0), 0.62 * distance_ratio, 1e-3);
  // Half directivity lies midway between no effect and the floor: 1 - 0.5 * (1 - 0.62) = 0.81. The
  // distance ratio is 0.48 / 0.76 = 0.632, so the right side is expected at about 0.512 of the
  // left.
  EXPECT_NEAR(right_over_left(0.5), 0.81 * distance_ratio, 1e-3);
}

}  // namespace
}  // namespace fx_core::studio
