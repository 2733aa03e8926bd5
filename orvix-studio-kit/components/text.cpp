/*
 * Measures, shortens and paints single rows of text through the kit's own text functions. Fitting
 * and alignment both rely on the same width measurement, so a cut row is placed by the width it
 * will really occupy.
 */
#include "orvix-studio-kit/components/text.hpp"

#include <optional>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"

namespace orvix_studio_kit::components {

float text_width(std::string_view text, TextStyle style) { return orvix_kit::components::text_width(text, style.size); }

CutText truncate_text_to_width(std::string_view text, float max_width, TextStyle style) {
  auto fitted = orvix_kit::i18n::truncate_text_with_layout(
      text, max_width, [](std::string_view t) { return std::string(t); },
      [style](const std::string& t) { return text_width(t, style); });
  return {std::move(fitted.galley), fitted.truncated};
}

// The alignment factors move the start back from the anchor: a row 40 wide with align_x 0.5 starts
// 20 units to its left.
void draw_text(const KitPainter& painter, Vec2 anchor, float align_x, float align_y, std::string_view text,
               TextStyle style, Colour colour, const Rect* clip) {
  if (text.empty() || colour.a == 0) return;
  const float w = text_width(text, style);
  const float h = orvix_kit::components::text_line_height(style.size);
  // The scope must outlive the paint call, so it is declared outside the condition and ends with
  // the function.
  std::optional<orvix_kit::components::ClipScope> scope;
  if (clip != nullptr && painter.draw_list() != nullptr) scope.emplace(painter, *clip);
  orvix_kit::components::paint_text(painter, {anchor.x - w * align_x, anchor.y - h * align_y}, style.size, colour,
                                    text);
}

// Cutting comes first so that centred or right-aligned text is positioned by its shortened width.
bool draw_text_fitted(const KitPainter& painter, Vec2 anchor, float align_x, float align_y, std::string_view text,
                      float max_width, TextStyle style, Colour colour) {
  const CutText cut = truncate_text_to_width(text, max_width, style);
  draw_text(painter, anchor, align_x, align_y, cut.text, style, colour);
  return cut.truncated;
}

}  // namespace orvix_studio_kit::components
