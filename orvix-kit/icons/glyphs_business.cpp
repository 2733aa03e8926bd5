#include <array>
#include <cmath>

#include "orvix-kit/icons/glyphs.hpp"

namespace orvix_kit::icons::glyphs {

bool paint_business(IconId id, const IconCanvas& c) {
  switch (id) {
    case 177:  // Activity
      icon_polyline(c, {{2.6f, 10.0f}, {6.0f, 10.0f}, {8.2f, 4.0f}, {11.8f, 16.0f}, {14.0f, 10.0f}, {17.4f, 10.0f}},
                    kOpen);
      return true;
    case 178:  // TrendingUp
      icon_polyline(c, {{2.6f, 14.6f}, {7.6f, 9.6f}, {10.8f, 12.8f}, {17.0f, 6.4f}}, kOpen);
      icon_polyline(c, {{12.8f, 6.0f}, {17.2f, 6.0f}, {17.2f, 10.4f}}, kOpen);
      return true;
    case 179:  // TrendingDown
      icon_polyline(c, {{2.6f, 5.4f}, {7.6f, 10.4f}, {10.8f, 7.2f}, {17.0f, 13.6f}}, kOpen);
      icon_polyline(c, {{12.8f, 14.0f}, {17.2f, 14.0f}, {17.2f, 9.6f}}, kOpen);
      return true;
    case 180:  // BarChart
      icon_polyline(c, {{3.0f, 3.0f}, {3.0f, 17.0f}, {17.0f, 17.0f}}, kOpen);
      icon_line(c, 7.4f, 10.6f, 7.4f, 14.0f);
      icon_line(c, 11.2f, 5.6f, 11.2f, 14.0f);
      icon_line(c, 15.0f, 8.4f, 15.0f, 14.0f);
      return true;
    case 181:  // LineChart
      icon_polyline(c, {{3.0f, 3.0f}, {3.0f, 17.0f}, {17.0f, 17.0f}}, kOpen);
      icon_polyline(c, {{6.4f, 13.0f}, {9.6f, 8.8f}, {12.4f, 11.2f}, {16.4f, 5.6f}}, kOpen);
      return true;
    case 182: {  // PieChart
      // A disc outline missing its upper right quarter, and that quarter
      // pulled out.
      std::array<Pt, 15> p;
      p[0] = {9.2f, 10.8f};
      for (std::size_t k = 0; k < 14; ++k) {
        const float a = static_cast<float>(k) / 13.0f * 1.5f * kPi;
        p[k + 1] = {9.2f + 6.6f * std::cos(a), 10.8f + 6.6f * std::sin(a)};
      }
      icon_polygon(c, p, 0.45f);
      std::array<Pt, 9> q;
      q[0] = {10.8f, 9.2f};
      for (std::size_t k = 0; k < 8; ++k) {
        const float a = -kPi / 2.0f + static_cast<float>(k) / 7.0f * kPi / 2.0f;
        q[k + 1] = {10.8f + 6.2f * std::cos(a), 9.2f + 6.2f * std::sin(a)};
      }
      icon_polygon(c, q, 0.45f);
      return true;
    }
    case 183:  // Gauge
      icon_arc(c, 18, 10.0f, 13.0f, 7.4f, kPi, 2.0f * kPi);
      icon_line(c, 2.6f, 13.0f, 17.4f, 13.0f);
      for (int k = 1; k < 4; ++k) {
        const float a = kPi + static_cast<float>(k) * kPi / 4.0f;
        icon_line(c, 10.0f + 5.0f * std::cos(a), 13.0f + 5.0f * std::sin(a), 10.0f + 6.0f * std::cos(a),
                  13.0f + 6.0f * std::sin(a));
      }
      icon_line(c, 10.0f, 13.0f, 13.4f, 8.2f);
      icon_dot(c, 10.0f, 13.0f, 1.4f);
      return true;
    case 184:  // Percent
      icon_line(c, 15.6f, 4.4f, 4.4f, 15.6f);
      icon_ring(c, 6.0f, 6.0f, 2.2f);
      icon_ring(c, 14.0f, 14.0f, 2.2f);
      return true;
    case 185:  // Dollar
      icon_line(c, 10.0f, 2.6f, 10.0f, 17.4f);
      icon_polyline(c,
                    {{14.2f, 5.6f},
                     {8.2f, 5.6f},
                     {6.0f, 7.8f},
                     {8.2f, 10.0f},
                     {11.8f, 10.0f},
                     {14.0f, 12.2f},
                     {11.8f, 14.4f},
                     {5.8f, 14.4f}},
                    1.6f);
      return true;
    case 186:  // Coins
      // A coin in front, and the rim of one behind it to the lower right.
      icon_ring(c, 7.6f, 7.6f, 4.6f);
      icon_arc(c, 14, 12.4f, 12.4f, 4.6f, -kPi * 0.45f, kPi * 0.95f);
      icon_line(c, 7.6f, 5.8f, 7.6f, 9.4f);
      return true;
    case 187:  // CreditCard
      icon_rect_inner_stroke(c, 2.4f, 4.4f, 17.6f, 15.6f, 2.0f);
      icon_line(c, 2.8f, 8.0f, 17.2f, 8.0f, 1.8f);
      icon_line(c, 5.4f, 12.4f, 8.4f, 12.4f);
      return true;
    case 188:  // Receipt
      icon_polygon(c,
                   {{4.6f, 2.8f},
                    {15.4f, 2.8f},
                    {15.4f, 17.2f},
                    {13.6f, 16.0f},
                    {11.8f, 17.2f},
                    {10.0f, 16.0f},
                    {8.2f, 17.2f},
                    {6.4f, 16.0f},
                    {4.6f, 17.2f}},
                   0.45f);
      icon_line(c, 7.4f, 6.8f, 12.6f, 6.8f);
      icon_line(c, 7.4f, 9.8f, 12.6f, 9.8f);
      icon_line(c, 7.4f, 12.8f, 10.6f, 12.8f);
      return true;
    case 189:  // Wallet
      icon_polyline(c, {{14.6f, 5.6f}, {14.6f, 3.4f}, {4.6f, 3.4f}, {2.8f, 5.6f}}, 1.0f);
      icon_rect_inner_stroke(c, 2.8f, 5.6f, 17.2f, 16.6f, 2.0f);
      icon_dot(c, 13.8f, 11.2f, 1.0f);
      return true;
    case 190:  // Calculator
      icon_rect_inner_stroke(c, 4.0f, 2.6f, 16.0f, 17.4f, 2.0f);
      icon_rect_inner_stroke(c, 6.4f, 5.0f, 13.6f, 8.4f, 0.6f);
      for (int r = 0; r < 2; ++r) {
        for (int k = 0; k < 3; ++k) {
          icon_dot(c, 7.2f + 2.8f * static_cast<float>(k), 11.4f + 3.2f * static_cast<float>(r), 0.85f);
        }
      }
      return true;
    case 191:  // Scale
      // Post, foot and beam; from each end of the beam two strings to a pan.
      icon_line(c, 10.0f, 3.4f, 10.0f, 16.6f);
      icon_line(c, 6.4f, 16.6f, 13.6f, 16.6f);
      icon_line(c, 4.4f, 5.6f, 15.6f, 5.6f);
      for (const float x : {4.4f, 15.6f}) {
        icon_polyline(c, {{x - 1.8f, 10.8f}, {x, 5.8f}, {x + 1.8f, 10.8f}}, kOpen);
        icon_arc(c, 10, x, 10.8f, 1.8f, 0.0f, kPi);
      }
      return true;
    case 192:  // Briefcase
      icon_rect_inner_stroke(c, 2.6f, 6.0f, 17.4f, 16.6f, 2.0f);
      icon_polyline(c, {{7.2f, 6.0f}, {7.2f, 3.4f}, {12.8f, 3.4f}, {12.8f, 6.0f}}, kOpen);
      icon_line(c, 3.0f, 10.8f, 17.0f, 10.8f);
      return true;
    case 193:  // Package
      icon_polygon(c, {{10.0f, 2.6f}, {16.6f, 6.0f}, {16.6f, 14.0f}, {10.0f, 17.4f}, {3.4f, 14.0f}, {3.4f, 6.0f}},
                   0.8f);
      icon_polyline(c, {{3.6f, 6.1f}, {10.0f, 9.4f}, {16.4f, 6.1f}}, kOpen);
      icon_line(c, 10.0f, 9.4f, 10.0f, 17.0f);
      icon_line(c, 6.8f, 4.3f, 13.2f, 7.7f);
      return true;
    case 194:  // ShoppingBag
      icon_polygon(c, {{4.6f, 5.6f}, {15.4f, 5.6f}, {16.4f, 17.0f}, {3.6f, 17.0f}}, 1.2f);
      icon_arc(c, 10, 10.0f, 8.8f, 2.6f, 0.0f, kPi);
      return true;
    default: return false;
  }
}

}  // namespace orvix_kit::icons::glyphs
