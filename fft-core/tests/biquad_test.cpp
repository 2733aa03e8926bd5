/*
 * Checks the filter designs and the stereo node built on them, mostly by exact equality between
 * two routes to the same coefficients: clamped against unclamped input, prepared band against full
 * design, single against double precision. Response tests instead evaluate the transfer function
 * at chosen frequencies, and checksums pin the coefficient bits over shared parameter tables. The
 * node tests follow one order: initialise, process a frame so the histories hold signal, update,
 * then clear, looking at what each step keeps and what it replaces.
 */
#include "fft-core/design/biquad.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <numbers>

#include "fft-core/design/graph_biquad.hpp"

namespace fd = fft_core::design;

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// With b0 = 1 and the other four at 0 the output equals the input, the fallback expected wherever
// a design cannot be computed.
const fd::BiquadCoefficients kIdentity{1, 0, 0, 0, 0};

// Evaluates the transfer function on the unit circle: z1 is one sample of delay at freq_hz, z2 two
// samples. The leading denominator coefficient is taken as 1, and a1 and a2 enter with a plus
// sign, so coefficients of the opposite sign convention would give wrong levels here. Example:
// 12000 Hz at rate 48000 gives an angle of -pi/2, so z1 = -i and z2 = -1.
double magnitude_db(const fd::BiquadCoefficients& c, double freq_hz, double rate) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * freq_hz / rate);
  const std::complex<double> z2 = z1 * z1;
  const auto h = (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
  return 20.0 * std::log10(std::abs(h));
}

// Puts a NaN or an infinity in each argument position in turn. The peak and shelf calls take
// frequency, gain, rate, Q; the lowpass and highpass calls have no gain, so the rate comes second.
TEST(BiquadDesign, non_finite_inputs_give_identity) {
  EXPECT_EQ(fd::design_peak(kNan, 6, 48000, 1), kIdentity);
  EXPECT_EQ(fd::design_peak(1000, 6, 48000, kInf), kIdentity);
  EXPECT_EQ(fd::design_peak(1000, 6, kInf, 1), kIdentity);
  EXPECT_EQ(fd::design_peak(1000, kNan, 48000, 1), kIdentity);
  EXPECT_EQ(fd::design_low_shelf(1000, kInf, 48000, 1), kIdentity);
  EXPECT_EQ(fd::design_high_shelf(1000, 3, kNan, 1), kIdentity);
  EXPECT_EQ(fd::design_highpass(kInf, 48000, 0.7), kIdentity);
  // The filters without gain do not look at it.
  EXPECT_EQ(fd::design_biquad({1000, kNan, 0.7, fd::BiquadKind::kLowpass}, 48000),
            fd::design_lowpass(1000, 48000, 0.7));
  // Without this the equality above would also hold if both sides had fallen back to the identity.
  EXPECT_NE(fd::design_lowpass(1000, 48000, 0.7), kIdentity);
}

TEST(BiquadDesign, frequency_is_clamped_into_the_band) {
  // The casts rely on the five kinds having the values 0 to 4. At 48000 the expected limits are
  // 0.499 * 48000 = 23952 and 1e-6 * 48000 = 0.048. Equality is exact, so the clamp must yield the
  // very double that the literal does.
  for (int kind = 0; kind <= 4; ++kind) {
    const auto k = static_cast<fd::BiquadKind>(kind);
    EXPECT_EQ(fd::design_biquad({30000, 6, 0.7, k}, 48000), fd::design_biquad({23952, 6, 0.7, k}, 48000)) << kind;
    EXPECT_EQ(fd::design_biquad({0, 6, 0.7, k}, 48000), fd::design_biquad({0.048, 6, 0.7, k}, 48000)) << kind;
  }
  // Q and gain clamps.
  EXPECT_EQ(fd::design_peak(1000, 500, 48000, 0), fd::design_peak(1000, 120, 48000, 1e-4));
}

