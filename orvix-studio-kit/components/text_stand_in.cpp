/*
 * Measures, shortens and paints single rows of text directly with ImGui's current font. Every
 * measurement and draw first resolves that font, and without one widths are zero and nothing is
 * drawn.
 */
#include "orvix-studio-kit/components/text_stand_in.hpp"

#include <imgui.h>

#include "orvix-kit/i18n/catalog_format.hpp"

namespace orvix_studio_kit::components {
namespace {

// Checking the context first matters because GetFont and GetIO need one. If no font is current,
// the first font in the atlas is used, and an empty atlas gives null.
ImFont* current_font() {
  if (ImGui::GetCurrentContext() == nullptr) return nullptr;
  ImFont* font = ImGui::GetFont();
  if (font == nullptr) font = ImGui::GetIO().Fonts->Fonts.empty() ? nullptr : ImGui::GetIO().Fonts->Fonts[0];
  return font;
}

}  // namespace

float text_width(std::string_view text, TextStyle style) {
  ImFont* font = current_font();
  if (font == nullptr || text.empty()) return 0.0f;
  // The huge maximum width and the zero wrap width keep the text on one row, uncut.
  return font->CalcTextSizeA(style.size, 1e9f, 0.0f, text.data(), text.data() + text.size()).x;
}

CutText truncate_text_to_width(std::string_view text, float max_width, TextStyle style) {
  auto fitted = orvix_kit::i18n::truncate_text_with_layout(
      text, max_width, [](std::string_view t) { return std::string(t); },
      [style](const std::string& t) { return text_width(t, style); });
  return {std::move(fitted.galley), fitted.truncated};
}

void draw_text(const KitPainter& painter, Vec2 anchor, float align_x, float align_y,
               std::string_view text, TextStyle style, Colour colour, const Rect* clip) {
  ImFont* font = current_font();
  if (font == nullptr || text.empty() || colour.a == 0) return;
  // The text goes straight to the draw list, so the painter's opacity has to be applied to the
  // colour here.
  const Colour c = painter.opacity() >= 1.0f ? colour
                                              : orvix_kit::primitives::colour_scaled(colour, painter.opacity());
  const ImVec2 size =
      font->CalcTextSizeA(style.size, 1e9f, 0.0f, text.data(), text.data() + text.size());
  const ImVec2 pos{anchor.x - size.x * align_x, anchor.y - size.y * align_y};
  ImVec4 clip_rect{-1e9f, -1e9f, 1e9f, 1e9f};
  if (clip != nullptr) clip_rect = {clip->min.x, clip->min.y, clip->max.x, clip->max.y};
  // The optional rectangle narrows the draw list's current clip and cannot widen it.
  painter.draw_list()->AddText(font, style.size, pos, orvix_kit::primitives::to_imgui_u32(c),
                               text.data(), text.data() + text.size(), 0.0f,
                               clip != nullptr ? &clip_rect : nullptr);
}

}  // namespace orvix_studio_kit::components
