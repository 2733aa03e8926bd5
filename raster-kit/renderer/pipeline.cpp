/*
 * Renders a frame of clipped meshes, keeping each mesh's image as a cached layer so that unchanged
 * meshes are not drawn again. render_frame applies new textures, prepares the primitives in
 * parallel, updates the cache on the calling thread, and then runs one task per tile row that
 * draws, composites and copies out that row. Textures are freed last. The parallel stages write to
 * slots or rows of their own, while the spare pixel storage is guarded by a mutex when layers take
 * from it.
 */
#include "raster-kit/renderer/pipeline.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <string_view>
#include <thread>
#include <tuple>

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
// When this is 1 the constructor settles on one thread and makes no arena, so run_parallel becomes
// a plain loop.
#define RK_RASTER_SERIAL 0
#endif

namespace raster_kit::renderer {
namespace {

// A primitive whose layer would be longer than this on either side is not drawn.
constexpr std::uint64_t kMaxLayerSide = 8192;
// Meshes that extend further than this many pixels are drawn on the coarse grid.
constexpr float kFineGridLimit = 4096.0f;
constexpr std::size_t kSpareCanvases = 2;

double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// hardware_concurrency may return 0 when the count is unknown; the clamp turns that into 1.
unsigned default_threads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 4u); }

}  // namespace

// Pool workers inherit the name of the thread that made them, so a worker
// started from an editor's thread would pass for one more editor thread long
// after that editor has gone: such a worker takes the pool's own name.
class PoolWorkerNames final : public tbb::task_scheduler_observer {
 public:
  explicit PoolWorkerNames(tbb::task_arena& arena) : tbb::task_scheduler_observer(arena) { observe(true); }
  // Observation has to stop before the object goes, or the scheduler could call into a
  // half-destroyed observer.
  ~PoolWorkerNames() override { observe(false); }
  void on_scheduler_entry(bool is_worker) override {
    // The thread that enters the arena to start the work is not a worker and keeps its name.
    if (!is_worker) return;
    char name[16] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return;
    // A Linux thread name holds at most 15 characters, which is the length of the first prefix, so
    // a longer name would show up cut to it.
    if (std::string_view(name).starts_with("rumble-kiln-edi") || std::string_view(name).starts_with("rk-editor")) {
      pthread_setname_np(pthread_self(), "rk-raster-pool");
    }
  }
};

// The member order matters: names is built on a live arena and is destroyed before it.
struct CpuRenderer::Arena {
  explicit Arena(unsigned threads) : arena(static_cast<int>(threads)), names(arena) {}
  tbb::task_arena arena;
  PoolWorkerNames names;
};

// A new layer's drawing, done band by band after preparation: its mesh's
// steps, clip and offset, and the tiles each of its tile rows lists.
struct LayerDrawing {
  std::vector<mesh::MeshStep> steps;
  // Clip and offset are relative to the layer's top left pixel, not to the target.
  mesh::ClipRect clip;
  float offset_x = 0.0f, offset_y = 0.0f;
  bool coarse = false;
  // Both ends are inclusive.
  std::uint64_t first_row = 0, last_row = 0;  // tile rows
  // Indexed by ty - first_row. Tasks for different tile rows fill different vectors, so they need
  // no lock.
  std::vector<std::vector<std::uint32_t>> row_tiles;
  // This pointer and the next refer to the cache entry, so that entry must neither move nor be
  // erased before the frame's drawing is done.
  PrimitiveLayer* layer = nullptr;          // in the cache
  const LayerIdentity* identity = nullptr;  // its key, holding the mesh
};

// The result for one primitive. kNothing means there is nothing to draw, kReuse fills in the
// identity and origin only, and kNew brings a layer and a drawing that still has to be carried
// out.
struct CpuRenderer::Prepared {
  enum class Kind { kNothing, kReuse, kNew } kind = Kind::kNothing;
  LayerIdentity identity;
  PrimitiveLayer layer;
  LayerDrawing drawing;
  std::uint64_t origin_x = 0, origin_y = 0;
};

