#pragma once
// Row kernels of the fillers and the tile compositing, one table per
// SimdLevel. Every form gives the bytes of the scalar formulas in
// color/pixel.hpp; the forms differ only in how many pixels one step
// handles. The SSE4.1 and AVX2 forms are compiled with target attributes and
// chosen at run time, so nothing wide reaches baseline code. Kernels touch
// only the rows they are given; callers check the rows' bounds.
#include <cstddef>
#include <cstdint>

#include "raster-kit/color/pixel.hpp"
#include "raster-kit/surface/buffer.hpp"

namespace raster_kit::color {

struct RowKernels {
  const char* name;  // "scalar", "sse4.1" or "avx2"
  // dst[i] = blend_over(src[i], dst[i]).
  void (*blend_row_over)(const std::uint32_t* src, std::uint32_t* dst, std::size_t n);
  // dst[i] = blend_over(colour, dst[i]).
  void (*blend_solid_row)(std::uint32_t colour, std::uint32_t* dst, std::size_t n);
  // dst[i] = blend_over(modulate(texels[i], colour), dst[i]).
  void (*blend_texel_row)(const std::uint32_t* texels, std::uint32_t colour, std::uint32_t* dst, std::size_t n);
  // With c the bytes of the current colour `value`, which gains `dx` after
  // each pixel: dst[i] = blend_over(modulate(c, texel), dst[i]); `value` is
  // left advanced by n steps.
  void (*blend_shaded_row)(std::uint32_t texel, Lanes& value, const Lanes& dx, std::uint32_t* dst, std::size_t n);
  // As blend_shaded_row, storing modulate(c, texel) without reading dst.
  void (*store_shaded_row)(std::uint32_t texel, Lanes& value, const Lanes& dx, std::uint32_t* dst, std::size_t n);
};

const RowKernels& row_kernels_scalar();
const RowKernels& row_kernels_sse41();
const RowKernels& row_kernels_avx2();

// The table of `level`; the caller has checked that the processor has it.
inline const RowKernels& row_kernels(surface::SimdLevel level) {
  switch (level) {
    case surface::SimdLevel::kSse41: return row_kernels_sse41();
    case surface::SimdLevel::kAvx2: return row_kernels_avx2();
    case surface::SimdLevel::kScalar: break;
  }
  return row_kernels_scalar();
}

// Single pixels of the shaded rows, shared by every form's tail.
inline void shaded_pixel_tail(std::uint32_t texel, Lanes& value, const Lanes& dx, std::uint32_t* dst, std::size_t n,
                              bool blend) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t c = modulate(lanes_to_pixel(value), texel);
    dst[i] = blend ? blend_over(c, dst[i]) : c;
    add_lanes(value, dx);
  }
}

inline void blend_pixels_tail(const std::uint32_t* src, std::uint32_t* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = blend_over(src[i], dst[i]);
}

inline void blend_texels_tail(const std::uint32_t* texels, std::uint32_t colour, std::uint32_t* dst, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) dst[i] = blend_over(modulate(texels[i], colour), dst[i]);
}

}  // namespace raster_kit::color