TEST(BiquadDesign, zero_gain_passes_unchanged) {
  for (auto c : {fd::design_peak(300, 0, 48000, 2), fd::design_low_shelf(300, 0, 48000, 0.7),
                 fd::design_high_shelf(3000, 0, 48000, 0.7)}) {
    // At 0 dB the poles stay in place and the zeros cancel them, so the numerator must equal the
    // denominator (1, a1, a2). The result is therefore not kIdentity, though its response is 1 at
    // every frequency.
    EXPECT_NEAR(c.b0, 1.0, 1e-15);
    EXPECT_NEAR(c.b1, c.a1, 1e-15);
    EXPECT_NEAR(c.b2, c.a2, 1e-15);
  }
}

TEST(BiquadDesign, responses_match_their_kind) {
  const double rate = 48000;
  // Peaks are probed at their centre, where the full gain applies; shelves far out on both sides
  // of the corner, where the gain has settled to its full value or to 0 dB.
  EXPECT_NEAR(magnitude_db(fd::design_peak(1000, 12, rate, 1.4), 1000, rate), 12.0, 1e-9);
  EXPECT_NEAR(magnitude_db(fd::design_peak(1000, -9, rate, 0.5), 1000, rate), -9.0, 1e-9);
  EXPECT_NEAR(magnitude_db(fd::design_low_shelf(200, 6, rate, 0.707), 1, rate), 6.0, 1e-3);
  EXPECT_NEAR(magnitude_db(fd::design_low_shelf(200, 6, rate, 0.707), 20000, rate), 0.0, 1e-2);
  EXPECT_NEAR(magnitude_db(fd::design_high_shelf(2000, -6, rate, 0.707), 23999, rate), -6.0, 1e-2);
  EXPECT_NEAR(magnitude_db(fd::design_lowpass(1000, rate, 0.707), 1, rate), 0.0, 1e-6);
  // A second-order lowpass has magnitude Q at its cutoff: 20 log10(0.707) = -3.01 dB, inside the
  // 0.02 allowed around -3.
  EXPECT_NEAR(magnitude_db(fd::design_lowpass(1000, rate, 0.707), 1000, rate), -3.0, 0.02);
  // 10 Hz lies two decades below the cutoff, and a second-order slope of 40 dB per decade puts the
  // level at about -80 dB.
  EXPECT_LT(magnitude_db(fd::design_highpass(1000, rate, 0.707), 10, rate), -80.0);
  EXPECT_NEAR(magnitude_db(fd::design_highpass(1000, rate, 0.707), 20000, rate), 0.0, 1e-2);
}

TEST(BiquadDesign, kind_outside_the_list_designs_a_peak) {
  // 7 matches none of the values 0 to 4, so this pins the fallback branch of the dispatch.
  const fd::BiquadDesign d{500, 4, 2, static_cast<fd::BiquadKind>(7)};
  EXPECT_EQ(fd::design_biquad(d, 44100), fd::design_peak(500, 4, 44100, 2));
}

TEST(BiquadDesign, single_precision_designs_narrow_the_double_design) {
  // 1.05 has no exact float, so the double design must be given the widened float, not the literal
  // 1.05, to start from the same Q. The other arguments are exact in both types.
  const float q = 1.05f;
  const auto wide = fd::design_high_shelf(4000.0, -3.5, 44100.0, static_cast<double>(q));
  const auto n = fd::design_high_shelf_f32(4000.0f, -3.5f, 44100.0f, q);
  EXPECT_EQ(n.b0, static_cast<float>(wide.b0));
  EXPECT_EQ(n.a2, static_cast<float>(wide.a2));
  EXPECT_EQ(fd::design_peak_f32(100, 3, 48000, 1), fd::narrow(fd::design_peak(100, 3, 48000, 1)));
  EXPECT_EQ(fd::design_low_shelf_f32(100, 3, 48000, 1), fd::narrow(fd::design_low_shelf(100, 3, 48000, 1)));
}

// A band prepared once designs every gain exactly as the full designs do,
// over rates, clamped and unclamped frequencies, Qs and gains (the +-120 dB
// clamp and non-finite gains among them).
const double kRates[] = {8000, 22050, 44100, 48000, 96000, 192000, 384000};
// 0 and 1e6 are out of band at every rate, while 30000 is beyond half the rate at 48000 and inside
// it at 96000. The checksum test also loops over these tables, so adding, removing or reordering
// an entry changes its expected values.
const double kFreqs[] = {0, 20, 60, 82, 250, 420, 900, 3200, 4000, 12000, 30000, 1e6};
// The braced floats are widened, so double{0.7f} is 0.69999998..., a different input from the
// double 0.7.
const double kQs[] = {0, double{0.7f}, double{0.707f}, double{0.9f}, 1.0, 4.5, 1e6};
const double kGains[] = {-500, -120, -119.99, -24, -6.25, -0.01, 0, 0.01, 2.2, 9, 14, 120, 500, kNan, kInf, -kInf};

