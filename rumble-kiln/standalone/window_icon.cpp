/*
 * Gives access to a PNG file assembled into the program and decodes PNG bytes into RGBA pixels
 * with libpng's simplified interface. The embedded bytes are a view between two assembler labels
 * and are not copied; decoded pixels go into a vector the caller owns.
 */
#include "rumble-kiln/standalone/window_icon.hpp"

#include <png.h>

// The icon file is assembled into read-only data (its path from the build).
__asm__(
    ".section .rodata\n.balign 16\n.global rumble_kiln_window_icon\n.hidden rumble_kiln_window_icon\n"
    "rumble_kiln_window_icon:\n.incbin \"" RK_WINDOW_ICON_PNG
    "\"\n"
    ".global rumble_kiln_window_icon_end\n.hidden rumble_kiln_window_icon_end\n"
    "rumble_kiln_window_icon_end:\n.previous\n");

extern "C" {
extern const unsigned char rumble_kiln_window_icon[], rumble_kiln_window_icon_end[];
}

namespace rumble_kiln::shell::standalone {

std::span<const std::uint8_t> embedded_icon_png() {
  return {rumble_kiln_window_icon, static_cast<std::size_t>(rumble_kiln_window_icon_end - rumble_kiln_window_icon)};
}

std::optional<DecodedIcon> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  DecodedIcon icon;
  icon.width = static_cast<int>(image.width);
  icon.height = static_cast<int>(image.height);
  // The format has to be set before this, as the size follows from it: 256 x 256 x 4 = 262144
  // bytes.
  icon.rgba.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return icon;
}

}  // namespace rumble_kiln::shell::standalone
