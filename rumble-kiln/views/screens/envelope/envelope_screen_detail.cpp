// The envelope's Studio engine screen: the configured sweep limits on a log
// axis and the live cutoff.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "fx-core/envelope/envelope_filter.hpp"
#include "rumble-kiln/views/screens/pictures.hpp"

namespace rumble_kiln::views::screens {

// Draws one horizontal frequency axis with the sweep from fb to ft as a thick stretch, a tick at
// each end and a disc per live cutoff. A cutoff of 0 means there is no live value, so its disc is
// left out.
void draw_envelope_screen_detail(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, float sample_rate_hz,
                                 float c1, float c2, bool labels) {
  const float base = v.need("base", "envelope filter control");
  const float span = v.need("span", "envelope filter control");
  const auto sweep = fx_core::envelope::envelope_sweep_range(sample_rate_hz, base, span);
  const float fb = static_cast<float>(sweep.base_hz), ft = static_cast<float>(sweep.top_hz);
  const Rect plot{{c.left() + 5.0f, c.top() + 3.0f}, {c.right() - 5.0f, c.bottom() - 3.0f}};
  const float pw = plot.max.x - plot.min.x, ph = plot.max.y - plot.min.y;
  if (pw <= 0.0f || ph <= 0.0f) return;
  // The axis top stretches to hold the sweep end and both cutoffs. At 48000 Hz the rate term is
  // 21600, clamped to 12000; at 8000 Hz it is 3600. The 3600 floor keeps log(top / 40) above zero
  // for the division in x_of.
  const float top = std::max({ft, std::clamp(0.45f * sample_rate_hz, 3600.0f, 12000.0f), c1, c2});
  const auto x_of = [&](float hz) {
    // Anything under 40 Hz sits on the left edge, which also keeps 0 out of the logarithm. With
    // top at 12000, about 693 Hz lands halfway.
    return plot.min.x + std::clamp(std::log(std::max(hz, 40.0f) / 40.0f) / std::log(top / 40.0f), 0.0f, 1.0f) * pw;
  };
  const float y = (plot.min.y + plot.max.y) / 2.0f + 1.0f;
  const float d = c.lit ? 1.0f : 0.42f;
  add_line(pic, {plot.min.x, y}, {plot.max.x, y}, faded(c.primary, 0.24f * d), 1.0f, ItemRole::guide);
  add_line(pic, {x_of(fb), y}, {x_of(ft), y}, faded(c.primary, 0.62f * d), 2.5f, ItemRole::curve);
  for (float hz : {fb, ft})
    add_line(pic, {x_of(hz), y - 4.0f}, {x_of(hz), y + 4.0f}, faded(c.primary, 0.66f * d), 1.0f, ItemRole::knee);
  if (c1 > 0.0f) add_disc(pic, {x_of(c1), y}, 3.8f, c.primary, ItemRole::moving_input);
  // A second cutoff within 1 Hz of the first would land on the same spot, so it gets no disc.
  if (c2 > 0.0f && std::fabs(c2 - c1) > 1.0f) add_disc(pic, {x_of(c2), y}, 3.0f, c.secondary, ItemRole::moving_input);
  if (!labels) return;
  const Colour text = c.lit ? orvix_kit::primitives::colour_lerp(c.primary, orvix_kit::primitives::kOpaqueWhite, 0.24f)
                            : orvix_kit::primitives::rgb(0xa6a6a6);
  const auto hz = [&](float f) { return screen_value_text(c, fmt::format("{:.0f} Hz", f)); };
  add_text(pic, plot.min, 0.0f, 0.0f, screen_text(c, "Live Cutoff"), 10.5f, text);
  add_text(pic, {plot.min.x, plot.max.y}, 0.0f, 1.0f, hz(fb), 10.5f, text);
  add_text(pic, plot.max, 1.0f, 1.0f, hz(ft), 10.5f, text);
  // Only c1 is printed; without a live value a dash takes its place.
  add_text(pic, {plot.max.x, plot.min.y}, 1.0f, 0.0f, c1 > 0.0f ? hz(c1) : std::string("\xE2\x80\x94"), 10.5f, text);
}

}  // namespace rumble_kiln::views::screens
