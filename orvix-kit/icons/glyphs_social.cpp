/*
 * Draws the notification, people, messaging and reward icons, ids 213 to 229, through one switch
 * that returns true after drawing and false for other ids. Simple shapes are lists of fixed
 * points, while the star, flame and bulb compute theirs from angles in radians, with y growing
 * downwards. Computed outlines are gathered in a local array and passed on in one call, so the
 * order of the points decides the shape and every entry has to be filled first.
 */
#include <array>
#include <cmath>

#include "orvix-kit/icons/glyphs.hpp"

namespace orvix_kit::icons::glyphs {
namespace {

// The outline returns to its first point, (3.2, 14.6), so the last segment draws the rim. The
// clapper is a lower half circle hung 0.4 below it. BellOff copies these coordinates rather than
// calling this, so the two have to be edited together.
void bell_body(const IconCanvas& c) {
  icon_polyline(c,
                {{3.2f, 14.6f},
                 {5.0f, 12.4f},
                 {5.0f, 8.4f},
                 {7.0f, 4.6f},
                 {10.0f, 3.6f},
                 {13.0f, 4.6f},
                 {15.0f, 8.4f},
                 {15.0f, 12.4f},
                 {16.8f, 14.6f},
                 {3.2f, 14.6f}},
                1.2f);
  icon_arc(c, 8, 10.0f, 15.0f, 2.0f, 0.0f, kPi);
}

// A four-pointed star around (cx, cy) with arms of length r.
void sparkle(const IconCanvas& c, float cx, float cy, float r) {
  // The notches sit w away from the centre on both axes. With r = 6 around (8.6, 8.6), w is 1.68,
  // so the top tip is (8.6, 2.6) and the next notch (10.28, 6.92). A larger factor makes the star
  // fatter.
  const float w = r * 0.28f;
  icon_polygon(c,
               {{cx, cy - r},
                {cx + w, cy - w},
                {cx + r, cy},
                {cx + w, cy + w},
                {cx, cy + r},
                {cx - w, cy + w},
                {cx - r, cy},
                {cx - w, cy - w}},
               0.45f);
}

}  // namespace

bool paint_social(IconId id, const IconCanvas& c) {
  switch (id) {
    case 213:  // Bell
      bell_body(c);
      icon_line(c, 10.0f, 2.4f, 10.0f, 3.6f);
      return true;
    case 214:  // BellOff
      // Bell's outline broken where it comes within 1.84 of the diagonal:
      // the rim and left side, then the crown and right side.
      icon_polyline(c, {{12.0f, 14.6f}, {3.2f, 14.6f}, {5.0f, 12.4f}, {5.0f, 8.4f}, {5.28f, 7.88f}}, 1.2f);
      // The cut ends all lie where x and y differ by 2.6, for example (7.15, 4.55) and (15, 12.4),
      // since 2.6 / sqrt(2) is 1.84.
      icon_polyline(c, {{7.15f, 4.55f}, {10.0f, 3.6f}, {13.0f, 4.6f}, {15.0f, 8.4f}, {15.0f, 12.4f}}, 1.2f);
      // The clapper needs no gap: its nearest point to the diagonal, (12, 15), is still 2.12 away.
      icon_arc(c, 8, 10.0f, 15.0f, 2.0f, 0.0f, kPi);
      icon_line(c, 10.0f, 2.4f, 10.0f, 3.6f);
      strike(c);
      return true;
    case 215:  // Tag
      icon_polygon(c, {{3.0f, 3.0f}, {10.4f, 3.0f}, {17.0f, 9.6f}, {9.6f, 17.0f}, {3.0f, 10.4f}}, 1.2f);
      icon_dot(c, 6.8f, 6.8f, 1.1f);
      return true;
    case 216:  // Hash
      icon_line(c, 3.4f, 7.4f, 16.6f, 7.4f);
      icon_line(c, 3.4f, 12.6f, 16.6f, 12.6f);
      icon_line(c, 8.6f, 3.0f, 7.0f, 17.0f);
      icon_line(c, 13.0f, 3.0f, 11.4f, 17.0f);
      return true;
    case 217:  // SparklePlus
      sparkle(c, 8.6f, 8.6f, 6.0f);
      plus_mark(c, 15.2f, 15.2f, 2.0f);
      return true;
    case 218: {  // Star
      std::array<Pt, 10> p;
      for (std::size_t k = 0; k < 10; ++k) {
        // Ten points in 36 degree steps from straight up, alternating between tips at 7.6 and
        // notches at 3.3.
        const float a = -kPi / 2.0f + static_cast<float>(k) * kPi / 5.0f;
        const float r = k % 2 == 0 ? 7.6f : 3.3f;
        // The centre is lowered to y 10.6 because a five-pointed star reaches less far down than
        // up: the top tip is at y 3.0 and the feet near 16.75, which balances about the middle.
        p[k] = {10.0f + r * std::cos(a), 10.6f + r * std::sin(a)};
      }
      icon_polygon(c, p, 0.45f);
      return true;
    }
    case 219:  // Heart
      // Each half is two curves, from the dip at (10, 6.3) to the side at (3.4, 9.2) and on to the
      // bottom at (10, 16.3). The right half replaces each x by 20 - x, so the halves meet at both
      // ends.
      icon_bezier(c, 14, 10.0f, 6.3f, 7.6f, 2.8f, 2.4f, 4.4f, 3.4f, 9.2f);
      icon_bezier(c, 12, 3.4f, 9.2f, 4.2f, 12.6f, 8.2f, 14.8f, 10.0f, 16.3f);
      icon_bezier(c, 14, 10.0f, 6.3f, 12.4f, 2.8f, 17.6f, 4.4f, 16.6f, 9.2f);
      icon_bezier(c, 12, 16.6f, 9.2f, 15.8f, 12.6f, 11.8f, 14.8f, 10.0f, 16.3f);
      return true;
    case 220:  // User
      person(c, 10.0f, 6.6f, 1.15f);
      return true;
    case 221:  // Users
      person(c, 7.6f, 6.8f, 1.0f);
      // The second person shows just the right half of the head and an arc of shoulder, as if
      // standing behind the first.
      icon_arc(c, 8, 13.4f, 6.8f, 2.6f, -kPi / 2.0f, kPi / 2.0f);
      icon_arc(c, 8, 13.4f, 15.4f, 4.6f, kPi * 1.55f, kPi * 1.95f);
      return true;
    case 222:  // UserPlus
      person(c, 8.0f, 6.8f, 1.0f);
      plus_mark(c, 15.2f, 9.4f, 2.2f);
      return true;
    case 223:  // Mail
      icon_rect_inner_stroke(c, 2.6f, 4.4f, 17.4f, 15.6f, 2.0f);
      icon_polyline(c, {{3.6f, 6.0f}, {10.0f, 10.8f}, {16.4f, 6.0f}}, kOpen);
      return true;
    case 224:  // Send
      icon_polygon(c, {{17.0f, 3.0f}, {11.0f, 17.0f}, {8.8f, 11.2f}, {3.0f, 9.0f}}, 0.6f);
      // The fold runs from the notch along x + y = 20 and stops just short of the nose at (17, 3).
      icon_line(c, 8.8f, 11.2f, 16.6f, 3.4f);
      return true;
    case 225:  // Message
      icon_polygon(c,
                   {{4.6f, 3.6f},
                    {15.4f, 3.6f},
                    {17.0f, 5.2f},
                    {17.0f, 12.0f},
                    {15.4f, 13.6f},
                    {8.4f, 13.6f},
                    {4.6f, 16.8f},
                    {4.6f, 13.6f},
                    {3.0f, 12.0f},
                    {3.0f, 5.2f}},
                   0.8f);
      return true;
    case 226:  // Flag
      icon_line(c, 4.6f, 2.8f, 4.6f, 17.2f);
      // Open on the left, where the pole closes the shape. The lower edge repeats the upper one
      // 7.4 units down, so the cloth keeps an even height.
      icon_polyline(c,
                    {{4.8f, 3.6f},
                     {8.4f, 2.8f},
                     {11.6f, 4.2f},
                     {15.6f, 3.6f},
                     {15.6f, 11.0f},
                     {11.6f, 11.6f},
                     {8.4f, 10.2f},
                     {4.8f, 11.0f}},
                    1.0f);
      return true;
    case 227:  // Award
      icon_ring(c, 10.0f, 7.6f, 4.8f);
      // The ribbon starts about 4.88 from the ring's centre, practically on its edge at 4.8.
      icon_polyline(c, {{7.2f, 11.6f}, {6.2f, 17.2f}, {10.0f, 15.2f}, {13.8f, 17.2f}, {12.8f, 11.6f}}, kOpen);
      return true;
    case 228: {  // Flame
      // A round base rising on the left into a small lick and a notch, then
      // to the main tip leaning right; a small drop of flame inside.
      std::array<Pt, 18> p;
      // The base runs from the right, about (14.9, 11.2), through the bottom to (5.1, 11.2) on the
      // left. The fixed points then go on up the left side, and closing the polygon joins the last
      // one back to the first.
      for (std::size_t k = 0; k < 13; ++k) {
        const float a = -0.2f + static_cast<float>(k) / 12.0f * (kPi + 0.4f);
        p[k] = {10.0f + 5.0f * std::cos(a), 12.2f + 5.0f * std::sin(a)};
      }
      p[13] = {5.4f, 8.2f};
      p[14] = {7.0f, 5.4f};
      p[15] = {8.0f, 7.8f};
      p[16] = {10.4f, 2.6f};
      p[17] = {13.8f, 6.6f};
      icon_polygon(c, p, 1.0f);
      std::array<Pt, 10> q;
      // The same scheme at a smaller size: nine points round the bottom, then the tip as the
      // tenth.
      for (std::size_t k = 0; k < 9; ++k) {
        const float a = -0.35f + static_cast<float>(k) / 8.0f * (kPi + 0.7f);
        q[k] = {10.0f + 1.9f * std::cos(a), 14.2f + 1.9f * std::sin(a)};
      }
      q[9] = {10.0f, 10.4f};
      icon_polygon(c, q, 0.6f);
      return true;
    }
    case 229: {  // Lightbulb
      icon_arc(c, 18, 10.0f, 8.0f, 5.2f, kPi * 0.78f, kPi * 2.22f);
      const float a0 = kPi * 0.78f;
      // The glass ends at 2.22 pi, which is the same direction as 0.22 pi. The two sides therefore
      // start on the arc's ends, about (5.99, 11.31) and (14.01, 11.31), and narrow to the base.
      const float a1 = kPi * 0.22f;
      icon_line(c, 10.0f + 5.2f * std::cos(a0), 8.0f + 5.2f * std::sin(a0), 7.6f, 14.0f);
      icon_line(c, 10.0f + 5.2f * std::cos(a1), 8.0f + 5.2f * std::sin(a1), 12.4f, 14.0f);
      icon_line(c, 7.6f, 14.2f, 12.4f, 14.2f);
      icon_line(c, 8.2f, 16.8f, 11.8f, 16.8f);
      return true;
    }
    default: return false;
  }
}

}  // namespace orvix_kit::icons::glyphs
