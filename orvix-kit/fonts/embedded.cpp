/*
 * Places three Inter font files in the program's read-only data and picks among them by weight.
 * The assembler defines a start and an end symbol around each file, and the lookup turns the
 * chosen pair into a span over those bytes, without copying. A separate check validates variation
 * axis tags.
 */
#include "orvix-kit/fonts/embedded.hpp"

#include <cmath>

// The font files are assembled into read-only data (paths from the build).
#define ORVIX_KIT_EMBED(symbol, path)                                                        \
  __asm__(".section .rodata\n.balign 16\n.global " #symbol "\n.hidden " #symbol "\n" #symbol \
          ":\n"                                                                              \
          ".incbin \"" path "\"\n.global " #symbol "_end\n.hidden " #symbol "_end\n" #symbol "_end:\n.previous\n")

ORVIX_KIT_EMBED(orvix_kit_inter_regular, ORVIX_KIT_INTER_REGULAR);
ORVIX_KIT_EMBED(orvix_kit_inter_medium, ORVIX_KIT_INTER_MEDIUM);
ORVIX_KIT_EMBED(orvix_kit_inter_semibold, ORVIX_KIT_INTER_SEMIBOLD);

extern "C" {
// C linkage keeps these names unmangled, so they match the assembler's symbols.
extern const unsigned char orvix_kit_inter_regular[], orvix_kit_inter_regular_end[];
extern const unsigned char orvix_kit_inter_medium[], orvix_kit_inter_medium_end[];
extern const unsigned char orvix_kit_inter_semibold[], orvix_kit_inter_semibold_end[];
}

namespace orvix_kit::fonts {

KitFontData kit_font_data(float weight) {
  struct Instance {
    const unsigned char* begin;
    const unsigned char* end;
    float weight;
  };
  const Instance instances[] = {{orvix_kit_inter_regular, orvix_kit_inter_regular_end, 400.0f},
                                {orvix_kit_inter_medium, orvix_kit_inter_medium_end, 500.0f},
                                {orvix_kit_inter_semibold, orvix_kit_inter_semibold_end, 600.0f}};
  const Instance* best = &instances[0];
  for (const Instance& i : instances) {
    // Strictly nearer wins, so a tie keeps the lighter font: 450 gives 400, and 700 gives 600. A
    // NaN weight never compares nearer and gives 400.
    if (std::fabs(i.weight - weight) < std::fabs(best->weight - weight)) best = &i;
  }
  return {std::span(best->begin, static_cast<std::size_t>(best->end - best->begin)), best->weight, 0};
}

bool variation_tag_valid(std::string_view tag) {
  if (tag.size() != 4 || tag[0] == ' ') return false;
  bool space_seen = false;
  for (char c : tag) {
    // Where char is signed, bytes from 128 up are negative and fail the first test.
    if (c < 32 || c > 126) return false;
    if (c == ' ') {
      space_seen = true;
    } else if (space_seen) {
      // Spaces may only pad the end: "ab" with two spaces passes, "a b" with one more space fails
      // at the b.
      return false;
    }
  }
  return true;
}

}  // namespace orvix_kit::fonts
