#include "raster-kit/renderer/pipeline.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string_view>
#include <thread>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_scheduler_observer.h>

#include <pthread.h>

#include "raster-kit/color/kernels.hpp"
#include "raster-kit/programming_error.hpp"
#include "raster-kit/renderer/tiles.hpp"
#include "raster-kit/surface/saturate.hpp"

#if defined(__SANITIZE_THREAD__)
// Debian's oneTBB is not built for ThreadSanitizer: run on the calling thread.
#define RK_RASTER_SERIAL 1
#else
#define RK_RASTER_SERIAL 0
#endif

namespace raster_kit::renderer {
namespace {

constexpr std::uint64_t kMaxLayerSide = 8192;
constexpr float kFineGridLimit = 4096.0f;
constexpr std::size_t kSpareCanvases = 2;

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

unsigned default_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

}  // namespace

// Pool workers inherit the name of the thread that made them, so a worker
// started from an editor's thread would pass for one more editor thread long
// after that editor has gone: such a worker takes the pool's own name.
class PoolWorkerNames final : public tbb::task_scheduler_observer {
 public:
  explicit PoolWorkerNames(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
  ~PoolWorkerNames() override { observe(false); }
  void on_scheduler_entry(bool is_worker) override {
    if (!is_worker) return;
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return;
    if (std::string_view(name).starts_with("rumble-kiln-edi") || std::string_view(name).starts_with("rk-editor")) {
      pthread_setname_np(pthread_self(), "rk-raster-pool");
    }
  }
};

struct CpuRenderer::Arena {
  explicit Arena(unsigned threads) : arena(static_cast<int>(threads)), names(arena) {}
  tbb::task_arena arena;
  PoolWorkerNames names;
};

struct CpuRenderer::Prepared {
  enum class Kind { kNothing, kReuse, kNew } kind = Kind::kNothing;
  LayerIdentity identity;
  PrimitiveLayer layer;
  std::uint64_t origin_x = 0, origin_y = 0;
};

CpuRenderer::CpuRenderer(surface::PixelOrder order, unsigned threads, surface::SimdLevel level)
    : order_(order), level_(level), threads_(RK_RASTER_SERIAL ? 1 : (threads == 0 ? default_threads() : threads)) {
  require(surface::simd_level_supported(level), "assertion failed: simd level supported by the processor");
  cache_ = decltype(cache_)(16, LayerIdentityHash{std::random_device{}()});
  if (threads_ > 1) arena_ = std::make_unique<Arena>(threads_);
}

CpuRenderer::~CpuRenderer() = default;

std::unique_ptr<CpuRenderer> create_renderer(surface::PixelOrder order, unsigned threads) {
  return std::make_unique<CpuRenderer>(order, threads, surface::detect_simd_level());
}

void CpuRenderer::clear_cache() {
  for (auto& [identity, layer] : cache_) keep_pixels(std::move(layer.pixels));
  cache_.clear();
}

std::vector<std::uint32_t> CpuRenderer::take_pixels(std::size_t n) const {
  std::vector<std::uint32_t> out;
  {
    const std::lock_guard lock(spare_mutex_);
    std::size_t best = spare_.size();
    for (std::size_t i = 0; i < spare_.size(); ++i) {
      if (spare_[i].capacity() >= n && (best == spare_.size() || spare_[i].capacity() < spare_[best].capacity())) {
        best = i;
      }
    }
    if (best != spare_.size()) {
      out = std::move(spare_[best]);
      spare_[best] = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  // Stale pixels stay: the layer's bands clear their own rows.
  out.resize(n);
  return out;
}

// Keeps at most twice the canvas in spare storage; no worker runs meanwhile.
void CpuRenderer::keep_pixels(std::vector<std::uint32_t>&& pixels) {
  if (pixels.capacity() == 0) return;
  std::size_t kept = 0;
  for (const auto& v : spare_) kept += v.capacity();
  if (kept + pixels.capacity() > kSpareCanvases * canvas_.size()) return;
  spare_.push_back(std::move(pixels));
}

void CpuRenderer::run_parallel(std::size_t n, void (*fn)(void*, std::size_t), void* ctx) const {
  if (!arena_ || n <= 1) {
    for (std::size_t i = 0; i < n; ++i) fn(ctx, i);
    return;
  }
  arena_->arena.execute([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) fn(ctx, i);
    });
  });
}

CpuRenderer::Prepared CpuRenderer::prepare(const ClippedPrimitive& primitive, std::uint64_t paint_index,
                                           float ppp) const {
  Prepared out;
  if (!primitive.mesh || primitive.mesh->indices.empty() || primitive.mesh->vertices.empty()) return out;
  const GuiMesh& src = *primitive.mesh;
  const float cmin_x = primitive.clip.min_x * ppp, cmin_y = primitive.clip.min_y * ppp;
  const float cmax_x = primitive.clip.max_x * ppp, cmax_y = primitive.clip.max_y * ppp;
  if (!(cmin_x < cmax_x) || !(cmin_y < cmax_y)) return out;

  // Mesh preparation: scaled positions, output channel order, winding.
  LayerIdentity& id = out.identity;
  require(src.indices.size() % 3 == 0, "assertion failed: indices.len() % 3 == 0");
  const std::size_t vertex_count = src.vertices.size();
  id.indices = src.indices;
  id.vertices = src.vertices;
  float bmin_x = INFINITY, bmin_y = INFINITY, bmax_x = -INFINITY, bmax_y = -INFINITY;
  for (mesh::RasterVertex& v : id.vertices) {
    v.x *= ppp;
    v.y *= ppp;
    bmin_x = std::fmin(bmin_x, v.x), bmax_x = std::fmax(bmax_x, v.x);
    bmin_y = std::fmin(bmin_y, v.y), bmax_y = std::fmax(bmax_y, v.y);
    v.colour = to_output_order(v.colour, order_);
  }
  for (std::size_t t = 0; t < id.indices.size(); t += 3) {
    const std::uint32_t i0 = id.indices[t], i1 = id.indices[t + 1], i2 = id.indices[t + 2];
    require(i0 < vertex_count && i1 < vertex_count && i2 < vertex_count, "assertion failed: index < vertices.len()");
    const mesh::RasterVertex &p0 = id.vertices[i0], &p1 = id.vertices[i1], &p2 = id.vertices[i2];
    if ((p2.x - p0.x) * (p1.y - p0.y) > (p2.y - p0.y) * (p1.x - p0.x)) std::swap(id.indices[t + 1], id.indices[t + 2]);
  }

  // Pixel rectangle: the clip (whole pixels) cut to the mesh and the target.
  PixelRect& r = id.rect;
  r.min_x = std::fmax(std::fmax(std::floor(cmin_x), bmin_x), 0.0f);
  r.min_y = std::fmax(std::fmax(std::floor(cmin_y), bmin_y), 0.0f);
  r.max_x = std::fmin(std::fmin(std::ceil(cmax_x), bmax_x), target_w_);
  r.max_y = std::fmin(std::fmin(std::ceil(cmax_y), bmax_y), target_h_);
  if (!std::isfinite(r.min_x) || !std::isfinite(r.min_y) || !std::isfinite(r.max_x) || !std::isfinite(r.max_y) ||
      !(r.min_x < r.max_x) || !(r.min_y < r.max_y)) {
    return out;
  }
  id.texture = src.texture;
  id.paint_index = paint_index;
  id.texture_generation = generations_.of(src.texture);
  id.hash = layer_hash(id);
  const float fx = std::floor(r.min_x), fy = std::floor(r.min_y);
  if (cache_.contains(id)) {
    out.kind = Prepared::Kind::kReuse;
    out.origin_x = surface::saturate_to<std::uint64_t>(fx);
    out.origin_y = surface::saturate_to<std::uint64_t>(fy);
    return out;
  }

  const std::uint64_t x0 = surface::saturate_to<std::uint64_t>(fx);
  const std::uint64_t y0 = surface::saturate_to<std::uint64_t>(fy);
  const std::uint64_t x1 = surface::saturate_to<std::uint64_t>(std::ceil(r.max_x));
  const std::uint64_t y1 = surface::saturate_to<std::uint64_t>(std::ceil(r.max_y));
  if (x1 <= x0 || y1 <= y0 || x1 - x0 > kMaxLayerSide || y1 - y0 > kMaxLayerSide) return out;
  const std::uint64_t w = x1 - x0, h = y1 - y0;
  const float extent_x = bmax_x - bmin_x, extent_y = bmax_y - bmin_y;
  const bool coarse = w > 4096 || h > 4096 || !std::isfinite(extent_x) || !std::isfinite(extent_y) ||
                      extent_x > kFineGridLimit || extent_y > kFineGridLimit;

  PrimitiveLayer& layer = out.layer;
  layer.pixels = take_pixels(w * h);
  layer.tiles.reserve(64);
  layer.origin_x = x0, layer.origin_y = y0;
  layer.width = w, layer.height = h;
  layer.paint_index = paint_index;
  layer.seen = layer.changed = true;
  const surface::PixelBuffer buffer = surface::create_pixel_buffer(layer.pixels, w, h);
  const mesh::ClipRect clip{r.min_x - fx, r.min_y - fy, r.max_x - fx, r.max_y - fy};
  const mesh::MeshView view{id.texture, id.indices, id.vertices};
  // The layer is drawn one tile row at a time, so a large layer spreads over
  // the pool: each band clears its rows, draws the whole mesh limited to them
  // and lists its tiles. Bands give the bytes of one draw of every row.
  const auto [ty0, ty1] = layer_tile_rows(layer, tiles_down_);
  const std::size_t bands = ty1 - ty0 + 1;
  const std::vector<mesh::MeshStep> steps = mesh::plan_mesh(view, options_, -fx, -fy);
  const auto draw_band = [&](std::size_t b, std::vector<std::uint32_t>& tiles) {
    const std::uint64_t ty = ty0 + b;
    const std::uint64_t row0 = b == 0 ? 0 : ty * kTileSize - y0;
    const std::uint64_t row1 = b + 1 == bands ? h : (ty + 1) * kTileSize - y0;
    std::fill(layer.pixels.begin() + static_cast<std::ptrdiff_t>(row0 * w),
              layer.pixels.begin() + static_cast<std::ptrdiff_t>(row1 * w), 0u);
    const mesh::RowBand rows{row0, row1};
    if (coarse) {
      mesh::rasterize_steps<mesh::CoarseGrid>(level_, textures_, buffer, clip, view, steps, options_, -fx, -fy, rows);
    } else {
      mesh::rasterize_steps<mesh::FineGrid>(level_, textures_, buffer, clip, view, steps, options_, -fx, -fy, rows);
    }
    list_layer_tile_row(layer, ty, tiles_across_, tiles);
  };
  if (bands == 1) {
    draw_band(0, layer.tiles);
  } else {
    std::vector<std::vector<std::uint32_t>> band_tiles(bands);
    parallel_for(bands, [&](std::size_t b) { draw_band(b, band_tiles[b]); });
    for (const auto& t : band_tiles) layer.tiles.insert(layer.tiles.end(), t.begin(), t.end());
  }
  out.kind = Prepared::Kind::kNew;
  return out;
}

void CpuRenderer::render_frame(const surface::PixelBuffer& target, std::span<const ClippedPrimitive> primitives,
                               const TexturesDelta& textures, float pixels_per_point) {
  require(target.width > 0, "assertion failed: width > 0");
  require(target.height > 0, "assertion failed: height > 0");
  require(pixels_per_point > 0.0f, "assertion failed: pixels_per_point > 0.0");
  const auto t0 = std::chrono::steady_clock::now();
  stats_ = FrameStats{};
  const std::uint64_t w = target.width, h = target.height;
  if (w == width_ && h == height_) {
    resized_ = false;
  } else {
    canvas_.assign(w * h, 0);
    width_ = w, height_ = h;
    resized_ = true;
    // The old layers' storage serves the new size's layers, as far as the
    // new canvas's budget allows.
    std::vector<std::vector<std::uint32_t>> storage = std::move(spare_);
    spare_.clear();
    for (auto& [identity, layer] : cache_) storage.push_back(std::move(layer.pixels));
    cache_.clear();
    for (auto& pixels : storage) keep_pixels(std::move(pixels));
  }
  for (auto& [identity, layer] : cache_) layer.seen = false;
  target_w_ = static_cast<float>(w);
  target_h_ = static_cast<float>(h);
  tiles_across_ = (w + kTileSize - 1) / kTileSize;
  tiles_down_ = (h + kTileSize - 1) / kTileSize;

  apply_texture_sets(textures_, generations_, order_, textures.set);

  std::vector<Prepared> results(primitives.size());
  parallel_for(primitives.size(), [&](std::size_t i) { results[i] = prepare(primitives[i], i, pixels_per_point); });
  for (Prepared& p : results) {
    if (p.kind == Prepared::Kind::kReuse) {
      PrimitiveLayer& layer = cache_.find(p.identity)->second;
      layer.seen = true;
      layer.changed = false;
      layer.paint_index = p.identity.paint_index;
      layer.origin_x = p.origin_x, layer.origin_y = p.origin_y;
      ++stats_.layers_reused;
    } else if (p.kind == Prepared::Kind::kNew) {
      ++stats_.layers_made;
      cache_.insert_or_assign(std::move(p.identity), std::move(p.layer));
    }
  }
  results.clear();

  // Tile map: bit 0 composite again, bit 1 touched this frame.
  tile_map_.assign(tiles_across_ * tiles_down_, 0);
  for (auto it = cache_.begin(); it != cache_.end();) {
    PrimitiveLayer& layer = it->second;
    const std::uint8_t bits = (!layer.seen || layer.changed) ? kTileTouched | kTileDirty : kTileTouched;
    for (std::uint32_t t : layer.tiles) tile_map_[(t >> 16) * tiles_across_ + (t & 0xFFFF)] |= bits;
    if (layer.seen) {
      ++it;
    } else {
      keep_pixels(std::move(it->second.pixels));
      it = cache_.erase(it);
    }
  }
  stats_.prepare_ms = ms_since(t0);

  // Compositing reads only layers, so the pass's textures can go now.
  free_textures(textures_, generations_, textures.free);

  // Each tile row is composited and then copied out by one task, while its
  // canvas rows are still in the cache.
  require(canvas_.size() == w * h && target.pixel_count == w * h,
          "assertion failed: canvas.len() == width * height && target.len() == width * height");
  const surface::PixelBuffer canvas = surface::create_pixel_buffer(canvas_, w, h);
  const bool any_dirty = std::any_of(tile_map_.begin(), tile_map_.end(), [](std::uint8_t b) { return b & kTileDirty; });
  const bool composite = resized_ || stats_.layers_made > 0 || any_dirty;
  std::vector<const PrimitiveLayer*> sorted;
  if (composite) {
    sorted.reserve(cache_.size());
    for (const auto& [identity, layer] : cache_) sorted.push_back(&layer);
    std::sort(sorted.begin(), sorted.end(),
              [](const PrimitiveLayer* a, const PrimitiveLayer* b) { return a->paint_index < b->paint_index; });
  }
  struct BandWork {
    std::uint64_t composited = 0, copied = 0;
    double composite_ms = 0.0, copy_out_ms = 0.0;
  };
  std::vector<BandWork> work(tiles_down_);
  parallel_for(tiles_down_, [&](std::size_t ty) {
    BandWork& b = work[ty];
    const auto c0 = std::chrono::steady_clock::now();
    if (composite) b.composited = composite_band(level_, sorted, canvas, tile_map_, ty, tiles_across_);
    b.composite_ms = ms_since(c0);
    const auto c1 = std::chrono::steady_clock::now();
    b.copied = copy_out_band(level_, canvas, target, tile_map_, ty, tiles_across_);
    b.copy_out_ms = ms_since(c1);
  });
  for (const BandWork& b : work) {
    stats_.tiles_composited += b.composited;
    stats_.tiles_copied += b.copied;
    stats_.composite_ms += b.composite_ms;
    stats_.copy_out_ms += b.copy_out_ms;
  }
}

}  // namespace raster_kit::renderer
