#include <array>
#include <cmath>

#include "orvix-kit/icons/glyphs.hpp"

namespace orvix_kit::icons::glyphs {
namespace {

void back_square_upper_left(const IconCanvas& c) {
  icon_polyline(c, {{12.8f, 6.0f}, {12.8f, 3.2f}, {3.2f, 3.2f}, {3.2f, 12.8f}, {6.0f, 12.8f}}, 1.0f);
  icon_rect_inner_stroke(c, 6.6f, 6.6f, 16.8f, 16.8f, 1.6f);
}

void side_panel(const IconCanvas& c) {
  frame(c);
  icon_line(c, 7.0f, 3.8f, 7.0f, 16.2f);
}

}  // namespace

bool paint_editing(IconId id, const IconCanvas& c) {
  switch (id) {
    case 74:  // Plus
      plus_mark(c, 10.0f, 10.0f, 6.0f);
      return true;
    case 75:  // Minus
      icon_line(c, 4.0f, 10.0f, 16.0f, 10.0f);
      return true;
    case 76:  // Close
      icon_line(c, 5.0f, 5.0f, 15.0f, 15.0f);
      icon_line(c, 15.0f, 5.0f, 5.0f, 15.0f);
      return true;
    case 77:  // Undo
      icon_polyline(c, {{7.4f, 4.2f}, {3.6f, 8.0f}, {7.4f, 11.8f}}, kOpen);
      icon_line(c, 4.2f, 8.0f, 12.2f, 8.0f);
      icon_arc(c, 12, 12.2f, 12.0f, 4.0f, -kPi / 2.0f, kPi / 2.0f);
      icon_line(c, 12.2f, 16.0f, 8.0f, 16.0f);
      return true;
    case 78:  // Redo
      icon_polyline(c, {{12.6f, 4.2f}, {16.4f, 8.0f}, {12.6f, 11.8f}}, kOpen);
      icon_line(c, 15.8f, 8.0f, 7.8f, 8.0f);
      icon_arc(c, 12, 7.8f, 12.0f, 4.0f, 1.5f * kPi, kPi / 2.0f);
      icon_line(c, 7.8f, 16.0f, 12.0f, 16.0f);
      return true;
    case 79:  // Copy
      back_square_upper_left(c);
      return true;
    case 80:  // CopyPlus
      back_square_upper_left(c);
      plus_mark(c, 11.7f, 11.7f, 2.3f);
      return true;
    case 81:  // Trash
      icon_line(c, 3.4f, 5.4f, 16.6f, 5.4f);
      icon_polyline(c, {{7.6f, 5.2f}, {7.6f, 3.0f}, {12.4f, 3.0f}, {12.4f, 5.2f}}, kOpen);
      icon_polyline(c, {{5.0f, 5.6f}, {5.8f, 17.0f}, {14.2f, 17.0f}, {15.0f, 5.6f}}, 0.8f);
      icon_line(c, 8.4f, 8.6f, 8.4f, 13.8f);
      icon_line(c, 11.6f, 8.6f, 11.6f, 13.8f);
      return true;
    case 82:  // Pencil
      icon_polygon(c, {{13.2f, 3.2f}, {16.8f, 6.8f}, {7.0f, 16.6f}, {3.0f, 17.0f}, {3.4f, 13.0f}}, 0.45f);
      icon_line(c, 11.2f, 5.2f, 14.8f, 8.8f);
      return true;
    case 83:  // Scissors
      icon_ring(c, 5.6f, 5.6f, 2.4f);
      icon_ring(c, 5.6f, 14.4f, 2.4f);
      icon_line(c, 7.4f, 13.0f, 16.8f, 4.0f);
      icon_line(c, 7.4f, 7.0f, 16.8f, 16.0f);
      return true;
    case 84:  // Eraser
      icon_polygon(c, {{11.4f, 3.4f}, {17.0f, 9.0f}, {10.0f, 16.0f}, {6.4f, 16.0f}, {3.0f, 12.6f}}, 0.8f);
      icon_line(c, 7.6f, 7.6f, 13.2f, 13.2f);
      icon_line(c, 10.0f, 16.6f, 17.0f, 16.6f);
      return true;
    case 85:  // Wand
      icon_line(c, 3.4f, 16.6f, 12.6f, 7.4f);
      icon_line(c, 14.2f, 2.8f, 14.2f, 5.4f);
      icon_line(c, 15.4f, 4.1f, 12.9f, 4.1f);
      icon_line(c, 16.4f, 7.8f, 17.4f, 7.8f);
      icon_line(c, 8.8f, 3.2f, 8.8f, 4.4f);
      icon_dot(c, 16.6f, 11.6f, 0.8f);
      return true;
    case 86:  // Dice
      icon_rect_inner_stroke(c, 3.0f, 3.0f, 17.0f, 17.0f, 2.6f);
      icon_dot(c, 6.8f, 6.8f, 1.1f);
      icon_dot(c, 13.2f, 6.8f, 1.1f);
      icon_dot(c, 10.0f, 10.0f, 1.1f);
      icon_dot(c, 6.8f, 13.2f, 1.1f);
      icon_dot(c, 13.2f, 13.2f, 1.1f);
      return true;
    case 87:  // Split
      icon_rect_inner_stroke(c, 3.0f, 4.6f, 17.0f, 15.4f, 2.0f);
      for (int k = 0; k < 5; ++k) {
        const float y = 1.8f + 3.6f * static_cast<float>(k);
        icon_line(c, 10.0f, y, 10.0f, y + 1.6f);
      }
      return true;
    case 88:  // CollapseHorizontal
      frame(c);
      icon_line(c, 10.0f, 3.8f, 10.0f, 16.2f);
      chevron(c, 8.0f, 10.0f, 1.0f, 0.0f, 1.8f, 2.2f);
      chevron(c, 12.0f, 10.0f, -1.0f, 0.0f, 1.8f, 2.2f);
      return true;
    case 89:  // PanelAdd
      side_panel(c);
      plus_mark(c, 12.0f, 10.0f, 2.4f);
      return true;
    case 90:  // PanelRemove
      side_panel(c);
      icon_line(c, 9.6f, 10.0f, 14.4f, 10.0f);
      return true;
    case 91:  // Filter
      icon_polygon(c, {{3.0f, 3.6f}, {17.0f, 3.6f}, {11.6f, 10.2f}, {11.6f, 16.4f}, {8.4f, 14.6f}, {8.4f, 10.2f}},
                   0.8f);
      return true;
    case 92:  // ArrowUpDown
      arrow(c, 6.6f, 16.4f, 6.6f, 3.6f, 2.8f);
      arrow(c, 13.4f, 3.6f, 13.4f, 16.4f, 2.8f);
      return true;
    case 93:  // Refresh
      // Clockwise from the upper right round to the top, the head at the top
      // pointing on.
      icon_arc(c, 18, 10.0f, 10.5f, 6.0f, -kPi / 2.0f + 0.8f, 1.5f * kPi - 0.05f);
      chevron(c, 11.7f, 4.5f, 1.0f, 0.0f, 2.1f, 2.1f);
      return true;
    case 94:  // AlignLeft
      icon_line(c, 3.4f, 5.0f, 16.6f, 5.0f);
      icon_line(c, 3.4f, 8.4f, 12.0f, 8.4f);
      icon_line(c, 3.4f, 11.8f, 16.6f, 11.8f);
      icon_line(c, 3.4f, 15.2f, 10.0f, 15.2f);
      return true;
    case 95:  // AlignCenter
      icon_line(c, 3.4f, 5.0f, 16.6f, 5.0f);
      icon_line(c, 5.8f, 8.4f, 14.2f, 8.4f);
      icon_line(c, 3.4f, 11.8f, 16.6f, 11.8f);
      icon_line(c, 6.8f, 15.2f, 13.2f, 15.2f);
      return true;
    case 96:  // AlignRight
      icon_line(c, 3.4f, 5.0f, 16.6f, 5.0f);
      icon_line(c, 8.0f, 8.4f, 16.6f, 8.4f);
      icon_line(c, 3.4f, 11.8f, 16.6f, 11.8f);
      icon_line(c, 10.0f, 15.2f, 16.6f, 15.2f);
      return true;
    case 97:  // Text
      icon_polyline(c, {{4.0f, 6.0f}, {4.0f, 3.6f}, {16.0f, 3.6f}, {16.0f, 6.0f}}, kOpen);
      icon_line(c, 10.0f, 3.8f, 10.0f, 16.4f);
      icon_line(c, 7.4f, 16.4f, 12.6f, 16.4f);
      return true;
    case 98: {  // Palette
      // A round board with a bite at the lower right and four paint dots.
      std::array<Pt, 22> p;
      for (std::size_t k = 0; k < 18; ++k) {
        const float a = 0.95f + static_cast<float>(k) / 17.0f * (2.0f * kPi - 1.2f);
        p[k] = {10.0f + 7.2f * std::cos(a), 10.0f + 7.2f * std::sin(a)};
      }
      p[18] = {14.6f, 11.6f};
      p[19] = {12.6f, 12.4f};
      p[20] = {12.4f, 14.4f};
      p[21] = {13.0f, 16.0f};
      icon_polygon(c, p, 0.45f);
      icon_dot(c, 6.4f, 9.6f, 1.05f);
      icon_dot(c, 8.0f, 6.0f, 1.05f);
      icon_dot(c, 12.0f, 5.8f, 1.05f);
      icon_dot(c, 14.6f, 8.4f, 1.05f);
      return true;
    }
    case 99: {  // Droplet
      std::array<Pt, 16> p;
      p[0] = {10.0f, 2.8f};
      for (std::size_t k = 0; k < 15; ++k) {
        const float a = -0.55f + static_cast<float>(k) / 14.0f * (kPi + 1.1f);
        p[k + 1] = {10.0f + 5.2f * std::cos(a), 12.0f + 5.2f * std::sin(a)};
      }
      icon_polygon(c, p, 0.6f);
      return true;
    }
    default: return false;
  }
}

}  // namespace orvix_kit::icons::glyphs
