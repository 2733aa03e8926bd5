// Drive, octave, preamp, EQ, envelope, delay, chorus, reverb and cabinet
// pictures. Motion maps as: time = phase (radians), phase = cycle, level,
// level 2 = gain reduction; "active" is the canvas's lit flag.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "rumble-kiln/views/screens/pictures.hpp"

namespace rumble_kiln::views::screens {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTrace = 1.9f;
// Wraps into 0..1, also for negative input, because floor rounds down: -0.25 gives 0.75.
float fract(float x) { return x - std::floor(x); }
float trace_opacity(const ScreenCanvas& c) { return c.lit ? 0.96f : 0.42f; }
// An unlit band runs from primary to primary, a single colour, as the trace over it does.
Colour gradient_end(const ScreenCanvas& c) { return c.lit ? c.secondary : c.primary; }
float x_at(const ScreenCanvas& c, float t) { return c.left() + t * c.width(); }
float mid_of(const ScreenCanvas& c) { return (c.top() + c.bottom()) / 2.0f; }

// The gradient band then the trace, the family's way of drawing its curve.
void gradient_then_trace(ScreenPicture& pic, const ScreenCanvas& c, std::vector<Vec2> pts, float baseline,
                         float glow_active, float glow_inactive, float line_factor = 0.02f) {
  // The band copies the points, so it must come before the trace, which moves them away. It also
  // has to lie under the trace.
  oled_gradient_polyline(pic, pts, c.primary, gradient_end(c), baseline, c.lit ? glow_active : glow_inactive,
                         line_factor);
  screen_draw_trace(pic, c, std::move(pts), c.primary, kTrace, trace_opacity(c));
}

}  // namespace

// Draws a sine as the faint reference and the same sine after tanh shaping as the main curve, then
// sparks above it when the module is lit and driven hard enough.
void draw_drive_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, const ScreenMotion& m) {
  const float d = std::clamp(v.get("drive", 0.0f), 0.0f, 28.0f);
  // The gain into tanh runs from 1 at no drive through 3 at 11 to about 6.1 at 28. It never falls
  // below 1, so the sine is bent a little even without drive.
  const float k = d / 5.5f + 1.0f;
  const float s = std::tanh(k);
  // A fixed phase freezes the wave when unlit. The whole factor 4 keeps the wave continuous if the
  // phase wraps at a full turn.
  const float phi = c.lit ? m.phase * 4.0f : 0.4f;
  const float mid = mid_of(c), height = c.height();
  const float amp = 0.42f * height * (0.42f * m.level + 0.58f);
  const float morph = std::clamp(v.get("blend", 1.0f), 0.0f, 1.0f) * 0.75f + 0.25f;
  std::vector<Vec2> ref, driven;
  ref.reserve(72);
  driven.reserve(72);
  for (int i = 0; i < 72; ++i) {
    const float t = static_cast<float>(i) / 71.0f;
    const float u = std::sin(2.0f * kPi * 3.0f * t - phi);
    const float vv = std::tanh(k * u);
    ref.push_back({x_at(c, t), mid - 0.85f * amp * u});
    // A smoothstep weight, 0 up to t = 0.08 and 1 from t = 0.86, so the curve starts as the clean
    // sine on the left and turns into the shaped one on the right.
    const float wp = std::clamp((t - 0.08f) / 0.78f, 0.0f, 1.0f);
    const float w = (3.0f - 2.0f * wp) * wp * wp;
    // Blends from u to the shaped wave; dividing by tanh(k) brings its peaks back to 1, so drive
    // changes the shape and not the height. The offset is subtracted because y grows downwards.
    driven.push_back({x_at(c, t), mid - ((vv / std::max(s, 0.01f) - u) * w * morph + u) * amp});
  }
  // Tilts the line around the centre: tone 0.5 is level, and tone 1 drops the left end and lifts
  // the right end by 0.275 of the height.
  const float D = height * (std::clamp(v.get("tone", 0.5f), 0.0f, 1.0f) - 0.5f) * 0.55f;
  add_line(pic, {c.left(), mid + D}, {c.right(), mid - D}, faded(c.primary, 0.32f), 1.0f, ItemRole::marker);
  add_path(pic, std::move(ref), grey(0x2c), 1.0f, ItemRole::reference);
  oled_gradient_polyline(pic, driven, c.primary, gradient_end(c), mid, c.lit ? 0.18f : 0.05f, 0.01f);
  screen_draw_trace(pic, c, std::move(driven), c.primary, kTrace, trace_opacity(c));
  if (!c.lit || d <= 1.0f) return;
  for (int j = 0; j < 8; ++j) {
    // Each spark climbs four times per cycle, offset by 0.13 from the one before, so they do not
    // rise together.
    const float a = fract(static_cast<float>(j) * 0.13f + m.cycle * 4.0f);
    // The opacity reaches zero at the end of the climb, which hides the jump back to the start.
    const float op = (1.0f - a) * (d / 28.0f * 0.65f + 0.25f);
    // Scatters the sparks without random numbers, so they keep their columns from frame to frame:
    // j = 1 gives 0.37 + 0.45 = 0.82 of the width, j = 2 gives 0.68.
    const float x = c.left() + (static_cast<float>((j * 37) % 51) / 100.0f + 0.45f) * c.width();
    const float y = std::max(c.top() + 2.0f, mid - amp - a * (d / 28.0f * 12.0f + 10.0f));
    add_disc(pic, {x, y}, 1.3f, faded(c.primary, op), ItemRole::spark);
  }
}