// A thread count of 0 asks for the default. With a single thread there is no arena and all the
// work runs on the caller's thread.
CpuRenderer::CpuRenderer(surface::PixelOrder order, unsigned threads, surface::SimdLevel level)
    : order_(order), level_(level), threads_(RK_RASTER_SERIAL ? 1 : (threads == 0 ? default_threads() : threads)) {
  require(surface::simd_level_supported(level), "assertion failed: simd level supported by the processor");
  // The seed differs between renderers, so the cache's iteration order means nothing; render_frame
  // sorts the layers by paint index for this reason.
  cache_ = decltype(cache_)(16, LayerIdentityHash{std::random_device{}()});
  if (threads_ > 1) arena_ = std::make_unique<Arena>(threads_);
}

CpuRenderer::~CpuRenderer() = default;

std::unique_ptr<CpuRenderer> create_renderer(surface::PixelOrder order, unsigned threads) {
  return std::make_unique<CpuRenderer>(order, threads, surface::detect_simd_level());
}

// The pixel storage is offered to the spare list before the entries are dropped, so later layers
// can use it again.
void CpuRenderer::clear_cache() {
  for (auto& [identity, layer] : cache_) keep_pixels(std::move(layer.pixels));
  cache_.clear();
}

// Picks the smallest spare buffer that is large enough: with capacities 100, 400 and 900 and n 300
// it takes the one of 400. If none fits, a new buffer is allocated. The lock is held for the
// search alone, not for the resize.
std::vector<std::uint32_t> CpuRenderer::take_pixels(std::size_t n) const {
  std::vector<std::uint32_t> out;
  {
    // prepare calls this from several workers at once.
    const std::lock_guard lock(spare_mutex_);
    std::size_t best = spare_.size();
    for (std::size_t i = 0; i < spare_.size(); ++i) {
      if (spare_[i].capacity() >= n && (best == spare_.size() || spare_[i].capacity() < spare_[best].capacity())) {
        best = i;
      }
    }
    if (best != spare_.size()) {
      out = std::move(spare_[best]);
      // The order of the spares does not matter, so the last one fills the gap.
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
  // Measured in pixels of capacity: a canvas of 1000 x 1000 allows 2,000,000 in total. The limit
  // follows canvas_, so after a resize canvas_ must have its new size before this is called. A
  // buffer over the limit stays with the caller.
  if (kept + pixels.capacity() > kSpareCanvases * canvas_.size()) return;
  spare_.push_back(std::move(pixels));
}

// Returns once fn has run for every index. Calls may overlap and come in no fixed order when there
// is an arena, so fn must not depend on the results of other indices.
void CpuRenderer::run_parallel(std::size_t n, void (*fn)(void*, std::size_t), void* ctx) const {
  if (!arena_ || n <= 1) {
    for (std::size_t i = 0; i < n; ++i) fn(ctx, i);
    return;
  }
  // One task per item: a worker the system stops for a while then holds up
  // the join by one tile row or primitive, not by a chunk of them.
  arena_->arena.execute([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, n, 1),
        [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) fn(ctx, i);
        },
        tbb::simple_partitioner());
  });
}

