// Gate, compressor, limiter, dynamic-EQ and expander pictures.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fx-core/envelope/dynamic_eq.hpp"
#include "rumble-kiln-engine/service/modules/graph_modules.hpp"
#include "rumble-kiln/views/screens/pictures.hpp"

namespace rumble_kiln::views::screens {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Wraps into one cycle for negative input too: -0.25 gives 0.75, where std::fmod would keep the
// sign.
float fract(float x) { return x - std::floor(x); }

}  // namespace

// Draws the transfer curve in the left 72 percent of the canvas and a reduction needle in the
// rest. Both take their figures from out_of, so the dot on the curve and the needle agree. An
// unlit canvas gets dimmer strokes and no moving dot.
void draw_comp_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, const ScreenMotion& m) {
  const float threshold = std::clamp(v.get("threshold", -18.0f), -40.0f, 0.0f);
  const float ratio = std::clamp(v.get("ratio", 4.0f), 1.0f, 10.0f);
  const float blend = std::clamp(v.get("blend", 1.0f), 0.0f, 1.0f);
  const float makeup = std::clamp(v.get("makeup", 0.0f), 0.0f, 24.0f);
  const float L = c.left(), T = c.top(), B = c.bottom(), w = c.width(), h = c.height();
  const float cw = 0.72f * w;
  add_line(pic, {L, B}, {L + cw, T}, grey(28), 1.0f, ItemRole::reference);
  // Output level for input g. With threshold -18 and ratio 4, an input of -6 is compressed to -18
  // + 12 / 4 = -15; a blend of 0.5 puts it halfway, at -10.5. Makeup counts at 0.35 of its value,
  // so 10 dB lifts that to -7.
  const auto out_of = [&](float g) {
    const float compressed = g <= threshold ? g : threshold + (g - threshold) / ratio;
    return std::clamp(g + blend * (compressed - g) + 0.35f * makeup, -48.0f, 0.0f);
  };
  // Both axes run from -48 to 0 dB, so a threshold of -18 lies at 30 / 48 = 0.625 of the curve's
  // width.
  const auto point = [&](float g) { return Vec2{L + (g + 48.0f) / 48.0f * cw, B - (out_of(g) + 48.0f) / 48.0f * h}; };
  std::vector<Vec2> pts;
  pts.reserve(40);
  for (int i = 0; i < 40; ++i) pts.push_back(point(-48.0f + 48.0f * static_cast<float>(i) / 39.0f));
  // The fill must be drawn before the trace, which takes the points by move.
  oled_gradient_polyline(pic, pts, c.primary, c.lit ? c.secondary : c.primary, B, c.lit ? 0.22f : 0.07f, 0.01f);
  screen_glow_trace(pic, c, std::move(pts), c.primary, 1.8f, c.lit ? 0.95f : 0.42f);
  add_disc(pic, point(threshold), 4.0f, c.primary, ItemRole::knee);
  // At the threshold the output is not below the input, so on an unlit canvas the needle follows
  // the metered reduction alone.
  float j = threshold;
  if (c.lit) {
    // The input swings around a point set by the level: at level 0.5 it moves 5 dB either side of
    // -23.
    j = std::clamp(m.level * 38.0f - 42.0f + (5.0f * m.level + 2.5f) * std::sin(3.0f * m.phase), -48.0f, 0.0f);
    add_disc(pic, point(j), 6.0f, faded(c.primary, 0.24f), ItemRole::moving_input);
    add_disc(pic, point(j), 3.0f, orvix_kit::primitives::kOpaqueWhite, ItemRole::moving_input);
  }
  const Vec2 centre{c.right() - 0.13f * w, (T + B) / 2.0f + 10.0f};
  const float r = std::min(0.42f * h, 24.0f);
  std::vector<Vec2> arc;
  arc.reserve(20);
  for (int k = 0; k < 20; ++k) {
    // The angles run from -0.82 to -0.18 of pi; as y grows downward, the negative sines put the
    // arc above the centre.
    const float a = (static_cast<float>(k) / 19.0f * 0.64f - 0.82f) * kPi;
    arc.push_back({centre.x + r * std::cos(a), centre.y + r * std::sin(a)});
  }
  add_path(pic, std::move(arc), grey(38), 2.2f, ItemRole::needle);
  // The larger of the metered reduction and the dot's own drop on a 16 dB scale. An input of -6
  // that comes out at -15 gives 9 / 16 = 0.56, just past the 0.55 where the needle changes colour.
  const float p = std::clamp(std::max(m.gain_reduction, std::max(0.0f, j - out_of(j)) / 16.0f), 0.0f, 1.0f);
  // Uses the arc's own formula with 1 - p, so no reduction points to the right end and full
  // reduction to the left.
  const float a = ((1.0f - p) * 0.64f - 0.82f) * kPi;
  const Colour needle = p > 0.55f ? orvix_kit::primitives::rgb(0xf5b84e) : c.primary;
  add_line(pic, centre, {centre.x + (r - 2.0f) * std::cos(a), centre.y + (r - 2.0f) * std::sin(a)}, needle, 1.8f,
           ItemRole::needle);
  add_disc(pic, centre, 2.8f, needle, ItemRole::needle);
}