void draw_octave_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, const ScreenMotion& m) {
  const float mix = std::clamp(v.get("mix", 0.5f), 0.0f, 1.0f);
  // The range control is read as a switch: from 0.5 up the lower wave sits two octaves down,
  // otherwise one.
  const bool two = v.get("range", 0.0f) >= 0.5f;
  const float phi = c.lit ? m.phase * 4.0f : 0.3f;
  const float h = c.height();
  const float A = (0.12f * m.level + 0.16f) * h;
  const float r = two ? 0.25f : 0.5f;
  std::vector<Vec2> dry, oct;
  dry.reserve(64);
  oct.reserve(64);
  for (int i = 0; i < 64; ++i) {
    const float t = static_cast<float>(i) / 63.0f;
    const float x = c.left() + 0.86f * t * c.width();
    const float a = 2.0f * kPi * 3.0f * t;
    dry.push_back({x, c.top() + 0.32f * h + std::sin(a - phi) * A});
    // The phase is scaled by r along with the angle, so both waves travel at the same speed across
    // the screen. A full turn of m.phase moves this wave by one or two whole periods, so it stays
    // seamless.
    oct.push_back({x, c.top() + 0.72f * h + std::sin(r * a - r * phi) * A * (mix * 0.75f + 0.45f)});
  }
  screen_draw_trace(pic, c, std::move(dry), grey(0xbe), 1.3f, 0.7f);
  screen_draw_trace(pic, c, std::move(oct), c.primary, 2.0f, trace_opacity(c));
  const float x = c.right() - 10.0f;
  const float ys[3] = {0.22f, 0.52f, 0.82f};
  for (int i = 0; i < 3; ++i) {
    // The top dot is always on; below it the middle one marks one octave and the bottom one two.
    const bool on = i == 0 || (i == 1 && !two) || (i == 2 && two);
    add_disc(pic, {x, c.top() + ys[i] * h}, on ? 3.5f : 2.0f, on ? c.primary : grey(0x2d), ItemRole::marker);
  }
}

