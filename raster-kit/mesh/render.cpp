/*
 * Turns an indexed triangle list into an ordered list of steps and sends each step to a filler
 * picked by how uniform its colours and texture coordinates are. plan_mesh validates the indices,
 * drops triangles that cannot draw and pairs up rectangles. rasterize_steps then finds the
 * texture, rounds the clip rectangle out to whole pixels and picks a kernel table, after which
 * step_loop skips steps far from the wanted rows and draw_step fills the rest. A step stores an
 * index position and an offset extent, so planning and drawing must be given the same mesh, offset
 * and options.
 */
#include "raster-kit/mesh/render.hpp"

#include <algorithm>
#include <cmath>

#include "raster-kit/color/kernels.hpp"
#include "raster-kit/programming_error.hpp"
#include "raster-kit/raster/rect.hpp"
#include "raster-kit/raster/span.hpp"
#include "raster-kit/texture/sample.hpp"

namespace raster_kit::mesh {
namespace {

using color::RowKernels;
using renderer::TextureImage;

// Saturates before clamping, so NaN and negative edges become 0 and 810.0 with a limit of 800
// becomes 800. The limit is capped at the signed maximum first; otherwise a huge one would turn
// negative in the cast and put the clamp's bounds in the wrong order.
std::uint64_t clip_edge(float f, std::uint64_t limit) {
  return static_cast<std::uint64_t>(std::clamp<std::int64_t>(
      saturate_i64(f), 0,
      static_cast<std::int64_t>(std::min<std::uint64_t>(limit, std::numeric_limits<std::int64_t>::max()))));
}

// Channel by channel in f32: the constant texel times the constant colour.
std::uint32_t combine(std::uint32_t texel, std::uint32_t colour) {
  std::uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const float t = color::byte_unit(texel, c);
    const float k = color::byte_unit(colour, c);
    // Adding 0.5 makes the truncating cast round to nearest: bytes 128 and 128 give 64.25, then
    // 64.75, stored as 64. A full channel reaches 255.5, which the second clamp brings back to
    // 255.
    const float m = std::clamp(t * k, 0.0f, 1.0f) * 255.0f + 0.5f;
    out |= static_cast<std::uint32_t>(std::clamp(m, 0.0f, 255.0f)) << (8 * c);
  }
  return out;
}

// Borrowed references for one rasterize_steps call; ox and oy are the offset that fetch adds to
// positions.
struct Context {
  const RowKernels& k;
  const surface::PixelBuffer& target;
  const TextureImage& texture;
  const MeshView& mesh;
  float ox, oy;
};

// Returns moved copies and leaves the mesh untouched. Neither i + 2 nor the index values are
// checked here; plan_mesh has to have accepted the mesh first.
std::array<RasterVertex, 3> fetch(const MeshView& mesh, std::size_t i, float ox, float oy) {
  std::array<RasterVertex, 3> t{};
  for (int j = 0; j < 3; ++j) {
    t[j] = mesh.vertices[mesh.indices[i + j]];
    t[j].x += ox;
    t[j].y += oy;
  }
  return t;
}

// Draws one step within the job's rows.
template <class Grid>
void draw_step(const Context& cx, TriangleJob job, const MeshStep& step, bool classify) {
  // For a rectangle step the first triangle is enough: it holds three of the four corners, so its
  // box is already the whole rectangle.
  const std::array<RasterVertex, 3> a = fetch(cx.mesh, step.first, cx.ox, cx.oy);
  job.min_x = std::min({a[0].x, a[1].x, a[2].x});
  job.max_x = std::max({a[0].x, a[1].x, a[2].x});
  job.min_y = step.min_y;
  job.max_y = step.max_y;
  for (int j = 0; j < 3; ++j) {
    job.colours[j] = color::unit_lanes(a[j].colour);
    job.positions[2 * j] = a[j].x;
    job.positions[2 * j + 1] = a[j].y;
    job.uvs[2 * j] = a[j].u;
    job.uvs[2 * j + 1] = a[j].v;
  }
  // Exact comparison, so a NaN coordinate counts as varying and never takes the single-sample
  // path.
  const bool uv_uniform = a[0].u == a[1].u && a[0].u == a[2].u && a[0].v == a[1].v && a[0].v == a[2].v;
  const bool colour_uniform = a[0].colour == a[1].colour && a[0].colour == a[2].colour;
  const RowKernels& k = cx.k;
  // This path ignores step.rectangle. That loses nothing with the planning options, because
  // plan_mesh merges only when classify is set and the colour is uniform.
  if (!classify || (!uv_uniform && !colour_uniform)) {
    raster::fill_span_general<Grid>(k, cx.target, job, cx.texture);
    return;
  }
  bool translucent = false;
  // One colour but varying texels: opacity cannot be told from the vertices, so the step counts as
  // translucent.
  if (!uv_uniform) {
    job.constant_colour = a[0].colour;
    translucent = true;
  } else {
    // Every pixel would read the same coordinate, so one sample stands in for all of them.
    job.constant_texel = texture::sample_texture(cx.texture, a[0].u, a[0].v);
    if (colour_uniform) {
      job.constant_colour = a[0].colour;
      job.combined_colour = combine(job.constant_texel, job.constant_colour);
      // The top byte is alpha. Texel alpha 255 with colour alpha 128 combines to 128, so the fill
      // must blend.
      translucent = (job.combined_colour >> 24) != 255;
    } else {
      // The colour varies here, so all three vertex alphas and the texel's must be 255; one corner
      // at 254 already selects blending. Such a step is never a rectangle, hence the return before
      // that test.
      const bool opaque = (job.constant_texel >> 24) == 255 && (a[0].colour >> 24) == 255 &&
                          (a[1].colour >> 24) == 255 && (a[2].colour >> 24) == 255;
      if (opaque) {
        raster::fill_span_shaded_opaque<Grid>(k, cx.target, job);
      } else {
        raster::fill_span_shaded_blended<Grid>(k, cx.target, job);
      }
      return;
    }
  }
  if (step.rectangle) {
    if (!uv_uniform) {
      raster::fill_rect_textured(k, cx.target, job, cx.texture);
    } else if (translucent) {
      raster::fill_rect_solid_blended(k, cx.target, job);
    } else {
      raster::fill_rect_solid_opaque(k, cx.target, job);
    }
    return;
  }
  if (!uv_uniform) {
    raster::fill_span_textured_blended<Grid>(k, cx.target, job, cx.texture);
  } else if (translucent) {
    raster::fill_span_solid_blended<Grid>(k, cx.target, job);
  } else {
    raster::fill_span_solid_opaque<Grid>(k, cx.target, job);
  }
}

// One copy of the step loop per level: the kernel table is fixed here. Rows
// a step can touch lie within a pixel of its box; steps clear of the job's
// rows are passed over.
template <class Grid, surface::SimdLevel kLevel>
void step_loop(const Context& cx, const TriangleJob& base, std::span<const MeshStep> steps, bool classify) {
  const auto row_begin = static_cast<float>(base.row_begin), row_end = static_cast<float>(base.row_end);
  for (const MeshStep& step : steps) {
    // With rows [64, 128), a step ending at y = 61.5 is skipped, one ending at 62.0 is kept, and
    // one starting at 130.0 is skipped. Too small a margin would leave gaps at band borders.
    if (step.max_y + 2.0f < row_begin || step.min_y - 2.0f >= row_end) continue;
    draw_step<Grid>(cx, base, step, classify);
  }
}

}  // namespace