TEST(BiquadDesign, prepared_band_designs_every_gain_bit_for_bit) {
  for (double fs : kRates) {
    for (double f : kFreqs) {
      for (double q : kQs) {
        const fd::PreparedBand band = fd::prepare_band(f, fs, q);
        // Finite but extreme inputs, such as frequency 0 or Q 0, must be clamped and not refused.
        // A failure here ends the test, since comparing designs from an invalid band would tell
        // nothing.
        ASSERT_TRUE(band.valid);
        for (double g : kGains) {
          EXPECT_EQ(fd::design_peak(band, g), fd::design_peak(f, g, fs, q)) << f << " " << g << " " << fs << " " << q;
          EXPECT_EQ(fd::design_low_shelf(band, g), fd::design_low_shelf(f, g, fs, q)) << f << " " << g << " " << fs;
          EXPECT_EQ(fd::design_high_shelf(band, g), fd::design_high_shelf(f, g, fs, q)) << f << " " << g << " " << fs;
        }
        // The loop shows that both routes agree on a NaN gain; this fixes what they agree on.
        EXPECT_EQ(fd::design_peak(band, kNan), kIdentity);
      }
    }
  }
  // One non-finite value in each argument position, plus a value-initialised band, which must
  // count as invalid until prepare_band fills it. The gains below are finite, so the identity can
  // come from the band alone.
  for (const fd::PreparedBand& bad : {fd::prepare_band(kNan, 48000, 1), fd::prepare_band(100, kInf, 1),
                                      fd::prepare_band(100, 48000, kNan), fd::PreparedBand{}}) {
    EXPECT_FALSE(bad.valid);
    EXPECT_EQ(fd::design_peak(bad, 6), kIdentity);
    EXPECT_EQ(fd::design_low_shelf(bad, 0), kIdentity);
    EXPECT_EQ(fd::design_high_shelf(bad, -6), kIdentity);
  }
}

// Every bit of every coefficient over the table above, all five kinds, as
// one checksum: a change to the designs' arithmetic (an operation moved, a
// constant folded differently) shows here, not only as a drift in sound. A
// second checksum over the coefficients narrowed to single precision, which
// the filters run on, holds those to the same bits across changes that only
// move the last places of the doubles.
TEST(BiquadDesign, designs_keep_their_coefficients_bit_for_bit) {
  std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the bytes of each coefficient
  std::uint64_t narrow_h = h;
  // Copies the value into a zeroed 64-bit word and hashes its bytes from the low end, as many as
  // the type has. On little-endian x86-64, 1.0f (0x3f800000) feeds 00, 00, 80, 3f. The product
  // wraps modulo 2^64, as the hash requires, so the type must stay unsigned.
  const auto bytes = [](std::uint64_t& hash, auto v) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    for (std::size_t i = 0; i < sizeof v; ++i) {
      hash ^= (bits >> (8 * i)) & 0xff;
      hash *= 1099511628211ull;
    }
  };
  // Coefficients are hashed in a fixed order, and by bits, so 0.0 and -0.0 count as different here
  // although == treats them as equal.
  const auto mix = [&](const fd::BiquadCoefficients& c) {
    for (double v : {c.b0, c.b1, c.b2, c.a1, c.a2}) bytes(h, v);
    const fd::BiquadCoefficientsF32 n = fd::narrow(c);
    for (float v : {n.b0, n.b1, n.b2, n.a1, n.a2}) bytes(narrow_h, v);
  };
  // The hash depends on order, so the nesting of these loops and the order of the calls are part
  // of the expected sums. Lowpass and highpass take no gain and get their own loops: 7 * 12 * 7 =
  // 588 designs of each.
  for (double fs : kRates) {
    for (double f : kFreqs) {
      for (double q : kQs) {
        mix(fd::design_lowpass(f, fs, q));
        mix(fd::design_highpass(f, fs, q));
      }
    }
  }
  for (double fs : kRates) {
    for (double f : kFreqs) {
      for (double q : kQs) {
        for (double g : kGains) {
          mix(fd::design_peak(f, g, fs, q));
          mix(fd::design_low_shelf(f, g, fs, q));
          mix(fd::design_high_shelf(f, g, fs, q));
        }
      }
    }
  }
  EXPECT_EQ(h, 0x7d265f23de1a90a3ull);
  EXPECT_EQ(narrow_h, 0x806514b682782dc9ull);
}

