#include <cmath>

#include "orvix-kit/icons/glyphs.hpp"

namespace orvix_kit::icons::glyphs {

void page(const IconCanvas& c) {
  icon_polygon(c, {{4.5f, 2.8f}, {11.8f, 2.8f}, {15.5f, 6.5f}, {15.5f, 17.2f}, {4.5f, 17.2f}}, 1.3f);
  icon_polyline(c, {{11.6f, 3.0f}, {11.6f, 6.7f}, {15.3f, 6.7f}}, 0.8f);
}

void folder(const IconCanvas& c) {
  icon_polygon(c, {{2.8f, 4.2f}, {8.0f, 4.2f}, {9.8f, 6.2f}, {17.2f, 6.2f}, {17.2f, 16.2f}, {2.8f, 16.2f}}, 1.4f);
}

void magnifier(const IconCanvas& c, float r) {
  icon_ring(c, 8.6f, 8.6f, r);
  // The handle starts just off the rim: (12.3, 12.3) for the lens of 5.1.
  const float e = 12.3f + (r - 5.1f) * 0.70710678f;
  icon_line(c, e, e, 17.0f, 17.0f);
}

void shield(const IconCanvas& c) {
  icon_polygon(c,
               {{10.0f, 2.8f},
                {16.2f, 5.0f},
                {16.2f, 10.2f},
                {14.4f, 14.4f},
                {10.0f, 17.2f},
                {5.6f, 14.4f},
                {3.8f, 10.2f},
                {3.8f, 5.0f}},
               1.2f);
}

void speaker_body(const IconCanvas& c) {
  icon_polygon(c, {{3.5f, 8.0f}, {6.8f, 8.0f}, {11.0f, 4.5f}, {11.0f, 15.5f}, {6.8f, 12.0f}, {3.5f, 12.0f}}, 0.45f);
}

void clipboard_board(const IconCanvas& c) {
  icon_polyline(c, {{7.2f, 4.4f}, {5.0f, 4.4f}, {5.0f, 17.2f}, {15.0f, 17.2f}, {15.0f, 4.4f}, {12.8f, 4.4f}}, kOpen);
  icon_rect_inner_stroke(c, 7.2f, 2.8f, 12.8f, 6.0f, 1.0f);
}

void badge_ring(const IconCanvas& c) { icon_ring(c, 10.0f, 10.0f, 7.2f); }

void strike(const IconCanvas& c) { icon_line(c, 3.4f, 3.4f, 16.6f, 16.6f); }

void chevron(const IconCanvas& c, float x, float y, float dx, float dy, float depth, float half) {
  // Perpendicular of the pointing axis.
  const float px = -dy;
  const float py = dx;
  icon_polyline(c,
                {{x - dx * depth + px * half, y - dy * depth + py * half},
                 {x, y},
                 {x - dx * depth - px * half, y - dy * depth - py * half}},
                kOpen);
}

void arrow(const IconCanvas& c, float x1, float y1, float x2, float y2, float head) {
  icon_line(c, x1, y1, x2, y2);
  const float dx = x2 - x1;
  const float dy = y2 - y1;
  const float l = std::sqrt(dx * dx + dy * dy);
  chevron(c, x2, y2, dx / l, dy / l, head, head);
}

void plus_mark(const IconCanvas& c, float cx, float cy, float half) {
  icon_line(c, cx - half, cy, cx + half, cy);
  icon_line(c, cx, cy - half, cx, cy + half);
}

void check_mark(const IconCanvas& c, float cx, float cy, float half) {
  const float k = half / 6.0f;
  icon_polyline(c, {{cx - 6.0f * k, cy + 0.2f * k}, {cx - 2.0f * k, cy + 4.2f * k}, {cx + 6.0f * k, cy - 4.0f * k}},
                kOpen);
}

void frame(const IconCanvas& c) { icon_rect_inner_stroke(c, 2.8f, 3.6f, 17.2f, 16.4f, 2.0f); }

void repeat_loop(const IconCanvas& c) {
  icon_polyline(c, {{3.6f, 10.6f}, {3.6f, 6.4f}, {16.0f, 6.4f}}, 1.2f);
  chevron(c, 16.2f, 6.4f, 1.0f, 0.0f, 2.4f, 2.4f);
  icon_polyline(c, {{16.4f, 9.4f}, {16.4f, 13.6f}, {4.0f, 13.6f}}, 1.2f);
  chevron(c, 3.8f, 13.6f, -1.0f, 0.0f, 2.4f, 2.4f);
}

void person(const IconCanvas& c, float x, float y, float k) {
  icon_ring(c, x, y, 3.0f * k);
  icon_arc(c, 12, x, y + 9.6f * k, 5.6f * k, kPi * 1.08f, kPi * 1.92f);
}

}  // namespace orvix_kit::icons::glyphs
