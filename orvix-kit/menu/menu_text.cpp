/*
 * Measures and paints menu text through Dear ImGui fonts. Width and painting both choose their
 * font through font_for, so a measured width matches what is drawn as long as family and size are
 * the same. With no font available, the width is 0 and nothing is painted.
 */
#include "orvix-kit/menu/menu_text.hpp"

#include <cfloat>

#include <imgui.h>

#include "orvix-kit/fonts/kit_fonts.hpp"

namespace orvix_kit::menu {

namespace {

ImFont* font_for(const runtime::KitContext& ctx, runtime::FontFamily family, float size_pt) {
  // Falls back to the current Dear ImGui font, and to null when there is no context, because
  // GetFont needs one. Callers have to test for null.
  if (ImFont* f = fonts::kit_font(ctx, family, size_pt)) return f;
  return ImGui::GetCurrentContext() != nullptr ? ImGui::GetFont() : nullptr;
}

}  // namespace

void menu_text_require(runtime::KitContext& ctx, std::string_view text) { fonts::kit_fonts_require_text(ctx, text); }

float menu_text_width(const runtime::KitContext& ctx, runtime::FontFamily family, float size_pt,
                      std::string_view text) {
  if (text.empty()) return 0.0f;
  ImFont* font = font_for(ctx, family, size_pt);
  if (font == nullptr) return 0.0f;
  // FLT_MAX and a wrap width of 0 turn off both the width limit and wrapping. The end pointer is
  // passed because a string_view need not end in a null character.
  return font->CalcTextSizeA(size_pt, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}

void menu_text_paint(const runtime::KitContext& ctx, const runtime::KitPainter& painter, runtime::FontFamily family,
                     float size_pt, runtime::Vec2 top_left, primitives::Colour colour, std::string_view text) {
  if (text.empty() || painter.draw_list() == nullptr) return;
  ImFont* font = font_for(ctx, family, size_pt);
  if (font == nullptr) return;
  // The text goes straight to the draw list, so the painter's opacity has to be worked into the
  // colour here.
  const primitives::Colour c = primitives::colour_scaled(colour, painter.opacity());
  painter.draw_list()->AddText(font, size_pt, ImVec2(top_left.x, top_left.y), primitives::to_imgui_u32(c), text.data(),
                               text.data() + text.size());
}

runtime::FontFamily menu_button_family(const runtime::KitContext& ctx) {
  return ctx.current_style()->text_styles.button.value_or(runtime::FontFamily::proportional);
}

}  // namespace orvix_kit::menu
