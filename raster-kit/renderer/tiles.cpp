/*
 * Finds the tiles in which a layer has visible pixels, then redraws and outputs the frame one tile
 * row at a time. Layer tile lists are built per row and later cut back to a row by binary search,
 * so they must stay sorted by row. The flags in the tile map are only read here and must be set
 * beforehand; a row is composited into the canvas before it is blended over the target.
 */
#include "raster-kit/renderer/tiles.hpp"

#include <algorithm>

#include "raster-kit/color/kernels.hpp"

namespace raster_kit::renderer {

// The last row comes from the last pixel, not the one after it: origin_y 60 with height 4 ends at
// pixel 63, in tile row 0, while height 5 reaches row 1. An empty layer gives {1, 0}, so a
// first-to-last loop does not run.
std::pair<std::uint64_t, std::uint64_t> layer_tile_rows(const PrimitiveLayer& layer, std::uint64_t tiles_down) {
  if (layer.width == 0 || layer.height == 0 || tiles_down == 0) return {1, 0};
  return {std::min(layer.origin_y / kTileSize, tiles_down - 1),
          std::min((layer.origin_y + layer.height - 1) / kTileSize, tiles_down - 1)};
}

void list_layer_tile_row(const PrimitiveLayer& layer, std::uint64_t ty, std::uint64_t tiles_across,
                         std::vector<std::uint32_t>& out) {
  if (layer.width == 0 || layer.height == 0 || tiles_across == 0) return;
  const std::uint64_t tx0 = std::min(layer.origin_x / kTileSize, tiles_across - 1);
  const std::uint64_t tx1 = std::min((layer.origin_x + layer.width - 1) / kTileSize, tiles_across - 1);
  // Bounds relative to the layer, so `ty` must be a row it overlaps. With origin_y 50, height 100
  // and ty 1, the scan covers layer rows 14 up to, not including, 78.
  const std::uint64_t y0 = std::max(ty * kTileSize, layer.origin_y) - layer.origin_y;
  const std::uint64_t y1 = std::min((ty + 1) * kTileSize, layer.origin_y + layer.height) - layer.origin_y;
  for (std::uint64_t tx = tx0; tx <= tx1; ++tx) {
    const std::uint64_t x0 = std::max(tx * kTileSize, layer.origin_x) - layer.origin_x;
    const std::uint64_t x1 = std::min((tx + 1) * kTileSize, layer.origin_x + layer.width) - layer.origin_x;
    bool any = false;
    // Stops at the first non-zero pixel; only a fully empty tile is scanned to the end.
    for (std::uint64_t y = y0; y < y1 && !any; ++y) {
      const std::uint32_t* row = layer.pixels.data() + y * layer.width;
      any = std::any_of(row + x0, row + x1, [](std::uint32_t p) { return p != 0; });
    }
    if (any) out.push_back(tile_key(tx, ty));
  }
}

std::span<const std::uint32_t> tiles_of_row(std::span<const std::uint32_t> tiles, std::uint64_t ty) {
  const auto row_of = [](std::uint32_t t) { return static_cast<std::uint64_t>(t >> 16); };
  // The key's upper 16 bits hold the tile row. For rows 0, 0, 2, 3, ty 2 yields the third entry,
  // and ty 1 yields an empty span because both searches stop there.
  const auto begin = std::partition_point(tiles.begin(), tiles.end(), [&](std::uint32_t t) { return row_of(t) < ty; });
  const auto end = std::partition_point(begin, tiles.end(), [&](std::uint32_t t) { return row_of(t) == ty; });
  return {begin, end};
}

std::uint64_t composite_band(surface::SimdLevel level, std::span<const LayerRow> layers,
                             const surface::PixelBuffer& canvas, std::span<const std::uint8_t> tile_map,
                             std::uint64_t ty, std::uint64_t tiles_across) {
  const std::uint8_t* row = tile_map.data() + ty * tiles_across;
  std::uint64_t n = 0;
  for (std::uint64_t tx = 0; tx < tiles_across; ++tx) {
    if (!(row[tx] & kTileDirty)) continue;
    composite_tile(level, layers, canvas, tx, ty, tiles_across);
    ++n;
  }
  return n;
}

std::uint64_t copy_out_band(surface::SimdLevel level, const surface::PixelBuffer& canvas,
                            const surface::PixelBuffer& target, std::span<const std::uint8_t> tile_map,
                            std::uint64_t ty, std::uint64_t tiles_across) {
  const auto& kernels = color::row_kernels(level);
  const std::uint8_t* row = tile_map.data() + ty * tiles_across;
  const std::uint64_t y0 = ty * kTileSize, y1 = std::min(y0 + kTileSize, canvas.height);
  std::uint64_t n = 0;
  for (std::uint64_t tx = 0; tx < tiles_across; ++tx) {
    // Tests touched, not dirty: an unchanged tile keeps its canvas pixels but must still be
    // blended over this frame's target.
    if (!(row[tx] & kTileTouched)) continue;
    const std::uint64_t x0 = tx * kTileSize;
    // Runs of touched tiles are blended as one stretch of each row.
    std::uint64_t end_tx = tx;
    while (end_tx + 1 < tiles_across && (row[end_tx + 1] & kTileTouched)) ++end_tx;
    // Edge tiles can reach past the canvas. At width 100, a run of tiles 0 and 1 ends at 100, not
    // 128.
    const std::uint64_t xe = std::min((end_tx + 1) * kTileSize, canvas.width);
    for (std::uint64_t y = y0; y < y1; ++y) kernels.blend_row_over(canvas.row(y) + x0, target.row(y) + x0, xe - x0);
    n += end_tx - tx + 1;
    // The loop's own increment then steps past the run.
    tx = end_tx;
  }
  return n;
}

}  // namespace raster_kit::renderer
