// The stereo image's screen: the response of the side-signal filters.
#include <algorithm>
#include <cmath>

#include "base/fatal.hpp"
#include "fx-core/stereo/imager.hpp"
#include "rumble-kiln/views/screens/pictures.hpp"

namespace rumble_kiln::views::screens {

// Looks both controls up by name and returns their indices in a fixed order, width first, then
// mid_trim. A descriptor lacking either one is a fatal error.
std::array<std::size_t, 2> stereo_image_primary_controls(const cat::ModuleDescriptor& descriptor) {
  const auto width = cat::module_param_index(descriptor, "width");
  const auto trim = cat::module_param_index(descriptor, "mid_trim");
  if (!width || !trim) rk::fatal("stereo image primary control");
  return {*width, *trim};
}

void draw_stereo_image_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, float fs, bool labels) {
  // The axis ends just under half the sample rate, at most 20 kHz: 48000 gives 20000, 32000 gives
  // 15360.
  const float F = std::min(0.48f * fs, 20000.0f);
  // At 25 Hz or less lnspan would be zero or negative, or the logarithm undefined, and x_of
  // divides by it.
  if (F <= 25.0f) return;
  const float bass_freq = v.need("bass_freq", "stereo image control");
  const float bass_slope = v.need("bass_slope", "stereo image control");
  const float shelf_freq = v.need("shelf_freq", "stereo image control");
  const float shelf_gain = v.need("shelf_gain", "stereo image control");
  // Too small a canvas loses its labels, and with them the wide margins chosen below.
  labels = labels && c.width() >= 120.0f && c.height() >= 45.0f;
  const Rect plot = labels ? Rect{{c.left() + 34.0f, c.top() + 17.0f}, {c.right() - 11.0f, c.bottom() - 12.0f}}
                           : Rect{{c.left() + 2.0f, c.top() + 2.0f}, {c.right() - 2.0f, c.bottom() - 2.0f}};
  const float pw = plot.max.x - plot.min.x, ph = plot.max.y - plot.min.y;
  if (pw <= 0.0f || ph <= 0.0f) return;
  const float lnspan = std::log(F / 25.0f);
  const auto x_of = [&](float hz) { return plot.min.x + std::log(hz / 25.0f) / lnspan * pw; };
  // The plot runs from 13.5 dB at the top to -36 dB at the bottom, 49.5 dB in all, so 0 dB lies
  // about 27% of the way down.
  const auto y_of = [&](float db) { return plot.min.y + (13.5f - db) / 49.5f * ph; };
  const Colour guide = faded(c.secondary, 0.32f);
  add_line(pic, {plot.min.x, y_of(0.0f)}, {plot.max.x, y_of(0.0f)}, guide, 1.0f, ItemRole::guide);
  const float marks[3] = {100.0f, 1000.0f, 10000.0f};
  const char* names[3] = {"100 Hz", "1 kHz", "10 kHz"};
  if (labels) {
    for (float hz : marks) {
      // Marks close to the right end or beyond it are skipped. At 48000 Hz the limit is 14000 and
      // all three show; at 16000 Hz it is 5376 and 10 kHz drops out.
      if (hz < 0.7f * F) add_line(pic, {x_of(hz), plot.min.y}, {x_of(hz), plot.max.y}, guide, 1.0f, ItemRole::guide);
    }
  }
  std::vector<Vec2> pts;
  pts.reserve(81);
  for (int i = 0; i <= 80; ++i) {
    // The 81 points are evenly spaced on the log axis: i = 0 gives 25 Hz, i = 80 gives F, and with
    // F at 20000 i = 40 gives about 707 Hz.
    const float f = 25.0f * std::exp(lnspan * static_cast<float>(i) / 80.0f);
    double db =
        fx_core::stereo::stereo_image_response_db(bass_slope >= 0.5f ? 1 : 0, fs, bass_freq, shelf_freq, shelf_gain, f);
    // This has to come before the clamp, because std::clamp hands a NaN straight through and the
    // path would get a broken point. Infinities need no such care; the clamp pins them to the plot
    // edge.
    if (std::isnan(db)) db = 0.0;
    pts.push_back({x_of(f), y_of(std::clamp(static_cast<float>(db), -36.0f, 13.5f))});
  }
  add_path(pic, std::move(pts), faded(c.primary, c.lit ? 1.0f : 0.7f), 1.7f, ItemRole::curve);
  if (!labels) return;
  const Colour text = c.lit ? orvix_kit::primitives::colour_lerp(c.primary, orvix_kit::primitives::kOpaqueWhite, 0.24f)
                            : orvix_kit::primitives::rgb(0xa6a6a6);
  add_text(pic, c.rect.min, 0.0f, 0.0f, screen_text(c, "Side Filter"), 9.0f, text);
  add_text(pic, {plot.min.x - 3.0f, y_of(0.0f)}, 1.0f, 0.5f, screen_value_text(c, "0 dB"), 9.0f, text);
  add_text(pic, {plot.min.x - 3.0f, y_of(-36.0f)}, 1.0f, 0.5f,
           screen_value_text(c,
                             "\xE2\x88\x92"
                             "36 dB"),
           9.0f, text);
  for (int i = 0; i < 3; ++i) {
    // Same limit as for the guide lines, so a name appears only under a line that was drawn.
    if (marks[i] < 0.7f * F)
      add_text(pic, {x_of(marks[i]), plot.max.y + 1.0f}, 0.5f, 0.0f, screen_value_text(c, names[i]), 9.0f, text);
  }
}

}  // namespace rumble_kiln::views::screens
