/*
 * Compares the fast triangle setup and span code with slow exact arithmetic. Random triangles go
 * through setup_triangle and span_range, and each pixel of a 64 by 48 box is then tested against
 * edge values worked out from scratch in 128 bits. Two further tests push setup_edges towards the
 * limits of 64 bits and compare FastDivisor with plain division. Counts of accepted and refused
 * cases guard against a run that passes because nearly nothing was tested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "raster-kit/mesh/setup.hpp"

namespace {

using namespace raster_kit::mesh;
using i128 = __int128;

// The cast needs a scaled value that fits 64 bits, so the caller first sets aside coordinates
// beyond 2^52 grid units.
template <class Grid>
std::array<std::int64_t, 6> quantise(const std::array<float, 6>& p) {
  std::array<std::int64_t, 6> q{};
  for (int i = 0; i < 6; ++i) q[i] = static_cast<std::int64_t>(static_cast<double>(p[i]) * Grid::kScale);
  return q;
}

// Edge value of edge a -> b at the centre of pixel (px, py), from scratch.
template <class Grid>
i128 edge_at(const std::array<std::int64_t, 6>& q, int a, int b, std::int64_t px, std::int64_t py) {
  // Pixel (px, py) has its centre half a pixel in from its corner, in grid units. With coordinates
  // near 2^52 the products near 2^106, hence the 128-bit type.
  const i128 cx = static_cast<i128>(px) * Grid::kScale + Grid::kHalf;
  const i128 cy = static_cast<i128>(py) * Grid::kScale + Grid::kHalf;
  const i128 Xa = q[2 * a], Ya = q[2 * a + 1], Xb = q[2 * b], Yb = q[2 * b + 1];
  return (cx - Xa) * (Ya - Yb) + (cy - Ya) * (Xb - Xa);
}

template <class Grid>
bool inside_brute(const std::array<std::int64_t, 6>& q, std::int64_t px, std::int64_t py) {
  // Edge k lies opposite vertex k, the same order the setup uses.
  constexpr int kEdges[3][2] = {{1, 2}, {2, 0}, {0, 1}};
  for (const auto& e : kEdges) {
    const i128 Xa = q[2 * e[0]], Ya = q[2 * e[0] + 1], Xb = q[2 * e[1]], Yb = q[2 * e[1] + 1];
    // A centre exactly on an edge has value 0. It counts as inside when the edge runs towards
    // larger y, or is level and runs towards smaller x; otherwise the bias makes it -1 and so
    // outside. Two triangles sharing an edge walk it in opposite directions, so just one of them
    // owns the pixel.
    const int bias = (Yb > Ya || (Yb == Ya && Xb < Xa)) ? 0 : -1;
    if (edge_at<Grid>(q, e[0], e[1], px, py) + bias < 0) return false;
  }
  return true;
}

// A random coordinate whose magnitude spans from a pixel to past the limit
// of exact quantisation (2^52 grid units).
float random_coordinate(std::mt19937& rng, float limit_pixels, int kind) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // Kind 0 stays within -8 to 72, around the box, and kind 1 within about 2000 pixels of it. Kind
  // 2 spans the range up to the limit, and the last kind sits within 0.1 percent of the limit on
  // either side.
  switch (kind) {
    case 0: return 32.0f + 40.0f * unit(rng);
    case 1: return 32.0f + 2000.0f * unit(rng);
    case 2: return limit_pixels * unit(rng);
    default: return limit_pixels * (0.999f + 0.002f * std::fabs(unit(rng))) * (unit(rng) < 0 ? -1.0f : 1.0f);
  }
}

template <class Grid>
void check_spans_against_brute_force(unsigned seed) {
  std::mt19937 rng(seed);
  const float limit = static_cast<float>(4503599627370496.0 / Grid::kScale);
  int drawn = 0, refused_far = 0;
  for (int t = 0; t < 3000; ++t) {
    std::array<float, 6> p{};
    const int kind = t % 4;
    // About a quarter of the coordinates pick their own kind, so one triangle can mix near and
    // very distant corners.
    for (float& c : p) c = random_coordinate(rng, limit, (rng() % 4 == 0) ? static_cast<int>(rng() % 4) : kind);
    // Order as the mesh preparation does: non-negative signed area.
    if ((p[4] - p[0]) * (p[3] - p[1]) > (p[5] - p[1]) * (p[2] - p[0])) {
      std::swap(p[2], p[4]);
      std::swap(p[3], p[5]);
    }
    const auto setup = setup_triangle<Grid>(0, 0, 64, 48, p);
    bool beyond = false;
    // A value exactly at 2^52 is still allowed; only what lies past it must be refused.
    for (float c : p) beyond = beyond || std::fabs(static_cast<double>(c) * Grid::kScale) > 4503599627370496.0;
    if (beyond) {
      EXPECT_FALSE(setup.has_value()) << "a coordinate past 2^52 grid units must be refused";
      ++refused_far;
      continue;
    }
    const auto q = quantise<Grid>(p);
    if (!setup) continue;  // flat, off the box, or too large to step safely
    ++drawn;
    const std::array<FastDivisor, 3> div{FastDivisor::of(setup->edges[0].step_x),
                                         FastDivisor::of(setup->edges[1].step_x),
                                         FastDivisor::of(setup->edges[2].step_x)};
    const std::array<std::int64_t, 3> steps{setup->edges[0].step_x, setup->edges[1].step_x, setup->edges[2].step_x};
    std::array<std::int64_t, 3> e{setup->edges[0].value, setup->edges[1].value, setup->edges[2].value};
    const auto w = static_cast<std::uint64_t>(setup->bx1 - setup->bx0);
    // Goes over the whole box, not just the rows of the setup, so that rows the setup leaves out
    // are shown to hold no covered pixel.
    for (std::int64_t y = 0; y < 48; ++y) {
      std::optional<std::pair<std::uint64_t, std::uint64_t>> span;
      if (y >= setup->by0 && y < setup->by1) {
        // Edge values start at the first pixel of the setup's box. The bias is added to a copy for
        // each row and kept out of e, or it would be counted again on the next one.
        span = span_range({e[0] + setup->edges[0].bias, e[1] + setup->edges[1].bias, e[2] + setup->edges[2].bias},
                          steps, div, w);
        for (int k = 0; k < 3; ++k) e[k] += setup->edges[k].step_y;
      }
      for (std::int64_t x = 0; x < 64; ++x) {
        // The span counts from bx0 and excludes its end: bx0 = 10 with the span 2 to 5 covers
        // pixels 12, 13 and 14.
        const bool in_span = span && x >= setup->bx0 + static_cast<std::int64_t>(span->first) &&
                             x < setup->bx0 + static_cast<std::int64_t>(span->second);
        ASSERT_EQ(in_span, inside_brute<Grid>(q, x, y)) << "triangle " << t << " pixel " << x << "," << y;
      }
    }
  }
  EXPECT_GT(drawn, 200);
  EXPECT_GT(refused_far, 100);
}

TEST(SpanRange, fine_grid_agrees_with_brute_force) { check_spans_against_brute_force<FineGrid>(11); }
TEST(SpanRange, coarse_grid_agrees_with_brute_force) { check_spans_against_brute_force<CoarseGrid>(12); }

// Near the 64-bit limits the edge setup either refuses or gives edges that
// can be stepped across the whole box without overflow.
TEST(SpanRange, edge_setup_refuses_what_could_overflow) {
  std::mt19937_64 rng(5);
  int accepted = 0, refused = 0;
  for (int t = 0; t < 20000; ++t) {
    const int bits = 20 + static_cast<int>(rng() % 43);  // coordinates up to 2^62
    const auto coord = [&] {
      // Centres the value on zero: 20 bits give -524288 to 524287. Varying the width lets both
      // small and nearly overflowing inputs occur.
      return static_cast<std::int64_t>(rng() >> (64 - bits)) - (std::int64_t{1} << (bits - 1));
    };
    std::array<std::int64_t, 6> q{};
    for (auto& c : q) c = coord();
    const std::int64_t w = 1 + static_cast<std::int64_t>(rng() % 4096), h = 1 + static_cast<std::int64_t>(rng() % 4096);
    const std::int64_t sx = coord(), sy = coord(), scale = (rng() & 1) ? 256 : 4;
    const auto edges = setup_edges(q[0], q[1], q[2], q[3], q[4], q[5], sx, sy, scale, w, h);
    if (!edges) {
      ++refused;
      continue;
    }
    ++accepted;
    constexpr int kEdges[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    for (int k = 0; k < 3; ++k) {
      const i128 Xa = q[2 * kEdges[k][0]], Ya = q[2 * kEdges[k][0] + 1];
      const i128 Xb = q[2 * kEdges[k][1]], Yb = q[2 * kEdges[k][1] + 1];
      const EdgeFunction& f = (*edges)[k];
      ASSERT_EQ(f.step_x, static_cast<i128>(scale) * (Ya - Yb));
      ASSERT_EQ(f.step_y, static_cast<i128>(scale) * (Xb - Xa));
      ASSERT_EQ(f.value, (sx - Xa) * (Ya - Yb) + (sy - Ya) * (Xb - Xa));
      // The edge value is linear in cx and cy, so its extremes over the box lie at the corners and
      // four checks are enough. The corners include one step past the last pixel.
      for (i128 cx : {i128{0}, static_cast<i128>(w)}) {
        for (i128 cy : {i128{0}, static_cast<i128>(h)}) {
          const i128 v = f.value + cx * f.step_x + cy * f.step_y;
          // The 1 leaves room for the bias of -1.
          ASSERT_GE(v - 1, static_cast<i128>(std::numeric_limits<std::int64_t>::min()));
          ASSERT_LE(v, static_cast<i128>(std::numeric_limits<std::int64_t>::max()));
        }
      }
    }
  }
  EXPECT_GT(accepted, 1000);
  EXPECT_GT(refused, 1000);
}

TEST(SpanRange, fast_divisor_is_exact) {
  std::mt19937_64 rng(9);
  for (int t = 0; t < 200000; ++t) {
    // Shifts of 1 to 63 give steps of many lengths, including 0, and keep them non-negative so
    // that -step cannot overflow.
    const auto step = static_cast<std::int64_t>(rng() >> (1 + rng() % 63));
    const FastDivisor d = FastDivisor::of((t & 1) ? step : -step);
    const std::uint64_t n = rng() >> (rng() % 64);
    // The sign of the step is ignored, and a step of 0 divides by 1, returning n itself.
    ASSERT_EQ(d.quotient(n), n / std::max<std::uint64_t>(static_cast<std::uint64_t>(step), 1)) << step << " " << n;
  }
  // The magnitude here is 2^63, which has no positive 64-bit signed form; 2^64 - 1 divided by it
  // is 1.
  EXPECT_EQ(FastDivisor::of(std::numeric_limits<std::int64_t>::min()).quotient(~0ull), 1u);
}

}  // namespace
