// The CPU renderer's row kernels and fillers at each kernel level: the tile
// blend on 1180-pixel rows (one row of the editor's default width) and every
// span and rectangle filler on a large triangle or rectangle.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "raster-kit/color/kernels.hpp"
#include "raster-kit/raster/rect.hpp"
#include "raster-kit/raster/span.hpp"
#include "raster-kit/renderer/canvas.hpp"

namespace {

namespace rk = raster_kit;
using rk::surface::SimdLevel;

bool usable(benchmark::State& state, SimdLevel level) {
  if (rk::surface::simd_level_supported(level)) return true;
  state.SkipWithError("processor lacks this level");
  return false;
}

std::uint32_t premultiplied(std::mt19937& rng) {
  const std::uint32_t a = rng() % 256;
  std::uint32_t p = a << 24;
  for (int c = 0; c < 3; ++c) p |= (a == 0 ? 0 : rng() % (a + 1)) << (8 * c);
  return p;
}

void BM_blend_row_over_1180(benchmark::State& state) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (!usable(state, level)) return;
  std::mt19937 rng(1);
  std::vector<std::uint32_t> src(1180), dst(1180);
  for (auto& p : src) p = premultiplied(rng);
  for (auto& p : dst) p = premultiplied(rng) | 0xFF000000u;
  for (auto _ : state) {
    rk::renderer::blend_row_over(level, src, dst);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1180);
}
BENCHMARK(BM_blend_row_over_1180)->DenseRange(0, 2)->ArgName("level");

constexpr std::uint64_t kSize = 512;

struct Scene {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(kSize * kSize, 0xFF202020u);
  rk::renderer::TextureImage texture;
  rk::mesh::TriangleJob job;

  explicit Scene(bool rectangle, bool one_to_one = false) {
    std::mt19937 rng(3);
    texture.width = texture.height = 512;
    texture.texel_count = 512 * 512;
    texture.texels.resize(texture.texel_count);
    for (auto& t : texture.texels) t = premultiplied(rng);
    texture.size_x = texture.size_y = 512.0f;
    texture.options = 1;  // linear, clamp
    texture.texel_at_origin = texture.texels[0];
    texture.last_column = texture.last_row = 511;
    job.x1 = job.y1 = kSize;
    const std::uint32_t colours[3] = {0xFF3060C0u, 0xC0A02010u, 0xE0E0E0E0u};
    const float pos[6] = {8, 8, 504, 8, rectangle ? 504.0f : 40.0f, 504};
    const float uvs[6] = {
        0, 0, one_to_one ? 496.0f / 512 : 0.9f, 0, one_to_one ? 496.0f / 512 : 0.9f, one_to_one ? 496.0f / 512 : 0.8f};
    for (int i = 0; i < 3; ++i) job.colours[i] = rk::color::unit_lanes(colours[i]);
    for (int i = 0; i < 6; ++i) job.positions[i] = pos[i], job.uvs[i] = uvs[i];
    if (one_to_one) {
      for (int i = 0; i < 6; ++i) job.uvs[i] = (pos[i] - 8.0f) / 512.0f;
    }
    job.min_x = job.min_y = 8;
    job.max_x = job.max_y = 504;
    job.constant_texel = 0xFFFFFFFFu;
    job.constant_colour = 0xC0806040u;
    job.combined_colour = 0xC0806040u;
  }
  rk::surface::PixelBuffer buffer() { return rk::surface::create_pixel_buffer(pixels, kSize, kSize); }
};

template <class Fill>
void run_filler(benchmark::State& state, bool rectangle, bool one_to_one, Fill fill) {
  const auto level = static_cast<SimdLevel>(state.range(0));
  if (!usable(state, level)) return;
  Scene scene(rectangle, one_to_one);
  const auto& k = rk::color::row_kernels(level);
  const auto buffer = scene.buffer();
  for (auto _ : state) {
    fill(k, buffer, scene);
    benchmark::DoNotOptimize(scene.pixels.data());
    benchmark::ClobberMemory();
  }
}

using Grid = rk::mesh::FineGrid;
#define RK_FILLER_BENCH(name, rect, direct, call)                                          \
  void BM_##name(benchmark::State& state) {                                                \
    run_filler(state, rect, direct, [](const auto& k, const auto& b, Scene& s) { call; }); \
  }                                                                                        \
  BENCHMARK(BM_##name)->DenseRange(0, 2)->ArgName("level");

RK_FILLER_BENCH(fill_span_general, false, false, rk::raster::fill_span_general<Grid>(k, b, s.job, s.texture))
RK_FILLER_BENCH(fill_span_shaded_opaque, false, false, rk::raster::fill_span_shaded_opaque<Grid>(k, b, s.job))
RK_FILLER_BENCH(fill_span_shaded_blended, false, false, rk::raster::fill_span_shaded_blended<Grid>(k, b, s.job))
RK_FILLER_BENCH(fill_span_textured_blended, false, false,
                rk::raster::fill_span_textured_blended<Grid>(k, b, s.job, s.texture))
RK_FILLER_BENCH(fill_span_solid_opaque, false, false, rk::raster::fill_span_solid_opaque<Grid>(k, b, s.job))
RK_FILLER_BENCH(fill_span_solid_blended, false, false, rk::raster::fill_span_solid_blended<Grid>(k, b, s.job))
RK_FILLER_BENCH(fill_rect_solid_opaque, true, false, rk::raster::fill_rect_solid_opaque(k, b, s.job))
RK_FILLER_BENCH(fill_rect_solid_blended, true, false, rk::raster::fill_rect_solid_blended(k, b, s.job))
RK_FILLER_BENCH(fill_rect_textured_direct, true, true, rk::raster::fill_rect_textured(k, b, s.job, s.texture))
RK_FILLER_BENCH(fill_rect_textured_sampled, true, false, rk::raster::fill_rect_textured(k, b, s.job, s.texture))

}  // namespace
