/*
 * Runs noise and sine signals through a stereo imager and compares the output with plain mid/side
 * arithmetic, with the computed response curve and with the same processing done in blocks. An
 * imager is built from eight values in the order listed above kNeutral, and frames must be fed in
 * time order because its filters and parameter ramps carry state from one frame to the next.
 * side_gain_db links the two views of the filters: it measures the level that the response
 * function predicts. Other tests cover how raw values become settings and what happens to NaN,
 * infinite and very large samples.
 */
#include "fx-core/stereo/imager.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <span>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "tools/test-support/alloc_guard.hpp"

namespace st = fx_core::stereo;

namespace {

using Values = std::array<double, 8>;
// width, bass mono Hz, slope, mid trim dB, shelf Hz, shelf dB, monitor, output trim dB
constexpr Values kNeutral = {1.0, 0.0, 0.0, 0.0, 3500.0, 0.0, 0.0, 0.0};

std::vector<std::array<float, 2>> noise_frames(std::size_t n, unsigned seed = 7) {
  // A fixed seed makes failures repeatable. The exact numbers may differ between standard
  // libraries, so tests compute their expected values from the frames instead of storing them.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<std::array<float, 2>> v(n);
  for (auto& f : v) f = {d(rng), d(rng)};
  return v;
}

// RMS of the side output ((L - R) / 2) for a side-only sine, after settling.
double side_gain_db(st::StereoImager& im, double freq_hz) {
  const double rate = im.sample_rate_hz;
  // The first 24000 frames, half a second at 48 kHz, are left out so that the filters' start-up
  // does not enter the level. The next 48000 span one second at that rate, which holds a whole
  // number of periods for the whole-number frequencies used here.
  const int settle = 24000;
  const int measure = 48000;
  double in_sum = 0.0;
  double out_sum = 0.0;
  for (int i = 0; i < settle + measure; ++i) {
    const float s = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * freq_hz * i / rate));
    // Opposite channels make the mid zero and the side equal to s. The imager is advanced by the
    // run, so each measurement takes a new one.
    const st::StereoFrame y = st::stereo_imager_process_frame(im, s, -s);
    if (i >= settle) {
      in_sum += static_cast<double>(s) * s;
      // Widening to double before the subtraction keeps float rounding out of the measured level.
      const double side = 0.5 * (static_cast<double>(y.left) - y.right);
      out_sum += side * side;
    }
  }
  // Both sums cover the same frames, so their ratio needs no division by the count. They are sums
  // of squares, hence the factor 10 instead of 20.
  return 10.0 * std::log10(out_sum / in_sum);
}

TEST(Imager, neutral_settings_pass_exactly_or_as_f32_mid_side) {
  const auto frames = noise_frames(512);
  // The last argument selects the exact path: neutral settings then return the input unchanged.
  // Without it the signal still goes through float mid/side conversion, and the sum and difference
  // may round away from the input, so the second check expects the converted values and not the
  // original ones.
  st::StereoImager rack = st::stereo_imager_new(kNeutral, 48000.0f, true);
  st::StereoImager general = st::stereo_imager_new(kNeutral, 48000.0f, false);
  for (const auto& f : frames) {
    const st::StereoFrame a = st::stereo_imager_process_frame(rack, f[0], f[1]);
    EXPECT_EQ(a.left, f[0]);
    EXPECT_EQ(a.right, f[1]);
    const float mid = (f[0] + f[1]) * 0.5f;
    const float side = (f[0] - f[1]) * 0.5f;
    const st::StereoFrame b = st::stereo_imager_process_frame(general, f[0], f[1]);
    EXPECT_EQ(b.left, mid + side);
    EXPECT_EQ(b.right, mid - side);
  }
}