// Runs on workers and reports through its return value. It copies and normalises the mesh, works
// out the pixel rectangle, and then either finds a matching layer in the cache or plans a new one
// without drawing it.
CpuRenderer::Prepared CpuRenderer::prepare(const ClippedPrimitive& primitive, std::uint64_t paint_index,
                                           float ppp) const {
  Prepared out;
  if (!primitive.mesh || primitive.mesh->indices.empty() || primitive.mesh->vertices.empty()) return out;
  const GuiMesh& src = *primitive.mesh;
  const float cmin_x = primitive.clip.min_x * ppp, cmin_y = primitive.clip.min_y * ppp;
  const float cmax_x = primitive.clip.max_x * ppp, cmax_y = primitive.clip.max_y * ppp;
  // Written as negated comparisons so that a NaN in the clip is rejected too.
  if (!(cmin_x < cmax_x) || !(cmin_y < cmax_y)) return out;

  // Mesh preparation: scaled positions, output channel order, winding.
  LayerIdentity& id = out.identity;
  require(src.indices.size() % 3 == 0, "assertion failed: indices.len() % 3 == 0");
  const std::size_t vertex_count = src.vertices.size();
  // The copies are changed below and later become the cache key, so the caller's mesh stays as it
  // was.
  id.indices = src.indices;
  id.vertices = src.vertices;
  float bmin_x = INFINITY, bmin_y = INFINITY, bmax_x = -INFINITY, bmax_y = -INFINITY;
  for (mesh::RasterVertex& v : id.vertices) {
    v.x *= ppp;
    v.y *= ppp;
    // fmin and fmax pass over a NaN coordinate, so one bad vertex does not spoil the bounds.
    bmin_x = std::fmin(bmin_x, v.x), bmax_x = std::fmax(bmax_x, v.x);
    bmin_y = std::fmin(bmin_y, v.y), bmax_y = std::fmax(bmax_y, v.y);
    v.colour = to_output_order(v.colour, order_);
  }
  for (std::size_t t = 0; t < id.indices.size(); t += 3) {
    const std::uint32_t i0 = id.indices[t], i1 = id.indices[t + 1], i2 = id.indices[t + 2];
    // Checked before the vertices are read; layer_hash also relies on it.
    require(i0 < vertex_count && i1 < vertex_count && i2 < vertex_count, "assertion failed: index < vertices.len()");
    const mesh::RasterVertex &p0 = id.vertices[i0], &p1 = id.vertices[i1], &p2 = id.vertices[i2];
    // Gives all triangles the same winding by swapping two corners. For (0,0), (0,1), (1,0) the
    // test is 1 > 0, so the order becomes (0,0), (1,0), (0,1); that order gives 0 > 1 and is left
    // alone.
    if ((p2.x - p0.x) * (p1.y - p0.y) > (p2.y - p0.y) * (p1.x - p0.x)) std::swap(id.indices[t + 1], id.indices[t + 2]);
  }

  // Pixel rectangle: the clip (whole pixels) cut to the mesh and the target.
  PixelRect& r = id.rect;
  // The mesh bounds are not rounded: a clip starting at 10.4 and a mesh starting at 12.25 give
  // max(10, 12.25) = 12.25.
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
  // Being part of the key, the generation keeps a layer drawn from an earlier state of the texture
  // from being reused.
  id.texture_generation = generations_.of(src.texture);
  // Comes last because it covers the fields set above.
  id.hash = layer_hash(id);
  const float fx = std::floor(r.min_x), fy = std::floor(r.min_y);
  // The cache is only read during this stage; changes wait until all primitives are prepared.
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
  // An extent that is not finite also selects the coarse grid.
  const bool coarse = w > 4096 || h > 4096 || !std::isfinite(extent_x) || !std::isfinite(extent_y) ||
                      extent_x > kFineGridLimit || extent_y > kFineGridLimit;

  PrimitiveLayer& layer = out.layer;
  layer.pixels = take_pixels(w * h);
  layer.tiles.reserve(64);
  layer.origin_x = x0, layer.origin_y = y0;
  layer.width = w, layer.height = h;
  layer.paint_index = paint_index;
  // seen keeps the new layer from being dropped later in this frame.
  layer.seen = layer.changed = true;
  // Drawn later, one tile row at a time (see draw_layer_rows).
  LayerDrawing& d = out.drawing;
  // A rectangle from 12.25 to 30.5 becomes 0.25 to 18.5 in a layer that starts at pixel 12 and is
  // 19 wide.
  d.clip = {r.min_x - fx, r.min_y - fy, r.max_x - fx, r.max_y - fy};
  d.offset_x = -fx, d.offset_y = -fy;
  d.coarse = coarse;
  d.steps = mesh::plan_mesh(mesh::MeshView{id.texture, id.indices, id.vertices}, options_, d.offset_x, d.offset_y);
  std::tie(d.first_row, d.last_row) = layer_tile_rows(layer, tiles_down_);
  d.row_tiles.resize(d.last_row - d.first_row + 1);
  out.kind = Prepared::Kind::kNew;
  return out;
}