// Draws a made-up level trace against the threshold, with a second trace that steps between an
// open and a closed height. The threshold, release and mode shape the picture; level, phase and
// cycle move it.
void draw_gate_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, const ScreenMotion& m) {
  const float threshold = std::min(std::max(v.get("threshold", -50.0f), -80.0f), -20.0f);
  const float release = std::clamp(v.get("release", 120.0f), 20.0f, 600.0f);
  const bool hard = v.get("mode", 0.0f) >= 0.5f;
  const float L = c.left(), T = c.top(), B = c.bottom(), w = c.width(), h = c.height();
  // The height covers -18 dB at the top to -86 at the bottom; a threshold of -50 lies 32 / 68, or
  // 0.47, of the way down.
  const auto y_of = [&](float db) { return T + std::clamp((-18.0f - db) / 68.0f, 0.0f, 1.0f) * h; };
  const float yt = y_of(threshold);
  // Closed height of the state trace: near the bottom in the hard mode, otherwise 10 points under
  // the threshold line but no lower than the same floor.
  float yc = B - 4.0f;
  if (!hard) {
    yc = std::min(yt + 10.0f, B - 4.0f);
    // A NaN threshold would pass through the clamps and std::min, so the floor is put back here.
    if (std::isnan(yc)) yc = B - 4.0f;
  }
  const float offset = c.lit ? 2.0f * m.cycle : 0.15f;
  // Width of the middle bump, from 0.045 of a cycle at a release of 20 to 0.135 at 600; the
  // default 120 gives about 0.06.
  const float s = (release - 20.0f) / 580.0f * 0.09f + 0.045f;
  const auto e = [](float x) { return std::exp(-x * x); };
  std::vector<Vec2> env;
  std::vector<Vec2> state;
  env.reserve(56);
  state.reserve(56);
  for (int i = 0; i < 56; ++i) {
    const float t = static_cast<float>(i) / 55.0f;
    const float u = fract(offset + t);
    // Three bell-shaped bumps on a -84 dB floor, at 0.18, 0.56 and 0.84 of the cycle, peak near
    // -40, -50 and -59 dB before the ripple and the level are added.
    const float db =
        std::clamp(-84.0f + 44.0f * e((u - 0.18f) / 0.055f) + 34.0f * e((u - 0.56f) / s) +
                       25.0f * e((u - 0.84f) / 0.05f) + 1.4f * std::sin(22.0f * t + 2.0f * m.phase) + 14.0f * m.level,
                   -86.0f, -18.0f);
    const float x = L + t * w;
    env.push_back({x, y_of(db)});
    // Tests the same db that is plotted, so the state changes where the trace crosses the
    // threshold line.
    state.push_back({x, db >= threshold ? T + 5.0f : yc});
  }
  add_path(pic, std::move(state), faded(orvix_kit::primitives::rgb(0x8ce4c0), (c.lit ? 165.0f : 70.0f) / 255.0f), 1.3f,
           ItemRole::marker);
  oled_gradient_polyline(pic, env, c.primary, c.lit ? c.secondary : c.primary, B, c.lit ? 0.24f : 0.08f, 0.01f);
  screen_glow_trace(pic, c, std::move(env), c.primary, 1.7f, c.lit ? 0.95f : 0.4f);
  // Dashes of w / 24 start every w / 14, which leaves gaps of about 0.7 of a dash.
  for (int k = 0; k < 14; ++k) {
    const float x0 = L + static_cast<float>(k) / 14.0f * w;
    add_line(pic, {x0, yt}, {std::min(x0 + w / 24.0f, c.right()), yt}, faded(c.primary, 0.65f), 1.2f, ItemRole::knee);
  }
  add_disc(pic, {c.right() - 4.0f, yt}, 3.0f, c.primary, ItemRole::knee);
  if (!c.lit) return;
  // Six dots staggered by 0.17 of a cycle cross from left to right and fade as they go. The
  // remainder by 3 spreads them over rows 6, 12 and 18 points under the threshold, held above the
  // bottom edge.
  for (int k = 0; k < 6; ++k) {
    const float age = fract(0.17f * static_cast<float>(k) + 3.0f * m.cycle);
    const float alpha = std::clamp((1.0f - age) * 140.0f, 0.0f, 255.0f) / 255.0f;
    add_disc(pic, {L + age * w, std::min(B - 3.0f, yt + 6.0f + static_cast<float>((7 * k) % 3) * 6.0f)}, 1.3f,
             faded(c.primary, alpha), ItemRole::particle);
  }
}

