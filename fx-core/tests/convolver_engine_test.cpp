/*
 * Checks a partitioned convolver against the impulse response itself and against a plain
 * double-precision FIR, sample for sample and with no delay allowed. Signals go through run, which
 * feeds them in place in calls of a chosen length while the convolver carries its state from call
 * to call. The sizes sit on and around the block and head boundaries, where splitting the work
 * could go wrong. Other tests read the engine's levels to see that they cover the response, and
 * check that reset and loading leave nothing of the past behind.
 */
#include "fx-core/convolver/engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tools/test-support/alloc_guard.hpp"

namespace fx_core::convolver {
namespace {

// Fixed seeds make runs repeatable, but std::normal_distribution may give other values with
// another standard library. Tests should therefore compare with a computed reference, not with
// stored numbers.
std::vector<float> noise(std::size_t n, unsigned seed, float scale = 1.0f) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> dist(0.0f, scale);
  std::vector<float> v(n);
  for (auto& x : v) {
    x = dist(rng);
  }
  return v;
}

// Decaying noise response, like a short room or cabinet.
std::vector<float> decaying_response(std::size_t n, unsigned seed) {
  std::vector<float> r = noise(n, seed, 0.3f);
  for (std::size_t i = 0; i < n; ++i) {
    // The envelope falls from 1 to about exp(-4), or 0.018, so the last taps still count and a
    // lost final partition shows up.
    r[i] *= std::exp(-4.0f * static_cast<float>(i) / static_cast<float>(n));
  }
  return r;
}

std::vector<double> direct_fir(const std::vector<float>& x, const std::vector<float>& h) {
  std::vector<double> y(x.size(), 0.0);
  for (std::size_t n = 0; n < x.size(); ++n) {
    double sum = 0.0;
    // The bound k <= n treats samples before the start as zero. The output has the length of the
    // input, so the tail after it is cut, just as in run.
    for (std::size_t k = 0; k < h.size() && k <= n; ++k) {
      sum += static_cast<double>(h[k]) * x[n - k];
    }
    y[n] = sum;
  }
  return y;
}

// Processes `signal` in calls of `call` samples (the last one shorter).
std::vector<float> run(PartitionedConvolver& c, std::vector<float> signal, std::size_t call) {
  // The signal is a copy, overwritten piece by piece and returned. A call length of zero would
  // loop forever.
  for (std::size_t start = 0; start < signal.size(); start += call) {
    const std::size_t len = std::min(call, signal.size() - start);
    convolver_process(c, std::span<float>(signal).subspan(start, len));
  }
  return signal;
}

double relative_rms(const std::vector<float>& got, const std::vector<double>& want) {
  double err = 0.0;
  double ref = 0.0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    err += (got[i] - want[i]) * (got[i] - want[i]);
    ref += want[i] * want[i];
  }
  // Error relative to the energy of the reference, which must not be all zero or this divides by
  // zero.
  return std::sqrt(err / ref);
}

TEST(ConvolverEngine, BlockRequestsRoundToSupportedSizes) {
  const struct {
    std::size_t request;
    // Requests round up to a power of two and are held between 16 and 4096, so 100 becomes 128 and
    // 10000 becomes 4096.
    std::size_t block;
  } cases[] = {{0, 16}, {16, 16}, {100, 128}, {128, 128}, {4096, 4096}, {10000, 4096}};
  for (const auto& c : cases) {
    EXPECT_EQ(convolver_new({}, c.request).block_size(), c.block) << c.request;
  }
}

TEST(ConvolverEngine, PartitionCountFollowsResponseLength) {
  const struct {
    std::size_t length;
    // The first 128 taps belong to the direct head and need no partition. The rest rounds up: 2880
    // - 128 = 2752, and 2752 / 128 = 21.5 gives 22.
    std::size_t partitions;
  } cases[] = {{0, 0}, {1, 0}, {128, 0}, {129, 1}, {256, 1}, {257, 2}, {2880, 22}};
  for (const auto& c : cases) {
    const std::vector<float> response(c.length, 0.1f);
    EXPECT_EQ(convolver_new(response, 128).partition_count(), c.partitions) << c.length;
  }
}