void draw_preamp_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, const ScreenMotion& m) {
  const float grit = std::clamp(v.get("grit", 0.0f), 0.0f, 1.0f);
  // Each tone control is scaled from ±12 to ±1 before the three are summed into one curve.
  const float gb = std::clamp(v.get("bass", 0.0f), -12.0f, 12.0f) / 12.0f;
  const float gm = std::clamp(v.get("mid", 0.0f), -12.0f, 12.0f) / 12.0f;
  const float gt = std::clamp(v.get("treble", 0.0f), -12.0f, 12.0f) / 12.0f;
  const float mid = mid_of(c), h = c.height();
  add_line(pic, {c.left(), mid}, {c.right(), mid}, grey(0x18), 1.0f, ItemRole::guide);
  std::vector<Vec2> pts;
  pts.reserve(56);
  for (int i = 0; i < 56; ++i) {
    const float t = static_cast<float>(i) / 55.0f;
    // Bass fades as (1 - t)², treble grows as t², and mid is a bell around t = 0.45. At that point
    // mid counts fully, bass about 0.30 and treble about 0.20.
    const float g = gm * std::exp(-std::pow((t - 0.45f) / 0.24f, 2.0f)) + (1.0f - t) * (1.0f - t) * gb + t * t * gt;
    // Grit shakes the curve, up to 3.36 units at full grit and level; with no grit, or unlit, it
    // stays smooth.
    const float J = c.lit ? std::sin(2.0f * kPi * 4.0f * t + 2.0f * m.phase) * grit * 2.4f * (0.4f + m.level) : 0.0f;
    pts.push_back({x_at(c, t), std::clamp(mid - g * h * 0.34f + J, c.top() + 3.0f, c.bottom() - 3.0f)});
  }
  gradient_then_trace(pic, c, std::move(pts), c.bottom(), 0.24f, 0.08f);
  // A low screen keeps just the curve, as the lamp needs at least 48 units of height.
  if (h < 48.0f) return;
  const float H = std::clamp(0.62f * h, 24.0f, 42.0f);
  const float K = std::clamp(0.36f * H, 9.0f, 14.0f);
  ScreenItem& lamp = pic.add(ItemKind::lamp, ItemRole::lamp);
  lamp.points = {{c.right() - 0.9f * K, c.bottom() - 2.0f}};
  lamp.width = K;
  // A lamp item carries its height in radius and its glow level in opacity.
  lamp.radius = H;
  lamp.opacity = std::clamp(0.25f * m.level + 0.52f * grit + 0.28f, 0.0f, 1.0f);
  lamp.lit = c.lit;
}

// Joins the four band gains, placed at t = 0, 1/3, 2/3 and 1, and then lowers the left end for the
// high-pass. t must not be negative, since it selects the array index.
float eq_response_db(const ScreenValues& v, float t) {
  const float g[4] = {std::clamp(v.get("low", 0.0f), -15.0f, 15.0f), std::clamp(v.get("low_mid", 0.0f), -15.0f, 15.0f),
                      std::clamp(v.get("high_mid", 0.0f), -15.0f, 15.0f),
                      std::clamp(v.get("high", 0.0f), -15.0f, 15.0f)};
  const float hpf = std::clamp(v.get("hpf", 24.0f), 24.0f, 120.0f);
  // The min keeps t = 1 in the last segment with u = 1, so seg + 1 stays inside the array. At t =
  // 0.5, seg is 1 and u is 0.5, halfway from low_mid to high_mid.
  const int seg = std::min(static_cast<int>(std::floor(3.0f * t)), 2);
  const float u = std::clamp(3.0f * t - static_cast<float>(seg), 0.0f, 1.0f);
  // The smoothstep is flat at both ends of a segment, so the curve has no corner at a band.
  const float sm = u * u * (3.0f - 2.0f * u);
  float f = g[seg] + (g[seg + 1] - g[seg]) * sm;
  // The cut reaches from the left edge up to 0.22 of the width at an hpf of 120. The lower bound
  // of 0.01 prevents a division by zero at 24.
  const float cut = std::max((hpf - 24.0f) / 96.0f * 0.22f, 0.01f);
  if (t < cut) f -= 16.0f * std::pow(1.0f - t / cut, 2.0f);
  return f;
}

void draw_eq_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, const ScreenMotion& m) {
  const float h = c.height(), w = c.width(), mid = mid_of(c);
  const Colour bar = faded(c.primary, c.lit ? 0.24f : 0.10f);
  for (int i = 0; i < 24; ++i) {
    const float t = static_cast<float>(i) / 23.0f;
    const float u = c.lit ? (std::sin(0.95f * static_cast<float>(i) + 3.0f * m.phase) * 0.5f + 0.5f) * 0.24f : 0.084f;
    // The bars follow the response: 0 dB leaves them unscaled and the factor stays within
    // 0.25..1.8. The middle term favours bars near t = 0.3, and the level raises them all.
    const float n = std::clamp(eq_response_db(v, t) / 18.0f + 1.0f, 0.25f, 1.8f) *
                    ((1.0f - 0.85f * std::fabs(t - 0.3f)) * u + 0.16f) * (1.1f * m.level + 0.5f) * h;
    const float bh = std::clamp(n, 2.0f, 0.9f * h);
    const float bw = 0.58f * w / 24.0f;
    ScreenItem& it = pic.add(ItemKind::rect_fill, ItemRole::reference);
    it.rect = Rect{{x_at(c, t) - bw / 2.0f, c.bottom() - bh}, {x_at(c, t) + bw / 2.0f, c.bottom()}};
    it.radius = 2.0f;
    it.colour = bar;
  }
  add_line(pic, {c.left(), mid}, {c.right(), mid}, grey(0x1c), 1.0f, ItemRole::guide);
  std::vector<Vec2> pts;
  pts.reserve(56);
  for (int i = 0; i < 56; ++i) {
    const float t = static_cast<float>(i) / 55.0f;
    // 16 dB equals 0.44 of the height, with 0 dB on the centre line. The markers below use the
    // same scale, so +15 sits 0.4125 of the height above centre.
    pts.push_back({x_at(c, t), mid - eq_response_db(v, t) / 16.0f * 0.44f * h});
  }
  gradient_then_trace(pic, c, std::move(pts), c.bottom(), 0.24f, 0.08f);
  const float xs[4] = {0.14f, 0.38f, 0.64f, 0.88f};
  const char* keys[4] = {"low", "low_mid", "high_mid", "high"};
  for (int i = 0; i < 4; ++i) {
    const Vec2 p{x_at(c, xs[i]), mid - std::clamp(v.get(keys[i], 0.0f), -15.0f, 15.0f) / 16.0f * 0.44f * h};
    add_disc(pic, p, 3.2f, faded(orvix_kit::primitives::kOpaqueWhite, c.lit ? 0.95f : 0.5f), ItemRole::marker);
    add_ring(pic, p, 4.5f, 1.2f, c.primary, ItemRole::marker);
  }
}

