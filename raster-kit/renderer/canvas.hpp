#pragma once
// Premultiplied source-over of pixel rows, and the compositing of one 64 x 64
// tile of the renderer's canvas from the layers that cover it.
#include <cstdint>
#include <span>
#include <vector>

#include "raster-kit/surface/buffer.hpp"

namespace raster_kit::renderer {

inline constexpr std::uint64_t kTileSize = 64;

// A mesh's own image: just the pixels its clipped mesh covers, cached
// between frames.
struct PrimitiveLayer {
  std::vector<std::uint32_t> pixels;  // width * height, premultiplied
  std::vector<std::uint32_t> tiles;   // covered tiles: x | y << 16
  std::uint64_t origin_x = 0, origin_y = 0;
  std::uint64_t width = 0, height = 0;
  std::uint64_t paint_index = 0;
  bool seen = false;     // met in the current frame
  bool changed = false;  // made in a frame and not reused since
};

constexpr std::uint32_t tile_key(std::uint64_t tx, std::uint64_t ty) {
  return static_cast<std::uint32_t>(tx) | static_cast<std::uint32_t>(ty) << 16;
}

// destination[i] = blend_over(source[i], destination[i]); unequal lengths
// are a programming error.
void blend_row_over(surface::SimdLevel level, std::span<const std::uint32_t> source,
                    std::span<std::uint32_t> destination);

// A layer with the tiles it lists in one tile row.
struct LayerRow {
  const PrimitiveLayer* layer = nullptr;
  std::span<const std::uint32_t> tiles;
};

// Clears tile (tile_x, tile_y) of the canvas to transparent and blends over
// it, in the given order, every layer whose tiles hold the tile, on the
// intersection of the layer's rectangle and the tile.
void composite_tile(surface::SimdLevel level, std::span<const LayerRow> sorted_layers,
                    const surface::PixelBuffer& canvas, std::uint64_t tile_x, std::uint64_t tile_y,
                    std::uint64_t tiles_across);

}  // namespace raster_kit::renderer
