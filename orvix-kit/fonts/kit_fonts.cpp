#include "orvix-kit/fonts/kit_fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "orvix-kit/fonts/cjk_search.hpp"
#include "orvix-kit/fonts/embedded.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/runtime/pointer_owner.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/runtime/frame_lock.hpp"

namespace orvix_kit::fonts {
namespace {

constexpr std::uint32_t kPlaneSize = 0x10000;  // ImGui's 16-bit glyph range
constexpr ImWchar kBaseRanges[] = {0x0020, 0x017F, 0x0400, 0x04FF, 0x2000, 0x206F, 0x2212, 0x2212, 0xFFFD, 0xFFFD};

class CodePointSet {
 public:
  bool test(std::uint32_t cp) const { return cp < kPlaneSize && (bits_[cp >> 6] >> (cp & 63) & 1u) != 0; }
  void set(std::uint32_t cp) {
    if (cp < kPlaneSize) bits_[cp >> 6] |= std::uint64_t{1} << (cp & 63);
  }

 private:
  std::array<std::uint64_t, kPlaneSize / 64> bits_{};
};

bool in_base(std::uint32_t cp) {
  for (std::size_t i = 0; i < std::size(kBaseRanges); i += 2) {
    if (cp >= kBaseRanges[i] && cp <= kBaseRanges[i + 1]) return true;
  }
  return false;
}

// Decodes one UTF-8 scalar; invalid bytes give U+FFFD and advance by one.
std::uint32_t next_scalar(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (n < 0 || (n > 0 && i + static_cast<std::size_t>(n) >= s.size())) {
    ++i;
    return 0xFFFD;
  }
  std::uint32_t cp = n == 0 ? b : b & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((c >> 6) != 2) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += static_cast<std::size_t>(n) + 1;
  return cp;
}

// Signs that texts build at run time rather than take from a catalog: the
// note names' sharp and flat, the arrows of shortcut hints, comparison signs,
// the play triangle and the Greek letters of units and formulas. They are
// looked up at installation like catalog text, so the first frame that draws
// "G\u266F1" at any size already has the glyph (Inter has no sharp sign: the
// CJK fallback gives it when it is there).
constexpr const char* kSymbolText =
    "\u0391\u0392\u0393\u0394\u0395\u0396\u0397\u0398\u0399\u039A\u039B\u039C"
    "\u039D\u039E\u039F\u03A0\u03A1\u03A3\u03A4\u03A5\u03A6\u03A7\u03A8\u03A9"
    "\u03B1\u03B2\u03B3\u03B4\u03B5\u03B6\u03B7\u03B8\u03B9\u03BA\u03BB\u03BC"
    "\u03BD\u03BE\u03BF\u03C0\u03C1\u03C2\u03C3\u03C4\u03C5\u03C6\u03C7\u03C8"
    "\u03C9\u2190\u2191\u2192\u2193\u2194\u2195\u2196\u2197\u2198\u2199\u2248"
    "\u2260\u2264\u2265\u23F5\u266D\u266E\u266F";

struct BakedFont {
  FontFamily family;
  float size_pt;
  ImFont* font;
};

}  // namespace

// The per-context font state (a context extension: it survives the
// start-up memory clear).
struct KitFontState {
  KitFontState() { FT_Init_FreeType(&ft); }
  ~KitFontState() {
    release_font_data();
    if (inter_face != nullptr) FT_Done_Face(inter_face);
    if (cjk_face != nullptr) FT_Done_Face(cjk_face);
    if (ft != nullptr) FT_Done_FreeType(ft);
  }
  KitFontState(const KitFontState&) = delete;
  KitFontState& operator=(const KitFontState&) = delete;

  // ImGui copies font data it does not own, so the kit hands its bytes over
  // as owned and takes them back before the atlas would free them.
  void release_font_data() {
    if (atlas == nullptr) return;
    for (ImFontConfig& cfg : atlas->ConfigData) cfg.FontData = nullptr;
  }

