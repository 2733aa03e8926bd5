#pragma once
// The CPU renderer: each frame's clipped GUI meshes become cached per-mesh
// layers; the frame is cut into 64 x 64 tiles and only tiles whose layers
// came, went or changed are composited again, in paint order, then written
// over the caller's pixel buffer. The per-primitive preparation runs on the
// renderer's own thread arena and joins; then one task per tile row draws
// the new layers' rows in it, composites its tiles and copies them out (so a
// large layer spreads over the pool and its rows are blended while still in
// the cache); those tasks join inside render_frame too.
//
// One renderer belongs to one thread (the editor thread); it is not shared.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "raster-kit/mesh/render.hpp"
#include "raster-kit/renderer/canvas.hpp"
#include "raster-kit/renderer/identity.hpp"
#include "raster-kit/renderer/textures.hpp"
#include "raster-kit/surface/buffer.hpp"

namespace raster_kit::renderer {

// A GUI mesh in logical points, as the toolkit hands it over.
struct GuiMesh {
  TextureId texture;
  std::vector<std::uint32_t> indices;
  std::vector<mesh::RasterVertex> vertices;
};

// The toolkit's clipped primitive: a clip rectangle in points and a mesh, or
// a paint callback (no mesh), which the renderer ignores.
struct ClippedPrimitive {
  PixelRect clip;
  std::optional<GuiMesh> mesh;
};

// The texture changes of one pass: sets applied before any mesh is looked
// at, frees after compositing.
struct TexturesDelta {
  std::vector<TextureChange> set;
  std::vector<TextureId> free;
};

// What the last frame did, for tests and benchmarks.
struct FrameStats {
  std::uint64_t layers_made = 0;
  std::uint64_t layers_reused = 0;
  std::uint64_t tiles_composited = 0;
  std::uint64_t tiles_copied = 0;
  // New layers are drawn, and tiles composited and copied out, by one task
  // per tile row; the times of that band work are summed over the rows (so
  // on several threads they are work, not wall time). prepare_ms is the
  // preparation of every primitive plus the drawing of the new layers.
  double prepare_ms = 0.0, composite_ms = 0.0, copy_out_ms = 0.0;
};

struct LayerIdentityHash {
  std::uint64_t seed = 0;
  std::size_t operator()(const LayerIdentity& id) const noexcept {
    std::uint64_t x = (id.hash ^ seed) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(x ^ (x >> 29));
  }
};

struct LayerDrawing;

class CpuRenderer {
 public:
  // `threads` 0 means the hardware threads, at most 4.
  CpuRenderer(surface::PixelOrder order, unsigned threads, surface::SimdLevel level);
  ~CpuRenderer();
  CpuRenderer(const CpuRenderer&) = delete;
  CpuRenderer& operator=(const CpuRenderer&) = delete;

  // Renders one frame over `target`, which holds exactly width * height
  // pixels. Sizes, pixels per point, buffer lengths and mesh indices are
  // preconditions (programming errors).
  void render_frame(const surface::PixelBuffer& target, std::span<const ClippedPrimitive> primitives,
                    const TexturesDelta& textures, float pixels_per_point);

  // Forgets every layer, so the next frame makes all of them anew.
  void clear_cache();

  const FrameStats& stats() const { return stats_; }
  surface::SimdLevel level() const { return level_; }
  surface::PixelOrder order() const { return order_; }
  unsigned threads() const { return threads_; }
  const TextureStore& textures() const { return textures_; }
  std::uint64_t tiles_across() const { return tiles_across_; }
  std::uint64_t tiles_down() const { return tiles_down_; }
  std::size_t cached_layers() const { return cache_.size(); }

  // Runs body(i) for i in [0, n) on the renderer's arena and waits.
  template <class Body>
  void parallel_for(std::size_t n, const Body& body) const;

 private:
  struct Prepared;
  Prepared prepare(const ClippedPrimitive& primitive, std::uint64_t paint_index, float ppp) const;
  void draw_layer_rows(LayerDrawing& drawing, std::uint64_t ty) const;
  // Safe to call from inside a body: the nested loop shares the arena.
  void run_parallel(std::size_t n, void (*fn)(void*, std::size_t), void* ctx) const;
  // Pixel storage of layers that went away, reused for new layers so a
  // frame that remakes its layers does not fault fresh pages in.
  std::vector<std::uint32_t> take_pixels(std::size_t n) const;
  void keep_pixels(std::vector<std::uint32_t>&& pixels);

  std::vector<std::uint8_t> tile_map_;
  std::vector<std::uint32_t> canvas_;
  std::uint64_t width_ = 0, height_ = 0;
  TextureStore textures_;
  TextureGenerations generations_;
  std::unordered_map<LayerIdentity, PrimitiveLayer, LayerIdentityHash> cache_;
  std::uint64_t tiles_across_ = 0, tiles_down_ = 0;
  float target_w_ = 0.0f, target_h_ = 0.0f;
  bool resized_ = false;
  surface::PixelOrder order_;
  mesh::RasterOptions options_{};
  surface::SimdLevel level_;
  unsigned threads_;
  struct Arena;
  std::unique_ptr<Arena> arena_;
  mutable std::mutex spare_mutex_;
  mutable std::vector<std::vector<std::uint32_t>> spare_;
  FrameStats stats_;
};

// A renderer at the processor's best kernel level.
std::unique_ptr<CpuRenderer> create_renderer(surface::PixelOrder order, unsigned threads = 0);

template <class Body>
void CpuRenderer::parallel_for(std::size_t n, const Body& body) const {
  run_parallel(
      n, [](void* ctx, std::size_t i) { (*static_cast<const Body*>(ctx))(i); },
      const_cast<void*>(static_cast<const void*>(&body)));
}

}  // namespace raster_kit::renderer
