/*
 * Converts float triangles into integer edge functions, and those into row spans and interpolation
 * slopes. setup_triangle snaps positions to the grid, clips the pixel box and calls setup_edges,
 * which refuses a triangle whose edge values could leave 64 bits within the box. For each row,
 * span_range takes the edge values with bias added, plus divisors made by FastDivisor::of from the
 * same x steps, and solves for the covered pixels. attribute_gradient reuses the edge values as
 * vertex weights, while is_axis_aligned_quad works apart from this on the unsnapped floats. The
 * functions share no state, and an empty result means there is nothing to draw.
 */
#include "raster-kit/mesh/setup.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "raster-kit/surface/saturate.hpp"

namespace raster_kit::mesh {
namespace {

using i128 = __int128;
using u128 = unsigned __int128;

// Held in 128 bits so that the range tests compare wide values without narrowing them first.
constexpr i128 kI64Min = std::numeric_limits<std::int64_t>::min();
constexpr i128 kI64Max = std::numeric_limits<std::int64_t>::max();

bool fits_i64(i128 v) { return v >= kI64Min && v <= kI64Max; }

// a * b + c * d, or nothing when the 128-bit arithmetic overflows.
std::optional<i128> dot2(i128 a, i128 b, i128 c, i128 d) {
  i128 p = 0, q = 0, r = 0;
  if (__builtin_mul_overflow(a, b, &p) || __builtin_mul_overflow(c, d, &q) || __builtin_add_overflow(p, q, &r)) {
    return std::nullopt;
  }
  return r;
}

// The value is the doubled signed area spanned by the edge and the pixel centre, positive on the
// inner side. For the edge (0, 0) to (1024, 0) at scale 256 and centre (128, 128), dy is 0 and dx
// is 1024, giving value 131072, step_x 0 and step_y 262144.
std::optional<EdgeFunction> one_edge(std::int64_t Xa, std::int64_t Ya, std::int64_t Xb, std::int64_t Yb,
                                     std::int64_t sx, std::int64_t sy, std::int64_t scale, std::int64_t w,
                                     std::int64_t h) {
  const i128 dy = static_cast<i128>(Ya) - Yb;
  const i128 dx = static_cast<i128>(Xb) - Xa;
  i128 step_x = 0, step_y = 0;
  // Neighbouring centres lie `scale` grid units apart, so one pixel changes the value by scale
  // times the coordinate difference.
  if (__builtin_mul_overflow(static_cast<i128>(scale), dy, &step_x) ||
      __builtin_mul_overflow(static_cast<i128>(scale), dx, &step_y)) {
    return std::nullopt;
  }
  const auto value = dot2(static_cast<i128>(sx) - Xa, dy, static_cast<i128>(sy) - Ya, dx);
  if (!value || !fits_i64(step_x) || !fits_i64(step_y) || !fits_i64(*value)) return std::nullopt;
  i128 across = 0, down = 0;
  if (__builtin_mul_overflow(static_cast<i128>(w), step_x, &across) ||
      __builtin_mul_overflow(static_cast<i128>(h), step_y, &down)) {
    return std::nullopt;
  }
  // Each term is within 64 bits times 64 bits, so these sums cannot overflow
  // 128 bits.
  const i128 low = *value + std::min<i128>(0, across) + std::min<i128>(0, down) - 1;
  const i128 high = *value + std::max<i128>(0, across) + std::max<i128>(0, down);
  if (low < kI64Min || high > kI64Max) return std::nullopt;
  EdgeFunction e;
  e.step_x = static_cast<std::int64_t>(step_x);
  e.step_y = static_cast<std::int64_t>(step_y);
  e.value = static_cast<std::int64_t>(*value);
  // With the interior on the positive side, bias 0 goes to edges running down and to level edges
  // running left, which are a triangle's right and bottom edges. Two triangles sharing an edge
  // walk it in opposite directions, so exactly one keeps a centre lying on it: no gap and no
  // double blend.
  e.bias = (Yb > Ya || (Yb == Ya && Xb < Xa)) ? 0 : -1;
  return e;
}

// Rounds up from the remainder instead of adding divisor - 1 to n, which could overflow. 7 by 3
// gives 2 remainder 1, so 3; 6 by 3 stays 2.
std::uint64_t ceil_div(const FastDivisor& d, std::uint64_t n) {
  const std::uint64_t q = d.quotient(n);
  return n - q * d.divisor != 0 ? q + 1 : q;
}

}  // namespace

std::int64_t saturate_i64(float f) { return surface::saturate_to<std::int64_t>(f); }
std::uint64_t saturate_u64(float f) { return surface::saturate_to<std::uint64_t>(f); }

FastDivisor FastDivisor::of(std::int64_t step_x) {
  FastDivisor d;
  // Negating in unsigned arithmetic keeps the most negative step defined; it becomes 2^63.
  const std::uint64_t magnitude =
      step_x < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(step_x) : static_cast<std::uint64_t>(step_x);
  d.divisor = std::max<std::uint64_t>(magnitude, 1);
  if (std::has_single_bit(d.divisor)) {
    d.shift = std::countr_zero(d.divisor);
  } else {
    // This is 2^128 / divisor rounded up. For a 64-bit n the rounding adds less than 2^-64 to the
    // quotient, too little to reach the next integer, so the result is exact. Divisor 1 would wrap
    // to 0 here, the value that marks the shift path.
    d.multiplier = ~u128{0} / d.divisor + 1;
  }
  return d;
}

std::uint64_t FastDivisor::quotient(std::uint64_t n) const {
  if (multiplier == 0) return n >> shift;
  // Bits 128 to 191 of multiplier * n.
  const auto lo = static_cast<std::uint64_t>(multiplier);
  const auto hi = static_cast<std::uint64_t>(multiplier >> 64);
  const u128 low_part = (static_cast<u128>(lo) * n) >> 64;
  // Cannot overflow: the largest product plus the largest carry is still below 2^128.
  const u128 high_part = static_cast<u128>(hi) * n + low_part;
  return static_cast<std::uint64_t>(high_part >> 64);
}

template <class Grid>
std::optional<TriangleSetup> setup_triangle(std::uint64_t x0, std::uint64_t y0, std::uint64_t x1, std::uint64_t y1,
                                            const std::array<float, 6>& positions) {
  constexpr double kLimit = 4503599627370496.0;  // 2^52
  std::array<std::int64_t, 6> q{};
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(positions[i])) return std::nullopt;
    const double scaled = static_cast<double>(positions[i]) * static_cast<double>(Grid::kScale);
    // Up to this limit a double holds integers exactly, and the test must precede the cast, which
    // is undefined for values out of range. The cast truncates: 10.3 on the fine grid is about
    // 2636.8 and becomes 2636.
    if (std::fabs(scaled) > kLimit) return std::nullopt;
    q[i] = static_cast<std::int64_t>(scaled);
  }
  const auto [X0, Y0, X1, Y1, X2, Y2] = q;
  const i128 area = (static_cast<i128>(X1) - X0) * (static_cast<i128>(Y2) - Y0) -
                    (static_cast<i128>(Y1) - Y0) * (static_cast<i128>(X2) - X0);
  // Coordinate differences stay within 2^53, so the products fit easily. Zero means the triangle
  // collapsed on the grid, negative means the opposite winding; neither is drawn.
  if (area <= 0) return std::nullopt;

  const auto clamp_to = [](std::int64_t v, std::uint64_t lo, std::uint64_t hi) {
    const auto l = static_cast<std::int64_t>(std::min<std::uint64_t>(lo, kI64Max));
    const auto h = static_cast<std::int64_t>(std::min<std::uint64_t>(hi, kI64Max));
    return std::min(std::max(v, l), h);
  };
  TriangleSetup s;
  // The shift rounds down, also for negative values. On the fine grid a left edge at 2636 gives
  // (2636 - 128) >> 8 = 9 and a right edge at 5120 gives 20, exclusive. The box may hold a pixel
  // too many, since the edge functions decide coverage.
  s.bx0 = clamp_to((std::min({X0, X1, X2}) - Grid::kHalf) >> Grid::kShift, x0, x1);
  s.by0 = clamp_to((std::min({Y0, Y1, Y2}) - Grid::kHalf) >> Grid::kShift, y0, y1);
  s.bx1 = clamp_to((std::max({X0, X1, X2}) + Grid::kHalf) >> Grid::kShift, x0, x1);
  s.by1 = clamp_to((std::max({Y0, Y1, Y2}) + Grid::kHalf) >> Grid::kShift, y0, y1);
  if (s.bx1 - s.bx0 <= 0 || s.by1 - s.by0 <= 0) return std::nullopt;

  // Used for interpolation weights only; coverage stays in integers.
  s.inv_area = 1.0f / static_cast<float>(area);
  if (std::isinf(s.inv_area) || s.inv_area == 0.0f) return std::nullopt;

  // Pixel indices are below 2^62 / S here, so the first centre fits.
  const std::int64_t sx = s.bx0 * Grid::kScale + Grid::kHalf;
  const std::int64_t sy = s.by0 * Grid::kScale + Grid::kHalf;
  const auto edges = setup_edges(X0, Y0, X1, Y1, X2, Y2, sx, sy, Grid::kScale, s.bx1 - s.bx0, s.by1 - s.by0);
  if (!edges) return std::nullopt;
  s.edges = *edges;
  return s;
}

