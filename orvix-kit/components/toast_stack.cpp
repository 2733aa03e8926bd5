#include "orvix-kit/components/toast_stack.hpp"

#include <algorithm>

namespace orvix_kit::components {

float toast_card_width(const ToastStack& stack, runtime::Rect screen) {
  return std::min(stack.max_width, std::max(screen.width() - 32.0f, 160.0f));
}

runtime::Rect toast_stack_rect(const ToastStack& stack, runtime::Rect s, float height) {
  const float w = toast_card_width(stack, s);
  const float o = stack.offset.value_or(40.0f);
  switch (stack.anchor) {
    case 0: return {{s.max.x - 16.0f - w, s.max.y - o - height}, {s.max.x - 16.0f, s.max.y - o}};
    case 1: {
      const float x = std::max(s.max.x - w - 16.0f, s.min.x + 8.0f);
      const float y = s.min.y + stack.offset.value_or(54.0f);
      return {{x, y}, {x + w, y + height}};
    }
    default: {
      const float cx = s.centre().x;
      return {{cx - w * 0.5f, s.max.y - o - height}, {cx + w * 0.5f, s.max.y - o}};
    }
  }
}

std::vector<std::string_view> toast_body_lines(std::string_view body) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t lf = body.find('\n');
    std::string_view line = body.substr(0, lf);
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) lines.push_back(line);
    if (lf == std::string_view::npos) break;
    body.remove_prefix(lf + 1);
  }
  return lines;
}

std::uint8_t toast_icon(std::uint8_t tone) {
  switch (tone) {
    case 2: return 131;
    case 3: return 133;
    case 4: return 134;
    default: return 132;
  }
}

}  // namespace orvix_kit::components
