#pragma once
// Triangle fillers: each runs the row skeleton (triangle setup, then one
// exact span per row) and differs only in where a covered pixel's colour
// comes from and whether it is blended over the destination. One instance
// per sub-pixel grid; the row kernels of the caller's level do the wide work.
#include "raster-kit/color/kernels.hpp"
#include "raster-kit/mesh/setup.hpp"
#include "raster-kit/renderer/textures.hpp"
#include "raster-kit/surface/buffer.hpp"

namespace raster_kit::raster {

using color::RowKernels;
using mesh::TriangleJob;
using renderer::TextureImage;
using surface::PixelBuffer;

// modulate(interpolated colour, sample at the interpolated coordinate), blended.
template <class Grid>
void fill_span_general(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job,
                       const TextureImage& texture);
// modulate(interpolated colour, constant texel), stored without reading.
template <class Grid>
void fill_span_shaded_opaque(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job);
// modulate(interpolated colour, constant texel), blended.
template <class Grid>
void fill_span_shaded_blended(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job);
// modulate(sample at the interpolated coordinate, constant colour), blended.
template <class Grid>
void fill_span_textured_blended(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job,
                                const TextureImage& texture);
// The combined constant colour, stored.
template <class Grid>
void fill_span_solid_opaque(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job);
// The combined constant colour, blended.
template <class Grid>
void fill_span_solid_blended(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job);

}  // namespace raster_kit::raster
