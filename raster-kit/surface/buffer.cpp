/*
 * Picks and checks the kernel level from the processor's features, and builds pixel views whose
 * size has been checked against their storage.
 */
#include "raster-kit/surface/buffer.hpp"

#include "base/cpu_tier.hpp"
#include "raster-kit/programming_error.hpp"

namespace raster_kit::surface {

SimdLevel detect_simd_level() {
  const rk::cpu::Features& cpu = rk::cpu::features();
  // Tested first, so AVX2 is never chosen without SSE4.1.
  if (!cpu.sse41) return SimdLevel::kScalar;
  return cpu.avx2 ? SimdLevel::kAvx2 : SimdLevel::kSse41;
}

bool simd_level_supported(SimdLevel level) {
  const rk::cpu::Features& cpu = rk::cpu::features();
  switch (level) {
    case SimdLevel::kScalar: return true;
    case SimdLevel::kSse41: return cpu.sse41;
    case SimdLevel::kAvx2: return cpu.avx2;
  }
  return false;
}

PixelBuffer create_pixel_buffer(std::uint32_t* pixels, std::uint64_t pixel_count, std::uint64_t width,
                                std::uint64_t height) {
  require(width > 0, "assertion failed: width > 0");
  require(height > 0, "assertion failed: height > 0");
  // Dividing avoids overflow in width * height and needs the height test above. With 10 pixels and
  // height 3, width 3 passes and 4 fails.
  require(width <= pixel_count / height, "assertion failed: pixel_count >= width * height");
  return PixelBuffer{pixels, pixel_count, width, height, width - 1, height - 1};
}

}  // namespace raster_kit::surface