  ImFontAtlas* atlas = nullptr;
  bool installed = false;
  std::optional<std::uint8_t> language;  // the language whose texts were added
  std::vector<FontTextSource> sources;
  bool dirty = true;
  float density = 0.0f;
  std::uint64_t generation = 0;
  std::vector<float> sizes;
  CodePointSet wanted;
  CodePointSet wanted_cjk;  // wanted code points only the CJK font has
  CodePointSet unavailable;
  std::vector<ImWchar> ranges;
  std::vector<ImWchar> cjk_ranges;
  std::vector<BakedFont> fonts;
  const CjkFont* cjk = nullptr;
  FT_Library ft = nullptr;
  FT_Face inter_face = nullptr;
  FT_Face cjk_face = nullptr;
  double build_ms = 0.0;
  int width = 0;
  int height = 0;
};

namespace {

// Appends the runs of the set as ImGui glyph ranges, then the terminator.
void append_ranges(const CodePointSet& set, std::vector<ImWchar>& out) {
  std::uint32_t cp = 0;
  while (cp < kPlaneSize) {
    if (!set.test(cp) || in_base(cp)) {
      ++cp;
      continue;
    }
    const std::uint32_t first = cp;
    while (cp + 1 < kPlaneSize && set.test(cp + 1) && !in_base(cp + 1)) ++cp;
    out.push_back(static_cast<ImWchar>(first));
    out.push_back(static_cast<ImWchar>(cp));
    ++cp;
  }
  out.push_back(0);
}

void build_ranges(KitFontState& s) {
  s.ranges.assign(std::begin(kBaseRanges), std::end(kBaseRanges));
  append_ranges(s.wanted, s.ranges);
  s.cjk_ranges.clear();
  append_ranges(s.wanted_cjk, s.cjk_ranges);
}

// Gives the button and emphasis fonts of each size the CJK glyphs baked
// into the regular font of that size: the same place in the texture, the
// same advance, and the same height over the baseline (the glyphs hang from
// each font's own ascent, as the builder places merged glyphs).
void share_cjk_glyphs(const KitFontState& s) {
  for (const BakedFont& from : s.fonts) {
    if (from.family != FontFamily::proportional) continue;
    for (const BakedFont& to : s.fonts) {
      if (to.family == FontFamily::proportional || to.size_pt != from.size_pt) continue;
      ImFont& dst = *to.font;
      // The lookup rebuild appends the tab glyph again: drop the old one.
      if (!dst.Glyphs.empty() && dst.Glyphs.back().Codepoint == '\t') dst.Glyphs.pop_back();
      const float dy = std::round(dst.Ascent) - std::round(from.font->Ascent);
      for (const ImFontGlyph& g : from.font->Glyphs) {
        if (!s.wanted_cjk.test(g.Codepoint) || dst.FindGlyphNoFallback(static_cast<ImWchar>(g.Codepoint)) != nullptr) {
          continue;
        }
        dst.AddGlyph(nullptr, static_cast<ImWchar>(g.Codepoint), g.X0, g.Y0 + dy, g.X1, g.Y1 + dy, g.U0, g.V0, g.U1,
                     g.V1, g.AdvanceX);
        dst.Glyphs.back().Colored = g.Colored;
      }
      dst.BuildLookupTable();
    }
  }
}

void rebuild(KitFontState& s, float density) {
  const auto started = std::chrono::steady_clock::now();
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  s.release_font_data();
  s.atlas = atlas;
  atlas->Clear();
  atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  atlas->FontBuilderFlags = 0;
  atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  build_ranges(s);
  s.fonts.clear();
  const struct {
    FontFamily family;
    float weight;
  } families[] = {{FontFamily::proportional, 400.0f}, {FontFamily::emphasis, 600.0f}, {FontFamily::button, 500.0f}};
  for (const auto& f : families) {
    const KitFontData data = kit_font_data(f.weight);
    for (float size : s.sizes) {
      ImFontConfig cfg;
      cfg.FontDataOwnedByAtlas = true;  // referenced in place (see release_font_data)
      cfg.FontNo = data.face_index;
      cfg.OversampleH = 1;
      cfg.OversampleV = 1;
      std::snprintf(cfg.Name, sizeof cfg.Name, "%s", kit_font_entry_name(f.family));
      ImFont* font =
          atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(data.bytes.data()),
                                      static_cast<int>(data.bytes.size()), size * density, &cfg, s.ranges.data());
      // The CJK face is merged only for code points Inter lacks, and only
      // into the regular weight: it has one weight, so the other families
      // take the same bitmaps after the build (share_cjk_glyphs).
      if (f.family == FontFamily::proportional && s.cjk_face != nullptr && s.cjk_ranges.size() > 1) {
        ImFontConfig merge;
        merge.MergeMode = true;
        merge.FontDataOwnedByAtlas = true;
        merge.FontNo = s.cjk->face_index;
        merge.OversampleH = 1;
        merge.OversampleV = 1;
        // Unhinted: the CFF hinter costs more than all the rest of the build.
        merge.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_NoHinting;
        std::snprintf(merge.Name, sizeof merge.Name, "orvix-cjk");
        atlas->AddFontFromMemoryTTF(const_cast<unsigned char*>(s.cjk->bytes.data()),
                                    static_cast<int>(s.cjk->bytes.size()), size * density, &merge, s.cjk_ranges.data());
      }
      s.fonts.push_back({f.family, size, font});
    }
  }
  // Alpha only: a renderer asks for the RGBA form when it uploads.
  atlas->Build();
  share_cjk_glyphs(s);
  s.width = atlas->TexWidth;
  s.height = atlas->TexHeight;
  for (const BakedFont& b : s.fonts) b.font->Scale = 1.0f / density;
  // Body text: the regular face nearest 13 points.
  ImFont* body = nullptr;
  for (const BakedFont& b : s.fonts) {
    if (b.family == FontFamily::proportional &&
        (body == nullptr || std::fabs(b.size_pt - 13.0f) < std::fabs(body->FontSize * body->Scale - 13.0f))) {
      body = b.font;
    }
  }
  ImGui::GetIO().FontDefault = body;
  s.density = density;
  s.dirty = false;
  ++s.generation;
  s.build_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

}  // namespace

const char* kit_font_entry_name(FontFamily family) {
  switch (family) {
    case FontFamily::button: return "orvix-inter-button";
    case FontFamily::emphasis: return "orvix-inter-emphasis";
    default: return "orvix-inter-regular";
  }
}

void map_kit_text_styles(runtime::KitStyle& style) {
  if (style.text_styles.button) style.text_styles.button = FontFamily::button;
  if (style.text_styles.heading) style.text_styles.heading = FontFamily::emphasis;
}

void apply_kit_text_styles(KitContext& ctx) {
  for (bool dark : {true, false}) {
    runtime::KitStyle copy = *ctx.style_for(dark);
    map_kit_text_styles(copy);
    if (copy.text_styles == ctx.style_for(dark)->text_styles) continue;
    ctx.set_style_for(dark, std::make_shared<const runtime::KitStyle>(std::move(copy)));
  }
}

namespace {

std::uint8_t active_language_byte(const KitContext& ctx) {
  const std::uint8_t stored = ctx.memory().load_or<std::uint8_t>(runtime::keys::kLanguageActive, 0);
  return i18n::language_from_byte(stored) ? stored : 0;
}

void visit_source(KitContext& ctx, const FontTextSource& source, std::uint8_t language) {
  source(language, [&ctx](std::string_view text) { kit_fonts_require_text(ctx, text); });
}

}  // namespace

void install_kit_fonts(KitContext& ctx, std::span<const float> sizes) {
  KitFontState& s = ctx.extension<KitFontState>();
  if (s.installed) return;
  s.installed = true;
  s.sizes.assign(sizes.begin(), sizes.end());
  if (s.sizes.empty()) s.sizes.assign(std::begin(kDefaultFontSizes), std::end(kDefaultFontSizes));
  const KitFontData regular = kit_font_data(400.0f);
  FT_New_Memory_Face(s.ft, regular.bytes.data(), static_cast<FT_Long>(regular.bytes.size()), 0, &s.inter_face);
  const CjkFont& cjk = cjk_fallback_font();
  if (!cjk.bytes.empty() && FT_New_Memory_Face(s.ft, cjk.bytes.data(), static_cast<FT_Long>(cjk.bytes.size()),
                                               cjk.face_index, &s.cjk_face) == 0) {
    s.cjk = &cjk;
  } else {
    s.cjk_face = nullptr;  // CJK bytes FreeType cannot open stay unregistered
  }
  apply_kit_text_styles(ctx);
  // Sources registered before installation are read now that the faces
  // can tell which code points they have.
  for (const FontTextSource& source : s.sources) visit_source(ctx, source, active_language_byte(ctx));
  kit_fonts_register_text_source(ctx, [](std::uint8_t language, const std::function<void(std::string_view)>& visit) {
    i18n::for_each_kit_text(*i18n::language_from_byte(language), visit);
  });
  kit_fonts_register_text_source(
      ctx, [](std::uint8_t, const std::function<void(std::string_view)>& visit) { visit(kSymbolText); });
  s.language = active_language_byte(ctx);
  ctx.add_before_frame([](KitContext& c) { kit_fonts_rebuild_if_needed(c, c.input().pixels_per_point); });
  runtime::add_before_rerun(ctx, [](KitContext& c) { kit_fonts_rebuild_if_needed(c, c.input().pixels_per_point); });
  // Inside a frame the atlas is locked: the hook builds it before the next.
  if (ctx.in_frame()) return;
  runtime::ImGuiFrameLock lock;
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(ctx.imgui());
  rebuild(s, std::max(ctx.input().pixels_per_point, 1.0f));
  ImGui::SetCurrentContext(previous);
}

void kit_fonts_register_text_source(KitContext& ctx, FontTextSource source) {
  KitFontState& s = ctx.extension<KitFontState>();
  visit_source(ctx, source, active_language_byte(ctx));
  s.sources.push_back(std::move(source));
}

void kit_fonts_rebuild_if_needed(KitContext& ctx, float density) {
  KitFontState& s = ctx.extension<KitFontState>();
  if (!s.installed) return;
  const std::uint8_t language = active_language_byte(ctx);
  if (s.language != language) {
    s.language = language;
    for (const FontTextSource& source : s.sources) visit_source(ctx, source, language);
  }
  if (!(density > 0.0f) || !std::isfinite(density)) density = 1.0f;
  if (s.dirty || density != s.density) rebuild(s, density);
}

void kit_fonts_require_text(KitContext& ctx, std::string_view utf8) {
  KitFontState& s = ctx.extension<KitFontState>();
  if (!s.installed) return;  // installation reads the registered sources
  bool added = false;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::uint32_t cp = next_scalar(utf8, i);
    if (cp < 0x80 || in_base(cp) || s.wanted.test(cp) || s.unavailable.test(cp)) continue;
    if (cp >= kPlaneSize) continue;  // beyond ImGui's 16-bit glyphs
    if (s.inter_face != nullptr && FT_Get_Char_Index(s.inter_face, cp) != 0) {
      s.wanted.set(cp);
      added = true;
    } else if (s.cjk_face != nullptr && FT_Get_Char_Index(s.cjk_face, cp) != 0) {
      s.wanted.set(cp);
      s.wanted_cjk.set(cp);
      added = true;
    } else {
      s.unavailable.set(cp);
    }
  }
  // A text drawn without its glyphs in a first pass has the pass drawn
  // again after the atlas is rebuilt between the passes; later it shows them
  // in the next frame, asked for here: an idle window would otherwise keep
  // the gaps.
  if (added) {
    s.dirty = true;
    if (ctx.in_frame() && ctx.pass_index() == 0) ctx.request_discard("glyphs");
    ctx.request_repaint();
  }
}

ImFont* kit_font(const KitContext& ctx, FontFamily family, float size_pt) {
  const KitFontState* s = ctx.find_extension<KitFontState>();
  if (s == nullptr) return nullptr;
  ImFont* best = nullptr;
  float best_gap = 0.0f;
  for (const BakedFont& b : s->fonts) {
    if (b.family != family) continue;
    const float gap = std::fabs(b.size_pt - size_pt);
    if (best == nullptr || gap < best_gap) {
      best = b.font;
      best_gap = gap;
    }
  }
  return best;
}

FontAtlasInfo kit_font_atlas_info(const KitContext& ctx) {
  const KitFontState* s = ctx.find_extension<KitFontState>();
  if (s == nullptr) return {};
  return {s->generation,
          s->width,
          s->height,
          s->build_ms,
          s->density,
          s->cjk != nullptr ? s->cjk->path : std::filesystem::path{},
          static_cast<int>(s->ranges.size() / 2)};
}

}  // namespace orvix_kit::fonts
