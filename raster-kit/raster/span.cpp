/*
 * Fills triangles by walking the rows of their pixel box and handing each covered span to a
 * callback. The public fillers are thin wrappers over solid_fill, shaded_fill and sampled_fill,
 * which set up the triangle, build the gradients they need and pass for_each_span two callbacks:
 * one draws a span, the other steps the interpolated values to the next row. Those row values live
 * in the fill function and are shared by both callbacks, so the order of the calls matters.
 */
#include "raster-kit/raster/span.hpp"

#include <algorithm>
#include <array>

#include "raster-kit/programming_error.hpp"
#include "raster-kit/texture/sample.hpp"

namespace raster_kit::raster {
namespace {

using color::Lanes;
using mesh::AttributeGradient;
using mesh::FastDivisor;
using mesh::TriangleSetup;

// The pixels of row `y` from column x for n pixels, checked against the buffer.
std::uint32_t* span_pixels(const PixelBuffer& target, std::uint64_t y, std::uint64_t x, std::uint64_t n) {
  const std::uint64_t first = y * target.width + x;
  // Testing first on its own keeps pixel_count - first from wrapping below zero.
  require(first <= target.pixel_count && n <= target.pixel_count - first,
          "assertion failed: pixel index < pixel count");
  return target.pixels + first;
}

// Calls row(y, x, n) for each covered span (n > 0 pixels from column x) of
// the job's rows and next_row() after every row of the box up to the last of
// them, covered or not: rows above the band still step the interpolated
// values, so they reach the band as they would in a render of every row.
template <class Grid, class Row, class NextRow>
void for_each_span(const TriangleSetup& s, const TriangleJob& job, Row&& row, NextRow&& next_row) {
  // Made once per triangle, since span_range takes the same divisors for every row of the band.
  const std::array<FastDivisor, 3> divisors{FastDivisor::of(s.edges[0].step_x), FastDivisor::of(s.edges[1].step_x),
                                            FastDivisor::of(s.edges[2].step_x)};
  const std::array<std::int64_t, 3> steps{s.edges[0].step_x, s.edges[1].step_x, s.edges[2].step_x};
  // The edge values of the current row. They are stepped as integers, so walking down the rows
  // adds no rounding error.
  std::array<std::int64_t, 3> e{s.edges[0].value, s.edges[1].value, s.edges[2].value};
  const auto width = static_cast<std::uint64_t>(s.bx1 - s.bx0);
  // The limits are capped before the cast: a row_end of UINT64_MAX would otherwise become -1 and
  // the loop would not run at all.
  const auto band_begin = static_cast<std::int64_t>(std::min<std::uint64_t>(job.row_begin, INT64_MAX));
  const std::int64_t end = std::min(s.by1, static_cast<std::int64_t>(std::min<std::uint64_t>(job.row_end, INT64_MAX)));
  for (std::int64_t y = s.by0; y < end; ++y) {
    if (y >= band_begin) {
      // The bias goes into a copy, so e keeps stepping from the unbiased values.
      const std::array<std::int64_t, 3> biased{e[0] + s.edges[0].bias, e[1] + s.edges[1].bias, e[2] + s.edges[2].bias};
      if (const auto span = mesh::span_range(biased, steps, divisors, width)) {
        // The span is relative to the box's left edge: with bx0 40 and a span of 3 to 10, the
        // callback gets column 43, 7 pixels and offset 3. The offset is passed as well because the
        // row's gradient values belong to the left edge.
        row(static_cast<std::uint64_t>(y), static_cast<std::uint64_t>(s.bx0) + span->first, span->second - span->first,
            span->first);
      }
    }
    // Has to come after row(), which still needs the values of the row it draws.
    next_row();
    for (int k = 0; k < 3; ++k) e[k] += s.edges[k].step_y;
  }
}

// The grid argument is there for its type alone. An empty result means there is nothing to fill,
// and the callers return at once.
std::optional<TriangleSetup> setup_of_job(const TriangleJob& job, auto grid) {
  return mesh::setup_triangle<decltype(grid)>(job.x0, job.y0, job.x1, job.y1, job.positions);
}

// The gradient's value at a span's first pixel, `offset` pixels into the row.
Lanes span_start(const Lanes& row_value, const Lanes& dx, std::uint64_t offset) {
  // One multiplication replaces a walk over the uncovered pixels: a row value of 0.2 with a step
  // of 0.01 and an offset of 3 starts at 0.23.
  const auto f = static_cast<float>(offset);
  Lanes v{};
  for (int c = 0; c < 4; ++c) v[c] = row_value[c] + f * dx[c];
  return v;
}

// Puts u and v in the first two lanes so that attribute_gradient serves coordinates as well as
// colours; the two spare lanes are zero and are not read back.
Lanes uv_lanes(const TriangleJob& job, int i) { return {job.uvs[2 * i], job.uvs[2 * i + 1], 0.0f, 0.0f}; }

// Samples are taken this many at a time, then blended as one run.
constexpr std::size_t kSampleChunk = 256;

// Samples the texture along each covered span, a chunk at a time, and hands
// each chunk to run(dst, samples, n, colour, dx), where colour is the
// interpolated colour at the chunk's first pixel and dx its step per pixel.
template <class Grid, class Run>
void sampled_fill(const PixelBuffer& target, const TriangleJob& job, const TextureImage& texture, bool with_colour,
                  Run&& run) {
  const auto s = setup_of_job(job, Grid{});
  if (!s) return;
  // Without colour the gradient is left at its defaults, so the run callback must then ignore the
  // colour and step it receives.
  const AttributeGradient col =
      with_colour ? mesh::attribute_gradient(*s, job.colours[0], job.colours[1], job.colours[2]) : AttributeGradient{};
  const AttributeGradient uv = mesh::attribute_gradient(*s, uv_lanes(job, 0), uv_lanes(job, 1), uv_lanes(job, 2));
  Lanes col_row = col.start, uv_row = uv.start;
  std::array<std::uint32_t, kSampleChunk> samples;
  for_each_span<Grid>(
      *s, job,
      [&](std::uint64_t y, std::uint64_t x, std::uint64_t n, std::uint64_t offset) {
        std::uint32_t* dst = span_pixels(target, y, x, n);
        Lanes c = span_start(col_row, col.dx, offset);
        Lanes t = span_start(uv_row, uv.dx, offset);
        for (std::uint64_t i = 0; i < n; i += kSampleChunk) {
          // The last chunk takes what is left: 600 pixels go as 256, 256 and 88.
          const std::size_t m = std::min<std::uint64_t>(kSampleChunk, n - i);
          texture::sample_texture_span(texture, t[0], t[1], uv.dx[0], uv.dx[1], samples.data(), m);
          // c is handed over by reference and lives across the chunks of a span. A callback that
          // uses it must leave it one step past its last pixel, as fill_span_general does, or the
          // next chunk starts with the wrong colour.
          run(dst + i, samples.data(), m, c, col.dx);
        }
      },
      [&] {
        // Colour and coordinate step down together, also on rows without a span, so both stay in
        // line with the edge values.
        color::add_lanes(col_row, col.dy);
        color::add_lanes(uv_row, uv.dy);
      });
}

// Shared by the opaque and blended shaded fillers, which differ only in the row kernel they pass.
// The kernel gets the colour at the span's first pixel and the step per pixel, and does the
// interpolation itself.
template <class Grid, class ShadedRow>
void shaded_fill(const PixelBuffer& target, const TriangleJob& job, ShadedRow row_kernel) {
  const auto s = setup_of_job(job, Grid{});
  if (!s) return;
  const AttributeGradient col = mesh::attribute_gradient(*s, job.colours[0], job.colours[1], job.colours[2]);
  Lanes row_value = col.start;
  for_each_span<Grid>(
      *s, job,
      [&](std::uint64_t y, std::uint64_t x, std::uint64_t n, std::uint64_t offset) {
        Lanes c = span_start(row_value, col.dx, offset);
        row_kernel(job.constant_texel, c, col.dx, span_pixels(target, y, x, n), n);
      },
      [&] { color::add_lanes(row_value, col.dy); });
}

// Nothing is interpolated here, so no gradient is built and the step to the next row is empty.
template <class Grid, class SolidRow>
void solid_fill(const PixelBuffer& target, const TriangleJob& job, SolidRow row_kernel) {
  const auto s = setup_of_job(job, Grid{});
  if (!s) return;
  for_each_span<Grid>(
      *s, job,
      [&](std::uint64_t y, std::uint64_t x, std::uint64_t n, std::uint64_t) {
        row_kernel(span_pixels(target, y, x, n), n);
      },
      [] {});
}

}  // namespace

// Works pixel by pixel instead of through a row kernel, because both the colour and the sample
// change at each pixel.
template <class Grid>
void fill_span_general(const RowKernels&, const PixelBuffer& target, const TriangleJob& job,
                       const TextureImage& texture) {
  sampled_fill<Grid>(target, job, texture, true,
                     [](std::uint32_t* dst, const std::uint32_t* samples, std::size_t n, Lanes& c, const Lanes& dx) {
                       for (std::size_t i = 0; i < n; ++i) {
                         // The sample is tinted first and the result is then blended over the
                         // pixel already in the buffer.
                         dst[i] = color::blend_over(color::modulate(color::lanes_to_pixel(c), samples[i]), dst[i]);
                         color::add_lanes(c, dx);
                       }
                     });
}

// The colour is the same for the whole triangle, so the gradient is skipped and a chunk of samples
// goes to the kernel in one call.
template <class Grid>
void fill_span_textured_blended(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job,
                                const TextureImage& texture) {
  const std::uint32_t colour = job.constant_colour;
  sampled_fill<Grid>(target, job, texture, false,
                     [&](std::uint32_t* dst, const std::uint32_t* samples, std::size_t n, Lanes&, const Lanes&) {
                       k.blend_texel_row(samples, colour, dst, n);
                     });
}

template <class Grid>
void fill_span_shaded_opaque(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job) {
  shaded_fill<Grid>(target, job, k.store_shaded_row);
}

template <class Grid>
void fill_span_shaded_blended(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job) {
  shaded_fill<Grid>(target, job, k.blend_shaded_row);
}

// Overwrites the destination without reading it, so the row kernels are not needed.
template <class Grid>
void fill_span_solid_opaque(const RowKernels&, const PixelBuffer& target, const TriangleJob& job) {
  const std::uint32_t colour = job.combined_colour;
  solid_fill<Grid>(target, job, [colour](std::uint32_t* dst, std::uint64_t n) { std::fill_n(dst, n, colour); });
}

template <class Grid>
void fill_span_solid_blended(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job) {
  const std::uint32_t colour = job.combined_colour;
  solid_fill<Grid>(target, job,
                   [&k, colour](std::uint32_t* dst, std::uint64_t n) { k.blend_solid_row(colour, dst, n); });
}

// The templates are defined in this source file and only declared in the header, so each one that
// other files call must be instantiated here. A new filler needs its own line in this macro, or
// its callers fail to link.
#define RK_SPAN_FILLERS(Grid)                                                                               \
  template void fill_span_general<Grid>(const RowKernels&, const PixelBuffer&, const TriangleJob&,          \
                                        const TextureImage&);                                               \
  template void fill_span_textured_blended<Grid>(const RowKernels&, const PixelBuffer&, const TriangleJob&, \
                                                 const TextureImage&);                                      \
  template void fill_span_shaded_opaque<Grid>(const RowKernels&, const PixelBuffer&, const TriangleJob&);   \
  template void fill_span_shaded_blended<Grid>(const RowKernels&, const PixelBuffer&, const TriangleJob&);  \
  template void fill_span_solid_opaque<Grid>(const RowKernels&, const PixelBuffer&, const TriangleJob&);    \
  template void fill_span_solid_blended<Grid>(const RowKernels&, const PixelBuffer&, const TriangleJob&);

// A new sub-pixel grid needs a line of its own here.
RK_SPAN_FILLERS(mesh::FineGrid)
RK_SPAN_FILLERS(mesh::CoarseGrid)

}  // namespace raster_kit::raster
