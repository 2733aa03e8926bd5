#pragma once
// The window icon: a 256 x 256 RGBA PNG drawn at build time and assembled
// into the program, decoded once at start-up with libpng.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace rumble_kiln::shell::standalone {

struct DecodedIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // straight alpha, rows top to bottom
};

// The PNG file built into the program.
std::span<const std::uint8_t> embedded_icon_png();

// RGBA pixels of a PNG image; none when the bytes are not one.
std::optional<DecodedIcon> decode_png(std::span<const std::uint8_t> bytes);

}  // namespace rumble_kiln::shell::standalone
