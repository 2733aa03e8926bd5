/*
 * Draws the layout, list and view icons, ids 30 to 49, with one switch that returns true after
 * drawing and false for any other id. Many of the icons are a shared frame with dividers or marks
 * added inside it. The dividers carry their own end points, 3.8 to 16.2 down and 3.4 to 16.6
 * across, so they have to be kept in step with the frame by hand.
 */
#include <cmath>

#include "orvix-kit/icons/glyphs.hpp"

namespace orvix_kit::icons::glyphs {
namespace {

void pin(const IconCanvas& c) {
  // Symmetric about x 10, so the needle below starts at the middle of the plate's lower edge, y
  // 11.4.
  icon_polygon(c, {{7.6f, 3.0f}, {12.4f, 3.0f}, {11.6f, 8.2f}, {14.6f, 11.4f}, {5.4f, 11.4f}, {8.4f, 8.2f}}, 0.45f);
  icon_line(c, 10.0f, 11.4f, 10.0f, 17.0f);
}

}  // namespace

bool paint_layout(IconId id, const IconCanvas& c) {
  switch (id) {
    case 30:  // Grid
      // Four cells of 6 units with 2 units between them. The strokes lie inside the given
      // rectangles, so they do not eat into that gap.
      icon_rect_inner_stroke(c, 3.0f, 3.0f, 9.0f, 9.0f, 1.2f);
      icon_rect_inner_stroke(c, 11.0f, 3.0f, 17.0f, 9.0f, 1.2f);
      icon_rect_inner_stroke(c, 3.0f, 11.0f, 9.0f, 17.0f, 1.2f);
      icon_rect_inner_stroke(c, 11.0f, 11.0f, 17.0f, 17.0f, 1.2f);
      return true;
    case 31:  // SidebarLeft
      frame(c);
      icon_line(c, 7.6f, 3.8f, 7.6f, 16.2f);
      return true;
    case 32:  // SidebarRight
      frame(c);
      icon_line(c, 12.4f, 3.8f, 12.4f, 16.2f);
      return true;
    case 33:  // PanelTop
      frame(c);
      icon_line(c, 3.4f, 8.0f, 16.6f, 8.0f);
      return true;
    case 34:  // PanelBottom
      frame(c);
      icon_line(c, 3.4f, 12.0f, 16.6f, 12.0f);
      return true;
    case 35:  // ExpandHorizontal
      frame(c);
      icon_line(c, 10.0f, 3.8f, 10.0f, 16.2f);
      // Columns with a chevron in each half. The pair (-1, 0) or (1, 0) is the direction pointed
      // in, so both face outwards.
      chevron(c, 5.4f, 10.0f, -1.0f, 0.0f, 1.8f, 2.2f);
      chevron(c, 14.6f, 10.0f, 1.0f, 0.0f, 1.8f, 2.2f);
      return true;
    case 36:  // ExpandVertical
      frame(c);
      icon_line(c, 3.4f, 10.0f, 16.6f, 10.0f);
      chevron(c, 10.0f, 5.6f, 0.0f, -1.0f, 1.5f, 2.4f);
      chevron(c, 10.0f, 14.4f, 0.0f, 1.0f, 1.5f, 2.4f);
      return true;
    case 37:  // Columns
      frame(c);
      icon_line(c, 10.0f, 3.8f, 10.0f, 16.2f);
      return true;
    case 38:  // Rows
      frame(c);
      icon_line(c, 3.4f, 10.0f, 16.6f, 10.0f);
      return true;
    case 39:  // List
      for (int r = 0; r < 3; ++r) {
        const float y = 5.0f + 5.0f * static_cast<float>(r);
        icon_dot(c, 4.0f, y, 0.95f);
        icon_line(c, 7.4f, y, 16.6f, y);
      }
      return true;
    case 40:  // ListTree
      // The trunk ends at 14.6 because the last branch is at 4.6 + 5.0 * 2 = 14.6. A change to the
      // row count or spacing has to move this end too.
      icon_line(c, 4.6f, 3.4f, 4.6f, 14.6f);
      for (int r = 0; r < 3; ++r) {
        const float y = 4.6f + 5.0f * static_cast<float>(r);
        icon_polyline(c, {{4.6f, y}, {8.6f, y}}, kOpen);
        icon_line(c, 11.2f, y, 16.6f, y);
      }
      return true;
    case 41:  // Kanban
      frame(c);
      icon_line(c, 6.6f, 6.8f, 6.6f, 13.2f);
      icon_line(c, 10.0f, 6.8f, 10.0f, 10.6f);
      icon_line(c, 13.4f, 6.8f, 13.4f, 12.2f);
      return true;
    case 42:  // Table
      frame(c);
      icon_line(c, 3.4f, 7.8f, 16.6f, 7.8f);
      icon_line(c, 3.4f, 12.2f, 16.6f, 12.2f);
      // Starts at the header rule, y 7.8, so the header row stays undivided.
      icon_line(c, 8.0f, 7.8f, 8.0f, 16.2f);
      return true;
    case 43:  // Layers
      icon_polygon(c, {{10.0f, 3.0f}, {17.0f, 6.8f}, {10.0f, 10.6f}, {3.0f, 6.8f}}, 0.45f);
      // The lower sheets are open, showing only their front edges. They fall 3.8 over 7 units,
      // parallel to the top sheet's lower sides.
      icon_polyline(c, {{3.0f, 10.4f}, {10.0f, 14.2f}, {17.0f, 10.4f}}, kOpen);
      icon_polyline(c, {{3.0f, 13.6f}, {10.0f, 17.4f}, {17.0f, 13.6f}}, kOpen);
      return true;
    case 44:  // ZoomIn
      magnifier(c, 5.2f);
      plus_mark(c, 8.6f, 8.6f, 2.2f);
      return true;
    case 45:  // ZoomOut
      magnifier(c, 5.2f);
      // Centred on x 8.6 like the plus in ZoomIn, reaching 2.2 to each side.
      icon_line(c, 6.4f, 8.6f, 10.8f, 8.6f);
      return true;
    case 46:  // Crosshair
      icon_ring(c, 10.0f, 10.0f, 6.2f);
      // Each tick crosses the ring, whose edge is at 10 - 6.2 = 3.8, and stops at 6.4, leaving the
      // centre open.
      icon_line(c, 10.0f, 2.6f, 10.0f, 6.4f);
      icon_line(c, 10.0f, 13.6f, 10.0f, 17.4f);
      icon_line(c, 2.6f, 10.0f, 6.4f, 10.0f);
      icon_line(c, 13.6f, 10.0f, 17.4f, 10.0f);
      return true;
    case 47:  // Pin
      pin(c);
      return true;
    case 48:  // PinOff
      pin(c);
      strike(c);
      return true;
    case 49:  // AppWindow
      frame(c);
      icon_line(c, 3.4f, 7.6f, 16.6f, 7.6f);
      icon_dot(c, 5.4f, 5.6f, 0.7f);
      icon_dot(c, 7.4f, 5.6f, 0.7f);
      icon_dot(c, 9.4f, 5.6f, 0.7f);
      return true;
    default: return false;
  }
}

}  // namespace orvix_kit::icons::glyphs
