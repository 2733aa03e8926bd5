/*
 * Fills axis-aligned rectangles row by row within the band of rows a job allows. Each filler takes
 * its pixel range from covered(), cuts the rows with band_rows() and gets bounds-checked row
 * pointers from row_pixels(). The textured filler derives its start, its steps and its choice of
 * path from the whole rectangle and not from the band, so bands drawn separately agree with one
 * another.
 */
#include "raster-kit/raster/rect.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "raster-kit/programming_error.hpp"
#include "raster-kit/texture/sample.hpp"

namespace raster_kit::raster {
namespace {

// Samples are taken this many at a time, then blended as one row.
constexpr std::size_t kSampleChunk = 256;

struct PixelRange {
  std::uint64_t cx0, cx1, cy0, cy1;  // ends exclusive
};

// Adding 0.5 turns the centre rule into an integer range: a box from 2.5 to 5.5 gives 3.0 and 6.0,
// so pixels 3, 4 and 5. A box that is not finite, or that has no pixel left inside the job's
// limits, gives nullopt.
std::optional<PixelRange> covered(const TriangleJob& job) {
  if (!std::isfinite(job.min_x) || !std::isfinite(job.min_y) || !std::isfinite(job.max_x) ||
      !std::isfinite(job.max_y)) {
    return std::nullopt;
  }
  PixelRange r{
      std::max(mesh::saturate_u64(job.min_x + 0.5f), job.x0), std::min(mesh::saturate_u64(job.max_x + 0.5f), job.x1),
      std::max(mesh::saturate_u64(job.min_y + 0.5f), job.y0), std::min(mesh::saturate_u64(job.max_y + 0.5f), job.y1)};
  if (r.cx0 >= r.cx1 || r.cy0 >= r.cy1) return std::nullopt;
  return r;
}

// The covered rows that lie in the job's band.
std::pair<std::uint64_t, std::uint64_t> band_rows(const TriangleJob& job, const PixelRange& r) {
  // A band that misses the rectangle must give an empty range: rows 10 to 20 against a band
  // starting at 64 leave begin 64 and end 20, and end is then raised to 64.
  const std::uint64_t begin = std::max(r.cy0, job.row_begin), end = std::min(r.cy1, job.row_end);
  return {begin, std::max(begin, end)};
}

std::uint32_t* row_pixels(const PixelBuffer& target, std::uint64_t y, const PixelRange& r) {
  const std::uint64_t first = y * target.width + r.cx0;
  require(first <= target.pixel_count && r.cx1 - r.cx0 <= target.pixel_count - first,
          "assertion failed: pixel index < pixel count");
  return target.pixels + first;
}

// u (or v) at the centre of the first covered pixel.
float first_centre(float lo_box, std::uint64_t first, float d, float lo_uv) {
  // Counts the pixels cut off before the first one: with lo_box -10 and first 0, c is 10 and the
  // result lies 10.5 steps past lo_uv.
  float c = static_cast<float>(first) - lo_box;
  c = c > 0.0f ? c : 0.0f;  // NaN gives 0
  return 0.5f * d + (c * d + lo_uv);
}

}  // namespace

void fill_rect_solid_opaque(const RowKernels&, const PixelBuffer& target, const TriangleJob& job) {
  const auto r = covered(job);
  if (!r) return;
  const auto [begin, end] = band_rows(job, *r);
  for (std::uint64_t y = begin; y < end; ++y)
    std::fill_n(row_pixels(target, y, *r), r->cx1 - r->cx0, job.combined_colour);
}

void fill_rect_solid_blended(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job) {
  const auto r = covered(job);
  if (!r) return;
  const auto [begin, end] = band_rows(job, *r);
  for (std::uint64_t y = begin; y < end; ++y)
    k.blend_solid_row(job.combined_colour, row_pixels(target, y, *r), r->cx1 - r->cx0);
}

void fill_rect_textured(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job,
                        const TextureImage& texture) {
  const auto r = covered(job);
  if (!r) return;
  const float umin = std::min({job.uvs[0], job.uvs[2], job.uvs[4]});
  const float umax = std::max({job.uvs[0], job.uvs[2], job.uvs[4]});
  const float vmin = std::min({job.uvs[1], job.uvs[3], job.uvs[5]});
  const float vmax = std::max({job.uvs[1], job.uvs[3], job.uvs[5]});
  // The divisors are above zero, since a non-empty pixel range needs max above min.
  const float du = (umax - umin) / (job.max_x - job.min_x);
  const float dv = (vmax - vmin) / (job.max_y - job.min_y);
  const float u_start = first_centre(job.min_x, r->cx0, du, umin);
  const float v_start = first_centre(job.min_y, r->cy0, dv, vmin);
  const std::uint64_t columns = r->cx1 - r->cx0, rows = r->cy1 - r->cy0;
  const std::uint32_t colour = job.constant_colour;
  const auto [begin, end] = band_rows(job, *r);
  if (begin == end) return;

  const float w = texture.size_x, h = texture.size_y;
  const float ex = u_start * w, ey = v_start * h, ez = umax * w, ew = vmax * h;
  const float fx = du * w, fy = dv * h;
  const bool finite = std::isfinite(ex) && std::isfinite(ey) && std::isfinite(ez) && std::isfinite(ew) &&
                      std::isfinite(fx) && std::isfinite(fy);
  // The drift over all columns or rows is added to the start's distance from a texel centre. With
  // fx 1.00001 and 256 columns the drift is 0.00255, so a start 0.004 off centre still passes;
  // 1024 columns drift 0.01023 and fail.
  if (finite && ex >= 0.0f && ey >= 0.0f && ez >= 0.0f && ew >= 0.0f && std::fabs(fx - 1.0f) < 0.01f &&
      std::fabs(fy - 1.0f) < 0.01f &&
      static_cast<float>(columns - 1) * std::fabs(fx - 1.0f) + std::fabs(ex - std::floor(ex) - 0.5f) < 0.01f &&
      std::fabs(ey - std::floor(ey) - 0.5f) + std::fabs(fy - 1.0f) * static_cast<float>(rows - 1) < 0.01f) {
    const std::uint64_t tx = mesh::saturate_u64(std::floor(ex));
    const std::uint64_t ty = mesh::saturate_u64(std::floor(ey));
    // The order of the tests keeps the subtractions from wrapping and the division from meeting a
    // zero height. Dividing texel_count avoids a width * height product that could overflow.
    const bool inside = tx <= texture.width && columns <= texture.width - tx && ty <= texture.height &&
                        rows <= texture.height - ty && texture.height != 0 &&
                        texture.width <= texture.texel_count / texture.height;
    if (inside) {
      for (std::uint64_t y = begin; y < end; ++y) {
        // Texel rows count from the rectangle's first row, not the band's: with ty 3 and cy0 60,
        // row 64 reads texel row 7.
        const std::uint32_t* texels = texture.texels.data() + (ty + y - r->cy0) * texture.width + tx;
        k.blend_texel_row(texels, colour, row_pixels(target, y, *r), columns);
      }
      return;
    }
  }

  float v = v_start;
  // Repeated addition, rather than one multiplication, gives v the same rounding as a fill that
  // starts at the rectangle's first row.
  for (std::uint64_t y = r->cy0; y < begin; ++y) v += dv;
  std::array<std::uint32_t, kSampleChunk> samples;
  for (std::uint64_t y = begin; y < end; ++y) {
    std::uint32_t* dst = row_pixels(target, y, *r);
    float u = u_start;
    for (std::uint64_t i = 0; i < columns; i += kSampleChunk) {
      const std::size_t n = std::min<std::uint64_t>(kSampleChunk, columns - i);
      texture::sample_texture_row(texture, u, du, v, samples.data(), n);
      k.blend_texel_row(samples.data(), colour, dst + i, n);
    }
    v += dv;
  }
}

}  // namespace raster_kit::raster