void draw_envelope_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, const ScreenMotion& m) {
  const float res = std::clamp(v.get("res", 0.5f), 0.15f, 0.92f);
  const float f = std::clamp(v.get("range", 1450.0f), 220.0f, 2800.0f);
  const bool down = v.get("mode", 0.0f) >= 0.5f;
  // Position of the range on a log scale from 220 to 2800; about 785, their geometric mean, gives
  // 0.5.
  const float g = std::clamp((std::log(f) - std::log(220.0f)) / (std::log(2800.0f) - std::log(220.0f)), 0.0f, 1.0f);
  // The sweep follows the level or a slow swing between 0.35 and 0.9, whichever is larger, so the
  // peak keeps moving in silence.
  const float s = std::max(m.level, std::fabs(std::sin(2.2f * m.phase)) * 0.55f + 0.35f);
  // Down mode starts at the right and moves left as the sweep grows; up mode starts near the left
  // and moves right. A larger range widens the travel in both.
  float q = down ? 1.0f - g * s : (0.6f * g + 0.4f) * (0.72f * s) + 0.14f;
  if (!c.lit) q = down ? 0.72f : 0.34f;
  const float p = 0.72f * q + 0.14f;
  const float r = (res - 0.15f) / 0.77f;
  // Resonance makes the peak taller, from 0.34 to 0.82, and narrower, from 0.18 to 0.07.
  const float peak = 0.48f * r + 0.34f;
  const float width = std::max(0.18f - 0.11f * r, 0.05f);
  std::vector<Vec2> pts;
  pts.reserve(56);
  for (int i = 0; i < 56; ++i) {
    const float t = static_cast<float>(i) / 55.0f;
    const float y = std::exp(-std::pow((t - p) / width, 2.0f)) * peak + 0.14f + 0.28f * std::pow(1.0f - t, 1.8f);
    pts.push_back({x_at(c, t), c.bottom() - std::clamp(y, 0.05f, 0.94f) * c.height()});
  }
  gradient_then_trace(pic, c, std::move(pts), c.bottom(), 0.28f, 0.1f);
}

void draw_delay_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, const ScreenMotion& m) {
  const float time = std::clamp(v.get("time", 400.0f), 40.0f, 1200.0f);
  const float feedback = std::clamp(v.get("feedback", 0.3f), 0.0f, 0.9f);
  const float mix = std::clamp(v.get("mix", 0.3f), 0.0f, 1.0f);
  const float scale = 0.38f * m.level + 0.62f;
  for (int n = 0; n < 10; ++n) {
    // The width stands for 1400 on the scale of the time control: a time of 400 draws taps at 0,
    // 400, 800 and 1200. Short times stop at ten taps.
    const float at = static_cast<float>(n) * time;
    if (at > 1400.0f) break;
    // Tap 0 is the direct sound. The first echo has the strength of mix, and each later one is
    // multiplied by feedback: mix 0.4 and feedback 0.5 give 0.4, 0.2, 0.1. With feedback 0 the
    // first echo remains, because pow(0, 0) is 1.
    const float strength = (n == 0 ? 1.0f : std::pow(feedback, static_cast<float>(n - 1)) * mix) * scale;
    const float x = c.left() + at / 1400.0f * c.width();
    const float top = c.bottom() - 4.0f - std::max(3.0f, (c.height() - 10.0f) * strength);
    add_line(pic, {x, c.bottom() - 4.0f}, {x, top}, faded(c.primary, std::clamp(strength, 0.18f, 0.95f)), 3.2f,
             ItemRole::tap);
    add_disc(pic, {x, top}, 2.5f, faded(c.primary, std::clamp(strength, 0.25f, 1.0f)));
    if (at >= 1400.0f) break;
  }
  if (c.lit) {
    const float x = c.left() + fract(2.0f * m.cycle) * c.width();
    add_line(pic, {x, c.top() + 2.0f}, {x, c.bottom() - 4.0f}, grey(0x50), 1.2f, ItemRole::moving_input);
  }
}

