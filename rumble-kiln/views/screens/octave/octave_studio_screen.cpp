// The octave's Studio engine screen: the tracking window on a log axis, the
// tracked pitch and the lock confidence.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln/views/screens/pictures.hpp"

namespace rumble_kiln::views::screens {

// The fixed limits of the two tracking controls set the axis, and their current values set the
// window drawn on it. All three controls are looked up before the size check, so a module without
// one of them stops the program even on a tiny canvas.
void draw_octave_studio_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, float pitch_hz,
                               float confidence, bool labels) {
  const cat::ParamDescriptor& low_p = v.param("track_low", "lower tracking limit");
  const cat::ParamDescriptor& high_p = v.param("track_high", "upper tracking limit");
  const float track_low = v.need("track_low", "lower tracking limit");
  const float track_high = v.need("track_high", "upper tracking limit");
  const float lock = v.need("lock", "tracking confidence");
  const Rect plot{{c.left() + 4.0f, c.top() + 2.0f}, {c.right() - 4.0f, c.bottom() - 2.0f}};
  const float pw = plot.max.x - plot.min.x, ph = plot.max.y - plot.min.y;
  // The inset takes 8 units of width and 4 of height; a canvas no larger than that adds no items.
  if (pw <= 0.0f || ph <= 0.0f) return;
  const float lo = cat::param_plain_from_normalized(low_p, 0.0f);
  const float hi = cat::param_plain_from_normalized(high_p, 1.0f);
  const float d = c.lit ? 1.0f : 0.42f;
  const auto x_of = [&](float hz) {
    // The max keeps the logarithm at zero or above, so a frequency under lo lands on the left
    // edge. With lo 20 and hi 320, 80 Hz gives ln 4 / ln 16 = 0.5, the middle.
    const float t = std::log(std::max(hz, lo) / lo) / std::log(hi / lo);
    return plot.min.x + std::clamp(t, 0.0f, 1.0f) * pw;
  };
  const float y = plot.min.y + (labels ? 0.59f : 0.5f) * ph;
  add_line(pic, {plot.min.x, y}, {plot.max.x, y}, faded(c.primary, 0.23f * d), 1.0f, ItemRole::guide);
  // The window is drawn at least one semitone wide: with track_high at 200 the lower edge is at
  // most about 188.8, even if track_low is set higher.
  const float window_low = std::min(track_low, track_high / std::pow(2.0f, 1.0f / 12.0f));
  add_line(pic, {x_of(window_low), y}, {x_of(track_high), y}, faded(c.primary, 0.82f * d), 2.0f, ItemRole::curve);
  if (pitch_hz > 0.0f) add_disc(pic, {x_of(pitch_hz), y}, 3.5f, c.primary, ItemRole::moving_input);
  if (labels) {
    const Colour text = faded(c.primary, 0.88f);
    const float ty = plot.min.y + 0.24f * ph;
    if (pitch_hz > 0.0f) {
      add_text(pic, {plot.min.x, ty}, 0.0f, 0.5f, screen_value_text(c, fmt::format("{:.1f} Hz", pitch_hz)), 11.0f,
               text);
      add_text(pic, {plot.max.x, ty}, 1.0f, 0.5f, fmt::format("{:.0f}%", 100.0f * confidence), 11.0f, text);
    } else {
      add_text(pic, {plot.min.x, ty}, 0.0f, 0.5f, screen_text(c, "Waiting for note"), 11.0f, text);
    }
  }
  const float by = plot.max.y - 4.0f;
  add_line(pic, {plot.min.x, by}, {plot.max.x, by}, faded(c.secondary, 0.24f), 1.0f, ItemRole::guide);
  if (pitch_hz > 0.0f) {
    add_line(pic, {plot.min.x, by}, {plot.min.x + std::clamp(confidence, 0.0f, 1.0f) * pw, by}, c.secondary, 2.0f,
             ItemRole::marker);
  }
  // The lock threshold shares the 0..1 scale of the confidence bar, so the bar reaching this tick
  // means the two values are equal.
  const float lx = plot.min.x + std::clamp(lock, 0.0f, 1.0f) * pw;
  add_line(pic, {lx, by - 2.5f}, {lx, by + 2.5f}, faded(c.secondary, 0.74f * d), 1.0f, ItemRole::knee);
}

}  // namespace rumble_kiln::views::screens