template std::optional<TriangleSetup> setup_triangle<FineGrid>(std::uint64_t, std::uint64_t, std::uint64_t,
                                                               std::uint64_t, const std::array<float, 6>&);
template std::optional<TriangleSetup> setup_triangle<CoarseGrid>(std::uint64_t, std::uint64_t, std::uint64_t,
                                                                 std::uint64_t, const std::array<float, 6>&);

std::optional<std::array<EdgeFunction, 3>> setup_edges(std::int64_t X0, std::int64_t Y0, std::int64_t X1,
                                                       std::int64_t Y1, std::int64_t X2, std::int64_t Y2,
                                                       std::int64_t sx, std::int64_t sy, std::int64_t scale,
                                                       std::int64_t w, std::int64_t h) {
  // Edge k lies opposite vertex k, so its value over the doubled area is that vertex's weight.
  // attribute_gradient depends on this order.
  const auto e0 = one_edge(X1, Y1, X2, Y2, sx, sy, scale, w, h);
  const auto e1 = one_edge(X2, Y2, X0, Y0, sx, sy, scale, w, h);
  const auto e2 = one_edge(X0, Y0, X1, Y1, sx, sy, scale, w, h);
  if (!e0 || !e1 || !e2) return std::nullopt;
  return std::array<EdgeFunction, 3>{*e0, *e1, *e2};
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> span_range(const std::array<std::int64_t, 3>& biased_values,
                                                                  const std::array<std::int64_t, 3>& steps_x,
                                                                  const std::array<FastDivisor, 3>& divisors,
                                                                  std::uint64_t width) {
  // Each edge limits the row on one side at most, and the span is the overlap of the three limits.
  // divisors[k] must have been made from steps_x[k].
  std::uint64_t start = 0;
  std::uint64_t end = std::numeric_limits<std::uint64_t>::max();
  for (int k = 0; k < 3; ++k) {
    const std::int64_t e = biased_values[k];
    const std::int64_t s = steps_x[k];
    if (e < 0) {
      // The row starts outside this edge, and a value that does not rise never gets inside.
      if (s <= 0) return std::nullopt;
      const std::uint64_t n = std::uint64_t{0} - static_cast<std::uint64_t>(e);
      // First pixel where the value reaches 0: from -700 with step 256 it is 3, as 2 gives -188
      // and 3 gives 68.
      start = std::max(start, ceil_div(divisors[k], n));
    } else if (s < 0) {
      // Last pixel still at 0 or above, plus one: from 700 with step -256 the quotient is 2 (value
      // 188), so the end is 3.
      end = std::min(end, divisors[k].quotient(static_cast<std::uint64_t>(e)) + 1);
    }
  }
  end = std::min(end, width);
  if (start >= end) return std::nullopt;
  return std::pair{start, end};
}

AttributeGradient attribute_gradient(const TriangleSetup& setup, const color::Lanes& a0, const color::Lanes& a1,
                                     const color::Lanes& a2) {
  const float inv = setup.inv_area;
  const auto at = [&](i128 v0, i128 v1) {
    const float w0 = static_cast<float>(v0) * inv;
    const float w1 = static_cast<float>(v1) * inv;
    // Taken as the remainder instead of from edge 2, which keeps the weights summing to 1 up to
    // rounding.
    const float w2 = (1.0f - w0) - w1;
    color::Lanes out{};
    // The grouping matters: float addition is not associative, so reordering the terms can change
    // the last bits of the result.
    for (int c = 0; c < 4; ++c) out[c] = (a1[c] * w1 + a0[c] * w0) + a2[c] * w2;
    return out;
  };
  const EdgeFunction& e0 = setup.edges[0];
  const EdgeFunction& e1 = setup.edges[1];
  AttributeGradient g;
  g.start = at(e0.value, e1.value);
  // Slopes are differences between two evaluations, one pixel right and one row down, both
  // measured from the box's first centre.
  const color::Lanes next_x = at(static_cast<i128>(e0.value) + e0.step_x, static_cast<i128>(e1.value) + e1.step_x);
  const color::Lanes next_y = at(static_cast<i128>(e0.value) + e0.step_y, static_cast<i128>(e1.value) + e1.step_y);
  for (int c = 0; c < 4; ++c) {
    g.dx[c] = next_x[c] - g.start[c];
    g.dy[c] = next_y[c] - g.start[c];
  }
  return g;
}

bool is_axis_aligned_quad(const std::array<RasterVertex, 3>& a, const std::array<RasterVertex, 3>& b,
                          const std::array<float, 4>& a_box) {
  // Comparisons against this box are exact, so it must come from the very floats in `a`, with the
  // offset already added.
  const float min_x = a_box[0], min_y = a_box[1], max_x = a_box[2], max_y = a_box[3];
  float min_u = a[0].u, max_u = a[0].u, min_v = a[0].v, max_v = a[0].v;
  for (const RasterVertex& p : a) {
    min_u = std::min(min_u, p.u);
    max_u = std::max(max_u, p.u);
    min_v = std::min(min_v, p.v);
    max_v = std::max(max_v, p.v);
  }
  const auto corners_of = [&](const std::array<RasterVertex, 3>& t, unsigned& mask) {
    for (const RasterVertex& p : t) {
      const bool at_max_x = p.x == max_x, at_max_y = p.y == max_y;
      if (!(p.x == min_x || at_max_x) || !(p.y == min_y || at_max_y)) return false;
      // u must follow x and v must follow y, so a mirrored or rotated texture is refused, as is a
      // NaN coordinate.
      if (p.u != (at_max_x ? max_u : min_u) || p.v != (at_max_y ? max_v : min_v)) return false;
      if (p.colour != a[0].colour) return false;
      // Bit 0 is the top left corner, 1 the top right, 2 the bottom left and 3 the bottom right.
      const unsigned bit = 1u << (2 * at_max_y + at_max_x);
      if (mask & bit) return false;  // a corner twice in one triangle
      mask |= bit;
    }
    return true;
  };
  unsigned ma = 0, mb = 0;
  if (!corners_of(a, ma) || !corners_of(b, mb)) return false;
  if ((ma | mb) != 0xF) return false;
  const unsigned shared = ma & mb;
  // Each triangle holds three corners, so covering all four means sharing two, and these must be a
  // diagonal. Masks 0111 and 1110 share 0110 and pass; 0111 and 1011 share the top side, so the
  // triangles overlap and leave part of the rectangle bare.
  return shared == 0b1001 || shared == 0b0110;
}

}  // namespace raster_kit::mesh