TEST(Imager, width_zero_gives_mono_and_monitor_modes_select_mid_or_side) {
  const auto frames = noise_frames(2000);
  Values mono = kNeutral;
  mono[0] = 0.0;
  st::StereoImager im = st::stereo_imager_new(mono, 48000.0f, true);
  for (const auto& f : frames) {
    const st::StereoFrame y = st::stereo_imager_process_frame(im, f[0], f[1]);
    EXPECT_FLOAT_EQ(y.left, (f[0] + f[1]) / 2.0f);
    // The channels must be identical, not merely close, because with width 0 no side remains to
    // tell them apart.
    EXPECT_EQ(y.left, y.right);
  }

  // Switching the monitor ramps over 8 ms (384 frames at 48 kHz).
  struct Case {
    double monitor;
    bool side;
  };
  for (const Case c : {Case{1.0, false}, Case{2.0, true}}) {
    st::StereoImager m = st::stereo_imager_new(kNeutral, 48000.0f, true);
    // The imager starts settled on neutral values, so set_params has something to ramp from.
    // Monitor 2 puts the side on both channels with the same sign; the right channel is not
    // inverted.
    Values v = kNeutral;
    v[6] = c.monitor;
    st::stereo_imager_set_params(m, v);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      const auto& f = frames[i];
      const st::StereoFrame y = st::stereo_imager_process_frame(m, f[0], f[1]);
      const double want = c.side ? (static_cast<double>(f[0]) - f[1]) / 2.0 : (static_cast<double>(f[0]) + f[1]) / 2.0;
      // Frame i is the ramp's step i + 1, so index 383 is the first one expected at the target.
      if (i + 1 < 384) {
        if (i == 100) {
          // Both monitor modes end with equal channels, so a clear difference at frame 100 shows
          // that the old stereo signal is still partly present.
          EXPECT_GT(std::fabs(y.left - y.right), 1e-4) << "switched without a ramp";
        }
      } else {
        EXPECT_NEAR(y.left, want, 1e-6) << i;
        EXPECT_NEAR(y.right, want, 1e-6) << i;
      }
    }
  }
}

TEST(Imager, bass_mono_cuts_low_side_and_keeps_the_mid) {
  Values v = kNeutral;
  v[1] = 120.0;
  st::StereoImager im = st::stereo_imager_new(v, 48000.0f);
  // 30 Hz is two octaves below the 120 Hz cutoff. A fall of 12 dB per octave gives about 24 dB,
  // close to the expected -24.1.
  EXPECT_NEAR(side_gain_db(im, 30.0), -24.1, 0.3);

  // A mid-only signal (L == R) is untouched by the side filters.
  st::StereoImager m = st::stereo_imager_new(v, 48000.0f);
  for (int i = 0; i < 4800; ++i) {
    const float s = static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * 30.0 * i / 48000.0));
    const st::StereoFrame y = st::stereo_imager_process_frame(m, s, s);
    EXPECT_FLOAT_EQ(y.left, s);
    EXPECT_FLOAT_EQ(y.right, s);
  }
}

TEST(Imager, processed_side_level_follows_the_response_curve) {
  struct Case {
    int slope;
    double cutoff_hz;
    double shelf_hz;
    double shelf_db;
    double freq_hz;
  };
  // The cases cover both slopes, frequencies below and above the cutoff, boost and cut of the
  // shelf, a reading right at the shelf frequency, and one case with both filters active.
  const Case cases[] = {
      {0, 120.0, 3500.0, 0.0, 60.0}, {1, 120.0, 3500.0, 0.0, 60.0},  {1, 200.0, 3500.0, 0.0, 400.0},
      {0, 0.0, 2000.0, 6.0, 8000.0}, {0, 0.0, 2000.0, -9.0, 2000.0}, {1, 80.0, 1000.0, 4.0, 100.0},
  };
  for (const Case& c : cases) {
    // Width 1 and zero trims leave the filters as the only thing that changes the side level. The
    // response function takes slope, rate and cutoff in another order than the values array, so
    // the two lists must be kept in step by hand.
    const Values v = {1.0, c.cutoff_hz, static_cast<double>(c.slope), 0.0, c.shelf_hz, c.shelf_db, 0.0, 0.0};
    st::StereoImager im = st::stereo_imager_new(v, 48000.0f);
    const double want = st::stereo_image_response_db(c.slope, 48000.0f, c.cutoff_hz, c.shelf_hz, c.shelf_db, c.freq_hz);
    EXPECT_NEAR(side_gain_db(im, c.freq_hz), want, 0.1) << c.cutoff_hz << " " << c.shelf_db << " " << c.freq_hz;
  }
}

