#pragma once
// The renderer's CPU copies of the GUI's textures, in its output pixel order,
// and the generation numbers that tell the layer cache a texture changed.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "raster-kit/surface/buffer.hpp"

namespace raster_kit::renderer {

// The GUI toolkit's texture id.
struct TextureId {
  std::uint32_t kind = 0;
  std::uint64_t value = 0;
  friend bool operator==(const TextureId&, const TextureId&) = default;
};

struct TextureIdHash {
  std::size_t operator()(const TextureId& id) const noexcept {
    return std::hash<std::uint64_t>{}(id.value * 0x9E3779B97F4A7C15ull ^ id.kind);
  }
};

// Texture options as the GUI toolkit gives them: byte 0 the filter, byte 2 the
// wrap mode; bytes 1 and 3 are kept but not read.
enum class TextureFilter : std::uint8_t { kNearest = 0, kLinear = 1 };
enum class TextureWrap : std::uint8_t { kClampToEdge = 0, kRepeat = 1, kMirroredRepeat = 2 };

constexpr std::uint32_t texture_options(TextureFilter filter, TextureWrap wrap) {
  return static_cast<std::uint32_t>(filter) | static_cast<std::uint32_t>(wrap) << 16;
}

struct TextureImage {
  std::vector<std::uint32_t> texels;  // row-major, premultiplied, output order
  std::uint64_t texel_count = 0;
  std::uint64_t width = 0;  // also the row stride
  std::uint64_t height = 0;
  float size_x = 0.0f, size_y = 0.0f;
  std::uint32_t options = 0;
  std::uint32_t texel_at_origin = 0;  // always equal to texels[0]
  std::int32_t last_column = 0;       // width - 1
  std::int32_t last_row = 0;          // height - 1
};

using TextureStore = std::unordered_map<TextureId, TextureImage, TextureIdHash>;

// Generation per texture id, and the one counter all textures share. Each
// change takes the next value, so generations only grow.
struct TextureGenerations {
  std::unordered_map<TextureId, std::uint64_t, TextureIdHash> by_id;
  std::uint64_t counter = 0;

  // The generation recorded for `id`, 0 when it has none.
  std::uint64_t of(const TextureId& id) const {
    const auto it = by_id.find(id);
    return it == by_id.end() ? 0 : it->second;
  }
};

// One change of a pass: a whole texture (no position) or a rectangle of an
// existing one written at `position`. Pixels are premultiplied bytes red,
// green, blue, alpha in memory order, row by row.
struct TextureChange {
  TextureId id;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> position;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t options = 0;
};

// Applies the changes in order. A partial update of an id the store does not
// hold is dropped and takes no generation. Pixel counts that differ from
// width * height, an empty whole image, a partial update reaching outside
// its texture and an exhausted generation counter are programming errors.
void apply_texture_sets(TextureStore& store, TextureGenerations& generations, surface::PixelOrder order,
                        std::span<const TextureChange> changes);

// Removes each id from the store and the generations; unknown ids are ignored.
void free_textures(TextureStore& store, TextureGenerations& generations, std::span<const TextureId> ids);

// An RGBA pixel in the output order (bytes 0 and 2 swapped for BGRA).
constexpr std::uint32_t to_output_order(std::uint32_t rgba, surface::PixelOrder order) {
  if (order == surface::PixelOrder::kRgba) return rgba;
  return (rgba & 0xFF00FF00u) | (rgba & 0xFFu) << 16 | (rgba >> 16 & 0xFFu);
}

}  // namespace raster_kit::renderer
