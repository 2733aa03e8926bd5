#pragma once
// Fixed-decimal number text with an optional plus sign and unit. Locale-free
// (std::to_chars): the language's separator and minus sign are put on
// afterwards by localize_decimal_separator and the product's value
// formatting.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace orvix_kit::i18n {

// A caller's own value-to-text rule, used instead of the fixed-decimal one.
using NumericFormatter = std::function<std::string(double)>;

inline constexpr std::size_t kMaxNumericDecimals = 65535;

// With `custom`, its text for the value. Otherwise "+" when `show_plus` and
// value > 0.0005, the value with exactly `decimals` digits after the point
// (negatives with "-"), then " " and the unit when the unit is not empty.
// A decimals count above kMaxNumericDecimals is a programming error and
// aborts with "Formatting argument out of range".
std::string format_numeric_value(double value, std::size_t decimals, std::string_view unit, bool show_plus,
                                 const NumericFormatter& custom = {});

}  // namespace orvix_kit::i18n