TEST(Imager, response_curve_cases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A cutoff of 0 turns bass mono off and a shelf gain of 0 dB does nothing, so the curve is flat
  // up to just below half the rate.
  for (double f : {1.0, 20.0, 100.0, 1000.0, 10000.0, 23999.0}) {
    EXPECT_NEAR(st::stereo_image_response_db(0, 48000.0f, 0.0, 3500.0, 0.0, f), 0.0, 1e-9) << f;
  }
  EXPECT_NEAR(st::stereo_image_response_db(0, 48000.0f, 0.0, 3500.0, 6.0, 23000.0), 6.0, 0.05);
  EXPECT_NEAR(st::stereo_image_response_db(0, 48000.0f, 120.0, 3500.0, 0.0, 30.0), -24.1, 0.05);
  // f = 0 with bass mono on, and far below a steep cutoff, hit the floor.
  EXPECT_EQ(st::stereo_image_response_db(0, 48000.0f, 120.0, 3500.0, 0.0, 0.0), -120.0);
  EXPECT_EQ(st::stereo_image_response_db(1, 48000.0f, 600.0, 3500.0, 0.0, nan), -120.0);
  EXPECT_EQ(st::stereo_image_response_db(1, 48000.0f, 600.0, 3500.0, 0.0, 0.5), -120.0);
  // Cutoff 0.1 Hz counts as 0.25 Hz; a 20 kHz shelf counts as 12 kHz; a NaN rate as 48 kHz.
  EXPECT_EQ(st::stereo_image_response_db(0, 48000.0f, 0.1, 3500.0, 0.0, 0.5),
            st::stereo_image_response_db(0, 48000.0f, 0.25, 3500.0, 0.0, 0.5));
  EXPECT_EQ(st::stereo_image_response_db(0, 48000.0f, 0.0, 20000.0, 6.0, 9000.0),
            st::stereo_image_response_db(0, 48000.0f, 0.0, 12000.0, 6.0, 9000.0));
  EXPECT_EQ(st::stereo_image_response_db(1, std::numeric_limits<float>::quiet_NaN(), 90.0, 3000.0, 3.0, 150.0),
            st::stereo_image_response_db(1, 48000.0f, 90.0, 3000.0, 3.0, 150.0));
}

TEST(Imager, settings_sanitise_values) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // An empty list is valid and gives the default settings. Shorter lists such as the five and six
  // values below are accepted as well.
  const st::ImagerSettings none = st::imager_settings_from_values({}, 48000.0f);
  EXPECT_EQ(none, st::ImagerSettings{});

  // Each value lies outside its range or between steps. Width 5 stops at 2, the trims stop at -24
  // and 12, and monitor 1.6 rounds to 2. The shelf gain of 1e-10 becomes exactly 0, so a trace of
  // gain counts as none.
  const std::array<double, 8> wild = {5.0, 0.1, 0.5, -40.0, 20000.0, 1e-10, 1.6, 30.0};
  const st::ImagerSettings s = st::imager_settings_from_values(wild, 48000.0f);
  EXPECT_EQ(s.width, 2.0);
  EXPECT_EQ(s.bass_mono_cutoff_hz, 0.25);
  EXPECT_EQ(s.slope, 1.0);  // 0.5 rounds away from zero
  EXPECT_EQ(s.mid_trim_db, -24.0);
  EXPECT_EQ(s.shelf_freq_hz, 12000.0);
  EXPECT_EQ(s.shelf_gain_db, 0.0);
  EXPECT_EQ(s.monitor_m0, 0.0);  // monitor 2: side on both
  EXPECT_EQ(s.monitor_m1, 1.0);
  EXPECT_EQ(s.output_trim_db, 12.0);

  // NaN falls back to a default instead of being clamped. The cutoff has two treatments for small
  // values: 1e-7 counts as off and becomes 0, while 0.1 above is raised to the lowest working
  // cutoff of 0.25.
  const std::array<double, 6> odd = {nan, 1e-7, nan, nan, 100.0, nan};
  const st::ImagerSettings t = st::imager_settings_from_values(odd, 8000.0f);
  EXPECT_EQ(t.width, 1.0);
  EXPECT_EQ(t.bass_mono_cutoff_hz, 0.0);
  EXPECT_EQ(t.shelf_freq_hz, 500.0);
  // At 8 kHz the shelf is limited to 0.45 x 8000 = 3600 Hz.
  const std::array<double, 5> high_shelf = {1.0, 0.0, 0.0, 0.0, 9000.0};
  // The rate-dependent limit applies on top of the fixed 12000 Hz one, and the lower of the two
  // wins.
  EXPECT_EQ(st::imager_settings_from_values(high_shelf, 8000.0f).shelf_freq_hz, 3600.0);
}

