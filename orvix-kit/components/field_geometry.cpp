/*
 * Computes the heights, widths and text-area edges of single-line fields from plain numbers,
 * keeping no state. Both inset functions reserve room for decorations and hold the text area at 24
 * points wide, until x1 itself stops them.
 */
#include "orvix-kit/components/field_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace orvix_kit::components {

float field_width_rule(std::optional<float> requested, float fallback_request, float minimum, float available) {
  const float w = requested.value_or(fallback_request);
  if (std::isfinite(available)) {
    const float upper = std::max(available, 24.0f);
    // The minimum gives way to the space there is: with 100 available and a minimum of 160, lo
    // becomes 100 and the field is 100 wide. A non-finite request takes the whole upper width.
    const float lo = std::min(upper, minimum);
    const float v = std::isfinite(w) ? w : upper;
    return std::min(upper, std::max(lo, v));
  }
  return std::isfinite(w) ? std::max(minimum, w) : 240.0f;
}

FieldSize field_size(theme::SizeVariant size, const theme::ThemeTokens& t, bool monospace) {
  FieldSize s{28.0f, 13.0f, 5.0f};
  switch (size) {
    case theme::SizeVariant::small: s = {24.0f, 12.0f, 5.0f}; break;
    case theme::SizeVariant::medium: break;
    case theme::SizeVariant::large: s = {34.0f, 13.5f, 6.0f}; break;
    case theme::SizeVariant::automatic:
      if (!t.comfortable) s = {24.0f, 12.0f, 5.0f};
      break;
  }
  if (monospace) s.font_size -= 0.5f;
  return s;
}

TextFieldInsets text_field_insets(const TextFieldInsetInput& in) {
  TextFieldInsets out;
  const float e = in.icon ? 26.0f : in.inset;
  const float l = in.has_leading_label ? in.leading_label_width + 3.0f : 0.0f;
  const float t = in.has_trailing_text ? in.trailing_text_width + 8.0f : 0.0f;
  out.eye = in.secret ? 26.0f : 0.0f;
  out.check = in.valid && !in.secret ? 20.0f : 0.0f;
  // A trailing text 30 wide in a valid field needs 38 + 20 = 58 points; the plain inset applies
  // when the decorations need less.
  out.right = std::max(in.inset, t + out.check + out.eye);
  out.text.left = std::min(in.x1 - 24.0f, in.x0 + e + l);
  out.text.right = std::min(in.x1, std::max(out.text.left + 24.0f, in.x1 - out.right));
  return out;
}

SearchFieldInsets search_field_insets(float x0, float x1, bool query_empty, std::optional<float> badge_width,
                                      bool focused) {
  SearchFieldInsets out;
  const float w = x1 - x0;
  out.glyph = w >= 64.0f;
  out.text.left = std::min(x1 - 24.0f, x0 + (out.glyph ? 28.0f : 4.0f));
  out.clear = !query_empty && w >= 52.0f;
  float right = 8.0f;
  if (out.clear) {
    right = 28.0f;
  } else if (badge_width) {
    right = std::max(*badge_width + 10.0f, 20.0f) + 12.0f;
  }
  // The room reserved above ignores focus, so focusing an empty field hides the badge without
  // moving the text's right edge.
  out.badge_drawn = badge_width && w >= 96.0f && query_empty && !focused;
  out.text.right = std::min(x1, std::max(out.text.left + 24.0f, x1 - right));
  return out;
}

}  // namespace orvix_kit::components
