#pragma once
// The renderer's pixel target and its two shared switches.
//
// PixelBuffer views packed u32 premultiplied pixels (alpha in byte 3, the
// other three bytes in the PixelOrder); it does not own them. Pixel (x, y)
// is element y * width + x: the width is also the row stride.
#include <cstdint>
#include <span>

namespace raster_kit::surface {

// Output byte order of the renderer.
enum class PixelOrder : std::uint8_t {
  kRgba = 0,  // byte 0 red (the frame surface)
  kBgra = 1,  // byte 0 blue, 2 red (the X11 child window)
};

// Kernel level; every level produces bit-identical pixels.
enum class SimdLevel : std::uint8_t {
  kScalar = 0,  // the SSE2 baseline of x86-64
  kSse41 = 1,
  kAvx2 = 2,
};

// The level a renderer uses on this processor: scalar without SSE4.1, else
// AVX2 when present, else SSE4.1, from the process's one reading of the
// processor's features.
SimdLevel detect_simd_level();

// Whether this processor can run `level`.
bool simd_level_supported(SimdLevel level);

struct PixelBuffer {
  std::uint32_t* pixels = nullptr;
  std::uint64_t pixel_count = 0;
  std::uint64_t width = 0;
  std::uint64_t height = 0;
  std::uint64_t max_x = 0;  // width - 1
  std::uint64_t max_y = 0;  // height - 1

  std::uint32_t* row(std::uint64_t y) const { return pixels + y * width; }
};

// A zero width or height, or fewer pixels than width * height, is a
// programming error.
PixelBuffer create_pixel_buffer(std::uint32_t* pixels, std::uint64_t pixel_count, std::uint64_t width,
                                std::uint64_t height);
inline PixelBuffer create_pixel_buffer(std::span<std::uint32_t> pixels, std::uint64_t width, std::uint64_t height) {
  return create_pixel_buffer(pixels.data(), pixels.size(), width, height);
}

}  // namespace raster_kit::surface