// Clears the new layer's rows inside tile row ty, draws the mesh limited to
// them and lists the row's tiles. Rows drawn band by band give the bytes of
// one draw of every row.
void CpuRenderer::draw_layer_rows(LayerDrawing& d, std::uint64_t ty) const {
  PrimitiveLayer& layer = *d.layer;
  const std::uint64_t w = layer.width;
  // The first tile row is a special case because the layer may start inside it. With origin_y 100
  // the tile row from 64 to 128 holds layer rows 0 to 28, and 64 - 100 would wrap; the next one
  // starts at 128 - 100 = 28.
  const std::uint64_t row0 = ty == d.first_row ? 0 : ty * kTileSize - layer.origin_y;
  const std::uint64_t row1 = ty == d.last_row ? layer.height : (ty + 1) * kTileSize - layer.origin_y;
  std::fill(layer.pixels.begin() + static_cast<std::ptrdiff_t>(row0 * w),
            layer.pixels.begin() + static_cast<std::ptrdiff_t>(row1 * w), 0u);
  const surface::PixelBuffer buffer = surface::create_pixel_buffer(layer.pixels, w, layer.height);
  const LayerIdentity& id = *d.identity;
  const mesh::MeshView view{id.texture, id.indices, id.vertices};
  const mesh::RowBand rows{row0, row1};
  if (d.coarse) {
    mesh::rasterize_steps<mesh::CoarseGrid>(level_, textures_, buffer, d.clip, view, d.steps, options_, d.offset_x,
                                            d.offset_y, rows);
  } else {
    mesh::rasterize_steps<mesh::FineGrid>(level_, textures_, buffer, d.clip, view, d.steps, options_, d.offset_x,
                                          d.offset_y, rows);
  }
  // Has to follow the drawing, since the rows held no finished pixels before it.
  list_layer_tile_row(layer, ty, tiles_across_, d.row_tiles[ty - d.first_row]);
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
    // Layers were cut to the old target, so a new size empties the cache as well as the canvas.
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
  // Rounded up so that a partial tile counts: 100 pixels need (100 + 63) / 64 = 2 tiles.
  tiles_across_ = (w + kTileSize - 1) / kTileSize;
  tiles_down_ = (h + kTileSize - 1) / kTileSize;

  // Must run before prepare, which reads the generations, and before any layer samples the
  // textures.
  apply_texture_sets(textures_, generations_, order_, textures.set);

  std::vector<Prepared> results(primitives.size());
  parallel_for(primitives.size(), [&](std::size_t i) { results[i] = prepare(primitives[i], i, pixels_per_point); });
  std::vector<LayerDrawing> drawings;
  for (Prepared& p : results) {
    if (p.kind == Prepared::Kind::kReuse) {
      // The entry prepare found is still there, since this loop adds entries but erases none. The
      // paint index is part of the key, so two primitives of one frame never share a layer.
      PrimitiveLayer& layer = cache_.find(p.identity)->second;
      layer.seen = true;
      layer.changed = false;
      layer.paint_index = p.identity.paint_index;
      layer.origin_x = p.origin_x, layer.origin_y = p.origin_y;
      ++stats_.layers_reused;
    } else if (p.kind == Prepared::Kind::kNew) {
      ++stats_.layers_made;
      const auto it = cache_.insert_or_assign(std::move(p.identity), std::move(p.layer)).first;
      // Taken after the move, so the pointers lead to the cache's own key and layer and not to the
      // emptied result.
      p.drawing.identity = &it->first;
      p.drawing.layer = &it->second;
      drawings.push_back(std::move(p.drawing));
    }
  }
  results.clear();

  // Tile map: bit 0 composite again, bit 1 touched this frame. New layers
  // have no tiles yet: each tile row adds theirs when it draws them.
  tile_map_.assign(tiles_across_ * tiles_down_, 0);
  for (auto it = cache_.begin(); it != cache_.end();) {
    PrimitiveLayer& layer = it->second;
    // The tiles of a layer that is no longer seen are composited again, because its pixels have to
    // disappear from them.
    const std::uint8_t bits = (!layer.seen || layer.changed) ? kTileTouched | kTileDirty : kTileTouched;
    // The key holds x in the low 16 bits and y above them: 0x00020003 is column 3 of row 2, or
    // index 23 when there are 10 tiles across.
    for (std::uint32_t t : layer.tiles) tile_map_[(t >> 16) * tiles_across_ + (t & 0xFFFF)] |= bits;
    if (layer.seen) {
      ++it;
    } else {
      keep_pixels(std::move(it->second.pixels));
      it = cache_.erase(it);
    }
  }

  require(canvas_.size() == w * h && target.pixel_count == w * h,
          "assertion failed: canvas.len() == width * height && target.len() == width * height");
  const surface::PixelBuffer canvas = surface::create_pixel_buffer(canvas_, w, h);
  const bool any_dirty = std::any_of(tile_map_.begin(), tile_map_.end(), [](std::uint8_t b) { return b & kTileDirty; });
  // When nothing has changed the canvas is left as it is, and the rows go straight to the
  // copy-out.
  const bool composite = resized_ || stats_.layers_made > 0 || any_dirty;
  // Every layer in paint order, with its drawing when it is new.
  std::vector<std::pair<const PrimitiveLayer*, const LayerDrawing*>> sorted;
  if (composite) {
    std::unordered_map<const PrimitiveLayer*, const LayerDrawing*> drawing_of;
    for (const LayerDrawing& d : drawings) drawing_of.emplace(d.layer, &d);
    sorted.reserve(cache_.size());
    for (const auto& [identity, layer] : cache_) {
      const auto found = drawing_of.find(&layer);
      sorted.emplace_back(&layer, found == drawing_of.end() ? nullptr : found->second);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.first->paint_index < b.first->paint_index; });
  }
  stats_.prepare_ms = ms_since(t0);

  // Each tile row is one task: it draws the new layers' rows in it, then
  // composites it and copies it out while those rows are still in the cache.
  struct BandWork {
    // One record per tile row lets the tasks count without sharing totals; they are added up after
    // the join.
    std::uint64_t composited = 0, copied = 0;
    double draw_ms = 0.0, composite_ms = 0.0, copy_out_ms = 0.0;
  };
  std::vector<BandWork> work(tiles_down_);
  parallel_for(tiles_down_, [&](std::size_t ty) {
    BandWork& b = work[ty];
    const auto c0 = std::chrono::steady_clock::now();
    std::uint8_t* map_row = tile_map_.data() + ty * tiles_across_;
    for (LayerDrawing& d : drawings) {
      if (ty < d.first_row || ty > d.last_row) continue;
      draw_layer_rows(d, ty);
      // The flags must be set before composite_band and copy_out_band read them. Only this tile
      // row's part of the map is written here.
      for (std::uint32_t t : d.row_tiles[ty - d.first_row]) map_row[t & 0xFFFF] |= kTileTouched | kTileDirty;
    }
    b.draw_ms = ms_since(c0);
    const auto c1 = std::chrono::steady_clock::now();
    if (composite) {
      std::vector<LayerRow> rows;
      for (const auto& [layer, drawing] : sorted) {
        std::span<const std::uint32_t> tiles;
        if (!drawing) {
          // A reused layer already has its full tile list. A new one's list is still empty, so its
          // tiles for this row come from the drawing.
          tiles = tiles_of_row(layer->tiles, ty);
        } else if (ty >= drawing->first_row && ty <= drawing->last_row) {
          tiles = drawing->row_tiles[ty - drawing->first_row];
        }
        if (!tiles.empty()) rows.push_back(LayerRow{layer, tiles});
      }
      b.composited = composite_band(level_, rows, canvas, tile_map_, ty, tiles_across_);
    }
    b.composite_ms = ms_since(c1);
    const auto c2 = std::chrono::steady_clock::now();
    // Comes after compositing, so the target receives this frame's pixels.
    b.copied = copy_out_band(level_, canvas, target, tile_map_, ty, tiles_across_);
    b.copy_out_ms = ms_since(c2);
  });
  for (LayerDrawing& d : drawings) {
    // Left until the tasks are done because a layer can span several tile rows, and they would
    // otherwise append to one vector at the same time. The next frame depends on this list to
    // reuse or remove the layer.
    for (const auto& t : d.row_tiles) d.layer->tiles.insert(d.layer->tiles.end(), t.begin(), t.end());
  }
  for (const BandWork& b : work) {
    stats_.tiles_composited += b.composited;
    stats_.tiles_copied += b.copied;
    // Drawing counts as preparation. The times are summed over the rows, so with several threads
    // they can exceed the time that passed: four rows of 2 ms add up to 8 ms even when two threads
    // finish them in about 4.
    stats_.prepare_ms += b.draw_ms;
    stats_.composite_ms += b.composite_ms;
    stats_.copy_out_ms += b.copy_out_ms;
  }
  // The pass's textures go once the new layers are drawn.
  free_textures(textures_, generations_, textures.free);
}

}  // namespace raster_kit::renderer
