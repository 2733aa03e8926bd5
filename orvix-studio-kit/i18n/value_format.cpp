/*
 * Rewrites a finished English readout by splitting it at the end of its leading number and
 * treating the two parts separately. The number gets the active language's decimal separator, and
 * the unit part selects between a catalog template, plain appending and a lookup of the whole
 * text. The seconds formatter only builds such a readout and sends it down the same path.
 */
#include "orvix-studio-kit/i18n/value_format.hpp"

#include <array>
#include <string_view>

#include "base/number_text.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"

namespace orvix_studio_kit::i18n {
namespace {

constexpr std::string_view kMinusSign = "\u2212";

// Unit parts, as they follow the number, whose templates ("{value}" followed
// by the unit part) are catalog texts.
constexpr std::array<std::string_view, 14> kTemplatedUnits = {"%",   "°",   "×",   " m",  " s",   ":1",   " ms",
                                                              " Hz", " dB", " st", " ct", " kHz", " oct", " BPM"};

// Unit parts written after the localized number in every language.
constexpr std::array<std::string_view, 2> kFixedUnits = {" dBFS", " dBTP"};

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view unit) {
  for (auto item : list) {
    if (item == unit) return true;
  }
  return false;
}

// Bytes of the leading number: whole code points among the digits, "+", "-",
// "." and U+2212.
std::size_t number_prefix_length(std::string_view text) {
  // Only the character set is checked, so "1-2" counts as one number. A comma ends the scan: "12,5
  // dB" gives length 2 and the unit part ",5 dB", which is in neither list.
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      ++at;
    } else if (text.substr(at).starts_with(kMinusSign)) {
      // Steps over the sign's whole UTF-8 sequence, so the later substr never cuts a code point.
      at += kMinusSign.size();
    } else {
      break;
    }
  }
  return at;
}

}  // namespace

// With a decimal-comma language, "-3.5 dB" has a prefix of 4 bytes, becomes "-3,5" and fills the
// template found under "{value} dB".
std::string format_value_with_unit(const Catalog& catalog, std::string text) {
  const std::string_view whole = text;
  const auto prefix_length = number_prefix_length(whole);
  if (prefix_length == 0) {
    return std::string(product_lookup_found(catalog, whole).text);
  }
  auto number =
      orvix_kit::i18n::localize_decimal_separator(catalog.active, std::string(whole.substr(0, prefix_length)));
  if (prefix_length == whole.size()) return number;
  const auto unit = whole.substr(prefix_length);
  if (contains(kFixedUnits, unit)) return number + std::string(unit);
  // The lookup takes the whole original text, so the number localized above is dropped here.
  if (!contains(kTemplatedUnits, unit)) {
    return std::string(product_lookup_found(catalog, whole).text);
  }
  const std::string english_template = "{value}" + std::string(unit);
  const std::array<orvix_kit::i18n::TemplateArg, 1> args = {{{"value", number}}};
  return orvix_kit::i18n::format_template(product_lookup_found(catalog, english_template).text, args);
}

std::string format_value_text(const Catalog& catalog, double seconds) {
  return format_value_with_unit(catalog, base::format_fixed(seconds, 2) + " s");
}

}  // namespace orvix_studio_kit::i18n
