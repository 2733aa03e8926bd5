#include <array>
#include <cmath>

#include "orvix-kit/icons/glyphs.hpp"

namespace orvix_kit::icons::glyphs {
namespace {

void gear(const IconCanvas& c) {
  std::array<Pt, 32> p;
  constexpr std::array<float, 4> kAngle{-0.215f, -0.145f, 0.145f, 0.215f};
  constexpr std::array<float, 4> kDistance{5.45f, 7.35f, 7.35f, 5.45f};
  for (std::size_t e = 0; e < 8; ++e) {
    const float phi = static_cast<float>(e) * kPi / 4.0f;
    for (std::size_t j = 0; j < 4; ++j) {
      const float a = phi + kAngle[j];
      p[e * 4 + j] = {10.0f + kDistance[j] * std::cos(a), 10.0f + kDistance[j] * std::sin(a)};
    }
  }
  icon_polygon(c, p, 0.42f);
  icon_ring(c, 10.0f, 10.0f, 2.4f);
}

}  // namespace

bool paint_devices(IconId id, const IconCanvas& c) {
  switch (id) {
    case 195:  // Settings
      gear(c);
      return true;
    case 196:  // Globe
      badge_ring(c);
      icon_line(c, 2.8f, 10.0f, 17.2f, 10.0f);
      icon_ellipse(c, 18, 10.0f, 10.0f, 3.4f, 7.2f);
      return true;
    case 197:  // Clock
      badge_ring(c);
      icon_polyline(c, {{10.0f, 5.8f}, {10.0f, 10.0f}, {12.8f, 11.8f}}, kOpen);
      return true;
    case 198:  // Timer
      icon_ring(c, 10.0f, 11.2f, 6.2f);
      icon_line(c, 8.0f, 2.8f, 12.0f, 2.8f);
      icon_line(c, 10.0f, 11.2f, 10.0f, 7.6f);
      icon_line(c, 15.0f, 5.0f, 16.2f, 6.2f);
      return true;
    case 199:  // Calendar
      icon_rect_inner_stroke(c, 3.0f, 4.2f, 17.0f, 17.0f, 2.0f);
      icon_line(c, 3.4f, 8.4f, 16.6f, 8.4f);
      icon_line(c, 6.8f, 2.8f, 6.8f, 5.6f);
      icon_line(c, 13.2f, 2.8f, 13.2f, 5.6f);
      return true;
    case 200:  // Sun
      icon_ring(c, 10.0f, 10.0f, 3.2f);
      for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * kPi / 4.0f;
        const float cs = std::cos(a);
        const float sn = std::sin(a);
        icon_line(c, 10.0f + 5.4f * cs, 10.0f + 5.4f * sn, 10.0f + 7.0f * cs, 10.0f + 7.0f * sn);
      }
      return true;
    case 201:  // Moon
      // The outer rim from the top round the left to the right, and the
      // inner bite back to the top.
      icon_arc(c, 18, 10.0f, 10.0f, 7.0f, -kPi / 2.0f, -kPi / 2.0f - 1.55f * kPi);
      icon_arc(c, 12, 12.4f, 6.6f, 5.0f, 0.74f, kPi * 1.02f);
      return true;
    case 202:  // Monitor
      icon_rect_inner_stroke(c, 2.4f, 3.4f, 17.6f, 13.6f, 2.0f);
      icon_line(c, 10.0f, 13.8f, 10.0f, 16.6f);
      icon_line(c, 6.6f, 16.6f, 13.4f, 16.6f);
      return true;
    case 203:  // Laptop
      icon_rect_inner_stroke(c, 4.2f, 4.2f, 15.8f, 12.6f, 1.4f);
      icon_polyline(c, {{2.2f, 15.6f}, {3.0f, 14.4f}, {17.0f, 14.4f}, {17.8f, 15.6f}}, kOpen);
      return true;
    case 204:  // Smartphone
      icon_rect_inner_stroke(c, 5.6f, 2.4f, 14.4f, 17.6f, 2.0f);
      icon_line(c, 9.0f, 15.0f, 11.0f, 15.0f);
      return true;
    case 205:  // Keyboard
      icon_rect_inner_stroke(c, 2.2f, 5.0f, 17.8f, 15.0f, 2.0f);
      for (int k = 0; k < 4; ++k) {
        const float x = 5.6f + 2.9f * static_cast<float>(k);
        icon_dot(c, x, 8.2f, 0.7f);
        icon_dot(c, x, 10.4f, 0.7f);
      }
      icon_line(c, 7.0f, 12.6f, 13.0f, 12.6f);
      return true;
    case 206:  // Printer
      icon_polyline(c, {{5.8f, 7.0f}, {5.8f, 3.0f}, {14.2f, 3.0f}, {14.2f, 7.0f}}, kOpen);
      icon_polyline(c, {{5.4f, 14.0f}, {2.8f, 14.0f}, {2.8f, 7.2f}, {17.2f, 7.2f}, {17.2f, 14.0f}, {14.6f, 14.0f}},
                    1.2f);
      icon_rect_inner_stroke(c, 5.8f, 11.0f, 14.2f, 17.2f, 0.6f);
      return true;
    case 207:  // Cloud
      icon_cloud(c, false, 12.0f);
      return true;
    case 208:  // CloudUpload
      icon_cloud(c, true, 11.0f);
      icon_line(c, 10.0f, 17.2f, 10.0f, 10.2f);
      icon_polyline(c, {{7.5f, 12.6f}, {10.0f, 10.0f}, {12.5f, 12.6f}}, kOpen);
      return true;
    case 209:  // CloudDownload
      icon_cloud(c, true, 11.0f);
      icon_line(c, 10.0f, 10.0f, 10.0f, 17.0f);
      icon_polyline(c, {{7.5f, 14.6f}, {10.0f, 17.2f}, {12.5f, 14.6f}}, kOpen);
      return true;
    case 210:  // Zap
      icon_polygon(c, {{11.4f, 2.6f}, {4.2f, 11.4f}, {9.6f, 11.4f}, {8.6f, 17.4f}, {15.8f, 8.6f}, {10.4f, 8.6f}},
                   0.45f);
      return true;
    case 211:  // Power
      icon_arc(c, 18, 10.0f, 10.8f, 6.4f, -kPi / 2.0f + 0.75f, 1.5f * kPi - 0.75f);
      icon_line(c, 10.0f, 2.6f, 10.0f, 9.6f);
      return true;
    case 212:  // Battery
      icon_rect_inner_stroke(c, 2.4f, 5.8f, 15.6f, 14.2f, 2.0f);
      icon_line(c, 17.2f, 8.6f, 17.2f, 11.4f, 1.6f);
      icon_rect_fill(c, 4.8f, 8.2f, 10.6f, 11.8f, 0.6f);
      return true;
    default: return false;
  }
}

}  // namespace orvix_kit::icons::glyphs
