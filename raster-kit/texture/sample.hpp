#pragma once
// Colour of one texture at one texture coordinate (0 to 1 across the
// texture), with the texture's wrap mode (clamp to edge, repeat, mirrored
// repeat) and filter (nearest, linear). The result is a packed pixel in the
// texture's channel order.
#include <cstdint>

#include "raster-kit/renderer/textures.hpp"

namespace raster_kit::texture {

std::uint32_t sample_texture(const renderer::TextureImage& image, float u, float v);

}  // namespace raster_kit::texture
