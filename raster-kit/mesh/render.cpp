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

std::uint64_t clip_edge(float f, std::uint64_t limit) {
  return static_cast<std::uint64_t>(std::clamp<std::int64_t>(saturate_i64(f), 0,
                                                             static_cast<std::int64_t>(std::min<std::uint64_t>(
                                                                 limit, std::numeric_limits<std::int64_t>::max()))));
}

// Channel by channel in f32: the constant texel times the constant colour.
std::uint32_t combine(std::uint32_t texel, std::uint32_t colour) {
  std::uint32_t out = 0;
  for (int c = 0; c < 4; ++c) {
    const float t = color::byte_unit(texel, c);
    const float k = color::byte_unit(colour, c);
    const float m = std::clamp(t * k, 0.0f, 1.0f) * 255.0f + 0.5f;
    out |= static_cast<std::uint32_t>(std::clamp(m, 0.0f, 255.0f)) << (8 * c);
  }
  return out;
}

struct Context {
  const RowKernels& k;
  const surface::PixelBuffer& target;
  const TextureImage& texture;
  const MeshView& mesh;
  const RasterOptions& options;
  float ox, oy;
};

std::array<RasterVertex, 3> fetch(const Context& cx, std::size_t i) {
  std::array<RasterVertex, 3> t{};
  for (int j = 0; j < 3; ++j) {
    t[j] = cx.mesh.vertices[cx.mesh.indices[i + j]];
    t[j].x += cx.ox;
    t[j].y += cx.oy;
  }
  return t;
}

// Draws the triangle at index i (and possibly the next one with it);
// returns how many indices it used.
template <class Grid>
std::size_t draw_triangle(const Context& cx, TriangleJob job, std::size_t i) {
  const std::array<RasterVertex, 3> a = fetch(cx, i);
  for (const RasterVertex& p : a) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return 3;
  }
  job.min_x = std::min({a[0].x, a[1].x, a[2].x});
  job.max_x = std::max({a[0].x, a[1].x, a[2].x});
  job.min_y = std::min({a[0].y, a[1].y, a[2].y});
  job.max_y = std::max({a[0].y, a[1].y, a[2].y});
  if (!(job.min_x < job.max_x) || !(job.min_y < job.max_y)) return 3;
  for (int j = 0; j < 3; ++j) {
    job.colours[j] = color::unit_lanes(a[j].colour);
    job.positions[2 * j] = a[j].x;
    job.positions[2 * j + 1] = a[j].y;
    job.uvs[2 * j] = a[j].u;
    job.uvs[2 * j + 1] = a[j].v;
  }
  const RowKernels& k = cx.k;
  if (!cx.options.classify) {
    raster::fill_span_general<Grid>(k, cx.target, job, cx.texture);
    return 3;
  }
  const bool uv_uniform = a[0].u == a[1].u && a[0].u == a[2].u && a[0].v == a[1].v && a[0].v == a[2].v;
  const bool colour_uniform = a[0].colour == a[1].colour && a[0].colour == a[2].colour;
  if (!uv_uniform && !colour_uniform) {
    raster::fill_span_general<Grid>(k, cx.target, job, cx.texture);
    return 3;
  }
  bool translucent = false;
  if (!uv_uniform) {
    job.constant_colour = a[0].colour;
    translucent = true;
  } else {
    job.constant_texel = texture::sample_texture(cx.texture, a[0].u, a[0].v);
    if (colour_uniform) {
      job.constant_colour = a[0].colour;
      job.combined_colour = combine(job.constant_texel, job.constant_colour);
      translucent = (job.combined_colour >> 24) != 255;
    } else {
      const bool opaque = (job.constant_texel >> 24) == 255 && (a[0].colour >> 24) == 255 &&
                          (a[1].colour >> 24) == 255 && (a[2].colour >> 24) == 255;
      if (opaque) {
        raster::fill_span_shaded_opaque<Grid>(k, cx.target, job);
      } else {
        raster::fill_span_shaded_blended<Grid>(k, cx.target, job);
      }
      return 3;
    }
  }
  if (cx.options.merge_rectangles && i + 6 <= cx.mesh.indices.size() &&
      is_axis_aligned_quad(a, fetch(cx, i + 3), {job.min_x, job.min_y, job.max_x, job.max_y})) {
    if (!uv_uniform) {
      raster::fill_rect_textured(k, cx.target, job, cx.texture);
    } else if (translucent) {
      raster::fill_rect_solid_blended(k, cx.target, job);
    } else {
      raster::fill_rect_solid_opaque(k, cx.target, job);
    }
    return 6;
  }
  if (!uv_uniform) {
    raster::fill_span_textured_blended<Grid>(k, cx.target, job, cx.texture);
  } else if (translucent) {
    raster::fill_span_solid_blended<Grid>(k, cx.target, job);
  } else {
    raster::fill_span_solid_opaque<Grid>(k, cx.target, job);
  }
  return 3;
}

