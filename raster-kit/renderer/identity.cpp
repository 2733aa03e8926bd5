/*
 * Compares and hashes the keys of cached layers. The hash is a quick first test, and equality then
 * checks the full content, so two meshes with the same hash are still told apart.
 */
#include "raster-kit/renderer/identity.hpp"

#include <bit>
#include <cstring>

namespace raster_kit::renderer {
namespace {

// Unlike ==, this treats a NaN as equal to itself and 0.0 as different from -0.0, so equality
// agrees with the hash, which also works on bits.
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

struct Fnv {
  std::uint32_t h = 0x811C9DC5u;
  void add(std::uint32_t word) { h = (h ^ mix_word(word)) * 16777619u; }
  void add_f(float f) { add(std::bit_cast<std::uint32_t>(f)); }
  void add64(std::uint64_t v) {
    add(static_cast<std::uint32_t>(v));
    add(static_cast<std::uint32_t>(v >> 32));
  }
};

}  // namespace

bool operator==(const LayerIdentity& a, const LayerIdentity& b) {
  return a.hash == b.hash && a.texture == b.texture && a.paint_index == b.paint_index &&
         a.texture_generation == b.texture_generation && same_bits(a.rect.min_x, b.rect.min_x) &&
         same_bits(a.rect.min_y, b.rect.min_y) && same_bits(a.rect.max_x, b.rect.max_x) &&
         same_bits(a.rect.max_y, b.rect.max_y) && a.indices == b.indices && a.vertices.size() == b.vertices.size() &&
         (a.vertices.empty() ||
          std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(mesh::RasterVertex)) == 0);
}

std::uint32_t layer_hash(const LayerIdentity& id) {
  Fnv f;
  f.add_f(id.rect.min_x);
  f.add_f(id.rect.min_y);
  f.add_f(id.rect.max_x);
  f.add_f(id.rect.max_y);
  f.add64(id.paint_index);
  f.add(id.texture.kind != 0 ? 1u : 0u);
  f.add64(id.texture.value);
  f.add64(id.texture_generation);
  for (std::uint32_t i : id.indices) {
    // Indices must already be in range, as prepare ensures before it hashes. A vertex that no
    // index uses affects equality but not the hash.
    const mesh::RasterVertex& v = id.vertices[i];
    f.add_f(v.x);
    f.add_f(v.y);
    f.add_f(v.u);
    f.add_f(v.v);
    f.add(v.colour);
  }
  f.add(static_cast<std::uint32_t>(id.indices.size()));
  return f.h;
}

}  // namespace raster_kit::renderer
