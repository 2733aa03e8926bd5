#pragma once
// The kit's fonts: Inter at three weights (400 for the proportional family,
// 500 for "orvix-button", 600 for "orvix-emphasis"), each followed by the
// CJK fallback when one was found, baked by FreeType into the context's
// atlas at every kit size times the pixel density.
//
// The atlas holds Latin-1, Latin Extended-A, Cyrillic, General Punctuation
// and U+2212, plus every code point that kit text asked for
// (kit_fonts_require_text: the catalogs register their texts in the active
// language, and text that lacked glyphs adds its code points). A code point
// that no font has is remembered and never asked for again. The atlas is
// rebuilt before a frame when the density or that set changed; its
// generation number tells the renderers to upload the texture again.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/style.hpp"

struct ImFont;

namespace orvix_kit::fonts {

using runtime::FontFamily;
using runtime::KitContext;

// The sizes (points) baked by default: the kit's small and medium controls
// and its headings. Text at other sizes (11, 13.5, 15, 18) is drawn from the
// nearest baked size, scaled: baking all seven drawn sizes with 1500 Han
// characters at density 2 takes the whole time budget of an atlas build.
inline constexpr float kDefaultFontSizes[] = {12.0f, 13.0f, 16.0f};

// Registers the fonts and the text-style mapping and builds the atlas. A
// second call on the same context changes nothing (same generation).
void install_kit_fonts(KitContext& ctx, std::span<const float> sizes = kDefaultFontSizes);

// The atlas entry of a family's Inter instance (one per baked size):
// "orvix-inter-regular" (400, also serving monospace text),
// "orvix-inter-button" (500) and "orvix-inter-emphasis" (600). The CJK
// fallback merged into the regular entries is "orvix-cjk".
const char* kit_font_entry_name(FontFamily family);

// The Button style uses "orvix-button", the Heading style "orvix-emphasis".
void map_kit_text_styles(runtime::KitStyle& style);
void apply_kit_text_styles(KitContext& ctx);

// A source of texts that must have glyphs: visits its texts in a language
// (the active language's byte). The kit catalog is registered at
// installation; the product catalog, the shell's and the updater's texts
// register as they come. Sources are visited again when the language changes.
using FontTextSource = std::function<void(std::uint8_t language, const std::function<void(std::string_view)>& visit)>;
void kit_fonts_register_text_source(KitContext& ctx, FontTextSource source);

// Adds the code points of a UTF-8 text that the atlas lacks (rebuilt before
// the next frame). Cheap when nothing is new.
void kit_fonts_require_text(KitContext& ctx, std::string_view utf8);

// The baked font of a family nearest the size; null before installation.
ImFont* kit_font(const KitContext& ctx, FontFamily family, float size_pt);

struct FontAtlasInfo {
  std::uint64_t generation = 0;
  int width = 0;
  int height = 0;
  double build_ms = 0.0;
  float density = 1.0f;
  std::filesystem::path cjk_path;  // empty: no CJK fallback
  int glyph_ranges = 0;
};
FontAtlasInfo kit_font_atlas_info(const KitContext& ctx);

// Rebuilds now if the density or the wanted code points changed (the frame
// hook calls this; tools and benchmarks may call it directly under the frame
// lock with the context current).
void kit_fonts_rebuild_if_needed(KitContext& ctx, float density);

}  // namespace orvix_kit::fonts
