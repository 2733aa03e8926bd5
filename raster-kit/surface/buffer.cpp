#include "raster-kit/surface/buffer.hpp"

#include "raster-kit/programming_error.hpp"

namespace raster_kit::surface {

SimdLevel detect_simd_level() {
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("sse4.1")) return SimdLevel::kScalar;
  return __builtin_cpu_supports("avx2") ? SimdLevel::kAvx2 : SimdLevel::kSse41;
}

bool simd_level_supported(SimdLevel level) {
  __builtin_cpu_init();
  switch (level) {
    case SimdLevel::kScalar: return true;
    case SimdLevel::kSse41: return __builtin_cpu_supports("sse4.1") != 0;
    case SimdLevel::kAvx2: return __builtin_cpu_supports("avx2") != 0;
  }
  return false;
}

PixelBuffer create_pixel_buffer(std::uint32_t* pixels, std::uint64_t pixel_count, std::uint64_t width,
                                std::uint64_t height) {
  require(width > 0, "assertion failed: width > 0");
  require(height > 0, "assertion failed: height > 0");
  require(width <= pixel_count / height, "assertion failed: pixel_count >= width * height");
  return PixelBuffer{pixels, pixel_count, width, height, width - 1, height - 1};
}

}  // namespace raster_kit::surface