std::vector<MeshStep> plan_mesh(const MeshView& mesh, const RasterOptions& options, float offset_x, float offset_y) {
  std::vector<MeshStep> steps;
  // An empty vertex or index list counts as nothing to draw and returns before the checks below.
  if (mesh.vertices.empty() || mesh.indices.empty()) return steps;
  require(mesh.indices.size() % 3 == 0, "assertion failed: indices.len() % 3 == 0");
  const std::size_t vertex_count = mesh.vertices.size();
  require(std::all_of(mesh.indices.begin(), mesh.indices.end(), [&](std::uint32_t i) { return i < vertex_count; }),
          "assertion failed: index < vertices.len()");
  steps.reserve(mesh.indices.size() / 3);
  const std::size_t n = mesh.indices.size();
  for (std::size_t i = 0; i + 3 <= n;) {
    const std::array<RasterVertex, 3> a = fetch(mesh, i, offset_x, offset_y);
    // Tested after the offset is added, so a sum that overflows to infinity is caught too.
    const bool finite =
        std::all_of(a.begin(), a.end(), [](const RasterVertex& p) { return std::isfinite(p.x) && std::isfinite(p.y); });
    const float min_x = std::min({a[0].x, a[1].x, a[2].x}), max_x = std::max({a[0].x, a[1].x, a[2].x});
    const float min_y = std::min({a[0].y, a[1].y, a[2].y}), max_y = std::max({a[0].y, a[1].y, a[2].y});
    // A rejected triangle advances by three only, leaving the next one free to start its own pair.
    if (!finite || !(min_x < max_x) || !(min_y < max_y)) {
      i += 3;
      continue;
    }
    // A uniformly coloured triangle and the next one may form a rectangle.
    const bool colour_uniform = a[0].colour == a[1].colour && a[0].colour == a[2].colour;
    // The i + 6 <= n test must come before the second fetch, which would otherwise read past the
    // indices of the last triangle. The second triangle needs no finiteness check, since its
    // positions must equal edges of the first one's box.
    const bool rectangle =
        options.classify && colour_uniform && options.merge_rectangles && i + 6 <= n &&
        is_axis_aligned_quad(a, fetch(mesh, i + 3, offset_x, offset_y), {min_x, min_y, max_x, max_y});
    steps.push_back({static_cast<std::uint32_t>(i), rectangle, min_y, max_y});
    // Skipping both triangles of a pair keeps the second from being drawn, and blended, again.
    i += rectangle ? 6 : 3;
  }
  return steps;
}

