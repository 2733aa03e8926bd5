/*
 * Keeps the CPU texture copies in step with the toolkit's changes, converting pixels to the output
 * order once, on the way in. A whole image replaces the entry, while a rectangle is written into
 * the existing one. Each applied change then stamps its id from the shared counter, and freeing
 * drops both image and stamp.
 */
#include "raster-kit/renderer/textures.hpp"

#include <limits>

#include "raster-kit/programming_error.hpp"

namespace raster_kit::renderer {
namespace {

// The caller has matched the pixel count to width * height, so non-empty pixels also mean both
// sides are at least 1: texels[0] exists and width - 1 cannot wrap.
TextureImage whole_image(const TextureChange& change, surface::PixelOrder order) {
  require(!change.pixels.empty(), "assertion failed: !image.pixels.is_empty()");
  TextureImage img;
  img.texels.resize(change.pixels.size());
  for (std::size_t i = 0; i < change.pixels.size(); ++i) img.texels[i] = to_output_order(change.pixels[i], order);
  img.texel_count = img.texels.size();
  img.width = change.width;
  img.height = change.height;
  img.size_x = static_cast<float>(change.width);
  img.size_y = static_cast<float>(change.height);
  img.options = change.options;
  img.texel_at_origin = img.texels[0];
  img.last_column = static_cast<std::int32_t>(change.width - 1);
  img.last_row = static_cast<std::int32_t>(change.height - 1);
  return img;
}

// Writes the change's rectangle into `img`, converted to the output order.
void write_rect(TextureImage& img, const TextureChange& change, surface::PixelOrder order) {
  const auto [x, y] = *change.position;
  // Subtracting after the x and y tests avoids a sum that could wrap. In a texture 64 wide, x = 60
  // accepts a width of 4 and rejects 5.
  require(x <= img.width && change.width <= img.width - x && y <= img.height && change.height <= img.height - y,
          "assertion failed: partial texture update inside the texture");
  for (std::uint64_t i = 0; i < change.height; ++i) {
    std::uint32_t* row = img.texels.data() + (y + i) * img.width + x;
    const std::uint32_t* src = change.pixels.data() + i * change.width;
    for (std::uint64_t j = 0; j < change.width; ++j) row[j] = to_output_order(src[j], order);
  }
  // The rectangle may have covered the first texel, so its copy is read again.
  img.texel_at_origin = img.texels[0];
  img.options = change.options;
}

}  // namespace

void apply_texture_sets(TextureStore& store, TextureGenerations& generations, surface::PixelOrder order,
                        std::span<const TextureChange> changes) {
  for (const TextureChange& change : changes) {
    // Rules out a wrapped product, which could match a short pixel list; the zero test guards the
    // division.
    require(change.height == 0 || change.width <= std::numeric_limits<std::uint64_t>::max() / change.height,
            "assertion failed: image.pixels.len() == width * height");
    require(change.pixels.size() == change.width * change.height,
            "assertion failed: image.pixels.len() == width * height");
    // Looked up per change, so a rectangle can follow its whole image in the same pass.
    const auto it = change.position ? store.find(change.id) : store.end();
    if (change.position && it == store.end()) continue;
    require(generations.counter < std::numeric_limits<std::uint64_t>::max(), "texture generations exhausted");
    if (!change.position) {
      store.insert_or_assign(change.id, whole_image(change, order));
    } else {
      write_rect(it->second, change, order);
    }
    // Counting up before storing makes the first generation 1, leaving 0 for ids without one.
    generations.counter += 1;
    generations.by_id[change.id] = generations.counter;
  }
}

// The counter is not wound back, so an id set again later gets a generation it never had.
void free_textures(TextureStore& store, TextureGenerations& generations, std::span<const TextureId> ids) {
  for (const TextureId& id : ids) {
    store.erase(id);
    generations.by_id.erase(id);
  }
}

}  // namespace raster_kit::renderer
