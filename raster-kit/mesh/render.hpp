#pragma once
// Draws one prepared GUI mesh into a pixel buffer, limited to a clip
// rectangle. Triangles are classified first: uniform colours and texture
// coordinates, and pairs forming an axis-aligned rectangle, go to cheaper
// fillers. Keeps no state; several calls may run at once, each into its own
// buffer, sharing the (unchanging) texture store.
#include <cstdint>
#include <span>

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

// `offset` is added to every vertex position first. An index list that is
// not a multiple of three or an index beyond the vertices is a programming
// error.
template <class Grid>
void rasterize_mesh(surface::SimdLevel level, const renderer::TextureStore& textures,
                    const surface::PixelBuffer& target, const ClipRect& clip, const MeshView& mesh,
                    const RasterOptions& options, float offset_x, float offset_y);

}  // namespace raster_kit::mesh
