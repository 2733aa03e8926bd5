#include "orvix-kit/components/status_bar.hpp"

#include <algorithm>

namespace orvix_kit::components {

std::string status_readout_text(const StatusBar& bar) {
  if (bar.performance) return *bar.performance;
  std::string out;
  for (const std::string& part : bar.performance_parts) {
    if (part.empty()) continue;
    if (!out.empty()) out += " \u00b7 ";
    out += part;
  }
  return out;
}

StatusRowLayout status_row_layout(float x0, float x1, std::uint8_t kind, float wp, float ws) {
  StatusRowLayout l;
  const float width = std::max(x1 - x0, 0.0f);
  l.readout_width = std::min(width * 0.5f, std::max(wp, 0.0f));
  l.gap = l.readout_width > 0.0f ? std::min(x1 - x0 - l.readout_width, 8.0f) : 0.0f;
  const float lr = x1 - l.readout_width - l.gap;
  if (kind >= 1 && kind <= 4) {
    l.text_x = x0 + 26.0f;
    l.right_limit = std::min(x1, lr) - 8.0f;
  } else {
    l.text_x = x0 + 14.0f;
    l.right_limit = std::min(x1, lr);
  }
  l.text_room = std::max(l.right_limit - l.text_x, 0.0f);
  if (kind >= 1 && kind <= 4) l.pill_width = std::min(8.0f + std::min(ws, l.text_room) + 26.0f, width);
  l.cut = ws > l.text_room + 0.5f;
  return l;
}

runtime::CornerRadius status_bar_corners(bool rounded, bool maximized, bool fullscreen) {
  if (!rounded || maximized || fullscreen) return {};
  return {0, 0, 10, 10};
}

primitives::Colour status_kind_colour(const theme::ThemeTokens& t, std::uint8_t kind) {
  const bool d = t.dark;
  switch (kind) {
    case 1: return primitives::colour_lerp(t.text, t.accent_strong, d ? 0.35f : 0.65f);
    case 2: return primitives::colour_lerp(t.text, t.success, d ? 0.32f : 0.62f);
    case 3: return primitives::colour_lerp(t.text, t.warning, d ? 0.38f : 0.68f);
    case 4: return primitives::colour_lerp(t.text, t.danger, d ? 0.36f : 0.72f);
    default: return primitives::colour_lerp(t.text, t.muted, 0.35f);
  }
}

std::optional<std::uint8_t> status_kind_icon(std::uint8_t kind) {
  switch (kind) {
    case 1: return 132;
    case 2: return 139;
    case 3: return 133;
    case 4: return 134;
    default: return std::nullopt;
  }
}

}  // namespace orvix_kit::components