// Three points are enough, as the curve has slope 1 up to the threshold and is flat beyond it.
// Both axes cover -48 to 12 dB.
void draw_limiter_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v) {
  const float threshold = v.get("threshold", -1.0f);
  const float level = v.get("level", 0.0f);
  const float B = c.bottom(), h = c.height();
  const auto y = [&](float out) { return B - (std::clamp(out, -48.0f, 12.0f) + 48.0f) / 60.0f * h; };
  // With threshold -6 and level 3 the knee sits at 42 / 60 = 0.7 of the width and at -3 dB, and
  // the right end has the same height.
  const Vec2 knee{c.left() + (threshold + 48.0f) / 60.0f * c.width(), y(threshold + level)};
  std::vector<Vec2> pts{
      {c.left(), y(std::min(threshold, -48.0f) + level)}, knee, {c.right(), y(std::min(threshold, 12.0f) + level)}};
  oled_gradient_polyline(pic, pts, c.primary, c.lit ? c.secondary : c.primary, B, c.lit ? 0.2f : 0.06f, 0.01f);
  screen_glow_trace(pic, c, std::move(pts), c.primary, 1.8f, c.lit ? 0.96f : 0.44f);
  ScreenItem& dot = pic.add(ItemKind::glow_dot, ItemRole::knee);
  dot.points = {knee};
  dot.radius = 3.0f;
  dot.colour = c.primary;
}

// At 48 kHz the upper limit is 21600 Hz. The floor of 8000 on the rate keeps that limit at 3600 or
// more, above the lower bound, as std::clamp requires.
float dynamic_eq_draw_freq(float freq_hz, float sample_rate_hz) {
  const float fs = std::clamp(sample_rate_hz, 8000.0f, 384000.0f);
  return std::clamp(freq_hz, 20.0f, 0.45f * fs);
}