template <class Grid>
void rasterize_steps(surface::SimdLevel level, const renderer::TextureStore& textures,
                     const surface::PixelBuffer& target, const ClipRect& clip, const MeshView& mesh,
                     std::span<const MeshStep> steps, const RasterOptions& options, float offset_x, float offset_y,
                     RowBand rows) {
  if (steps.empty() || textures.empty()) return;
  const auto found = textures.find(mesh.texture);
  // An unknown texture id draws nothing and is not an error.
  if (found == textures.end()) return;

  TriangleJob base;
  // Rounds outwards: a clip from 10.7 to 20.2 covers pixels [10, 21). Truncation and floor differ
  // only for negative values, which clip_edge turns into 0 anyway.
  base.x0 = clip_edge(std::trunc(clip.min_x), target.width);
  base.y0 = clip_edge(std::trunc(clip.min_y), target.height);
  base.x1 = clip_edge(std::ceil(clip.max_x), target.width);
  base.y1 = clip_edge(std::ceil(clip.max_y), target.height);
  if (base.x1 <= base.x0 || base.y1 <= base.y0) return;
  // Only the written rows shrink: clip rows [10, 50) with band [32, 64) write [32, 50), while y0
  // stays 10 so that set-up does not depend on the band.
  base.row_begin = std::max(rows.begin, base.y0);
  base.row_end = std::min(rows.end, base.y1);
  if (base.row_end <= base.row_begin) return;

  // The level is the caller's choice and must be one the processor can run.
  switch (level) {
    case surface::SimdLevel::kAvx2: {
      const Context cx{color::row_kernels_avx2(), target, found->second, mesh, offset_x, offset_y};
      step_loop<Grid, surface::SimdLevel::kAvx2>(cx, base, steps, options.classify);
      break;
    }
    case surface::SimdLevel::kSse41: {
      const Context cx{color::row_kernels_sse41(), target, found->second, mesh, offset_x, offset_y};
      step_loop<Grid, surface::SimdLevel::kSse41>(cx, base, steps, options.classify);
      break;
    }
    case surface::SimdLevel::kScalar: {
      const Context cx{color::row_kernels_scalar(), target, found->second, mesh, offset_x, offset_y};
      step_loop<Grid, surface::SimdLevel::kScalar>(cx, base, steps, options.classify);
      break;
    }
  }
}

template <class Grid>
void rasterize_mesh(surface::SimdLevel level, const renderer::TextureStore& textures,
                    const surface::PixelBuffer& target, const ClipRect& clip, const MeshView& mesh,
                    const RasterOptions& options, float offset_x, float offset_y, RowBand rows) {
  // Returns before planning, so with no textures loaded the index checks do not run either.
  if (mesh.vertices.empty() || mesh.indices.empty() || textures.empty()) return;
  const std::vector<MeshStep> steps = plan_mesh(mesh, options, offset_x, offset_y);
  rasterize_steps<Grid>(level, textures, target, clip, mesh, steps, options, offset_x, offset_y, rows);
}

// The template bodies live here while the header only declares them, so a further grid type needs
// its own instantiations or its callers will not link.
template void rasterize_steps<FineGrid>(surface::SimdLevel, const renderer::TextureStore&, const surface::PixelBuffer&,
                                        const ClipRect&, const MeshView&, std::span<const MeshStep>,
                                        const RasterOptions&, float, float, RowBand);
template void rasterize_steps<CoarseGrid>(surface::SimdLevel, const renderer::TextureStore&,
                                          const surface::PixelBuffer&, const ClipRect&, const MeshView&,
                                          std::span<const MeshStep>, const RasterOptions&, float, float, RowBand);
template void rasterize_mesh<FineGrid>(surface::SimdLevel, const renderer::TextureStore&, const surface::PixelBuffer&,
                                       const ClipRect&, const MeshView&, const RasterOptions&, float, float, RowBand);
template void rasterize_mesh<CoarseGrid>(surface::SimdLevel, const renderer::TextureStore&, const surface::PixelBuffer&,
                                         const ClipRect&, const MeshView&, const RasterOptions&, float, float, RowBand);

}  // namespace raster_kit::mesh