// One copy of the triangle loop per level: the kernel table is fixed here.
template <class Grid, surface::SimdLevel kLevel>
void triangle_loop(const Context& cx, const TriangleJob& base) {
  const std::size_t n = cx.mesh.indices.size();
  for (std::size_t i = 0; i + 3 <= n;) i += draw_triangle<Grid>(cx, base, i);
}

}  // namespace

template <class Grid>
void rasterize_mesh(surface::SimdLevel level, const renderer::TextureStore& textures,
                    const surface::PixelBuffer& target, const ClipRect& clip, const MeshView& mesh,
                    const RasterOptions& options, float offset_x, float offset_y) {
  if (mesh.vertices.empty() || mesh.indices.empty() || textures.empty()) return;
  require(mesh.indices.size() % 3 == 0, "assertion failed: indices.len() % 3 == 0");
  const std::size_t vertex_count = mesh.vertices.size();
  require(std::all_of(mesh.indices.begin(), mesh.indices.end(), [&](std::uint32_t i) { return i < vertex_count; }),
          "assertion failed: index < vertices.len()");
  const auto found = textures.find(mesh.texture);
  if (found == textures.end()) return;

  TriangleJob base;
  base.x0 = clip_edge(std::trunc(clip.min_x), target.width);
  base.y0 = clip_edge(std::trunc(clip.min_y), target.height);
  base.x1 = clip_edge(std::ceil(clip.max_x), target.width);
  base.y1 = clip_edge(std::ceil(clip.max_y), target.height);
  if (base.x1 <= base.x0 || base.y1 <= base.y0) return;

  switch (level) {
    case surface::SimdLevel::kAvx2: {
      const Context cx{color::row_kernels_avx2(), target, found->second, mesh, options, offset_x, offset_y};
      triangle_loop<Grid, surface::SimdLevel::kAvx2>(cx, base);
      break;
    }
    case surface::SimdLevel::kSse41: {
      const Context cx{color::row_kernels_sse41(), target, found->second, mesh, options, offset_x, offset_y};
      triangle_loop<Grid, surface::SimdLevel::kSse41>(cx, base);
      break;
    }
    case surface::SimdLevel::kScalar: {
      const Context cx{color::row_kernels_scalar(), target, found->second, mesh, options, offset_x, offset_y};
      triangle_loop<Grid, surface::SimdLevel::kScalar>(cx, base);
      break;
    }
  }
}

template void rasterize_mesh<FineGrid>(surface::SimdLevel, const renderer::TextureStore&, const surface::PixelBuffer&,
                                       const ClipRect&, const MeshView&, const RasterOptions&, float, float);
template void rasterize_mesh<CoarseGrid>(surface::SimdLevel, const renderer::TextureStore&,
                                         const surface::PixelBuffer&, const ClipRect&, const MeshView&,
                                         const RasterOptions&, float, float);

}  // namespace raster_kit::mesh