// Samples the band's static and full curves at the same frequencies, shades the area between them
// and draws both as traces around a zero line at mid-height.
void draw_dynamic_eq_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, float sample_rate_hz,
                            float freq_hz) {
  const Rect plot{{c.left() + 3.0f, c.top() + 3.0f}, {c.right() - 3.0f, c.bottom() - 3.0f}};
  const float pw = plot.max.x - plot.min.x, ph = plot.max.y - plot.min.y;
  if (pw < 2.0f || ph < 2.0f) return;
  const float fs = std::clamp(sample_rate_hz, 8000.0f, 384000.0f);
  // The right edge is 23520 Hz at a rate of 48 kHz; from about 49 kHz upward it stays at 24000.
  const float top_hz = std::min(0.49f * fs, 24000.0f);
  const float f = dynamic_eq_draw_freq(freq_hz, fs);
  const fx_core::envelope::DynamicEqBand band{f, v.get("q", 2.0f), v.get("gain", 0.0f), v.get("range", 0.0f)};
  const double lo = std::log(20.0), span = std::log(static_cast<double>(top_hz)) - lo;
  std::vector<double> freqs;
  freqs.reserve(50);
  for (int i = 0; i < 49; ++i) freqs.push_back(std::exp(lo + span * i / 48.0));
  // The band's own frequency joins the 49 log-spaced ones so that a narrow peak is not missed
  // between two samples; the sort puts it in place, or the curve would run back on itself.
  freqs.push_back(f);
  std::sort(freqs.begin(), freqs.end());
  const auto at_f = fx_core::envelope::dynamic_eq_curve_points(band, fs, f);
  // The scale goes in steps of 12 dB, at least 12: a 4 dB peak gives 12, a 20 dB one gives 24.
  const float S =
      std::max(std::round(std::max(std::fabs(at_f.static_db), std::fabs(at_f.full_db)) / 12.0f), 1.0f) * 12.0f;
  const float mid = (plot.min.y + plot.max.y) / 2.0f;
  std::vector<Vec2> stat, full;
  stat.reserve(50);
  full.reserve(50);
  for (double hz : freqs) {
    const float x = plot.min.x + static_cast<float>((std::log(hz) - lo) / span) * pw;
    const auto r = fx_core::envelope::dynamic_eq_curve_points(band, fs, hz);
    // S spans half the plot, so 12 dB on a 24 dB scale lies a quarter of the plot's height above
    // the middle.
    stat.push_back({x, mid - r.static_db / S * ph / 2.0f});
    full.push_back({x, mid - r.full_db / S * ph / 2.0f});
  }
  add_line(pic, {plot.min.x, mid}, {plot.max.x, mid}, faded(c.secondary, 0.23f), 1.0f, ItemRole::guide);
  ScreenItem& fill = pic.add(ItemKind::band, ItemRole::glow);
  // Copied here because the two traces below take the same points by move. Each new item is filled
  // in before the next is added, so no reference is used across an add.
  fill.points = stat;
  fill.points2 = full;
  fill.colour = faded(c.primary, c.lit ? 0.25f : 0.1f);
  add_path(pic, std::move(stat), faded(c.secondary, 0.72f), 1.15f, ItemRole::reference);
  ScreenItem& maxc = pic.add(ItemKind::glow_trace, ItemRole::curve);
  maxc.points = std::move(full);
  maxc.colour = maxc.colour2 = c.primary;
  maxc.width = 1.6f;
  maxc.opacity = c.lit ? 0.9f : 0.48f;
  // The band's own frequency as a marker item for readers of the picture.
  ScreenItem& marker = pic.add(ItemKind::line, ItemRole::marker);
  marker.points = {{plot.min.x + static_cast<float>((std::log(static_cast<double>(f)) - lo) / span) * pw, mid},
                   {plot.min.x + static_cast<float>((std::log(static_cast<double>(f)) - lo) / span) * pw, mid}};
  marker.values[0] = f;
  marker.width = 0.0f;
}

// Rounds to a multiple of 12 dB, at least 12: a range of 30 gives 36, a range of 5 gives 12.
float expander_scale_db(float range_db) { return std::max(std::round(range_db / 12.0f), 1.0f) * 12.0f; }

// Sample k of 0 to 64 stands for an input of -96 to 0 dB, so k = 32 is -48. Both points share
// their x, which lets the caller compare y alone. Larger curve values lie further down, and a
// scale that is not positive is replaced by 1.
std::pair<Vec2, Vec2> expander_curve_sample(const ScreenValues& v, int k, Rect rect, float scale_db) {
  const float t = static_cast<float>(k) / 64.0f;
  const auto [open, close] = engine::service::modules::expander_curve_point(v.values, t * 96.0 - 96.0);
  const float x = rect.min.x + t * (rect.max.x - rect.min.x);
  const float hgt = rect.max.y - rect.min.y;
  const float s = scale_db > 0.0f ? scale_db : 1.0f;
  return {Vec2{x, rect.min.y + open / s * hgt}, Vec2{x, rect.min.y + close / s * hgt}};
}

