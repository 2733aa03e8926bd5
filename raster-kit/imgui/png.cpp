/*
 * Writes premultiplied pixel buffers as 8-bit RGBA PNG files through libpng. render_to_png draws a
 * captured frame into a zeroed buffer and passes it to write_png with the renderer's own pixel
 * order; write_png then reorders each pixel, converts it to straight alpha and writes it row by
 * row. Failures come back as a sentence in the result.
 */
#include <png.h>

#include <cstdio>
#include <memory>

#include "raster-kit/color/pixel.hpp"
#include "raster-kit/imgui/backend.hpp"

namespace raster_kit::imgui {
namespace {

// Premultiplied to straight alpha, rounded to nearest.
std::uint32_t unpremultiply(std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  // Alpha 0 would divide by zero and carries no colour, so it becomes 0. For the rest, a / 2 does
  // the rounding: channel 64 at alpha 128 gives (16320 + 64) / 128 = 128. The clamp covers a
  // channel larger than its alpha.
  if (a == 255 || a == 0) return a == 0 ? 0 : p;
  std::uint32_t out = a << 24;
  for (int c = 0; c < 3; ++c) out |= std::min<std::uint32_t>(255, (color::channel(p, c) * 255 + a / 2) / a) << (8 * c);
  return out;
}

}  // namespace

rk::expected<void, std::string> write_png(const std::string& path, const std::vector<std::uint32_t>& pixels,
                                          std::uint64_t width, std::uint64_t height, surface::PixelOrder order) {
  if (width == 0 || height == 0 || pixels.size() != width * height || width > 0x7FFFFFFF || height > 0x7FFFFFFF) {
    return rk::unexpected(std::string("The image size does not match its pixels."));
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) return rk::unexpected("Could not open " + path + " for writing.");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    return rk::unexpected(std::string("Could not start the PNG writer."));
  }
  // Allocated before setjmp, so that a jump back from a libpng error does not skip the vector's
  // construction or destruction.
  std::vector<std::uint32_t> row(width);
  // libpng reports an error in the calls below by jumping back here, where setjmp then returns
  // nonzero.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return rk::unexpected("Could not write " + path + ".");
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint64_t y = 0; y < height; ++y) {
    for (std::uint64_t x = 0; x < width; ++x) {
      // Reordering comes first, so the row holds the channels in the order the RGBA header
      // promises.
      row[x] = unpremultiply(renderer::to_output_order(pixels[y * width + x], order));
    }
    png_write_row(png, reinterpret_cast<png_const_bytep>(row.data()));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered bytes may fail to reach the disk only now, and the result of the fclose run by the
  // unique_ptr is discarded.
  if (std::fflush(file.get()) != 0) return rk::unexpected("Could not write " + path + ".");
  return {};
}

// Beside the writer, so code that only captures and renders frames (the
// plug-in editor) links no PNG library.
rk::expected<void, std::string> render_to_png(renderer::CpuRenderer& renderer, const CapturedFrame& frame,
                                              const std::string& path) {
  if (frame.width == 0 || frame.height == 0) return rk::unexpected(std::string("The frame has no pixels."));
  std::vector<std::uint32_t> pixels(frame.width * frame.height, 0);
  render_captured(renderer, surface::create_pixel_buffer(pixels, frame.width, frame.height), frame);
  return write_png(path, pixels, frame.width, frame.height, renderer.order());
}

}  // namespace raster_kit::imgui
