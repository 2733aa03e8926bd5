#include "rumble-kiln-engine/domain/parameter/guard_controls.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace engine::domain::parameter {

namespace {

struct GuardControl {
  std::string_view label;
  std::string_view host_unit;
  float min;
  float max;
  float default_value;
};

constexpr GuardControl kControls[4] = {
    {"Ceiling", "dB", -18.0f, 0.0f, -0.445528f},
    {"Release", "ms", 5.0f, 1000.0f, 60.0f},
    {"Hold", "ms", 0.0f, 100.0f, 0.0f},
    {"Auto Release", "%", 0.0f, 100.0f, 0.0f},
};

const GuardControl& row(std::uint8_t control) { return kControls[control & 3]; }

}  // namespace

std::string_view guard_label(std::uint8_t control) { return row(control).label; }
std::string_view guard_host_unit(std::uint8_t control) { return row(control).host_unit; }
float guard_default(std::uint8_t control) { return row(control).default_value; }

float guard_normalize(std::uint8_t control, float plain) {
  const GuardControl& c = row(control);
  if (!std::isfinite(plain)) plain = c.default_value;
  const float p = std::clamp(plain, c.min, c.max);
  switch (control & 3) {
    case 0: return (p + 18.0f) / 18.0f;
    case 1: return static_cast<float>(std::log(static_cast<double>(p) / 5.0) / std::log(200.0));
    default: return p / 100.0f;
  }
}

float guard_denormalize(std::uint8_t control, float normalized) {
  const GuardControl& c = row(control);
  if (!std::isfinite(normalized)) return c.default_value;
  const float n = std::clamp(normalized, 0.0f, 1.0f);
  if (n == guard_normalize(control, c.default_value)) return c.default_value;
  switch (control & 3) {
    case 0: return n * 18.0f - 18.0f;
    case 1: return std::clamp(static_cast<float>(5.0 * std::pow(200.0, static_cast<double>(n))), 5.0f, 1000.0f);
    default: return n * 100.0f;
  }
}

std::optional<double> parse_decimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<float> guard_parse_text(std::uint8_t control, std::string_view text) {
  // The leading number of the text; a unit may follow it.
  std::size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  std::string_view rest = text.substr(start);
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  double v = 0.0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), v);
  if (ec != std::errc() || !std::isfinite(v)) return std::nullopt;
  const GuardControl& c = row(control);
  return std::clamp(static_cast<float>(v), c.min, c.max);
}

}  // namespace engine::domain::parameter
