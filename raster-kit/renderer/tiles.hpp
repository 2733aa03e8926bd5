#pragma once
// The 64 x 64 tile grid of the renderer: which tiles a layer covers, and the
// per-band work of compositing and copy-out (one band is one row of tiles,
// owned by exactly one worker).
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "raster-kit/renderer/canvas.hpp"

namespace raster_kit::renderer {

inline constexpr std::uint8_t kTileDirty = 1;    // composite this tile again
inline constexpr std::uint8_t kTileTouched = 2;  // some layer touched it this frame

// A layer lists every tile overlapping it (within the tile grid) in which at
// least one of its pixels is non-zero, tile rows top to bottom, tiles left
// to right. Its tile rows are listed one by one, by the tasks that draw them.

// The first and last tile rows (within the grid) the layer overlaps; first
// above last when it has no pixels.
std::pair<std::uint64_t, std::uint64_t> layer_tile_rows(const PrimitiveLayer& layer, std::uint64_t tiles_down);

// Appends to `out` the layer's listed tiles of tile row `ty`, left to right.
// Reads only the layer's rows inside that tile row.
void list_layer_tile_row(const PrimitiveLayer& layer, std::uint64_t ty, std::uint64_t tiles_across,
                         std::vector<std::uint32_t>& out);

// The part of a tile list (rows top to bottom) in tile row `ty`.
std::span<const std::uint32_t> tiles_of_row(std::span<const std::uint32_t> tiles, std::uint64_t ty);

// Composites every dirty tile of tile row `ty` from the layers that list a
// tile of that row (in paint order, each with its tiles of the row);
// returns how many.
std::uint64_t composite_band(surface::SimdLevel level, std::span<const LayerRow> layers,
                             const surface::PixelBuffer& canvas, std::span<const std::uint8_t> tile_map,
                             std::uint64_t ty, std::uint64_t tiles_across);

// Blends every touched tile of tile row `ty` from the canvas over the
// target; returns how many.
std::uint64_t copy_out_band(surface::SimdLevel level, const surface::PixelBuffer& canvas,
                            const surface::PixelBuffer& target, std::span<const std::uint8_t> tile_map,
                            std::uint64_t ty, std::uint64_t tiles_across);

}  // namespace raster_kit::renderer