void draw_expander_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, float range_db) {
  Rect plot{{c.left() + 3.0f, c.top() + 3.0f}, {c.right() - 3.0f, c.bottom() - 3.0f}};
  if (plot.max.x - plot.min.x < 6.0f || plot.max.y - plot.min.y < 6.0f) return;
  // Measured before the margins are taken off; the smallest labelled plot keeps 106 by 28 points
  // for the curves.
  const bool labels = plot.max.x - plot.min.x >= 120.0f && plot.max.y - plot.min.y >= 42.0f;
  if (labels) {
    plot.min.x += 14.0f;
    plot.min.y += 2.0f;
    plot.max.y -= 12.0f;
  }
  const float A = expander_scale_db(range_db);
  const float ph = plot.max.y - plot.min.y;
  for (float frac : {0.0f, 0.5f, 1.0f}) {
    const float y = plot.min.y + frac * ph;
    add_line(pic, {plot.min.x, y}, {plot.max.x, y}, faded(c.secondary, 0.34f), 1.0f, ItemRole::guide);
  }
  std::vector<Vec2> open, close;
  open.reserve(65);
  close.reserve(65);
  bool differs = false;
  for (int i = 0; i <= 64; ++i) {
    const auto [o, cl] = expander_curve_sample(v, i, plot, A);
    open.push_back(o);
    close.push_back(cl);
    // One differing sample is enough to have the closing curve drawn; where the two coincide
    // throughout, the opening curve stands alone.
    differs = differs || o.y != cl.y;
  }
  const float opacity = c.lit ? 0.92f : 0.48f;
  ScreenItem& oc = pic.add(ItemKind::glow_trace, ItemRole::curve);
  oc.points = std::move(open);
  oc.colour = oc.colour2 = c.primary;
  oc.width = 1.7f;
  oc.opacity = opacity;
  if (differs) {
    // Dashes of 4 points with gaps of 3 along the closing curve: the
    // pattern position runs on with the distance along the curve.
    const Colour dash = faded(c.secondary, opacity);
    float along = 0.0f;
    for (std::size_t i = 0; i + 1 < close.size(); ++i) {
      const Vec2 a = close[i], b = close[i + 1];
      const float seg = std::hypot(b.x - a.x, b.y - a.y);
      // Written this way round to skip a NaN length as well as zero; adding a NaN to along would
      // spoil the phase of the segments after it.
      if (!(seg > 0.0f)) continue;
      float done = 0.0f;
      while (done < seg) {
        const float phase = std::fmod(along + done, 7.0f);
        const bool on = phase < 4.0f;
        // Runs to the end of the dash, the gap or the segment, whichever comes first: at phase 5.5
        // at most 1.5 points of gap remain. The 0.01 floor keeps the loop moving when rounding
        // leaves the phase a hair short of a boundary.
        const float step = std::max(std::min((on ? 4.0f : 7.0f) - phase, seg - done), 0.01f);
        // That floor can carry the step past the segment's end, so t1 is held at 1.
        const float t0 = done / seg, t1 = std::min((done + step) / seg, 1.0f);
        if (on) {
          add_line(pic, {a.x + (b.x - a.x) * t0, a.y + (b.y - a.y) * t0},
                   {a.x + (b.x - a.x) * t1, a.y + (b.y - a.y) * t1}, dash, 1.35f, ItemRole::reference);
        }
        done += step;
      }
      along += seg;
    }
  }
  if (!labels) return;
  add_text(pic, {plot.min.x, plot.max.y + 2.0f}, 0.0f, 0.0f,
           "\xE2\x88\x92"
           "96",
           8.0f, c.secondary);
  add_text(pic, {plot.max.x, plot.max.y + 2.0f}, 1.0f, 0.0f, "0", 8.0f, c.secondary);
  add_text(pic, {plot.min.x - 3.0f, plot.min.y}, 1.0f, 0.0f, "0", 8.0f, c.secondary);
  // The scale is a whole multiple of 12, so the cast to int drops nothing.
  add_text(pic, {plot.min.x - 3.0f, plot.max.y}, 1.0f, 1.0f, std::to_string(static_cast<int>(A)), 8.0f, c.secondary);
}

}  // namespace rumble_kiln::views::screens
