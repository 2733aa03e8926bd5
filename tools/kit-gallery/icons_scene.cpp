/*
 * Draws every glyph of the icon set at three sizes with its number above, once on the dark palette
 * and once on the light one beside it. The constants fix the grid, and both the reported scene
 * size and the painting use them, so a change to one moves both.
 */
#include "tools/kit-gallery/icons_scene.hpp"

#include <imgui.h>

#include <array>
#include <cstdio>

#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace kit_gallery {
namespace {

using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Vec2;

constexpr std::array<float, 3> kSizes{16.0f, 20.0f, 32.0f};
constexpr int kColumns = 10;
// Rounds up, so a last row that is only partly filled still counts: with 10 columns, 101 glyphs
// would take 11 rows and 100 take 10.
constexpr int kRows = (orvix_kit::icons::kGlyphCount + kColumns - 1) / kColumns;
constexpr float kGap = 6.0f;
constexpr float kLabelHeight = 14.0f;
// The id sits just above its glyphs, and rows stand further apart than that,
// so that each label reads with the glyphs below it.
constexpr float kLabelGap = 2.0f;
constexpr float kRowGap = 14.0f;
// Three icons with a gap before each and one after the last: 68 + 24 = 92 points. The icon sizes
// are written out again here and in the cell height, so they have to follow kSizes.
constexpr float kCellWidth = 16.0f + 20.0f + 32.0f + 4.0f * kGap;
constexpr float kCellHeight = kLabelHeight + kLabelGap + 32.0f + kRowGap;
constexpr float kMargin = 12.0f;
constexpr float kPanelWidth = kColumns * kCellWidth + 2.0f * kMargin;
constexpr float kPanelHeight = kRows * kCellHeight + 2.0f * kMargin;

void panel(const orvix_kit::runtime::KitPainter& painter, Vec2 origin, const orvix_kit::theme::ThemeTokens& tokens) {
  painter.fill_rect({origin, {origin.x + kPanelWidth, origin.y + kPanelHeight}}, {}, tokens.background);
  ImDrawList* list = painter.draw_list();
  const ImU32 label = orvix_kit::primitives::to_imgui_u32(tokens.text);
  for (int id = 0; id < orvix_kit::icons::kGlyphCount; ++id) {
    const float cx = origin.x + kMargin + static_cast<float>(id % kColumns) * kCellWidth;
    const float cy = origin.y + kMargin + static_cast<float>(id / kColumns) * kCellHeight;
    char text[12];  // any int
    std::snprintf(text, sizeof text, "%d", id);
    // Without a draw list the numbers are left out and the icons are still painted.
    if (list != nullptr) list->AddText(ImVec2(cx + kGap, cy), label, text);
    float x = cx + kGap;
    // The shared middle line for all three sizes, half of the largest icon below the label; the
    // 16-point icon reaches 8 points above and below it.
    const float middle = cy + kLabelHeight + kLabelGap + 16.0f;
    for (float side : kSizes) {
      const Rect r{{x, middle - side * 0.5f}, {x + side, middle + side * 0.5f}};
      orvix_kit::icons::paint_icon(static_cast<orvix_kit::icons::IconId>(id), painter, r, tokens.text);
      x += side + kGap;
    }
  }
}

}  // namespace

Vec2 icons_scene_size() { return {2.0f * kPanelWidth, kPanelHeight}; }

void icons_scene(orvix_kit::runtime::Region& root) {
  const orvix_kit::runtime::KitPainter painter = root.painter();
  const Vec2 o = root.rect().min;
  // The palettes are taken directly and not from the context's theme, which lets both appear in
  // one frame.
  panel(painter, o, orvix_kit::theme::theme_palette_dark());
  panel(painter, {o.x + kPanelWidth, o.y}, orvix_kit::theme::theme_palette_light());
}

}  // namespace kit_gallery