TEST(ConvolverEngine, EmptyResponseIsSilentAndOneTapScales) {
  // With no taps the output must be overwritten with zeros. Leaving the buffer alone would pass
  // the input through.
  PartitionedConvolver empty = convolver_new({}, 64);
  const std::vector<float> x = noise(1000, 1);
  for (float y : run(empty, x, 77)) {
    EXPECT_EQ(y, 0.0f);
  }
  const std::vector<float> gain{0.5f};
  PartitionedConvolver one = convolver_new(gain, 64);
  const std::vector<float> y = run(one, x, 77);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Exact equality holds because one tap means a single float product per sample, with no sum to
    // round.
    EXPECT_EQ(y[i], 0.5f * x[i]) << i;
  }
}

// An impulse returns the response itself, sample for sample, however the
// input is split into calls; covers head-only, one-partition and long
// responses.
TEST(ConvolverEngine, ImpulseReproducesResponseForAnySplit) {
  for (std::size_t length : {128u, 129u, 1000u, 2880u}) {
    const std::vector<float> response = decaying_response(length, 2);
    // Single samples, one less than a block, exact multiples of it and 96, which drifts across the
    // block edges.
    for (std::size_t call : {1u, 96u, 127u, 256u, 1024u}) {
      PartitionedConvolver c = convolver_new(response, 128);
      // The 300 extra samples must be silent, which catches taps repeated or wrapped around past
      // the end of the response.
      std::vector<float> impulse(length + 300, 0.0f);
      impulse[0] = 1.0f;
      const std::vector<float> y = run(c, impulse, call);
      for (std::size_t i = 0; i < y.size(); ++i) {
        const float want = i < length ? response[i] : 0.0f;
        ASSERT_NEAR(y[i], want, 2e-6f) << "length " << length << " call " << call << " sample " << i;
      }
    }
  }
}

TEST(ConvolverEngine, NoiseMatchesDirectFirWithoutLatency) {
  const std::vector<float> response = decaying_response(2880, 3);
  const std::vector<float> x = noise(12000, 4);
  const std::vector<double> want = direct_fir(x, response);
  for (std::size_t call : {1u, 96u, 127u, 256u, 1024u, 12000u}) {
    PartitionedConvolver c = convolver_new(response, 128);
    // Sample i is compared with sample i, so a delay of even one sample on noise would give an
    // error on the order of 1.
    EXPECT_LE(relative_rms(run(c, x, call), want), 1e-5) << call;
  }
}

// However the calls split the signal, the output is the same, bit for bit
// (the cabinet module's output must not depend on the host's blocks).
TEST(ConvolverEngine, CallSplitsGiveTheSameBits) {
  const std::vector<float> x = noise(9000, 14);
  // 50 + 206, 1 + 255 and 100 + 412 leave a 256-sample boundary and come back to it. The final 700
  // brings the sum to 3260, so the next round starts at another phase.
  const std::size_t calls[] = {256, 256, 50, 206, 256, 1, 255, 512, 100, 412, 256, 700};
  for (std::size_t block : {64u, 128u, 256u, 1024u}) {
    for (std::size_t length : {200u, 1024u, 2880u, 20000u}) {
      const std::vector<float> response = decaying_response(length, 15);
      PartitionedConvolver whole = convolver_new(response, block);
      const std::vector<float> want = run(whole, x, x.size());
      PartitionedConvolver split = convolver_new(response, block);
      std::vector<float> got = x;
      std::size_t start = 0;
      for (std::size_t i = 0; start < got.size(); i = (i + 1) % std::size(calls)) {
        const std::size_t len = std::min(calls[i], got.size() - start);
        convolver_process(split, std::span<float>(got).subspan(start, len));
        start += len;
      }
      for (std::size_t i = 0; i < x.size(); ++i) {
        // Exact, so the order in which partial sums are added may not depend on where a call ends.
        ASSERT_EQ(got[i], want[i]) << "block " << block << " length " << length << " sample " << i;
      }
    }
  }
}

// Every block size, with responses ending inside the direct head, inside the
// first block and far beyond it, in calls that straddle the boundaries.
TEST(ConvolverEngine, EveryBlockSizeMatchesDirectFirWithoutLatency) {
  // Calls of 77 samples share no factor with the block sizes, so call ends fall at changing places
  // inside the blocks.
  const std::vector<float> x = noise(6000, 12);
  for (std::size_t block : {16u, 32u, 64u, 256u, 1024u, 4096u}) {
    for (std::size_t length : {20u, 100u, 1500u, 5000u}) {
      const std::vector<float> response = decaying_response(length, 13);
      const std::vector<double> want = direct_fir(x, response);
      PartitionedConvolver c = convolver_new(response, block);
      EXPECT_LE(relative_rms(run(c, x, 77), want), 1e-5) << "block " << block << " length " << length;
    }
  }
}

