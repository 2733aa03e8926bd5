/*
 * Draws the glyphs of ids 131 to 152 on the 20 x 20 design grid. paint_status picks a case by id,
 * and each case paints a few shapes through the canvas, which carries position, scale and colour,
 * so no state lasts between calls. Where glyphs share a frame, such as the ring, the shield or the
 * lock body, the frame is painted first and the mark after it. The result tells paint_icon whether
 * to stop or to ask the next group. Angles grow clockwise on screen because y runs downward, so π
 * to 2π is an upper half.
 */
#include <array>
#include <cmath>

#include "orvix-kit/icons/glyphs.hpp"

namespace orvix_kit::icons::glyphs {
namespace {

// The bar's round cap reaches 0.71 past bottom, so dot_y - dot_r must stay beyond that. In the
// warning triangle the bar ends at 12.1 + 0.71 = 12.81 and the dot starts at 14.3 - 0.85 = 13.45.
void exclamation(const IconCanvas& c, float top, float bottom, float dot_y, float dot_r) {
  icon_line(c, 10.0f, top, 10.0f, bottom);
  icon_dot(c, 10.0f, dot_y, dot_r);
}

void lock_body(const IconCanvas& c) { icon_rect_inner_stroke(c, 4.0f, 8.8f, 16.0f, 17.2f, 2.0f); }

// The eye's outline, a wide ellipse in two halves.
void eye_outline(const IconCanvas& c) {
  icon_ellipse_arc(c, 14, 10.0f, 10.0f, 7.6f, 5.2f, kPi, 2.0f * kPi);
  icon_ellipse_arc(c, 14, 10.0f, 10.0f, 7.6f, 5.2f, 0.0f, kPi);
}

}  // namespace

bool paint_status(IconId id, const IconCanvas& c) {
  switch (id) {
    case 131:  // Check
      icon_polyline(c, {{4.0f, 10.2f}, {8.0f, 14.2f}, {16.0f, 6.0f}}, kOpen);
      return true;
    case 132:  // Info
      badge_ring(c);
      icon_line(c, 10.0f, 9.2f, 10.0f, 13.6f);
      icon_dot(c, 10.0f, 6.6f, 0.9f);
      return true;
    case 133:  // Warning
      icon_polygon(c, {{10.0f, 2.9f}, {17.5f, 16.3f}, {2.5f, 16.3f}}, 1.45f);
      exclamation(c, 8.2f, 12.1f, 14.3f, 0.85f);
      return true;
    case 134:  // AlertCircle
      badge_ring(c);
      exclamation(c, 6.4f, 10.6f, 13.4f, 0.9f);
      return true;
    case 135:  // Eye
      eye_outline(c);
      icon_ring(c, 10.0f, 10.0f, 2.4f);
      return true;
    case 136: {  // EyeOff
      // Outline and pupil broken where the diagonal crosses them.
      constexpr float kCross = 0.97f;  // the outline's angle at the crossing
      constexpr float kGap = 0.38f;
      // The diagonal x = y meets the ellipse where tan a = 7.6 / 5.2, so a is 0.97, near (14.3,
      // 14.3), and again half a turn on at (5.7, 5.7). Each half is drawn as two arcs that stop
      // kGap short of that angle.
      icon_ellipse_arc(c, 8, 10.0f, 10.0f, 7.6f, 5.2f, kPi, kPi + kCross - kGap);
      icon_ellipse_arc(c, 10, 10.0f, 10.0f, 7.6f, 5.2f, kPi + kCross + kGap, 2.0f * kPi);
      icon_ellipse_arc(c, 8, 10.0f, 10.0f, 7.6f, 5.2f, 0.0f, kCross - kGap);
      icon_ellipse_arc(c, 10, 10.0f, 10.0f, 7.6f, 5.2f, kCross + kGap, kPi);
      // The smaller pupil needs a wider angle for a similar gap: 0.87 at radius 2.4 is about 2.1
      // units along the curve, against some 2.6 for the outline.
      icon_arc(c, 8, 10.0f, 10.0f, 2.4f, kPi / 4.0f + 0.87f, 1.25f * kPi - 0.87f);
      icon_arc(c, 8, 10.0f, 10.0f, 2.4f, 1.25f * kPi + 0.87f, 2.25f * kPi - 0.87f);
      strike(c);
      return true;
    }
    case 137:  // Lock
      lock_body(c);
      // The shackle's ends, at x 6.4 and 13.6, stand on the body's top edge at y 8.8.
      icon_arc(c, 12, 10.0f, 8.8f, 3.6f, kPi, 2.0f * kPi);
      icon_dot(c, 10.0f, 13.0f, 0.9f);
      return true;
    case 138:  // Unlock
      lock_body(c);
      // The shackle is raised by 2.4; the line below joins its left end to the body, while the
      // right end stops short and hangs free.
      icon_arc(c, 12, 10.0f, 6.4f, 3.6f, kPi, 1.95f * kPi);
      icon_line(c, 6.4f, 6.4f, 6.4f, 8.8f);
      icon_dot(c, 10.0f, 13.0f, 0.9f);
      return true;
    case 139:  // CheckCircle
      badge_ring(c);
      icon_polyline(c, {{6.6f, 10.2f}, {9.0f, 12.6f}, {13.6f, 7.8f}}, kOpen);
      return true;
    case 140:  // XCircle
      badge_ring(c);
      icon_line(c, 7.4f, 7.4f, 12.6f, 12.6f);
      icon_line(c, 12.6f, 7.4f, 7.4f, 12.6f);
      return true;
    case 141:  // HelpCircle
      badge_ring(c);
      icon_arc(c, 10, 10.0f, 7.8f, 2.2f, kPi * 1.05f, kPi * 2.25f);
      icon_line(c, 10.0f, 10.6f, 10.0f, 11.4f);
      icon_dot(c, 10.0f, 13.8f, 0.9f);
      return true;
    case 142:  // MinusCircle
      badge_ring(c);
      icon_line(c, 6.6f, 10.0f, 13.4f, 10.0f);
      return true;
    case 143:  // PlusCircle
      badge_ring(c);
      plus_mark(c, 10.0f, 10.0f, 3.4f);
      return true;
    case 144:  // Ban
      badge_ring(c);
      icon_line(c, 4.9f, 4.9f, 15.1f, 15.1f);
      return true;
    case 145:  // Shield
      shield(c);
      return true;
    case 146:  // ShieldCheck
      shield(c);
      icon_polyline(c, {{7.2f, 10.0f}, {9.2f, 12.0f}, {12.9f, 8.2f}}, kOpen);
      return true;
    case 147:  // ShieldAlert
      shield(c);
      icon_line(c, 10.0f, 6.6f, 10.0f, 10.4f);
      icon_dot(c, 10.0f, 13.0f, 0.9f);
      return true;
    case 148:  // Key
      icon_ring(c, 6.8f, 13.2f, 3.4f);
      // The shaft starts on the ring, 3.4 from its centre, and both teeth start on the shaft's
      // line x + y = 20.
      icon_line(c, 9.2f, 10.8f, 16.4f, 3.6f);
      icon_line(c, 13.6f, 6.4f, 15.8f, 8.6f);
      icon_line(c, 15.4f, 4.6f, 17.0f, 6.2f);
      return true;
    case 149:  // Fingerprint
      // Ridges share one centre with radii 2.2 apart, which leaves 0.78 clear between strokes 1.42
      // wide.
      icon_arc(c, 14, 10.0f, 10.4f, 6.8f, kPi * 1.08f, kPi * 1.92f);
      icon_arc(c, 14, 10.0f, 10.4f, 4.6f, kPi * 0.95f, kPi * 2.1f);
      icon_arc(c, 12, 10.0f, 10.4f, 2.4f, kPi * 0.9f, kPi * 2.3f);
      icon_line(c, 10.0f, 10.4f, 10.0f, 16.8f);
      icon_arc(c, 10, 10.0f, 10.4f, 4.6f, kPi * 0.1f, kPi * 0.55f);
      icon_arc(c, 10, 10.0f, 10.4f, 6.8f, kPi * 0.05f, kPi * 0.3f);
      return true;
    case 150: {  // BadgeCheck
      // A seal of eight scallops: alternate points on an outer and inner
      // circle.
      std::array<Pt, 16> p;
      for (std::size_t k = 0; k < 16; ++k) {
        // Starting at -π/2 puts the first outer point at the top, (10, 2.6).
        const float a = static_cast<float>(k) * kPi / 8.0f - kPi / 2.0f;
        const float r = k % 2 == 0 ? 7.4f : 5.8f;
        p[k] = {10.0f + r * std::cos(a), 10.0f + r * std::sin(a)};
      }
      icon_polygon(c, p, 1.0f);
      icon_polyline(c, {{7.0f, 10.2f}, {9.0f, 12.2f}, {13.0f, 8.0f}}, kOpen);
      return true;
    }
    case 151:  // Loader
      for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * kPi / 4.0f;
        const float cs = std::cos(a);
        const float sn = std::sin(a);
        icon_line(c, 10.0f + 3.6f * cs, 10.0f + 3.6f * sn, 10.0f + 6.8f * cs, 10.0f + 6.8f * sn);
      }
      return true;
    case 152:  // Hourglass
      icon_line(c, 4.6f, 3.0f, 15.4f, 3.0f);
      icon_line(c, 4.6f, 17.0f, 15.4f, 17.0f);
      // Rounding pulls each side's corner back about 0.35 from the centre, yet the two strokes are
      // wide enough to overlap at the neck.
      icon_polyline(c, {{6.0f, 3.2f}, {6.0f, 5.6f}, {10.0f, 10.0f}, {6.0f, 14.4f}, {6.0f, 16.8f}}, 1.0f);
      icon_polyline(c, {{14.0f, 3.2f}, {14.0f, 5.6f}, {10.0f, 10.0f}, {14.0f, 14.4f}, {14.0f, 16.8f}}, 1.0f);
      return true;
    // Ids of other groups paint nothing here, and false sends paint_icon on to the next group.
    default: return false;
  }
}

}  // namespace orvix_kit::icons::glyphs