void draw_chorus_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, const ScreenMotion& m) {
  const float rate = std::clamp(v.get("rate", 0.8f), 0.05f, 6.0f);
  const float depth = std::clamp(v.get("depth", 0.5f), 0.0f, 1.0f);
  const float mix = std::clamp(v.get("mix", 0.5f), 0.0f, 1.0f);
  const float time = m.phase;
  // Rounding gives a whole multiple of the phase, from 1 to 6, so the movement stays seamless over
  // a full turn. A rate of 0.8 gives 1.64, rounded to 2.
  const float psi = std::round(0.8f * rate + 1.0f) * time;
  const float A = (0.16f * m.level + 0.2f) * c.height();
  const float mid = mid_of(c);
  // The two side voices come first so that the middle one lies on top. The sign of o pushes them
  // apart in height, wavelength and phase; at 0 those terms vanish.
  for (float o : {-1.0f, 1.0f, 0.0f}) {
    const float E = o == 0.0f ? 1.0f : 0.88f;
    std::vector<Vec2> pts;
    pts.reserve(48);
    for (int i = 0; i < 48; ++i) {
      const float t = static_cast<float>(i) / 47.0f;
      const float y = mid - 4.0f + std::cos(3.0f * t + psi) * 4.5f * depth * o +
                      std::sin(2.0f * kPi * 2.3f * t * (1.0f + (0.04f * depth + 0.02f) * o) - 2.0f * time +
                               2.1f * depth * (0.45f * std::sin(psi) + 0.55f) * o) *
                          A * E;
      pts.push_back({x_at(c, t), y});
    }
    if (o == 0.0f) {
      screen_draw_trace(pic, c, std::move(pts), orvix_kit::primitives::rgb(0xdae8f8), 1.5f, 0.9f);
    } else {
      screen_draw_trace(pic, c, std::move(pts), c.primary, 1.4f, 0.65f * mix + 0.25f);
    }
  }
  const float y = c.bottom() - 4.0f;
  add_line(pic, {c.left() + 18.0f, y}, {c.right() - 18.0f, y}, grey(0x1a), 1.0f, ItemRole::guide);
  const float cx = (c.left() + c.right()) / 2.0f;
  // The dot swings with the same psi as the voices; depth 0 still leaves a quarter of the full
  // swing.
  add_disc(pic, {cx + (0.75f * depth + 0.25f) * 0.38f * c.width() * std::sin(psi), y}, 3.0f, c.primary,
           ItemRole::marker);
}

