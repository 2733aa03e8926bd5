/*
 * Draws the playback, audio, instrument and camera icons, ids 100 to 130, through one switch that
 * returns true after drawing and false for other ids. Transport symbols such as Play, Pause and
 * Stop are filled, while nearly everything else is stroked. Angles are in radians and, with y
 * growing downwards, an arc from 0 to pi is the lower half of a circle. Several icons rely on a
 * line starting exactly where an arc or ring ends, so their numbers have to change together.
 */
#include <array>
#include <cmath>

#include "orvix-kit/icons/glyphs.hpp"

namespace orvix_kit::icons::glyphs {
namespace {

// The cradle is the lower half of a circle around (10, 9.4), and its lowest point, 9.4 + 5.4 =
// 14.8, is where the stem begins. MicrophoneOff repeats these numbers instead of calling this,
// because it needs gaps in the outline.
void microphone(const IconCanvas& c) {
  icon_rect_inner_stroke(c, 7.0f, 2.8f, 13.0f, 12.4f, 3.0f);
  icon_arc(c, 12, 10.0f, 9.4f, 5.4f, 0.0f, kPi);
  icon_line(c, 10.0f, 14.8f, 10.0f, 17.2f);
}

}  // namespace

bool paint_media(IconId id, const IconCanvas& c) {
  switch (id) {
    case 100:  // SlidersVertical
      for (int k = 0; k < 3; ++k) {
        const float x = 5.0f + 5.0f * static_cast<float>(k);
        const float knob = k == 1 ? 7.0f : (k == 0 ? 12.0f : 10.4f);
        // The track is left open for 1.6 units on both sides of the knob. For k = 0 the knob is at
        // 12, so the track runs 3.2 to 10.4 and 13.6 to 16.8. A knob has to stay between 4.8 and
        // 15.2, or one piece would turn back on itself.
        icon_line(c, x, 3.2f, x, knob - 1.6f);
        icon_line(c, x, knob + 1.6f, x, 16.8f);
        icon_line(c, x - 2.0f, knob, x + 2.0f, knob);
      }
      return true;
    case 101:  // SlidersHorizontal
      for (int k = 0; k < 3; ++k) {
        const float y = 5.0f + 5.0f * static_cast<float>(k);
        const float knob = k == 1 ? 7.0f : (k == 0 ? 12.0f : 10.4f);
        // The vertical version with x and y exchanged, using the same knob positions.
        icon_line(c, 3.2f, y, knob - 1.6f, y);
        icon_line(c, knob + 1.6f, y, 16.8f, y);
        icon_line(c, knob, y - 2.0f, knob, y + 2.0f);
      }
      return true;
    case 102:  // Waveform
      icon_line(c, 3.6f, 8.6f, 3.6f, 11.4f);
      icon_line(c, 6.8f, 6.0f, 6.8f, 14.0f);
      icon_line(c, 10.0f, 3.2f, 10.0f, 16.8f);
      icon_line(c, 13.2f, 6.0f, 13.2f, 14.0f);
      icon_line(c, 16.4f, 8.6f, 16.4f, 11.4f);
      return true;
    case 103:  // Levels
      icon_line(c, 3.0f, 16.8f, 17.0f, 16.8f);
      icon_line(c, 5.2f, 11.0f, 5.2f, 14.4f, 1.8f);
      icon_line(c, 8.4f, 6.0f, 8.4f, 14.4f, 1.8f);
      icon_line(c, 11.6f, 8.6f, 11.6f, 14.4f, 1.8f);
      icon_line(c, 14.8f, 3.6f, 14.8f, 14.4f, 1.8f);
      return true;
    case 104:  // Play
      // Set right of the middle on purpose of balance: the box spans x 6.0 to 16.2, but the
      // triangle's weight is near its left edge, with its centroid at x 9.4.
      icon_polygon_fill(c, {{6.0f, 3.9f}, {16.2f, 10.0f}, {6.0f, 16.1f}}, 1.15f);
      return true;
    case 105:  // Pause
      icon_rect_fill(c, 5.5f, 4.5f, 8.5f, 15.5f, 1.2f);
      icon_rect_fill(c, 11.5f, 4.5f, 14.5f, 15.5f, 1.2f);
      return true;
    case 106:  // Stop
      icon_rect_fill(c, 5.0f, 5.0f, 15.0f, 15.0f, 2.2f);
      return true;
    case 107:  // Record
      icon_dot(c, 10.0f, 10.0f, 4.6f);
      icon_ring(c, 10.0f, 10.0f, 7.2f);
      return true;
    case 108:  // SkipBack
      icon_polygon(c, {{15.6f, 4.4f}, {15.6f, 15.6f}, {7.4f, 10.0f}}, 1.2f);
      icon_line(c, 4.6f, 4.4f, 4.6f, 15.6f);
      return true;
    case 109:  // SkipForward
      icon_polygon(c, {{4.4f, 4.4f}, {4.4f, 15.6f}, {12.6f, 10.0f}}, 1.2f);
      icon_line(c, 15.4f, 4.4f, 15.4f, 15.6f);
      return true;
    case 110:  // Rewind
      // The tip of the second triangle, x 9.8, reaches 0.4 past the base of the first, x 10.2, so
      // the two read as one symbol. FastForward mirrors both about x 10.
      icon_polygon(c, {{10.2f, 5.0f}, {10.2f, 15.0f}, {2.8f, 10.0f}}, 1.2f);
      icon_polygon(c, {{17.2f, 5.0f}, {17.2f, 15.0f}, {9.8f, 10.0f}}, 1.2f);
      return true;
    case 111:  // FastForward
      icon_polygon(c, {{2.8f, 5.0f}, {2.8f, 15.0f}, {10.2f, 10.0f}}, 1.2f);
      icon_polygon(c, {{9.8f, 5.0f}, {9.8f, 15.0f}, {17.2f, 10.0f}}, 1.2f);
      return true;
    case 112:  // Repeat
      repeat_loop(c);
      return true;
    case 113:  // RepeatOne
      repeat_loop(c);
      icon_polyline(c, {{9.2f, 9.2f}, {10.2f, 8.4f}, {10.2f, 11.6f}}, kOpen);
      return true;
    case 114:  // Shuffle
      // The two paths are mirrored about y 10 and cross at (9.4, 10).
      icon_polyline(c, {{3.0f, 5.6f}, {6.2f, 5.6f}, {12.6f, 14.4f}, {16.6f, 14.4f}}, 1.0f);
      icon_polyline(c, {{3.0f, 14.4f}, {6.2f, 14.4f}, {12.6f, 5.6f}, {16.6f, 5.6f}}, 1.0f);
      chevron(c, 17.0f, 5.6f, 1.0f, 0.0f, 2.2f, 2.2f);
      chevron(c, 17.0f, 14.4f, 1.0f, 0.0f, 2.2f, 2.2f);
      return true;
    case 115:  // Music
      icon_polyline(c, {{7.6f, 14.6f}, {7.6f, 4.6f}, {16.0f, 3.0f}, {16.0f, 13.0f}}, kOpen);
      // Each ring is centred 2.0 left of its stem's foot, equal to its radius, so the stem touches
      // the ring's right edge: 5.6 + 2.0 = 7.6 and 14.0 + 2.0 = 16.0.
      icon_ring(c, 5.6f, 14.6f, 2.0f);
      icon_ring(c, 14.0f, 13.0f, 2.0f);
      return true;
    case 116:  // VolumeHigh
      speaker_body(c);
      // Both waves share the centre (11.5, 10) and the same angle, so they stay concentric.
      // VolumeLow keeps just the inner one.
      icon_arc(c, 8, 11.5f, 10.0f, 3.0f, -0.8f, 0.8f);
      icon_arc(c, 10, 11.5f, 10.0f, 5.3f, -0.8f, 0.8f);
      return true;
    case 117:  // VolumeLow
      speaker_body(c);
      icon_arc(c, 8, 11.5f, 10.0f, 3.0f, -0.8f, 0.8f);
      return true;
    case 118:  // VolumeMute
      speaker_body(c);
      icon_line(c, 13.4f, 7.6f, 17.6f, 12.4f);
      icon_line(c, 17.6f, 7.6f, 13.4f, 12.4f);
      return true;
    case 119:  // Microphone
      microphone(c);
      return true;
    case 120: {  // MicrophoneOff
      // Microphone's capsule (its stroke's centre line: half circles of
      // 2.29 at y 5.8 and 9.4) and cradle, each broken where it comes within
      // 1.84 of the diagonal: the capsule keeps its upper right, from the
      // top arc down the right side.
      std::array<Pt, 14> capsule;
      // Twelve points from 3.41 to 2 pi, clockwise on screen over the top. The last, at k = 11, is
      // (12.29, 5.8), so the next point at y 9.4 gives a vertical right side. The loop and the two
      // assignments together fill all 14 entries.
      for (std::size_t k = 0; k < 12; ++k) {
        const float a = 3.41f + static_cast<float>(k) / 11.0f * (2.0f * kPi - 3.41f);
        capsule[k] = {10.0f + 2.29f * std::cos(a), 5.8f + 2.29f * std::sin(a)};
      }
      capsule[12] = {12.29f, 9.4f};
      capsule[13] = {10.0f + 2.29f * std::cos(0.12f), 9.4f + 2.29f * std::sin(0.12f)};
      icon_polyline(c, capsule, 0.0f);
      // The cradle is split at 0.52 and 1.22 radians. The first end is near (14.69, 12.08), and
      // (14.69 - 12.08) / sqrt(2) gives the 1.84 clearance from the diagonal y = x.
      icon_arc(c, 6, 10.0f, 9.4f, 5.4f, 0.0f, 0.52f);
      icon_arc(c, 12, 10.0f, 9.4f, 5.4f, 1.22f, kPi);
      icon_line(c, 10.0f, 14.8f, 10.0f, 17.2f);
      // Drawn last, through the gaps left above.
      strike(c);
      return true;
    }
    case 121:  // Headphones
      // The upper half of a circle, ending at (3, 11) and (17, 11), level with the tops of the two
      // ear cups.
      icon_arc(c, 16, 10.0f, 11.0f, 7.0f, kPi, 2.0f * kPi);
      icon_rect_inner_stroke(c, 2.6f, 11.0f, 6.6f, 16.8f, 1.4f);
      icon_rect_inner_stroke(c, 13.4f, 11.0f, 17.4f, 16.8f, 1.4f);
      return true;
    case 122:  // Speaker
      icon_rect_inner_stroke(c, 4.4f, 2.6f, 15.6f, 17.4f, 2.0f);
      icon_ring(c, 10.0f, 6.4f, 1.3f);
      icon_ring(c, 10.0f, 12.4f, 3.0f);
      return true;
    case 123:  // Piano
      icon_rect_inner_stroke(c, 2.8f, 3.6f, 17.2f, 16.4f, 1.6f);
      // The key gaps are centred under the black keys, (6.2 + 9.0) / 2 = 7.6 and (11.0 + 13.8) / 2
      // = 12.4, and start 0.2 above their lower edge so no break shows.
      icon_line(c, 7.6f, 10.8f, 7.6f, 16.0f);
      icon_line(c, 12.4f, 10.8f, 12.4f, 16.0f);
      icon_rect_fill(c, 6.2f, 4.0f, 9.0f, 11.0f, 0.4f);
      icon_rect_fill(c, 11.0f, 4.0f, 13.8f, 11.0f, 0.4f);
      return true;
    case 124:  // Metronome
      icon_polygon(c, {{8.0f, 2.8f}, {12.0f, 2.8f}, {16.0f, 17.0f}, {4.0f, 17.0f}}, 1.2f);
      icon_line(c, 10.0f, 13.6f, 14.4f, 5.4f);
      icon_line(c, 5.6f, 13.4f, 14.4f, 13.4f);
      return true;
    case 125:  // SquareArrowPlus
      // The square is left open at the lower right, where the arrow leaves it.
      icon_polyline(c, {{16.8f, 9.4f}, {16.8f, 3.2f}, {3.2f, 3.2f}, {3.2f, 16.8f}, {9.4f, 16.8f}}, 1.6f);
      icon_polyline(c, {{10.6f, 10.6f}, {10.6f, 14.4f}, {17.2f, 14.4f}}, kOpen);
      chevron(c, 17.2f, 14.4f, 1.0f, 0.0f, 2.2f, 2.2f);
      plus_mark(c, 8.0f, 8.0f, 2.2f);
      return true;
    case 126:  // TuningFork
      // The prongs stand at 10 - 2.8 and 10 + 2.8 and end at y 8.6, where the half circle picks
      // them up. The stem starts at its lowest point, 8.6 + 2.8 = 11.4.
      icon_line(c, 7.2f, 3.2f, 7.2f, 8.6f);
      icon_line(c, 12.8f, 3.2f, 12.8f, 8.6f);
      icon_arc(c, 10, 10.0f, 8.6f, 2.8f, 0.0f, kPi);
      icon_line(c, 10.0f, 11.4f, 10.0f, 16.6f);
      icon_dot(c, 10.0f, 16.4f, 1.05f);
      return true;
    case 127: {  // MidiPort
      // A circle with 0.56 radians left out at the top. Its ends fall at about x 8.01 and 11.99, y
      // 3.08, where the key notch of the next path begins and ends.
      icon_arc(c, 20, 10.0f, 10.0f, 7.2f, -kPi / 2.0f + 0.28f, 1.5f * kPi - 0.28f);
      icon_polyline(c, {{8.0f, 3.0f}, {8.0f, 4.6f}, {12.0f, 4.6f}, {12.0f, 3.0f}}, kOpen);
      // Five pins in 45 degree steps along the lower half circle, from (14.2, 9.4) through (10,
      // 13.6) to (5.8, 9.4).
      for (int k = 0; k < 5; ++k) {
        const float a = static_cast<float>(k) * kPi / 4.0f;
        icon_dot(c, 10.0f + 4.2f * std::cos(a), 9.4f + 4.2f * std::sin(a), 0.85f);
      }
      return true;
    }
    case 128:  // Jack
      icon_polygon(c, {{9.6f, 5.6f}, {14.4f, 10.4f}, {11.6f, 13.2f}, {6.8f, 8.4f}}, 0.6f);
      // Tip, body and cable lie along the diagonal x + y = 20. This line starts at the middle of
      // the body's upper right edge, (12, 8).
      icon_line(c, 12.0f, 8.0f, 16.4f, 3.6f);
      icon_polyline(c, {{8.2f, 11.8f}, {5.0f, 15.0f}, {3.0f, 17.0f}}, kOpen);
      return true;
    case 129:  // Video
      icon_rect_inner_stroke(c, 2.6f, 5.2f, 13.0f, 14.8f, 2.0f);
      icon_polygon(c, {{13.6f, 8.8f}, {17.4f, 6.4f}, {17.4f, 13.6f}, {13.6f, 11.2f}}, 0.45f);
      return true;
    case 130:  // Camera
      icon_polygon(c,
                   {{2.8f, 6.0f},
                    {6.4f, 6.0f},
                    {7.8f, 3.8f},
                    {12.2f, 3.8f},
                    {13.6f, 6.0f},
                    {17.2f, 6.0f},
                    {17.2f, 16.2f},
                    {2.8f, 16.2f}},
                   1.2f);
      icon_ring(c, 10.0f, 10.8f, 3.1f);
      return true;
    default: return false;
  }
}

}  // namespace orvix_kit::icons::glyphs
