#pragma once
// Geometry rules of the kit's single-line fields (text, secret and search):
// the width rule, the size rule and where the editor's text area lies in the
// field's row. Pure functions.
#include <optional>

#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {

// The kit's width rule: the requested width (or, when it is not finite, the
// available width) within [min(upper, minimum), upper], upper = max(available,
// 24); with no finite available width, the request (at least the minimum) or
// 240.
float field_width_rule(std::optional<float> requested, float fallback_request, float minimum, float available);

struct FieldSize {
  float height;
  float font_size;
  float radius;
};
FieldSize field_size(theme::SizeVariant size, const theme::ThemeTokens& tokens, bool monospace);

struct TextArea {
  float left = 0.0f;
  float right = 0.0f;
};

struct TextFieldInsetInput {
  float x0 = 0.0f;
  float x1 = 0.0f;
  float inset = 10.0f;
  bool icon = false;
  float leading_label_width = 0.0f;  // laid out width, 0 when absent
  float trailing_text_width = 0.0f;  // laid out width, 0 when absent
  bool has_leading_label = false;
  bool has_trailing_text = false;
  bool secret = false;
  bool valid = false;  // validation "valid"
};
struct TextFieldInsets {
  TextArea text;
  float eye = 0.0f;    // C
  float check = 0.0f;  // B
  float right = 0.0f;  // R
};
TextFieldInsets text_field_insets(const TextFieldInsetInput& in);

struct SearchFieldInsets {
  TextArea text;
  bool glyph = false;
  bool clear = false;
  bool badge_drawn = false;
};
SearchFieldInsets search_field_insets(float x0, float x1, bool query_empty, std::optional<float> badge_width,
                                      bool focused);

}  // namespace orvix_kit::components