void draw_reverb_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, const ScreenMotion& m) {
  const float decay = std::clamp(v.get("decay", 0.5f), 0.0f, 1.0f);
  const float damping = std::clamp(v.get("damping", 0.5f), 0.0f, 1.0f);
  const float mix = std::clamp(v.get("mix", 0.3f), 0.0f, 1.0f);
  const float cx = (c.left() + c.right()) / 2.0f;
  for (int d = -3; d <= 3; ++d) {
    const float fd = static_cast<float>(d);
    add_line(pic, {cx + 9.0f * fd, c.bottom() - 22.0f}, {cx + 0.15f * c.width() * fd, c.bottom()}, grey(0x14), 1.0f,
             ItemRole::guide);
  }
  // Decay sets how far the arcs spread before they fade.
  const float R = 0.72f * c.height() * decay + 26.0f;
  for (int k = 0; k < 5; ++k) {
    // Five arcs spaced a fifth apart grow twice per cycle; each restarts small when its fraction
    // wraps.
    const float a = fract(static_cast<float>(k) / 5.0f + 2.0f * m.cycle);
    const float t = a * R;
    std::vector<Vec2> pts;
    pts.reserve(20);
    for (int i = 0; i < 20; ++i) {
      // Angles from pi to 2 pi have a negative sine, which on a screen with y downwards draws the
      // upper half of the ellipse.
      const float ang = kPi + kPi * static_cast<float>(i) / 19.0f;
      pts.push_back({cx + (1.8f * t + 8.0f) * std::cos(ang), c.bottom() - 8.0f + (0.85f * t + 6.0f) * std::sin(ang)});
    }
    // Damping raises the exponent from 0.8 to 3.2, so arcs fade sooner: halfway out the first
    // factor is about 0.57 without damping and 0.11 with full damping.
    const float op = std::clamp(
        std::pow(1.0f - a, 0.8f + 2.4f * damping) * (0.45f * m.level + 0.55f) * (0.66f * mix + 0.24f), 0.04f, 0.95f);
    screen_draw_trace(pic, c, std::move(pts), c.primary, 1.4f, op);
  }
}

void draw_cab_screen(ScreenPicture& pic, const ScreenCanvas& c, const ScreenValues& v, const ScreenMotion& m) {
  // Rounded and clamped to 0..4, because it indexes the five entries of shape below.
  const int voicing = std::clamp(static_cast<int>(std::lround(v.get("voicing", 0.0f))), 0, 4);
  const float level_control = std::clamp(v.get("level", 0.5f), 0.0f, 1.0f);
  const float time = m.phase;
  const Vec2 centre{c.left() + 0.23f * c.width(), mid_of(c)};
  const float r = std::min(0.44f * c.height(), 30.0f);
  // The cone moves only when lit: a slow small swing plus a faster one that grows with the level.
  const float b = c.lit ? std::sin(time) * 0.012f + (0.085f * m.level + 0.015f) * std::sin(5.0f * time) : 0.0f;
  for (float w : {0.95f, 0.76f, 0.56f}) {
    // Inner rings move more than outer ones, with factors 0.4, 0.59 and 0.79 from the outside in.
    // The outermost also gets the thicker line.
    add_ring(pic, centre, r * w * (1.0f + (1.35f - w) * b), w == 0.95f ? 1.7f : 1.1f, c.primary, ItemRole::marker);
  }
  add_disc(pic, centre, 0.28f * r * (1.0f + 1.5f * b), c.primary, ItemRole::marker);
  for (int k = 0; k < 4; ++k) {
    // Four waves a quarter apart leave the speaker, and a higher level control sends them faster.
    const float B = fract(0.25f * static_cast<float>(k) + (2.0f + 2.0f * level_control) * m.cycle);
    const float rad = 0.42f * c.width() * B + 0.9f * r;
    // The arc narrows from ±0.55 to ±0.39 radians while its radius grows.
    const float spread = 0.55f - 0.16f * B;
    std::vector<Vec2> pts;
    pts.reserve(14);
    for (int i = 0; i < 14; ++i) {
      const float ang = -spread + 2.0f * spread * static_cast<float>(i) / 13.0f;
      pts.push_back({centre.x + rad * std::cos(ang), centre.y + rad * std::sin(ang)});
    }
    add_path(pic, std::move(pts),
             faded(c.primary, (1.0f - B) * (0.55f * m.level + 0.22f) * (0.6f * level_control + 0.4f)), 1.3f,
             ItemRole::reference);
  }
  const float shape[5] = {0.15f, 0.0f, 0.35f, -0.45f, 0.55f};
  const float x0 = c.left() + 0.56f * c.width();
  const float span = (c.right() - 6.0f) - x0;
  std::vector<Vec2> sketch;
  sketch.reserve(18);
  for (int i = 0; i < 18; ++i) {
    const float t = static_cast<float>(i) / 17.0f;
    // The sine is zero at both ends, so there just the voicing's tilt remains: a shape of 0.55
    // puts the left end 4.4 units below the centre and the right end 4.4 above.
    sketch.push_back({x0 + t * span, mid_of(c) - (8.0f * std::sin(kPi * t) + (t - 0.5f) * shape[voicing] * 16.0f)});
  }
  screen_draw_trace(pic, c, std::move(sketch), c.primary, 1.5f, 0.65f);
}

}  // namespace rumble_kiln::views::screens