TEST(GraphBiquad, clamps_and_redesigns_only_on_change) {
  // The node's limits are narrower than those of the design functions: gain 30 becomes 24 dB, Q 0
  // becomes 0.1, and a NaN frequency becomes 1000 Hz.
  auto node = fd::init_graph_biquad({kNan, 30, 0, fd::BiquadKind::kPeak}, 48000.0f);
  EXPECT_EQ(node.design.freq_hz, 1000.0);
  EXPECT_EQ(node.design.gain_db, 24.0);
  EXPECT_EQ(node.design.q, 0.1);
  EXPECT_EQ(node.coefficients, fd::design_peak(1000, 24, 48000, 0.1));

  // Put energy in the histories; a repeat of the same values changes nothing.
  double l = 1.0, r = -0.5;
  fd::graph_biquad_process_frame(node, l, r);
  const auto before = node;
  node.coefficients.b0 = 42.0;  // marker: a redesign would overwrite it
  // NaN never compares equal to itself, so the repeat counts as unchanged when the comparison uses
  // the sanitised values, not the raw ones.
  fd::update_graph_biquad(node, {kNan, 30, 0, fd::BiquadKind::kPeak});
  EXPECT_EQ(node.coefficients.b0, 42.0);

  // A change redesigns and keeps the histories.
  fd::update_graph_biquad(node, {30000, 3, 1, fd::BiquadKind::kLowpass});
  // 0.45 * 48000 = 21600, a lower ceiling than the 0.499 of the plain designs.
  EXPECT_EQ(node.design.freq_hz, 21600.0);
  EXPECT_EQ(node.coefficients, fd::design_lowpass(21600, 48000, 1));
  EXPECT_EQ(node.history[0].x1, before.history[0].x1);
  EXPECT_EQ(node.history[1].y1, before.history[1].y1);

  // Clearing drops the signal history and leaves the tuning, so the node can go on without a
  // redesign.
  fd::graph_biquad_clear(node);
  EXPECT_EQ(node.history[0].y1, 0.0);
  EXPECT_EQ(node.coefficients, fd::design_lowpass(21600, 48000, 1));
}

TEST(GraphBiquad, rate_is_clamped) {
  EXPECT_EQ(fd::init_graph_biquad({}, 1000.0f).sample_rate_hz, 8000.0);
  EXPECT_EQ(fd::init_graph_biquad({}, 1e6f).sample_rate_hz, 384000.0);
  // A NaN rate takes the default of 48000, not one of the two limits.
  EXPECT_EQ(fd::init_graph_biquad({}, std::numeric_limits<float>::quiet_NaN()).sample_rate_hz, 48000.0);
}

TEST(GraphBiquad, channels_run_on_their_own_history) {
  auto node = fd::init_graph_biquad({800, 0, 0.7, fd::BiquadKind::kLowpass}, 48000.0f);
  fd::BiquadHistory ref{};
  for (int i = 0; i < 64; ++i) {
    // The frame call overwrites l and r with the output, so both are loaded afresh for each sample
    // and the reference step below is given the input again.
    double l = (i == 0) ? 1.0 : 0.0, r = 0.0;
    fd::graph_biquad_process_frame(node, l, r);
    // An impulse on the left with silence on the right: any state shared between the channels
    // would show up as a nonzero r.
    EXPECT_EQ(l, fd::biquad_step(node.coefficients, ref, i == 0 ? 1.0 : 0.0));
    EXPECT_EQ(r, 0.0);
  }
}

}  // namespace
