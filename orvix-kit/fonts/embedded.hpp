#pragma once
// The interface font, Inter, embedded in the program at build time from
// Debian's fonts-inter (Regular, Medium and SemiBold) and referenced in
// place: the atlas never copies or frees these bytes.
#include <span>
#include <string_view>

namespace orvix_kit::fonts {

struct KitFontData {
  std::span<const unsigned char> bytes;
  float weight = 400.0f;  // the instance's weight (400, 500 or 600)
  int face_index = 0;
};

// The embedded font nearest the weight (face 0, text optical size).
KitFontData kit_font_data(float weight);

// A font variation axis tag: four printable ASCII bytes, not starting with a
// space, and only spaces after the first space.
bool variation_tag_valid(std::string_view tag);

}  // namespace orvix_kit::fonts
