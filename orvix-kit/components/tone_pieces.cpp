/*
 * Paints small tinted pieces whose colours come from a tone number and the current theme. Tones 1
 * to 4 blend the surface and border towards a tone colour, while 0 and unknown numbers fall back
 * to neutral colours. The label, badge and tile allocate their own space in the region; the text
 * badge is painted at a position the caller gives and allocates nothing.
 */
#include "orvix-kit/components/tone_pieces.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "orvix-kit/primitives/paint.hpp"

namespace orvix_kit::components {

using primitives::colour_lerp;
using runtime::CornerRadiusF;
using runtime::Stroke;
using runtime::StrokeKind;

namespace {

// The three colours of one piece, worked out together so that fill, outline and icon agree on the
// tone.
struct ToneColours {
  Colour fill;
  Colour outline;
  Colour glyph;
};

}  // namespace

Colour tone_piece_colour(const ThemeTokens& t, std::uint8_t tone) {
  switch (tone) {
    case 1: return t.accent_strong;
    case 2: return t.success;
    case 3: return t.warning;
    case 4: return t.danger;
    default: return t.muted;
  }
}

namespace {

// Neutral: surface (raised into it by neutral_mix when dark), border, muted;
// other tones: surface and border blended toward the tone's colour.
ToneColours tone_colours(const ThemeTokens& t, std::uint8_t tone, float neutral_mix, float fill_mix,
                         float outline_mix) {
  // Numbers above 4 must be caught here as well: tone_piece_colour would return muted for them,
  // and the blends below would then tint the fill with it.
  if (tone == 0 || tone > 4) {
    return {t.dark ? colour_lerp(t.surface, t.raised, neutral_mix) : t.surface, t.border, t.muted};
  }
  const Colour c = tone_piece_colour(t, tone);
  return {colour_lerp(t.surface, c, fill_mix), colour_lerp(t.border, c, outline_mix), c};
}

}  // namespace

ControlResponse tone_label(Region& region, const ToneLabel& label) {
  const ThemeTokens t = theme::current_theme_tokens(region);
  const Colour c = tone_piece_colour(t, label.tone);
  const float w = text_width(label.text, 11.0f);
  // Leaves 7 points on each side of the text and 3 above and below. The same measured width
  // centres the text further down.
  const Rect rect = allocate_in(region, {w + 14.0f, 11.0f + 6.0f});
  ControlResponse r = control_interact(region, runtime::kit_id(region.id(), "orvix-tone-label"), rect, kSenseHover);
  describe_control(region.ctx(), r, runtime::A11yRole::label, label.text);
  const runtime::KitPainter p = region.painter();
  // Theme colours are stored premultiplied, so the colour is made straight before the tint's alpha
  // of 20 is applied; otherwise a translucent token would be scaled by alpha twice.
  const Colour straight = primitives::unpremultiply(c);
  p.fill_rect(rect, {6, 6, 6, 6}, primitives::premultiply(straight.r, straight.g, straight.b, 20));
  const Vec2 centre = rect.centre();
  paint_text(p, {centre.x - w * 0.5f, centre.y - 5.5f}, 11.0f, c, label.text);
  return r;
}

// A size of 34 gives floor(8.16) = 8, 56 gives 13, and 80 gives 19 before the clamp brings it to
// 16.
float tone_badge_radius(float size) { return std::clamp(std::floor(0.24f * size), 8.0f, 16.0f); }

// phase counts turns of the arc, so going from 0 to 1 is one full rotation; it matters only while
// spinning. The returned rectangle is the space allocated for the badge.
Rect tone_icon_badge_paint(Region& region, const ThemeTokens& t, IconId icon, std::uint8_t tone, bool spinning,
                           float size, float phase) {
  const Rect rect = allocate_in(region, {size, size});
  const runtime::KitPainter p = region.painter();
  ClipScope clip(p, rect.expanded(4.0f));
  const bool d = t.dark;
  // Accent is handled apart because its fill and outline blend towards accent while its icon uses
  // accent_strong. tone_colours would use accent_strong for all three.
  const ToneColours tc = tone == 1 ? ToneColours{colour_lerp(t.surface, t.accent, d ? 0.18f : 0.10f),
                                                 colour_lerp(t.border, t.accent, d ? 0.42f : 0.28f), t.accent_strong}
                                   : tone_colours(t, tone, 0.45f, d ? 0.15f : 0.085f, d ? 0.34f : 0.22f);
  const Colour fill = tc.fill, outline = tc.outline, glyph = tc.glyph;
  const float r = tone_badge_radius(size);
  const CornerRadiusF rad{r, r, r, r};
  p.fill_rect(rect, rad, fill);
  p.stroke_rect(rect, rad, Stroke{1.0f, outline}, StrokeKind::inside);
  // The highlight's inset grows with the badge, from 6 points at size 20 to 9.6 at size 40, to
  // follow the rounder corners.
  const float inset = std::max(0.24f * size, 6.0f);
  // Equal channels make a premultiplied white with hl as its alpha.
  const std::uint8_t hl = d ? 22 : 180;
  p.line_segment({rect.min.x + inset, rect.min.y + 1.5f}, {rect.max.x - inset, rect.min.y + 1.5f},
                 Stroke{1.0f, Colour{hl, hl, hl, hl}});
  const Vec2 c = rect.centre();
  if (spinning) {
    std::array<Vec2, 17> arc;
    // Subtracting a quarter turn puts phase 0 at the top, since angle 0 points right.
    const float start = phase * 2.0f * std::numbers::pi_v<float> - std::numbers::pi_v<float> / 2.0f;
    const float sweep = 0.28f * 2.0f * std::numbers::pi_v<float>;
    // Seventeen points make sixteen segments over 0.28 of a turn, about 101 degrees. Dividing by
    // 16 puts the last point exactly at the end of the sweep.
    for (std::size_t i = 0; i < arc.size(); ++i) {
      const float a = start + sweep * static_cast<float>(i) / 16.0f;
      arc[i] = {c.x + 0.44f * size * std::cos(a), c.y + 0.44f * size * std::sin(a)};
    }
    p.polyline(arc, false, Stroke{glyph == primitives::kTransparent ? 0.0f : 1.6f, glyph});
  }
  // Half the icon's side: at size 50 the icon is 23 points wide and stays inside the arc's
  // 22-point radius.
  const float g = 0.46f * size * 0.5f;
  paint_control_icon(p, icon, {{c.x - g, c.y - g}, {c.x + g, c.y + g}}, glyph);
  return rect;
}

void paint_tone_tile(Region& region, const ThemeTokens& t, IconId icon, std::uint8_t tone) {
  const Rect rect = allocate_in(region, {34.0f, 34.0f});
  const runtime::KitPainter p = region.painter();
  const bool d = t.dark;
  // Accent gets no special case here, so its fill and outline blend towards accent_strong, unlike
  // in the icon badge.
  const ToneColours tc = tone_colours(t, tone, 0.55f, d ? 0.15f : 0.09f, d ? 0.34f : 0.24f);
  const Colour fill = tc.fill, outline = tc.outline, glyph = tc.glyph;
  p.fill_rect(rect, {8, 8, 8, 8}, fill);
  p.stroke_rect(rect, {8, 8, 8, 8}, Stroke{1.0f, outline}, StrokeKind::inside);
  const Vec2 c = rect.centre();
  paint_control_icon(p, icon, {{c.x - 8.25f, c.y - 8.25f}, {c.x + 8.25f, c.y + 8.25f}}, glyph);
}

// The badge grows leftwards from right, and the returned width tells the caller how much room it
// took. A 20-point text gives 32; a 6-point text gives the minimum of 22.
float paint_text_badge(const runtime::KitPainter& p, const ThemeTokens& t, std::string_view text, float right,
                       float cy) {
  const TextStyle style{10.5f, runtime::FontFamily::monospace};
  const float tw = text_width(text, style);
  const float w = std::max(tw + 12.0f, 22.0f);
  const Rect rect{{right - w, cy - 9.5f}, {right, cy + 9.5f}};
  const bool d = t.dark;
  const Colour rim = d ? Colour{0, 0, 0, 125} : colour_lerp(t.border, t.muted, 0.32f);
  const Colour face = d ? colour_lerp(t.raised, t.subtle, 0.42f) : t.raised;
  const Colour outline =
      d ? colour_lerp(t.border, primitives::kOpaqueWhite, 0.14f) : colour_lerp(t.border, t.muted, 0.28f);
  const std::uint8_t hl = d ? 26 : 200;
  const CornerRadiusF r5{5, 5, 5, 5};
  p.fill_rect(rect, r5, rim);
  // The face is 1.5 points shorter than the rim painted before it, so a strip of rim shows below
  // like the side of a key.
  const Rect face_rect{rect.min, {rect.max.x, rect.max.y - 1.5f}};
  p.fill_rect(face_rect, r5, face);
  p.stroke_rect(face_rect, r5, Stroke{1.0f, outline}, StrokeKind::inside);
  p.line_segment({right - w + 4.0f, rect.min.y + 1.0f}, {right - 4.0f, rect.min.y + 1.0f},
                 Stroke{1.0f, Colour{hl, hl, hl, hl}});
  // Centres the text on the face rather than the whole badge, which places it 0.75 points above
  // cy.
  const Vec2 c = face_rect.centre();
  paint_text(p, {c.x - tw * 0.5f, c.y - 5.25f}, style, colour_lerp(t.text, t.muted, 0.28f), text);
  return w;
}

}  // namespace orvix_kit::components
