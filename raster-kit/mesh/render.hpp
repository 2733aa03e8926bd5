#pragma once
// Draws one prepared GUI mesh into a pixel buffer, limited to a clip
// rectangle. Triangles are classified first: uniform colours and texture
// coordinates, and pairs forming an axis-aligned rectangle, go to cheaper
// fillers. Keeps no state; several calls may run at once, each into its own
// buffer, sharing the (unchanging) texture store.
#include <cstdint>
#include <span>
#include <vector>

#include "raster-kit/mesh/setup.hpp"
#include "raster-kit/renderer/textures.hpp"
#include "raster-kit/surface/buffer.hpp"

namespace raster_kit::mesh {

struct RasterOptions {
  bool classify = true;          // uniform triangles take the fast fillers
  bool merge_rectangles = true;  // axis-aligned triangle pairs drawn as one rectangle
};

// A prepared mesh: three indices per triangle, each below the vertex count,
// every triangle with a non-negative signed area (y downwards).
struct MeshView {
  renderer::TextureId texture;
  std::span<const std::uint32_t> indices;
  std::span<const RasterVertex> vertices;
};

struct ClipRect {
  float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;  // target pixels
};

// Target rows [begin, end). The clip rectangle still decides every
// triangle's set-up, so a mesh drawn band by band into one buffer gives the
// same bytes as one draw of all rows.
struct RowBand {
  std::uint64_t begin = 0, end = UINT64_MAX;
};

// One drawing step of a prepared mesh: a triangle, or a triangle and the
// next one drawn as one axis-aligned rectangle, with the vertical extent of
// its (offset) positions.
struct MeshStep {
  std::uint32_t first = 0;  // position of its first index
  bool rectangle = false;
  float min_y = 0.0f, max_y = 0.0f;
};

// The mesh's steps in drawing order (after adding `offset` to the
// positions), leaving out triangles that cannot draw: a non-finite position
// or an empty box. Which triangles pair up is decided here once, so a mesh
// drawn band by band walks the same pairs in every band. An index list that
// is not a multiple of three or an index beyond the vertices is a
// programming error.
std::vector<MeshStep> plan_mesh(const MeshView& mesh, const RasterOptions& options, float offset_x, float offset_y);

// Draws the planned steps (the same options and offset) that can touch
// `rows`, writing only those rows.
template <class Grid>
void rasterize_steps(surface::SimdLevel level, const renderer::TextureStore& textures,
                     const surface::PixelBuffer& target, const ClipRect& clip, const MeshView& mesh,
                     std::span<const MeshStep> steps, const RasterOptions& options, float offset_x, float offset_y,
                     RowBand rows = {});

// Plans and draws: `offset` is added to every vertex position first; only
// rows of `rows` are written. An index list that is not a multiple of three or an index beyond
// the vertices is a programming error.
template <class Grid>
void rasterize_mesh(surface::SimdLevel level, const renderer::TextureStore& textures,
                    const surface::PixelBuffer& target, const ClipRect& clip, const MeshView& mesh,
                    const RasterOptions& options, float offset_x, float offset_y, RowBand rows = {});

}  // namespace raster_kit::mesh
