#pragma once
// Rectangle fills for a triangle pair that forms an axis-aligned rectangle:
// they cover the job's float bounding box. A pixel is covered when
// min < its centre <= max, agreeing with the triangles' tie rule.
#include "raster-kit/raster/span.hpp"

namespace raster_kit::raster {

// The combined constant colour, stored.
void fill_rect_solid_opaque(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job);
// The combined constant colour, blended.
void fill_rect_solid_blended(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job);
// modulate(texel, constant colour), blended. Where the pixel centres fall one
// to one on texel centres (within 0.01 texel) texel rows are read directly;
// otherwise every pixel samples the texture.
void fill_rect_textured(const RowKernels& k, const PixelBuffer& target, const TriangleJob& job,
                        const TextureImage& texture);

}  // namespace raster_kit::raster
