/*
 * Blends pixel rows and rebuilds single canvas tiles from the layers that list them.
 * composite_tile walks the layers in the order given, copies the first one that meets the tile and
 * blends the later ones over it. It writes inside its own tile only, so different tiles can be
 * composited at the same time.
 */
#include "raster-kit/renderer/canvas.hpp"

#include <algorithm>

#include "raster-kit/color/kernels.hpp"
#include "raster-kit/programming_error.hpp"

namespace raster_kit::renderer {

void blend_row_over(surface::SimdLevel level, std::span<const std::uint32_t> source,
                    std::span<std::uint32_t> destination) {
  require(source.size() == destination.size(), "assertion failed: source.len() == destination.len()");
  color::row_kernels(level).blend_row_over(source.data(), destination.data(), source.size());
}

void composite_tile(surface::SimdLevel level, std::span<const LayerRow> sorted_layers,
                    const surface::PixelBuffer& canvas, std::uint64_t tile_x, std::uint64_t tile_y,
                    std::uint64_t tiles_across) {
  require(tile_x < tiles_across, "assertion failed: tile_x < tiles_across");
  const std::uint64_t x0 = tile_x * kTileSize, y0 = tile_y * kTileSize;
  require(x0 < canvas.width && y0 < canvas.height, "assertion failed: tile inside the canvas");
  // Tiles at the right and bottom edges are cut short: on a canvas 100 pixels wide, tile 1 spans
  // 64 to 100.
  const std::uint64_t x1 = std::min(x0 + kTileSize, canvas.width);
  const std::uint64_t y1 = std::min(y0 + kTileSize, canvas.height);
  const auto& kernels = color::row_kernels(level);
  const std::uint32_t key = tile_key(tile_x, tile_y);
  const auto lists_tile = [key](const LayerRow& row) {
    return std::find(row.tiles.begin(), row.tiles.end(), key) != row.tiles.end();
  };
  // Clear the tile unless its first layer covers all of it (that layer is
  // then copied over every pixel).
  const auto first_layer = std::find_if(sorted_layers.begin(), sorted_layers.end(), lists_tile);
  const PrimitiveLayer* first = first_layer == sorted_layers.end() ? nullptr : first_layer->layer;
  const bool covered = first != nullptr && first->origin_x <= x0 && first->origin_y <= y0 &&
                       first->origin_x + first->width >= x1 && first->origin_y + first->height >= y1;
  if (!covered) {
    for (std::uint64_t y = y0; y < y1; ++y) std::fill(canvas.row(y) + x0, canvas.row(y) + x1, 0u);
  }
  // Over a transparent pixel blend_over gives the source itself, so the
  // first layer of a tile is copied rather than blended.
  bool copy = true;
  for (auto it = first_layer; it != sorted_layers.end(); ++it) {
    if (!lists_tile(*it)) continue;
    const PrimitiveLayer* layer = it->layer;
    const std::uint64_t lx0 = std::max(x0, layer->origin_x), ly0 = std::max(y0, layer->origin_y);
    const std::uint64_t lx1 = std::min(x1, layer->origin_x + layer->width);
    const std::uint64_t ly1 = std::min(y1, layer->origin_y + layer->height);
    // A layer that lists the tile but does not reach into it leaves copy set, so the next one is
    // still copied.
    if (lx0 >= lx1 || ly0 >= ly1) continue;
    require(layer->pixels.size() == layer->width * layer->height, "assertion failed: layer pixels == width * height");
    for (std::uint64_t y = ly0; y < ly1; ++y) {
      // With a layer at (60, 10) and 20 wide, row 12 of a tile starting at x 64 begins at index 2
      // * 20 + 4 = 44.
      const std::uint32_t* src = layer->pixels.data() + (y - layer->origin_y) * layer->width + (lx0 - layer->origin_x);
      if (copy) {
        std::copy(src, src + (lx1 - lx0), canvas.row(y) + lx0);
      } else {
        kernels.blend_row_over(src, canvas.row(y) + lx0, lx1 - lx0);
      }
    }
    // From here on the tile may hold visible pixels, and a copy would erase them.
    copy = false;
  }
}

}  // namespace raster_kit::renderer
