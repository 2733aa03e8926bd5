/*
 * Checks a ring of float samples addressed by delay, its fractional reads, the sizing of one or
 * more rings, and the crossfade between two delays. A write stores at the write position and then
 * advances it, so delay 1 is the newest sample and the slot at delay 0 is the next to be
 * overwritten. Reads look back from that position, which is why a processing loop reads first and
 * writes its input afterwards. Expected values come from curves with a known value at any delay or
 * from separate taps, so each interpolation is checked against independent arithmetic.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "fx-core/history/buffer.hpp"
#include "fx-core/history/fractional_reads.hpp"
#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::history {
namespace {

// A ring of `length` samples that has seen `writes` writes of value(j) for
// frames j = 0..writes-1, so the sample at delay k is value(writes - k).
template <class F>
HistoryBuffer filled_ring(std::uint64_t length, int writes, F value) {
  HistoryBuffer h = alloc_history(length);
  // More writes than the length leave just the newest samples: length 4 after 6 writes holds
  // frames 2 to 5.
  for (int j = 0; j < writes; ++j) history_write(h, value(j));
  return h;
}

TEST(HistoryBuffer, new_ring_reads_zero_and_one_write_is_delay_one) {
  HistoryBuffer h = alloc_history(16);
  // Delay 14 is the largest whole delay a cubic read accepts in a ring of 16, since it also needs
  // the sample two further back.
  for (double d : {1.0, 1.5, 2.0, 7.25, 14.0}) {
    EXPECT_EQ(history_read_linear(h, d), 0.0f) << d;
    EXPECT_EQ(history_read_cubic(h, d), 0.0f) << d;
  }
  history_write(h, 1.0f);
  EXPECT_EQ(history_read_linear(h, 1.0), 1.0f);
  EXPECT_EQ(history_read_linear(h, 2.0), 0.0f);
  EXPECT_EQ(history_read_linear(h, 1.5), 0.5f);
}

TEST(HistoryBuffer, write_wraps_and_clear_zeroes_everything) {
  HistoryBuffer h = filled_ring(4, 6, [](int j) { return float(j + 1); });
  // Six writes in four slots end at position 6 mod 4 = 2. That slot still holds the oldest sample,
  // which is why a delay equal to the length is readable until the next write.
  EXPECT_EQ(h.write_position, 2u);
  // Delay 1 = newest (6), delay 4 = oldest still held (3).
  EXPECT_EQ(h.at_delay(1), 6.0f);
  EXPECT_EQ(h.at_delay(4), 3.0f);
  history_clear(h);
  // Clearing also rewinds the write position, so a cleared ring is in the same state as a new one.
  EXPECT_EQ(h.write_position, 0u);
  for (float s : h.samples) EXPECT_EQ(s, 0.0f);
}

// Catmull-Rom reproduces quadratics exactly, and linear interpolation
// reproduces straight lines, so the expected values come straight from the
// written curve at the read position (frame writes - d). The ring has wrapped
// several times before the reads.
TEST(HistoryBuffer, fractional_reads_match_direct_interpolation_table) {
  // 37 writes into 9 slots leave frames 28 to 36, on both sides of the parabola's lowest point at
  // 30. The largest delays follow from the taps: cubic needs n + 2 within 9, so d stays below 8,
  // and linear needs n + 1, so d stays below 9.
  constexpr int kWrites = 37;
  const auto square = [](double j) { return (j - 30.0) * (j - 30.0); };
  const auto line = [](double j) { return 3.0 * j - 50.0; };
  HistoryBuffer quad = filled_ring(9, kWrites, [&](int j) { return float(square(j)); });
  HistoryBuffer ramp = filled_ring(9, kWrites, [&](int j) { return float(line(j)); });

  // From delay 2 on the cubic read's newer neighbour (delay n - 1) is a
  // sample of the curve; at delay 1 it would be the slot about to be
  // overwritten.
  for (const double d : {2.0, 2.5, 3.75, 4.0, 5.5, 6.125, 7.0, 7.875}) {
    EXPECT_FLOAT_EQ(history_read_cubic(quad, d), float(square(kWrites - d))) << "cubic d=" << d;
  }
  for (const double d : {1.0, 1.25, 2.5, 4.0, 6.125, 7.875, 8.5}) {
    EXPECT_FLOAT_EQ(history_read_linear(ramp, d), float(line(kWrites - d))) << "linear d=" << d;
  }
  // Linear on the quadratic: the chord between the two neighbours.
  const double d = 2.25;
  // The neighbours are 25 and 16, so the chord gives 22.75, while the curve itself would be
  // 22.5625 at that point. The case therefore tells linear from cubic.
  const double a = square(kWrites - 2.0), b = square(kWrites - 3.0);
  EXPECT_FLOAT_EQ(history_read_linear(quad, d), float(a + (b - a) * 0.25));
}

// Every write position of a short ring, so that the four cubic taps and the
// two linear ones lie on either side of the ring's start in every way.
TEST(HistoryBuffer, fractional_reads_agree_with_tap_by_tap_reads_at_every_write_position) {
  constexpr std::uint64_t kLength = 7;
  HistoryBuffer h = alloc_history(kLength);
  for (int j = 0; j < 40; ++j) {
    history_write(h, float(j * j % 23) - 11.0f);
    for (std::uint64_t n = 1; n + 2 <= kLength; ++n) {
      // Eighths are exact in binary, so adding t to n and splitting the sum again returns the same
      // fraction without rounding.
      const float t = 0.375f;
      // For n = 1 the newer tap is delay 0, the slot at the write position, which holds the oldest
      // sample once the ring is full.
      const float ym = h.samples[h.index_at(n - 1)], y0 = h.samples[h.index_at(n)];
      const float y1 = h.samples[h.index_at(n + 1)], y2 = h.samples[h.index_at(n + 2)];
      // m0 and m1 are the slopes at the two inner samples, each taken from its neighbours. The
      // polynomial gives y0 at t = 0 and y1 at t = 1. The comparison below is exact, so the read
      // must do its float operations in this grouping; an algebraically equal form could differ in
      // the last bit.
      const float m0 = (y1 - ym) * 0.5f, m1 = (y2 - y0) * 0.5f, s = y1 - y0;
      const float cubic = ((((m1 + m0) - 2.0f * s) * t + (3.0f * s - 2.0f * m0 - m1)) * t + m0) * t + y0;
      ASSERT_EQ(history_read_cubic(h, double(n) + t), cubic) << j << " " << n;
    }
    for (std::uint64_t n = 1; n + 1 <= kLength; ++n) {
      const float a = h.samples[h.index_at(n)], b = h.samples[h.index_at(n + 1)];
      ASSERT_EQ(history_read_linear(h, double(n) + 0.625), a + (b - a) * 0.625f) << j << " " << n;
    }
  }
}

TEST(HistoryBuffer, cubic_read_is_exact_at_integers_and_flat_between_equal_samples) {
  HistoryBuffer h = filled_ring(32, 40, [](int j) { return std::sin(0.37f * float(j)) * 0.8f; });
  // A whole delay makes t zero, which leaves y0 untouched whatever the neighbours hold. The loop
  // ends at 30 because 30 + 2 reaches the ring's length.
  for (std::uint64_t k = 1; k <= 30; ++k) EXPECT_EQ(history_read_cubic(h, double(k)), h.at_delay(k)) << k;

  HistoryBuffer flat = filled_ring(8, 8, [](int) { return 0.3f; });
  // Equal taps make each difference zero, so 0.3f comes back bit for bit. A form that sums four
  // weighted samples could round it.
  EXPECT_EQ(history_read_cubic(flat, 3.5), 0.3f);
}

TEST(HistoryBuffer, subsample_read_runs_from_pending_input_to_newest) {
  // The third argument is the input not yet written and acts as delay 0: at 0.5 the result is
  // halfway from 10 to 2, which is 6. From delay 1 on the read lies within the ring and the
  // pending input no longer counts.
  HistoryBuffer h = filled_ring(8, 3, [](int j) { return float(j); });  // newest = 2
  EXPECT_EQ(history_read_subsample(h, 0.0, 10.0f), 10.0f);
  EXPECT_EQ(history_read_subsample(h, 0.5, 10.0f), 6.0f);
  EXPECT_EQ(history_read_subsample(h, 1.0, 10.0f), 2.0f);
  EXPECT_EQ(history_read_subsample(h, 1.5, 10.0f), 1.5f);
}

TEST(HistoryBuffer, modulated_read_keeps_total_delay_within_two_and_twice_base_minus_two) {
  // Delay k holds value k, so the read value is the delay read.
  HistoryBuffer h = filled_ring(32, 32, [](int j) { return float(32 - j); });
  struct Case {
    double base, offset, delay;
  };
  // Base 10 allows 2 to 18, so an offset of 50 stops at 18 and -50 at 2. Base 2 allows exactly 2,
  // so its offset has no effect.
  for (const Case c : {Case{10, 50, 18}, Case{10, -50, 2}, Case{10, 3.5, 13.5}, Case{2, 1, 2}}) {
    const ModulatedRead r = history_read_modulated(h, c.base, c.offset);
    EXPECT_FLOAT_EQ(r.cubic, float(c.delay)) << c.base << " " << c.offset;
    EXPECT_FLOAT_EQ(r.linear, float(c.delay)) << c.base << " " << c.offset;
  }
}

TEST(HistoryBuffer, crossfaded_read_blends_and_takes_new_delay_at_full_weight) {
  HistoryBuffer h = filled_ring(32, 32, [](int j) { return float(32 - j); });
  EXPECT_EQ(history_read_crossfaded(h, 4, 12, 1.0f), 12.0f);
  EXPECT_EQ(history_read_crossfaded(h, 4, 12, 0.0f), 4.0f);
  // The weight belongs to the second delay: 4 + (12 - 4) * 0.25 = 6.
  EXPECT_EQ(history_read_crossfaded(h, 4, 12, 0.25f), 6.0f);
}

// Each statement runs in a child process that is expected to die, so the ring here survives for
// the next line. The NaN case needs a range check that fails on unordered comparisons. A modulated
// base of 1.5 would end its range at 2 * 1.5 - 2 = 1, below the lower limit of 2.
TEST(HistoryBuffer, invalid_delays_stop_the_thread) {
  HistoryBuffer h = alloc_history(8);
  EXPECT_DEATH(history_read_linear(h, 0.5), "linear history read outside the valid delay range");
  EXPECT_DEATH(history_read_cubic(h, 7.0), "cubic history read outside the valid delay range");  // 7 + 2 beyond 8
  EXPECT_DEATH(history_read_linear(h, std::nan("")), "linear history read outside the valid delay range");
  EXPECT_DEATH(history_read_modulated(h, 1.5, 0.0), "needs a base delay of at least 2 samples");
  EXPECT_DEATH(static_cast<void>(h.at_delay(9)), "history read beyond the line's length");
  EXPECT_DEATH(static_cast<void>(alloc_history(0)), "history length must be from 1");
}

TEST(HistoryLayout, lengths_and_storage_size) {
  struct Case {
    double ms, fs;
    std::uint64_t length;
  };
  // The length is the delay in samples rounded up, plus 3: 1 ms at 44100 Hz is 44.1, then 45, then
  // 48. Negative and NaN times count as zero. A cubic read at the full 96000 samples reaches delay
  // 96002, which fits in 96003.
  for (const Case c : {Case{2000, 48000, 96003}, Case{0, 48000, 3}, Case{-5, 48000, 3}, Case{std::nan(""), 48000, 3},
                       Case{1, 44100, 48}, Case{78, 48000, 3747}}) {
    auto len = history_length_for_ms(c.ms, c.fs);
    ASSERT_TRUE(len.has_value()) << c.ms;
    EXPECT_EQ(*len, c.length) << c.ms << " ms at " << c.fs;
  }
  const double ms[] = {2000.0, 2000.0};
  auto layout = history_layout_from_ms(ms, 48000.0);
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->storage(), (StorageSize{96003u * 8u, 2u}));
  EXPECT_EQ(layout->bytes_of(1), 96003u * 4u);

  const std::uint64_t with_empty[] = {10, 0, 6, 0};
  auto sparse = history_layout_from_lengths(with_empty, 48000.0);
  ASSERT_TRUE(sparse.has_value());
  // The two non-empty rings hold 16 samples of 4 bytes, and empty ones count for neither bytes nor
  // blocks. The group still returns four rings, so indices match the requested lengths. A zero
  // length is allowed here, unlike in alloc_history.
  EXPECT_EQ(sparse->storage(), (StorageSize{64u, 2u}));
  auto rings = alloc_history_group(*sparse);
  ASSERT_EQ(rings.size(), 4u);
  EXPECT_EQ(rings[0].length, 10u);
  EXPECT_EQ(rings[1].length, 0u);
}

// Oversized requests come back as error values from the sizing step, so a caller can refuse them
// before any memory is taken. Infinity is an overflow here, whereas NaN gives the minimum length.
TEST(HistoryLayout, addressable_limit_is_reported_before_allocation) {
  EXPECT_EQ(history_length_for_ms(1e300, 48000.0).error(), StorageError::CapacityOverflow);
  EXPECT_EQ(history_length_for_ms(std::numeric_limits<double>::infinity(), 48000.0).error(),
            StorageError::CapacityOverflow);
  const std::uint64_t too_long[] = {kMaxHistoryLength};
  EXPECT_EQ(history_layout_from_lengths(too_long, 48000.0).error(), StorageError::CapacityOverflow);
  const std::uint64_t just_fits[] = {kMaxHistoryLength - 1};
  EXPECT_TRUE(history_layout_from_lengths(just_fits, 48000.0).has_value());
}

TEST(DelayCrossfade, smoothstep_starts_at_previous_and_defers_requests) {
  DelayCrossfade<double> x;
  x.length = 4;
  x.snap(10.0);
  EXPECT_EQ(x.step_weight(), 1.0f);
  x.request(20.0);
  EXPECT_EQ(x.previous, 10.0);
  EXPECT_EQ(x.current, 20.0);
  EXPECT_EQ(x.step_weight(), 0.0f);
  x.request(30.0);  // waits: a crossfade is running
  EXPECT_EQ(x.current, 20.0);
  // The weight is 3t² - 2t³ with t advancing by 1/4 per step: t = 0.25 gives 0.1875 - 0.03125 =
  // 0.15625. The first step after a request returns 0, so the sound starts on the old delay
  // without a jump.
  EXPECT_FLOAT_EQ(x.step_weight(), 0.15625f);
  EXPECT_FLOAT_EQ(x.step_weight(), 0.5f);
  EXPECT_FLOAT_EQ(x.step_weight(), 0.84375f);
  EXPECT_EQ(x.step_weight(), 1.0f);
  // The request is made again after the weight has reached 1, and it is taken this time; the old
  // target 20 becomes the start of the new fade.
  x.request(30.0);
  EXPECT_EQ(x.previous, 20.0);
  EXPECT_EQ(x.current, 30.0);
}

TEST(HistoryBuffer, writes_and_reads_do_not_allocate) {
  HistoryBuffer h = alloc_history(64);
  float acc = 0.0f;
  // The ring is allocated before the guarded section, which leaves reading, writing and clearing
  // inside it.
  EXPECT_REALTIME_SAFE({
    for (int i = 0; i < 200; ++i) {
      acc += history_read_cubic(h, 3.3) + history_read_linear(h, 10.5);
      history_write(h, float(i));
    }
    history_clear(h);
  });
  EXPECT_TRUE(std::isfinite(acc));
}

}  // namespace
}  // namespace fx_core::history