TEST(Imager, non_finite_and_huge_inputs_stay_finite) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  const Values active = {1.5, 100.0, 1.0, 6.0, 3000.0, 6.0, 0.0, 6.0};
  for (bool exact : {false, true}) {
    for (const Values& v : {kNeutral, active}) {
      st::StereoImager im = st::stereo_imager_new(v, 48000.0f, exact);
      // Two full-scale samples of equal sign overflow a float sum, and those of opposite sign
      // overflow the difference, so mid and side each meet their worst case. The ordinary frame
      // comes last to show that nothing non-finite has stayed in the filter state.
      const std::array<std::array<float, 2>, 5> in = {
          {{nan, 0.5f}, {inf, -inf}, {big, big}, {big, -big}, {0.25f, 0.0f}}};
      for (const auto& f : in) {
        const st::StereoFrame y = st::stereo_imager_process_frame(im, f[0], f[1]);
        EXPECT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
      }
    }
  }
  st::StereoImager im = st::stereo_imager_new(kNeutral, 48000.0f, true);
  // NaN is replaced by zero in its own channel alone; the right channel passes through unchanged.
  const st::StereoFrame y = st::stereo_imager_process_frame(im, nan, 0.5f);
  EXPECT_EQ(y.left, 0.0f);
  EXPECT_EQ(y.right, 0.5f);
}

// Blocks give the frames' bits: settled and ramping, neutral and active,
// with non-finite and overflowing samples mixed in, the settings changing
// between blocks.
TEST(Imager, blocks_match_frames) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  const Values wide = {2.0, 0.0, 0.0, 0.0, 3500.0, 0.0, 0.0, 0.0};
  const Values active = {1.5, 100.0, 1.0, 6.0, 3000.0, 6.0, 0.0, 6.0};
  const Values side_monitor = {1.0, 0.0, 0.0, 0.0, 3500.0, 0.0, 2.0, 0.0};
  struct Case {
    Values first, second;
  };
  const Case cases[] = {{kNeutral, kNeutral}, {kNeutral, wide},         {wide, active},
                        {active, kNeutral},   {kNeutral, side_monitor}, {side_monitor, kNeutral}};
  auto frames = noise_frames(2048, 3);
  // With the block sizes below, these three frames fall into the second, fourth and fifth blocks,
  // so each is handled inside a longer block and not alone.
  frames[5] = {nan, 0.5f};
  frames[700] = {big, big};
  frames[1500] = {big, -big};
  for (bool exact : {false, true}) {
    for (const Case& c : cases) {
      st::StereoImager by_frame = st::stereo_imager_new(c.first, 48000.0f, exact);
      // Copying the imager gives both paths the same starting state, so a difference in output can
      // come only from the way the frames are grouped.
      st::StereoImager by_block = by_frame;
      std::vector<float> left(frames.size()), right(frames.size());
      std::size_t at = 0;
      for (const std::size_t n :
           {std::size_t{1}, std::size_t{200}, std::size_t{0}, std::size_t{600}, std::size_t{1247}}) {
        if (at == 600) {
          st::stereo_imager_set_params(by_frame, c.second);
          st::stereo_imager_set_params(by_block, c.second);
        }
        for (std::size_t i = at; i < at + n; ++i) {
          // The block call works in place, so its input is copied out of frames, which the frame
          // path then reads unaltered.
          left[i] = frames[i][0];
          right[i] = frames[i][1];
        }
        st::stereo_imager_process_block(by_block, std::span(left).subspan(at, n), std::span(right).subspan(at, n));
        for (std::size_t i = at; i < at + n; ++i) {
          const st::StereoFrame y = st::stereo_imager_process_frame(by_frame, frames[i][0], frames[i][1]);
          // Comparing bits is stricter than comparing floats, since it also tells 0 from -0.
          ASSERT_EQ(std::bit_cast<std::uint32_t>(left[i]), std::bit_cast<std::uint32_t>(y.left)) << i;
          ASSERT_EQ(std::bit_cast<std::uint32_t>(right[i]), std::bit_cast<std::uint32_t>(y.right)) << i;
        }
        at += n;
      }
    }
  }
}

TEST(Imager, set_process_and_clear_do_not_allocate) {
  st::StereoImager im = st::stereo_imager_new(kNeutral, 44100.0f);
  const Values active = {1.5, 100.0, 1.0, 6.0, 3000.0, 6.0, 1.0, 6.0};
  // The guard starts after the imager is built, so allocations made by construction do not count.
  test_support::AllocGuard guard;
  for (int i = 0; i < 1000; ++i) {
    // Settings are passed before each frame, and they switch from active to neutral halfway, so
    // the guard also covers changing parameters while sound is running.
    st::stereo_imager_set_params(im, i < 500 ? active : kNeutral);
    st::stereo_imager_process_frame(im, 0.3f, -0.2f);
  }
  // Clearing happens while the guard is still counting, so it must reset the existing state
  // without new memory.
  st::stereo_imager_clear(im);
  EXPECT_EQ(guard.total(), 0u);
}

}  // namespace
