#include <array>
#include <cmath>

#include "orvix-kit/icons/glyphs.hpp"

namespace orvix_kit::icons::glyphs {
namespace {

void wifi_arcs(const IconCanvas& c) {
  icon_arc(c, 16, 10.0f, 15.4f, 9.8f, -kPi * 0.76f, -kPi * 0.24f);
  icon_arc(c, 12, 10.0f, 15.4f, 6.5f, -kPi * 0.75f, -kPi * 0.25f);
  icon_arc(c, 8, 10.0f, 15.4f, 3.2f, -kPi * 0.73f, -kPi * 0.27f);
  icon_dot(c, 10.0f, 15.4f, 1.1f);
}

// A digit 0 as a rounded frame, or a 1 as a stroke with a flag.
void digit(const IconCanvas& c, bool one, float x, float y) {
  if (one) {
    icon_polyline(c, {{x + 0.6f, y + 1.2f}, {x + 2.0f, y}, {x + 2.0f, y + 5.6f}}, kOpen);
  } else {
    icon_rect_inner_stroke(c, x, y, x + 4.0f, y + 5.6f, 1.6f);
  }
}

void finder(const IconCanvas& c, float x, float y) {
  icon_rect_inner_stroke(c, x, y, x + 5.4f, y + 5.4f, 1.0f);
  icon_dot(c, x + 2.7f, y + 2.7f, 0.9f);
}

}  // namespace

bool paint_developer(IconId id, const IconCanvas& c) {
  switch (id) {
    case 153:  // Command
      // Each loop opens towards the centre square.
      icon_arc(c, 12, 6.0f, 6.0f, 2.4f, kPi / 2.0f, 2.0f * kPi);
      icon_arc(c, 12, 14.0f, 6.0f, 2.4f, kPi, 2.5f * kPi);
      icon_arc(c, 12, 14.0f, 14.0f, 2.4f, -kPi / 2.0f, kPi);
      icon_arc(c, 12, 6.0f, 14.0f, 2.4f, 0.0f, 1.5f * kPi);
      icon_rect_stroke(c, 8.4f, 8.4f, 11.6f, 11.6f, 0.0f);
      icon_line(c, 8.4f, 6.0f, 8.4f, 8.4f);
      icon_line(c, 11.6f, 6.0f, 11.6f, 8.4f);
      icon_line(c, 8.4f, 11.6f, 8.4f, 14.0f);
      icon_line(c, 11.6f, 11.6f, 11.6f, 14.0f);
      icon_line(c, 6.0f, 8.4f, 8.4f, 8.4f);
      icon_line(c, 11.6f, 8.4f, 14.0f, 8.4f);
      icon_line(c, 6.0f, 11.6f, 8.4f, 11.6f);
      icon_line(c, 11.6f, 11.6f, 14.0f, 11.6f);
      return true;
    case 154:  // Terminal
      icon_rect_inner_stroke(c, 2.6f, 3.6f, 17.4f, 16.4f, 2.0f);
      icon_polyline(c, {{6.0f, 7.4f}, {8.8f, 10.0f}, {6.0f, 12.6f}}, kOpen);
      icon_line(c, 10.4f, 12.8f, 14.0f, 12.8f);
      return true;
    case 155:  // Code
      icon_polyline(c, {{6.8f, 5.6f}, {2.8f, 10.0f}, {6.8f, 14.4f}}, kOpen);
      icon_polyline(c, {{13.2f, 5.6f}, {17.2f, 10.0f}, {13.2f, 14.4f}}, kOpen);
      return true;
    case 156:  // Braces
      icon_polyline(
          c, {{7.6f, 3.2f}, {5.6f, 3.6f}, {5.6f, 8.4f}, {3.8f, 10.0f}, {5.6f, 11.6f}, {5.6f, 16.4f}, {7.6f, 16.8f}},
          1.0f);
      icon_polyline(
          c,
          {{12.4f, 3.2f}, {14.4f, 3.6f}, {14.4f, 8.4f}, {16.2f, 10.0f}, {14.4f, 11.6f}, {14.4f, 16.4f}, {12.4f, 16.8f}},
          1.0f);
      return true;
    case 157:  // Brackets
      icon_polyline(c, {{7.6f, 3.2f}, {4.6f, 3.2f}, {4.6f, 16.8f}, {7.6f, 16.8f}}, kOpen);
      icon_polyline(c, {{12.4f, 3.2f}, {15.4f, 3.2f}, {15.4f, 16.8f}, {12.4f, 16.8f}}, kOpen);
      return true;
    case 158:  // Bug
      icon_rect_inner_stroke(c, 6.0f, 6.4f, 14.0f, 17.0f, 4.0f);
      icon_arc(c, 10, 10.0f, 6.6f, 2.6f, kPi, 2.0f * kPi);
      icon_line(c, 10.0f, 10.0f, 10.0f, 16.4f);
      icon_line(c, 2.8f, 11.0f, 5.8f, 11.0f);
      icon_line(c, 14.2f, 11.0f, 17.2f, 11.0f);
      icon_line(c, 3.4f, 15.8f, 6.2f, 14.2f);
      icon_line(c, 16.6f, 15.8f, 13.8f, 14.2f);
      icon_line(c, 3.4f, 6.4f, 6.4f, 8.0f);
      icon_line(c, 16.6f, 6.4f, 13.6f, 8.0f);
      return true;
    case 159:  // Cpu
      icon_rect_inner_stroke(c, 4.6f, 4.6f, 15.4f, 15.4f, 1.6f);
      icon_rect_inner_stroke(c, 7.6f, 7.6f, 12.4f, 12.4f, 0.6f);
      for (int k = 0; k < 2; ++k) {
        const float v = 8.0f + 4.0f * static_cast<float>(k);
        icon_line(c, v, 2.4f, v, 4.4f);
        icon_line(c, v, 15.6f, v, 17.6f);
        icon_line(c, 2.4f, v, 4.4f, v);
        icon_line(c, 15.6f, v, 17.6f, v);
      }
      return true;
    case 160:  // MemoryModule
      icon_rect_inner_stroke(c, 2.4f, 5.0f, 17.6f, 13.4f, 1.2f);
      icon_rect_fill(c, 4.8f, 7.2f, 8.6f, 11.0f, 0.4f);
      icon_rect_fill(c, 11.4f, 7.2f, 15.2f, 11.0f, 0.4f);
      for (int k = 0; k < 5; ++k) {
        const float x = 4.4f + 2.8f * static_cast<float>(k);
        icon_line(c, x, 13.6f, x, 15.6f);
      }
      return true;
    case 161:  // HardDrive
      icon_rect_inner_stroke(c, 2.6f, 10.4f, 17.4f, 16.0f, 1.6f);
      icon_polyline(c, {{3.0f, 10.6f}, {5.6f, 4.4f}, {14.4f, 4.4f}, {17.0f, 10.6f}}, 0.8f);
      icon_dot(c, 6.0f, 13.2f, 0.85f);
      icon_dot(c, 8.8f, 13.2f, 0.85f);
      return true;
    case 162:  // Database
      icon_ellipse(c, 16, 10.0f, 4.8f, 6.4f, 2.2f);
      icon_line(c, 3.6f, 4.8f, 3.6f, 15.2f);
      icon_line(c, 16.4f, 4.8f, 16.4f, 15.2f);
      icon_ellipse_arc(c, 12, 10.0f, 10.0f, 6.4f, 2.2f, 0.0f, kPi);
      icon_ellipse_arc(c, 12, 10.0f, 15.2f, 6.4f, 2.2f, 0.0f, kPi);
      return true;
    case 163:  // Server
      icon_rect_inner_stroke(c, 2.8f, 3.0f, 17.2f, 9.2f, 1.6f);
      icon_rect_inner_stroke(c, 2.8f, 10.8f, 17.2f, 17.0f, 1.6f);
      icon_dot(c, 6.0f, 6.1f, 0.85f);
      icon_dot(c, 6.0f, 13.9f, 0.85f);
      return true;
    case 164:  // Usb
      icon_line(c, 10.0f, 5.6f, 10.0f, 15.0f);
      icon_polygon_fill(c, {{10.0f, 2.4f}, {12.0f, 5.6f}, {8.0f, 5.6f}}, 0.3f);
      icon_polyline(c, {{10.0f, 12.6f}, {5.6f, 10.4f}, {5.6f, 8.2f}}, kOpen);
      icon_polyline(c, {{10.0f, 11.0f}, {14.4f, 9.0f}, {14.4f, 7.6f}}, kOpen);
      icon_rect_fill(c, 13.2f, 5.4f, 15.6f, 7.6f, 0.2f);
      icon_dot(c, 5.6f, 7.4f, 1.1f);
      icon_dot(c, 10.0f, 15.8f, 1.5f);
      return true;
    case 165:  // Plug
      icon_line(c, 7.4f, 2.8f, 7.4f, 6.2f);
      icon_line(c, 12.6f, 2.8f, 12.6f, 6.2f);
      icon_polyline(
          c, {{4.8f, 6.4f}, {15.2f, 6.4f}, {15.2f, 9.4f}, {12.6f, 13.2f}, {7.4f, 13.2f}, {4.8f, 9.4f}, {4.8f, 6.4f}},
          kOpen);
      icon_line(c, 10.0f, 13.4f, 10.0f, 17.2f);
      return true;
    case 166:  // Cable
      icon_rect_inner_stroke(c, 2.6f, 2.6f, 7.4f, 7.4f, 1.0f);
      icon_rect_inner_stroke(c, 12.6f, 12.6f, 17.4f, 17.4f, 1.0f);
      icon_bezier(c, 16, 5.0f, 7.6f, 5.0f, 18.0f, 15.0f, 2.0f, 15.0f, 12.4f);
      return true;
    case 167:  // Wifi
      wifi_arcs(c);
      return true;
    case 168:  // WifiOff
      wifi_arcs(c);
      strike(c);
      return true;
    case 169:  // Broadcast
      icon_dot(c, 10.0f, 10.0f, 1.5f);
      icon_arc(c, 8, 10.0f, 10.0f, 4.0f, -0.8f, 0.8f);
      icon_arc(c, 10, 10.0f, 10.0f, 7.0f, -0.8f, 0.8f);
      icon_arc(c, 8, 10.0f, 10.0f, 4.0f, kPi - 0.8f, kPi + 0.8f);
      icon_arc(c, 10, 10.0f, 10.0f, 7.0f, kPi - 0.8f, kPi + 0.8f);
      return true;
    case 170:  // Network
      icon_rect_inner_stroke(c, 7.4f, 2.6f, 12.6f, 7.2f, 1.0f);
      icon_rect_inner_stroke(c, 2.6f, 12.8f, 7.8f, 17.4f, 1.0f);
      icon_rect_inner_stroke(c, 12.2f, 12.8f, 17.4f, 17.4f, 1.0f);
      icon_line(c, 10.0f, 7.2f, 10.0f, 10.0f);
      icon_polyline(c, {{5.2f, 12.8f}, {5.2f, 10.0f}, {14.8f, 10.0f}, {14.8f, 12.8f}}, kOpen);
      return true;
    case 171:  // GitBranch
      icon_ring(c, 6.0f, 4.8f, 1.9f);
      icon_ring(c, 6.0f, 15.2f, 1.9f);
      icon_ring(c, 14.0f, 6.4f, 1.9f);
      icon_line(c, 6.0f, 6.7f, 6.0f, 13.3f);
      icon_bezier(c, 12, 14.0f, 8.3f, 14.0f, 12.0f, 6.0f, 10.0f, 6.0f, 13.3f);
      return true;
    case 172:  // GitCommit
      icon_ring(c, 10.0f, 10.0f, 3.0f);
      icon_line(c, 2.6f, 10.0f, 7.0f, 10.0f);
      icon_line(c, 13.0f, 10.0f, 17.4f, 10.0f);
      return true;
    case 173:  // GitMerge
      icon_ring(c, 6.0f, 4.6f, 1.9f);
      icon_ring(c, 6.0f, 15.4f, 1.9f);
      icon_ring(c, 14.0f, 15.4f, 1.9f);
      icon_line(c, 6.0f, 6.5f, 6.0f, 13.5f);
      icon_bezier(c, 12, 6.0f, 6.6f, 6.2f, 11.6f, 14.0f, 9.6f, 14.0f, 13.5f);
      return true;
    case 174:  // Binary
      digit(c, false, 4.0f, 3.0f);
      digit(c, true, 11.2f, 3.0f);
      digit(c, true, 4.2f, 11.4f);
      digit(c, false, 12.0f, 11.4f);
      return true;
    case 175:  // QrCode
      finder(c, 2.8f, 2.8f);
      finder(c, 11.8f, 2.8f);
      finder(c, 2.8f, 11.8f);
      icon_polyline(c, {{11.8f, 12.2f}, {14.4f, 12.2f}, {14.4f, 14.8f}, {17.2f, 14.8f}}, kOpen);
      icon_dot(c, 16.6f, 11.8f, 0.8f);
      icon_dot(c, 12.4f, 16.8f, 0.8f);
      icon_dot(c, 16.6f, 17.0f, 0.8f);
      return true;
    case 176: {  // Webhook
      // Three loops at the corners of a triangle, each joined to the next
      // from rim to rim.
      const std::array<Pt, 3> loops{{{10.0f, 5.4f}, {14.8f, 14.0f}, {5.2f, 14.0f}}};
      constexpr float kR = 2.3f;
      for (std::size_t k = 0; k < 3; ++k) {
        const Pt a = loops[k];
        const Pt b = loops[(k + 1) % 3];
        const float dx = b.x - a.x;
        const float dy = b.y - a.y;
        const float l = std::sqrt(dx * dx + dy * dy);
        icon_ring(c, a.x, a.y, kR);
        icon_line(c, a.x + dx / l * (kR + 0.9f), a.y + dy / l * (kR + 0.9f), b.x - dx / l * (kR + 0.9f),
                  b.y - dy / l * (kR + 0.9f));
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace orvix_kit::icons::glyphs
