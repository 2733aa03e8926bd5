/*
 * Draws the arrows, chevrons, window controls and other navigation icons, ids 0 to 29, through one
 * switch that returns true after drawing and false for other ids. Most cases are calls to shared
 * chevron, arrow, line and dot helpers with fixed coordinates. Opposite icons are usually the same
 * figure mirrored or turned about (10, 10), so a change to one has to be carried over to its
 * partner by replacing a coordinate v with 20 - v.
 */
#include "orvix-kit/icons/glyphs.hpp"

namespace orvix_kit::icons::glyphs {

bool paint_navigation(IconId id, const IconCanvas& c) {
  switch (id) {
    case 0:  // Home
      // The roof is a separate path that overhangs the walls by 2 units on each side. At x 5 it
      // passes y 7.43, so the walls starting at y 8.0 tuck in just below it.
      icon_polyline(c, {{3.0f, 9.2f}, {10.0f, 3.0f}, {17.0f, 9.2f}}, kOpen);
      // Walls and doorway are one path: it dips inwards at x 8.6 and 11.4 to trace the door, and
      // stays open at the top under the roof.
      icon_polyline(c,
                    {{5.0f, 8.0f},
                     {5.0f, 16.8f},
                     {8.6f, 16.8f},
                     {8.6f, 12.0f},
                     {11.4f, 12.0f},
                     {11.4f, 16.8f},
                     {15.0f, 16.8f},
                     {15.0f, 8.0f}},
                    kOpen);
      return true;
    case 1:  // Search
      magnifier(c, 5.1f);
      return true;
    // The first pair of numbers is the tip and the second the direction it points in. The tip is
    // set off centre, at 7.4 here and 12.6 for the opposite one, so that the arms trailing behind
    // it bring the whole figure back to the middle.
    case 2: chevron(c, 7.4f, 10.0f, -1.0f, 0.0f, 5.0f, 5.0f); return true;  // ChevronLeft
    case 3: chevron(c, 12.6f, 10.0f, 1.0f, 0.0f, 5.0f, 5.0f); return true;  // ChevronRight
    case 4: chevron(c, 10.0f, 7.4f, 0.0f, -1.0f, 5.0f, 5.0f); return true;  // ChevronUp
    case 5: chevron(c, 10.0f, 12.6f, 0.0f, 1.0f, 5.0f, 5.0f); return true;  // ChevronDown
    case 6:                                                                 // ChevronsLeft
      chevron(c, 4.6f, 10.0f, -1.0f, 0.0f, 4.6f, 4.6f);
      chevron(c, 10.4f, 10.0f, -1.0f, 0.0f, 4.6f, 4.6f);
      return true;
    case 7:  // ChevronsRight
      chevron(c, 9.6f, 10.0f, 1.0f, 0.0f, 4.6f, 4.6f);
      chevron(c, 15.4f, 10.0f, 1.0f, 0.0f, 4.6f, 4.6f);
      return true;
    case 8:  // ChevronsUpDown
      chevron(c, 10.0f, 3.6f, 0.0f, -1.0f, 3.6f, 4.0f);
      chevron(c, 10.0f, 16.4f, 0.0f, 1.0f, 3.6f, 4.0f);
      return true;
    // The tail comes first and the tip second, so opposite arrows differ just in the order of the
    // same two end points, 3.6 and 16.4.
    case 9: arrow(c, 16.4f, 10.0f, 3.6f, 10.0f, 5.0f); return true;   // ArrowLeft
    case 10: arrow(c, 3.6f, 10.0f, 16.4f, 10.0f, 5.0f); return true;  // ArrowRight
    case 11: arrow(c, 10.0f, 16.4f, 10.0f, 3.6f, 5.0f); return true;  // ArrowUp
    case 12: arrow(c, 10.0f, 3.6f, 10.0f, 16.4f, 5.0f); return true;  // ArrowDown
    case 13:                                                          // ArrowUpRight
      icon_line(c, 5.0f, 15.0f, 15.0f, 5.0f);
      // The head's corner is the end of the shaft, (15, 5), and its arms run 8.4 units along the
      // axes.
      icon_polyline(c, {{6.6f, 5.0f}, {15.0f, 5.0f}, {15.0f, 13.4f}}, kOpen);
      return true;
    case 14:  // ArrowDownLeft
      icon_line(c, 15.0f, 5.0f, 5.0f, 15.0f);
      icon_polyline(c, {{5.0f, 6.6f}, {5.0f, 15.0f}, {13.4f, 15.0f}}, kOpen);
      return true;
    case 15:  // CornerDownRight
      // The bend is cut by two extra points, (5.4, 12.2) and (7.6, 13.2), rather than being a
      // single sharp corner. CornerUpLeft is this path turned by half a circle.
      icon_polyline(c, {{5.0f, 3.4f}, {5.0f, 9.8f}, {5.4f, 12.2f}, {7.6f, 13.2f}, {16.0f, 13.2f}}, 1.2f);
      chevron(c, 16.0f, 13.2f, 1.0f, 0.0f, 3.8f, 3.8f);
      return true;
    case 16:  // CornerUpLeft
      icon_polyline(c, {{15.0f, 16.6f}, {15.0f, 10.2f}, {14.6f, 7.8f}, {12.4f, 6.8f}, {4.0f, 6.8f}}, 1.2f);
      chevron(c, 4.0f, 6.8f, -1.0f, 0.0f, 3.8f, 3.8f);
      return true;
    case 17:  // ExternalLink
      // The box is left open from (9, 4.2) round to (15.8, 11), so the arrow can leave through its
      // upper right corner.
      icon_polyline(c, {{9.0f, 4.2f}, {4.2f, 4.2f}, {4.2f, 15.8f}, {15.8f, 15.8f}, {15.8f, 11.0f}}, 1.2f);
      icon_line(c, 9.4f, 10.6f, 16.4f, 3.6f);
      icon_polyline(c, {{11.8f, 3.6f}, {16.4f, 3.6f}, {16.4f, 8.2f}}, kOpen);
      return true;
    case 18:  // MoreHorizontal
      icon_dot(c, 4.6f, 10.0f, 1.4f);
      icon_dot(c, 10.0f, 10.0f, 1.4f);
      icon_dot(c, 15.4f, 10.0f, 1.4f);
      return true;
    case 19:  // MoreVertical
      icon_dot(c, 10.0f, 4.6f, 1.4f);
      icon_dot(c, 10.0f, 10.0f, 1.4f);
      icon_dot(c, 10.0f, 15.4f, 1.4f);
      return true;
    case 20:  // Move
      icon_line(c, 10.0f, 2.8f, 10.0f, 17.2f);
      icon_line(c, 2.8f, 10.0f, 17.2f, 10.0f);
      // Each tip sits exactly on the end of a line, so the shaft and its head stay joined.
      chevron(c, 10.0f, 2.8f, 0.0f, -1.0f, 2.4f, 2.4f);
      chevron(c, 10.0f, 17.2f, 0.0f, 1.0f, 2.4f, 2.4f);
      chevron(c, 2.8f, 10.0f, -1.0f, 0.0f, 2.4f, 2.4f);
      chevron(c, 17.2f, 10.0f, 1.0f, 0.0f, 2.4f, 2.4f);
      return true;
    case 21:  // GripVertical
      for (int r = 0; r < 3; ++r) {
        // Rows at y 5, 10 and 15, with columns 2.4 to either side of x 10. GripHorizontal
        // exchanges x and y.
        icon_dot(c, 7.6f, 5.0f + 5.0f * static_cast<float>(r), 1.3f);
        icon_dot(c, 12.4f, 5.0f + 5.0f * static_cast<float>(r), 1.3f);
      }
      return true;
    case 22:  // GripHorizontal
      for (int r = 0; r < 3; ++r) {
        icon_dot(c, 5.0f + 5.0f * static_cast<float>(r), 7.6f, 1.3f);
        icon_dot(c, 5.0f + 5.0f * static_cast<float>(r), 12.4f, 1.3f);
      }
      return true;
    case 23:  // Expand
      icon_line(c, 11.6f, 8.4f, 16.4f, 3.6f);
      icon_polyline(c, {{11.6f, 3.6f}, {16.4f, 3.6f}, {16.4f, 8.4f}}, kOpen);
      icon_line(c, 8.4f, 11.6f, 3.6f, 16.4f);
      icon_polyline(c, {{3.6f, 11.6f}, {3.6f, 16.4f}, {8.4f, 16.4f}}, kOpen);
      return true;
    case 24:  // Shrink
      // Nearly the same diagonals as Expand, but the head's corner is at the inner end, (11.4,
      // 8.6), so the arrows point towards the centre.
      icon_line(c, 11.4f, 8.6f, 16.4f, 3.6f);
      icon_polyline(c, {{11.4f, 4.0f}, {11.4f, 8.6f}, {16.0f, 8.6f}}, kOpen);
      icon_line(c, 8.6f, 11.4f, 3.6f, 16.4f);
      icon_polyline(c, {{4.0f, 11.4f}, {8.6f, 11.4f}, {8.6f, 16.0f}}, kOpen);
      return true;
    case 25:  // Fullscreen
      icon_polyline(c, {{3.2f, 7.4f}, {3.2f, 3.2f}, {7.4f, 3.2f}}, kOpen);
      icon_polyline(c, {{12.6f, 3.2f}, {16.8f, 3.2f}, {16.8f, 7.4f}}, kOpen);
      icon_polyline(c, {{16.8f, 12.6f}, {16.8f, 16.8f}, {12.6f, 16.8f}}, kOpen);
      icon_polyline(c, {{7.4f, 16.8f}, {3.2f, 16.8f}, {3.2f, 12.6f}}, kOpen);
      return true;
    case 26:  // Restore
      // Only the visible part of the rear window is drawn. Its ends stop 0.8 short of the front
      // one, at y 5.8 against 6.6 and x 14.2 against 13.4, so the windows read as overlapping.
      icon_polyline(c, {{7.2f, 5.8f}, {7.2f, 3.2f}, {16.8f, 3.2f}, {16.8f, 12.8f}, {14.2f, 12.8f}}, 1.0f);
      icon_rect_inner_stroke(c, 3.2f, 6.6f, 13.4f, 16.8f, 1.6f);
      return true;
    case 27:  // LogIn
      icon_polyline(c, {{11.6f, 3.2f}, {16.8f, 3.2f}, {16.8f, 16.8f}, {11.6f, 16.8f}}, 1.2f);
      arrow(c, 3.2f, 10.0f, 12.4f, 10.0f, 3.4f);
      return true;
    case 28:  // LogOut
      // The doorway is mirrored from LogIn but the arrow still points right, so here it leads out
      // of the opening instead of into it.
      icon_polyline(c, {{8.4f, 3.2f}, {3.2f, 3.2f}, {3.2f, 16.8f}, {8.4f, 16.8f}}, 1.2f);
      arrow(c, 7.6f, 10.0f, 16.8f, 10.0f, 3.4f);
      return true;
    case 29:  // Compass
      badge_ring(c);
      // The needle's long axis joins (13.2, 6.8) and (6.8, 13.2), and its short axis crosses it at
      // the ring's centre, (10, 10).
      icon_polygon(c, {{13.2f, 6.8f}, {11.3f, 11.3f}, {6.8f, 13.2f}, {8.7f, 8.7f}}, 0.45f);
      return true;
    default: return false;
  }
}

}  // namespace orvix_kit::icons::glyphs
