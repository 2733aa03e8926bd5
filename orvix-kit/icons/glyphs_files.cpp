/*
 * Draws the folder, document, transfer and attachment icons, ids 50 to 73, as strokes on the
 * canvas passed in. The painter is one switch: a case usually puts down a base shape, such as a
 * page, folder or clipboard, then adds its own marks over it and returns true. Ids outside the
 * range return false with nothing drawn. Coordinates are fixed design units centred on about (10,
 * 10), with x to the right and y downwards. Nothing is kept between calls.
 */
#include <array>
#include <cmath>

#include "orvix-kit/icons/glyphs.hpp"

namespace orvix_kit::icons::glyphs {
namespace {

// Builds the wire as one continuous path: a start point, 13 points on the large bend, 11 on the
// small bend and an end point. The array size has to stay at 1 + 13 + 11 + 1 = 26, because k is
// not checked against it and changing either loop bound changes the count.
void paperclip(const IconCanvas& c) {
  std::array<Pt, 26> p;
  std::size_t k = 0;
  p[k++] = {5.3462677f, 10.4889088f};
  // Half a turn from -135 to 45 degrees in 15 degree steps. It starts at about (11.00, 4.83), on
  // the 45 degree line rising from the first point, so the straight run enters the bend without a
  // kink.
  for (int i = 0; i <= 12; ++i) {
    const float a = static_cast<float>(i) * kPi / 12.0f - 3.0f * kPi / 4.0f;
    p[k++] = {12.735534f + 2.45f * std::cos(a), 6.5644665f + 2.45f * std::sin(a)};
  }
  // The return bend, from 45 to 225 degrees at half the radius. It ends near (5.66, 13.64), so the
  // last run climbs between the two outer ones.
  for (int i = 0; i <= 10; ++i) {
    const float a = static_cast<float>(i) * kPi / 10.0f + kPi / 4.0f;
    p[k++] = {6.5306716f + 1.225f * std::cos(a), 14.5017395f + 1.225f * std::sin(a)};
  }
  p[k++] = {12.169848f, 7.1301517f};
  icon_polyline(c, p, 0.2f);
}

// The narrow page of FileImport and FileExport, broken at the side the arrow
// passes through.
void narrow_page(const IconCanvas& c, bool open_left) {
  // The path starts and ends on the broken side, at y 7.6 and 12.4, which leaves 2.4 units clear
  // above and below an arrow at y 10.
  if (open_left) {
    icon_polyline(
        c, {{7.0f, 7.6f}, {7.0f, 2.8f}, {13.0f, 2.8f}, {16.2f, 6.0f}, {16.2f, 17.2f}, {7.0f, 17.2f}, {7.0f, 12.4f}},
        1.2f);
  } else {
    // Not a mirror image of the other page: the cut corner stays at the top right in both, so here
    // it sits just above the gap.
    icon_polyline(
        c, {{13.0f, 7.6f}, {13.0f, 6.0f}, {9.8f, 2.8f}, {3.8f, 2.8f}, {3.8f, 17.2f}, {13.0f, 17.2f}, {13.0f, 12.4f}},
        1.2f);
  }
}

}  // namespace

// The case labels are plain numbers and the icon names are only comments, so the compiler cannot
// notice when a label and its icon drift apart.
bool paint_files(IconId id, const IconCanvas& c) {
  switch (id) {
    case 50:  // Folder
      folder(c);
      return true;
    case 51:  // FolderOpen
      // The back of the folder is an open path whose two ends, (4.6, 15.6) and (15.6, 8.6), lie on
      // the edges of the front flap drawn next.
      icon_polyline(
          c, {{4.6f, 15.6f}, {2.8f, 15.6f}, {2.8f, 4.2f}, {8.0f, 4.2f}, {9.8f, 6.2f}, {15.6f, 6.2f}, {15.6f, 8.6f}},
          1.2f);
      icon_polygon(c, {{5.6f, 8.6f}, {17.8f, 8.6f}, {15.2f, 15.6f}, {2.8f, 15.6f}}, 1.0f);
      return true;
    case 52:  // FolderPlus
      folder(c);
      plus_mark(c, 10.0f, 11.2f, 2.4f);
      return true;
    case 53:  // File
      page(c);
      return true;
    case 54:  // FileText
      page(c);
      icon_line(c, 7.2f, 9.6f, 9.4f, 9.6f);
      icon_line(c, 7.2f, 12.2f, 12.8f, 12.2f);
      icon_line(c, 7.2f, 14.6f, 12.8f, 14.6f);
      return true;
    case 55:  // FilePlus
      page(c);
      plus_mark(c, 10.0f, 12.0f, 2.4f);
      return true;
    case 56:  // FileCode
      page(c);
      icon_polyline(c, {{8.6f, 9.6f}, {6.8f, 11.8f}, {8.6f, 14.0f}}, kOpen);
      icon_polyline(c, {{11.4f, 9.6f}, {13.2f, 11.8f}, {11.4f, 14.0f}}, kOpen);
      return true;
    case 57:  // FileAudio
      page(c);
      icon_polyline(c, {{9.8f, 14.0f}, {9.8f, 9.0f}, {12.5f, 9.9f}}, kOpen);
      icon_dot(c, 8.5f, 14.1f, 1.35f);
      return true;
    case 58:  // FileImage
      page(c);
      icon_dot(c, 8.2f, 9.6f, 1.1f);
      icon_polyline(c, {{6.4f, 15.2f}, {9.4f, 12.0f}, {11.0f, 13.6f}, {12.2f, 12.4f}, {13.8f, 14.2f}}, kOpen);
      return true;
    case 59:  // FileArchive
      page(c);
      // The zip teeth alternate either side of x 9.4, one every 1.8 units down, and the pull below
      // is centred on the same x.
      icon_line(c, 8.2f, 4.6f, 9.4f, 4.6f);
      icon_line(c, 9.4f, 6.4f, 10.6f, 6.4f);
      icon_line(c, 8.2f, 8.2f, 9.4f, 8.2f);
      icon_line(c, 9.4f, 10.0f, 10.6f, 10.0f);
      icon_rect_inner_stroke(c, 7.8f, 11.6f, 11.0f, 15.0f, 0.6f);
      return true;
    case 60:  // FileCheck
      page(c);
      check_mark(c, 10.0f, 12.0f, 3.0f);
      return true;
    case 61:  // Download
      // The arrow runs from its first point to its second, so Upload swaps the two and keeps the
      // same tray.
      arrow(c, 10.0f, 3.2f, 10.0f, 12.6f, 3.8f);
      icon_polyline(c, {{3.4f, 12.8f}, {3.4f, 16.6f}, {16.6f, 16.6f}, {16.6f, 12.8f}}, kOpen);
      return true;
    case 62:  // Upload
      arrow(c, 10.0f, 12.6f, 10.0f, 3.2f, 3.8f);
      icon_polyline(c, {{3.4f, 12.8f}, {3.4f, 16.6f}, {16.6f, 16.6f}, {16.6f, 12.8f}}, kOpen);
      return true;
    case 63:  // FileImport
      narrow_page(c, true);
      arrow(c, 2.8f, 10.0f, 11.6f, 10.0f, 2.8f);
      return true;
    case 64:  // FileExport
      narrow_page(c, false);
      arrow(c, 8.4f, 10.0f, 17.2f, 10.0f, 2.8f);
      return true;
    case 65:  // Save
      icon_polygon(c, {{3.2f, 3.2f}, {13.6f, 3.2f}, {16.8f, 6.4f}, {16.8f, 16.8f}, {3.2f, 16.8f}}, 1.3f);
      icon_polyline(c, {{6.4f, 3.6f}, {6.4f, 7.2f}, {12.6f, 7.2f}, {12.6f, 3.6f}}, kOpen);
      icon_rect_inner_stroke(c, 6.0f, 10.6f, 14.0f, 16.6f, 0.8f);
      return true;
    case 66:  // Archive
      icon_rect_inner_stroke(c, 2.8f, 3.4f, 17.2f, 7.4f, 1.0f);
      icon_polyline(c, {{4.2f, 7.4f}, {4.2f, 16.6f}, {15.8f, 16.6f}, {15.8f, 7.4f}}, 0.8f);
      icon_line(c, 8.2f, 10.6f, 11.8f, 10.6f);
      return true;
    case 67:  // Inbox
      icon_polygon(c, {{5.4f, 4.0f}, {14.6f, 4.0f}, {17.2f, 11.0f}, {17.2f, 16.0f}, {2.8f, 16.0f}, {2.8f, 11.0f}},
                   1.2f);
      icon_polyline(c, {{3.0f, 11.0f}, {7.0f, 11.0f}, {8.2f, 13.0f}, {11.8f, 13.0f}, {13.0f, 11.0f}, {17.0f, 11.0f}},
                    kOpen);
      return true;
    case 68:  // Clipboard
      clipboard_board(c);
      return true;
    case 69:  // ClipboardCheck
      clipboard_board(c);
      check_mark(c, 10.0f, 11.6f, 3.0f);
      return true;
    case 70:  // Paperclip
      paperclip(c);
      return true;
    case 71:  // Link
      icon_arc(c, 10, 6.6f, 10.0f, 3.4f, kPi / 2.0f, 3.0f * kPi / 2.0f);
      // The straight pieces continue from the ends of the half circles, at y 10 - 3.4 = 6.6 and 10
      // + 3.4 = 13.4. Moving a centre or radius means moving these too.
      icon_line(c, 6.6f, 6.6f, 9.2f, 6.6f);
      icon_line(c, 6.6f, 13.4f, 9.2f, 13.4f);
      icon_arc(c, 10, 13.4f, 10.0f, 3.4f, -kPi / 2.0f, kPi / 2.0f);
      icon_line(c, 10.8f, 6.6f, 13.4f, 6.6f);
      icon_line(c, 10.8f, 13.4f, 13.4f, 13.4f);
      icon_line(c, 7.4f, 10.0f, 12.6f, 10.0f);
      return true;
    case 72:  // Unlink
      icon_arc(c, 10, 6.6f, 10.0f, 3.4f, kPi / 2.0f, 3.0f * kPi / 2.0f);
      // Same half circles as Link, but the stubs stop at x 8.2 and 11.8, which widens the gap from
      // 1.6 to 3.6 and makes room for the two ticks at x 10.
      icon_line(c, 6.6f, 6.6f, 8.2f, 6.6f);
      icon_line(c, 6.6f, 13.4f, 8.2f, 13.4f);
      icon_arc(c, 10, 13.4f, 10.0f, 3.4f, -kPi / 2.0f, kPi / 2.0f);
      icon_line(c, 11.8f, 6.6f, 13.4f, 6.6f);
      icon_line(c, 11.8f, 13.4f, 13.4f, 13.4f);
      icon_line(c, 10.0f, 3.0f, 10.0f, 5.0f);
      icon_line(c, 10.0f, 15.0f, 10.0f, 17.0f);
      return true;
    case 73:  // Bookmark
      icon_polygon(c, {{5.4f, 3.0f}, {14.6f, 3.0f}, {14.6f, 17.0f}, {10.0f, 13.6f}, {5.4f, 17.0f}}, 1.2f);
      return true;
    default: return false;
  }
}

}  // namespace orvix_kit::icons::glyphs
