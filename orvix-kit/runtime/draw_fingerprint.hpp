#pragma once
// A fingerprint of what a pass draws: the geometry, colours, clip
// rectangles, textures and order of Dear ImGui's draw data. Two passes with
// the same fingerprint put the same pixels on screen (for the same texture
// contents), so a window layer can leave the picture it showed last in place
// instead of drawing and presenting it again.
#include <cstdint>

struct ImDrawData;

namespace orvix_kit::runtime {

std::uint64_t draw_data_fingerprint(const ImDrawData& draw_data);

}  // namespace orvix_kit::runtime