// Whatever ladder is chosen, its levels follow the head without gaps, each
// starts at a multiple of its block no earlier than one block in (so its
// output is ready in time), and together they reach the end of the response.
TEST(ConvolverEngine, LevelsCoverTheResponseInTime) {
  for (std::size_t block : {16u, 64u, 128u, 256u, 1024u, 4096u}) {
    for (std::size_t length : {1u, 17u, 64u, 65u, 300u, 2880u, 16384u, 100000u}) {
      const std::vector<float> response(length, 0.1f);
      const PartitionedConvolver c = convolver_new(response, block);
      // Number of taps accounted for so far, starting with the head. Each level must begin exactly
      // here, since a gap drops taps and an overlap counts them twice.
      std::size_t covered = c.head_length();
      EXPECT_LE(covered, c.block_size());
      for (const ConvolverLevel& level : c.levels()) {
        EXPECT_EQ(level.offset, covered) << "block " << block << " length " << length;
        EXPECT_EQ(level.offset % level.block, 0u);
        EXPECT_GE(level.offset, level.block);
        EXPECT_LE(level.block, c.block_size());
        EXPECT_GT(level.partitions, 0u);
        covered = level.offset + level.partitions * level.block;
      }
      EXPECT_GE(covered, length) << "block " << block << " length " << length;
      if (!c.levels().empty()) {
        const ConvolverLevel& last = c.levels().back();
        // A level at offset 128 with 22 partitions of 128 ends at 2944 and its last partition
        // starts at 2816, which is right for 2880 taps. One more partition would be work on zeros.
        EXPECT_LT(last.offset + (last.partitions - 1) * last.block, length) << "an empty last partition";
      }
    }
  }
}

TEST(ConvolverEngine, ResetSilencesARingingTail) {
  const std::vector<float> response = decaying_response(3000, 5);
  PartitionedConvolver c = convolver_new(response, 128);
  // 1500 samples are 11 blocks of 128 plus 92, so the reset also has to clear a partly filled
  // block.
  run(c, noise(1500, 6), 100);
  convolver_reset(c);
  // The 4000 zeros outlast the 3000-tap response, so anything left in the history would have to
  // come out.
  for (float y : run(c, std::vector<float>(4000, 0.0f), 333)) {
    ASSERT_EQ(y, 0.0f);
  }
}

TEST(ConvolverEngine, LoadingANewResponseReplacesTheOld) {
  PartitionedConvolver c = convolver_new(decaying_response(700, 7), 32);
  run(c, noise(500, 8), 50);
  const std::vector<float> response = decaying_response(300, 9);
  // Loaded while the old response is still ringing. Samples 300 to 399 must be zero, which shows
  // that both the longer old response and its input history are gone.
  convolver_load_ir(c, response);
  EXPECT_EQ(c.ir_length(), 300u);
  std::vector<float> impulse(400, 0.0f);
  impulse[0] = 1.0f;
  const std::vector<float> y = run(c, impulse, 400);
  for (std::size_t i = 0; i < y.size(); ++i) {
    ASSERT_NEAR(y[i], i < 300 ? response[i] : 0.0f, 2e-6f) << i;
  }
}

TEST(ConvolverEngine, ProcessAndResetDoNotAllocate) {
  PartitionedConvolver c = convolver_new(decaying_response(2880, 10), 128);
  // A long response with large blocks, so the check covers more than the short 128-sample setup.
  // Both convolvers are built before the guarded part, because construction may allocate.
  PartitionedConvolver ladder = convolver_new(decaying_response(20000, 10), 1024);
  std::vector<float> block = noise(1024, 11);
  EXPECT_REALTIME_SAFE({
    convolver_process(c, block);
    convolver_process(c, std::span<float>(block).first(127));
    convolver_reset(c);
    convolver_process(ladder, block);
    convolver_process(ladder, std::span<float>(block).first(127));
    convolver_reset(ladder);
  });
}

}  // namespace
}  // namespace fx_core::convolver
