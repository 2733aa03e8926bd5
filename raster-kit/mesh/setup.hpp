#pragma once
// Exact triangle geometry of the mesh rasteriser: vertex positions quantised
// to a fixed sub-pixel grid, 64-bit integer edge functions with a tie rule
// (a pixel centre exactly on an edge belongs to the triangle on the edge's
// right or lower side), and each row's covered span found by exact integer
// division. Colours and texture coordinates are interpolated affinely in f32.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "raster-kit/color/pixel.hpp"

namespace raster_kit::mesh {

// A vertex of a prepared GUI mesh (20 bytes): position in target pixels,
// texture coordinate, premultiplied colour in the target's channel order.
struct RasterVertex {
  float x = 0.0f, y = 0.0f;
  float u = 0.0f, v = 0.0f;
  std::uint32_t colour = 0;
  friend bool operator==(const RasterVertex&, const RasterVertex&) = default;
};
static_assert(sizeof(RasterVertex) == 20);

// The fixed-point grids: scale S, half step H, shift k (S = 2^k, H = S / 2).
struct FineGrid {
  static constexpr std::int64_t kScale = 256;
  static constexpr std::int64_t kHalf = 128;
  static constexpr int kShift = 8;
};
struct CoarseGrid {
  static constexpr std::int64_t kScale = 4;
  static constexpr std::int64_t kHalf = 2;
  static constexpr int kShift = 2;
};

inline constexpr std::uint32_t kUnsetColour = 0xFFFFFFFFu;

// What a filler gets for one triangle (or the first of a merged pair).
struct TriangleJob {
  std::uint64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // pixel clip box, ends exclusive
  std::array<color::Lanes, 3> colours{};         // vertex colours, byte / 255
  std::array<float, 6> positions{};              // x0 y0 x1 y1 x2 y2, offset applied
  std::array<float, 6> uvs{};                    // u0 v0 u1 v1 u2 v2
  float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;
  std::uint32_t constant_texel = kUnsetColour;
  std::uint32_t constant_colour = kUnsetColour;
  std::uint32_t combined_colour = kUnsetColour;
  // Rows written, ends exclusive. Rows of the box outside them are stepped
  // over rather than cut off, so every written pixel gets the bytes a render
  // of all rows gives it.
  std::uint64_t row_begin = 0, row_end = UINT64_MAX;
};

// Edge value at a pixel centre plus the bias is at least 0 inside.
struct EdgeFunction {
  std::int64_t step_x = 0;  // change from one pixel to the next in x
  std::int64_t step_y = 0;  // change from one row to the next
  std::int64_t value = 0;   // at the centre of the box's first pixel
  std::int8_t bias = 0;     // 0 or -1
};

struct TriangleSetup {
  std::int64_t bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;  // pixel box, ends exclusive
  float inv_area = 0.0f;                            // 1 / doubled area
  // Edge 0 runs from vertex 1 to 2 (weight of vertex 0), edge 1 from 2 to 0,
  // edge 2 from 0 to 1.
  std::array<EdgeFunction, 3> edges{};
};

// Exact division by max(|step_x|, 1) through a reciprocal made once.
struct FastDivisor {
  std::uint64_t divisor = 1;
  unsigned __int128 multiplier = 0;  // 0 when the divisor is a power of two
  int shift = 0;                     // log2(divisor) for powers of two

  static FastDivisor of(std::int64_t step_x);
  std::uint64_t quotient(std::uint64_t n) const;
};

// Per-lane change per pixel in x, per row in y, and value at the centre of
// the box's first pixel.
struct AttributeGradient {
  color::Lanes dx{}, dy{}, start{};
};

// Quantises the three positions (x0 y0 x1 y1 x2 y2) onto `Grid` and sets the
// triangle up inside the clip box; nothing when it is not drawn (a
// non-finite or too large coordinate, a doubled area of 0 or less, an empty
// box, an overflow).
template <class Grid>
std::optional<TriangleSetup> setup_triangle(std::uint64_t x0, std::uint64_t y0, std::uint64_t x1, std::uint64_t y1,
                                            const std::array<float, 6>& positions);

// Edge functions of the quantised triangle, or nothing when stepping them
// across a box of w x h pixels from the centre (sx, sy) could overflow.
std::optional<std::array<EdgeFunction, 3>> setup_edges(std::int64_t X0, std::int64_t Y0, std::int64_t X1,
                                                       std::int64_t Y1, std::int64_t X2, std::int64_t Y2,
                                                       std::int64_t sx, std::int64_t sy, std::int64_t scale,
                                                       std::int64_t w, std::int64_t h);

// Covered pixels [start, end) of one row, offsets from the box's left edge,
// given each edge's biased value at the row's first pixel; nothing when the
// row has none.
std::optional<std::pair<std::uint64_t, std::uint64_t>> span_range(const std::array<std::int64_t, 3>& biased_values,
                                                                  const std::array<std::int64_t, 3>& steps_x,
                                                                  const std::array<FastDivisor, 3>& divisors,
                                                                  std::uint64_t width);

AttributeGradient attribute_gradient(const TriangleSetup& setup, const color::Lanes& a0, const color::Lanes& a1,
                                     const color::Lanes& a2);

// Whether triangles a and b (three vertices each) together form an
// axis-aligned rectangle of one colour whose texture coordinates grow with
// x and y; `a_box` is a's float bounding box (min x, min y, max x, max y).
bool is_axis_aligned_quad(const std::array<RasterVertex, 3>& a, const std::array<RasterVertex, 3>& b,
                          const std::array<float, 4>& a_box);

// f32 to an integer type with saturation, NaN giving 0.
std::int64_t saturate_i64(float f);
std::uint64_t saturate_u64(float f);

}  // namespace raster_kit::mesh
