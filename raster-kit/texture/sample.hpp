#pragma once
// Colour of one texture at one texture coordinate (0 to 1 across the
// texture), with the texture's wrap mode (clamp to edge, repeat, mirrored
// repeat) and filter (nearest, linear). The result is a packed pixel in the
// texture's channel order.
#include <cstddef>
#include <cstdint>

#include "raster-kit/renderer/textures.hpp"

namespace raster_kit::texture {

std::uint32_t sample_texture(const renderer::TextureImage& image, float u, float v);

// A run of samples along a row of pixels: out[i] = sample_texture(image, u_i,
// v) with u_0 = u and u_(i+1) = u_i + du (in f32, as the fillers step their
// coordinates); u is left advanced by n steps. A linear, clamped texture
// (the font atlas) is sampled four channels at a time with the row's texel
// rows found once.
void sample_texture_row(const renderer::TextureImage& image, float& u, float du, float v, std::uint32_t* out,
                        std::size_t n);

// As sample_texture_row with v stepping too: v_(i+1) = v_i + dv.
void sample_texture_span(const renderer::TextureImage& image, float& u, float& v, float du, float dv,
                         std::uint32_t* out, std::size_t n);

}  // namespace raster_kit::texture
