#include "orvix-kit/i18n/numeric.hpp"

#include <charconv>

#include "base/fatal.hpp"

namespace orvix_kit::i18n {

std::string format_numeric_value(double value, std::size_t decimals, std::string_view unit, bool show_plus,
                                 const NumericFormatter& custom) {
  if (custom) return custom(value);
  if (decimals > kMaxNumericDecimals) {
    rk::fatal("Formatting argument out of range");
  }
  // Room for a sign, the 309 integer digits of the largest double, the point
  // and the decimals.
  std::string out(decimals + 320, '\0');
  std::size_t start = 0;
  if (show_plus && value > 0.0005) out[start++] = '+';
  const auto result = std::to_chars(out.data() + start, out.data() + out.size(), value, std::chars_format::fixed,
                                    static_cast<int>(decimals));
  out.resize(result.ec == std::errc() ? result.ptr - out.data() : start);
  if (!unit.empty()) out.append(" ").append(unit);
  return out;
}

}  // namespace orvix_kit::i18n
