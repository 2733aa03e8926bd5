#pragma once
// Text services every view uses: named-placeholder templates, a language's
// decimal separator and percent style, and fitting a text into a width with
// an ellipsis.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/i18n/utf8.hpp"

namespace orvix_kit::i18n {

// One named value for a template; names compare byte for byte.
struct TemplateArg {
  std::string_view name;
  std::string_view value;
};

// Fills "{name}" placeholders with the first argument of that name. "{{" and
// "}}" stand for single braces; a placeholder without an argument and any
// malformed brace text are copied unchanged, so a missing argument shows as
// its placeholder. One pass, never fails.
std::string format_template(std::string_view pattern, std::span<const TemplateArg> args);

// Every "{name}" in `text` replaced by `value`: plain substring replacement,
// none of format_template's other rules.
std::string template_fill_placeholder(std::string_view text, std::string_view name, std::string_view value);

// For de, fr, es, pt and ru, the first "." becomes "," when the whole text
// (a leading sign, "+", "-" or U+2212, belonging to the number) is a decimal
// number; other languages and other texts come back unchanged.
std::string localize_decimal_separator(CatalogLanguage language, std::string number);

// "50\u00A0%" in de, fr, es and ru; "50%" in every other language.
std::string format_percent_localized(CatalogLanguage language, std::uint32_t percent);

inline constexpr std::string_view kEllipsis = "\u2026";

// A text laid out to fit a width: the layout of the whole text, or of a
// prefix followed by "…" with `truncated` set.
template <class Galley>
struct FittedText {
  Galley galley;
  bool truncated;
};

// The fitting rule of truncate_text_to_width, with the text layout as a seam:
// the kit runtime passes `layout` (text → its one-line galley in the font)
// and `width` (galley → its width, right edge minus left edge).
//
// The whole text is returned when it is at most max_width + 0.5 wide;
// otherwise "…" alone when even that is wider than max_width; otherwise the
// longest prefix of whole Unicode scalars (found by bisection) whose "…"
// candidate is at most max_width + 0.5 wide. Trailing spaces of the prefix
// stay. A text of n characters is laid out at most ceil(log2(n + 1)) + 2
// times.
template <class Layout, class Width>
auto truncate_text_with_layout(std::string_view text, float max_width, Layout&& layout, Width&& width)
    -> FittedText<decltype(layout(text))> {
  using Galley = decltype(layout(text));
  constexpr float kTolerance = 0.5f;
  Galley whole = layout(text);
  if (width(whole) <= max_width + kTolerance) return {std::move(whole), false};
  Galley best = layout(kEllipsis);
  if (width(best) > max_width) return {std::move(best), true};
  std::size_t low = 0;  // "…" alone fits
  std::size_t high = utf8_scalar_count(text);
  std::string candidate;
  candidate.reserve(text.size() + kEllipsis.size());
  while (low < high) {
    const std::size_t mid = low + (high - low + 1) / 2;
    candidate.assign(text.substr(0, utf8_prefix_bytes(text, mid)));
    candidate.append(kEllipsis);
    Galley tried = layout(std::string_view(candidate));
    if (width(tried) <= max_width + kTolerance) {
      best = std::move(tried);
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return {std::move(best), true};
}

}  // namespace orvix_kit::i18n
