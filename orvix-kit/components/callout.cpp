#include "orvix-kit/components/callout.hpp"

#include <algorithm>
#include <cstdint>

namespace orvix_kit::components {

CalloutMetrics callout_metrics(float content_width, std::optional<float> action_label_width, bool dismissible) {
  CalloutMetrics m;
  const float w = std::max(content_width, 1.0f);
  m.action_width = action_label_width ? std::max(*action_label_width + 22.0f, 76.0f) : 0.0f;
  m.close_slot = dismissible ? 30.0f : 0.0f;
  m.text_room = w - 20.0f - 10.0f - m.close_slot;
  m.wide = m.text_room >= 88.0f;
  m.action_inline = m.action_width == 0.0f || m.text_room - (m.action_width + 10.0f) >= 170.0f;
  return m;
}

std::uint8_t callout_icon(std::uint8_t icon, std::uint8_t tone) {
  if (icon != 230) return icon;
  switch (tone) {
    case 2: return 131;
    case 3: return 133;
    case 4: return 134;
    default: return 132;
  }
}

std::string shorten_home_path(std::string_view path) {
  for (std::string_view prefix : {std::string_view("/home/"), std::string_view("/Users/")}) {
    if (path.substr(0, std::min(path.size(), prefix.size())) != prefix) continue;
    const std::string_view rest = path.substr(prefix.size());
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) continue;
    return "~" + std::string(rest.substr(slash));
  }
  return std::string(path);
}

}  // namespace orvix_kit::components
