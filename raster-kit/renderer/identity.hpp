#pragma once
// What makes a cached layer reusable: the prepared mesh's exact content, its
// pixel rectangle, its paint index and its texture's generation.
#include <cstdint>
#include <vector>

#include "raster-kit/mesh/setup.hpp"
#include "raster-kit/renderer/textures.hpp"

namespace raster_kit::renderer {

struct PixelRect {
  float min_x = 0.0f, min_y = 0.0f, max_x = 0.0f, max_y = 0.0f;
};

struct LayerIdentity {
  TextureId texture;
  std::vector<std::uint32_t> indices;
  std::vector<mesh::RasterVertex> vertices;
  PixelRect rect;  // compared bit for bit
  std::uint64_t paint_index = 0;
  std::uint64_t texture_generation = 0;
  std::uint32_t hash = 0;  // layer_hash of the above
};

// Equal texture, paint index, generation, rectangle bits, index list and
// vertex list (every field bit for bit).
bool operator==(const LayerIdentity& a, const LayerIdentity& b);

// 32-bit FNV-1a over mixed words: the rectangle's bits, the paint index,
// whether the texture kind is non-zero, the texture value, the generation,
// each indexed vertex (x, y, u, v bits and colour), and the index count.
std::uint32_t layer_hash(const LayerIdentity& identity);

// The word mixer applied to every word before it is folded in.
constexpr std::uint32_t mix_word(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

}  // namespace raster_kit::renderer
