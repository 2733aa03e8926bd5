#pragma once
// What the language tours share: the ten interface languages, and a frame's
// picture as a hash of its meshes together with where it drew characters
// that have no glyph in the atlas.
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/geometry.hpp"

namespace rumble_kiln::tour {

using orvix_kit::i18n::CatalogLanguage;

inline constexpr CatalogLanguage kLanguages[] = {
    CatalogLanguage::kEn, CatalogLanguage::kZhCn, CatalogLanguage::kZhHant, CatalogLanguage::kJa, CatalogLanguage::kKo,
    CatalogLanguage::kDe, CatalogLanguage::kFr,   CatalogLanguage::kEs,     CatalogLanguage::kPt, CatalogLanguage::kRu};

// Dear ImGui draws a character its font lacks with the font's fallback
// glyph. mark_missing_glyphs points every font's fallback at a glyph whose
// texture coordinates lie outside the atlas, so that each such character
// shows in the draw data as a quad of its own. Call it inside the frame,
// after the atlas was (re)built.
inline constexpr float kMissingUv = 3.0f;

inline const ImFontGlyph& missing_glyph() {
  static const ImFontGlyph glyph = [] {
    ImFontGlyph g{};
    g.Visible = 1;
    g.Codepoint = '?';
    g.AdvanceX = 6.0f;
    g.X1 = 5.0f;
    g.Y1 = 9.0f;
    g.U0 = g.V0 = g.U1 = g.V1 = kMissingUv;
    return g;
  }();
  return glyph;
}

inline void mark_missing_glyphs() {
  for (ImFont* font : ImGui::GetIO().Fonts->Fonts) font->FallbackGlyph = &missing_glyph();
}

struct Shot {
  // The geometry and colours of the frame's meshes: equal hashes, equal
  // pictures.
  std::uint64_t hash = 1469598103934665603ull;
  // Where characters without a glyph were drawn (a corner of each).
  std::vector<orvix_kit::runtime::Vec2> missing;
};

inline std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
  const auto* b = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

inline Shot shot_of(const ImDrawData& d) {
  Shot s;
  for (int l = 0; l < d.CmdListsCount; ++l) {
    const ImDrawList& list = *d.CmdLists[l];
    for (int i = 0; i < list.VtxBuffer.Size; ++i) {
      const ImDrawVert& v = list.VtxBuffer[i];
      const float xyuv[4] = {v.pos.x, v.pos.y, v.uv.x, v.uv.y};
      s.hash = fnv(s.hash, xyuv, sizeof xyuv);
      s.hash = fnv(s.hash, &v.col, sizeof v.col);
      if (v.uv.x == kMissingUv && v.uv.y == kMissingUv) {
        if (s.missing.size() < 64) s.missing.push_back({v.pos.x, v.pos.y});
        // The glyph's other three corners.
        for (int k = 0; k < 3 && i + 1 < list.VtxBuffer.Size; ++k) {
          ++i;
          const ImDrawVert& c = list.VtxBuffer[i];
          const float corner[4] = {c.pos.x, c.pos.y, c.uv.x, c.uv.y};
          s.hash = fnv(s.hash, corner, sizeof corner);
          s.hash = fnv(s.hash, &c.col, sizeof c.col);
        }
      }
    }
    s.hash = fnv(s.hash, list.IdxBuffer.Data, static_cast<std::size_t>(list.IdxBuffer.Size) * sizeof(ImDrawIdx));
  }
  return s;
}

}  // namespace rumble_kiln::tour
