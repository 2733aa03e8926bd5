/*
 * Shows a tuner reading as a gauge, a note name, a status line and a row of string chips. The
 * reading is first turned into texts, a colour state and a needle target; the painting code then
 * works from that result and makes no judgement of its own about pitch. The needle is the one
 * animated part: its eased position is kept by the animation code under an id and passed to the
 * painter separately from the target. The panel stacks its parts downwards and returns the height
 * used.
 */
#include "rumble-kiln/views/panels/tuner/tuner_panel.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "orvix-kit/animation/transition.hpp"
#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln/components/theme/palette.hpp"

namespace rumble_kiln::views::panels::tuner {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sk = orvix_studio_kit::components;
using orvix_kit::primitives::Colour;
using orvix_kit::primitives::colour_scaled;
using orvix_kit::primitives::rgb;
using rt::Stroke;
using rt::Vec2;

namespace {

constexpr Colour kGreen = rgb(0x52d498);
constexpr Colour kAmber = rgb(0xe2a33c);
constexpr Colour kRed = rgb(0xe85c6c);
constexpr Colour kIdleNeedle = rgb(0x828a9a);
constexpr Colour kTeal = rgb(0x2dd4bf);
constexpr Colour kCentreTickGrey{0x6e, 0x6e, 0x6e, 0x6e};
constexpr Colour kTickGrey{0x2d, 0x2d, 0x2d, 0x2d};

// A gauge position of -1..+1 spans this angle either side of straight up.
constexpr float kHalfSweepRad = 1.3823009f;
constexpr float kGaugeHeight = 48.0f;
constexpr float kGaugeMinWidth = 110.0f;
// Ticks run outwards from this far beyond the zones' radius, to the first
// length (the centre tick) or the second (the others).
constexpr float kTickInner = 3.5f;
constexpr float kCentreTickOuter = 7.5f;
constexpr float kTickOuter = 5.5f;

constexpr float kNoteTextSize = 22.0f;
constexpr float kStatusTextSize = 11.0f;

struct Zone {
  float start;
  float end;
  Colour colour;
};
// The zones run from -1 to +1 in order, each starting where the last one ends, so the arc has no
// gaps.
constexpr std::array<Zone, 5> kZones{{{-1.0f, -0.35f, kRed},
                                      {-0.35f, -0.1f, kAmber},
                                      {-0.1f, 0.1f, kGreen},
                                      {0.1f, 0.35f, kAmber},
                                      {0.35f, 1.0f, kRed}}};

float zone_opacity(std::uint8_t state, float start) {
  if (state == kAttention) return std::fabs(start) < 0.4f ? 0.85f : 0.28f;
  if (state == kInTune) return std::fabs(start) < 0.15f ? 0.95f : 0.28f;
  return 0.28f;
}

// The gauge's pivot and the radius of its zones.
struct GaugeGeometry {
  Vec2 pivot;
  float radius = 0.0f;
};
// The pivot sits 8 points above the bottom edge. A width of 80 gives a radius of 30.4; from about
// 90 points up it stays at 34.
GaugeGeometry gauge_geometry(Rect rect) {
  return {{(rect.min.x + rect.max.x) * 0.5f, rect.max.y - 8.0f}, std::min(rect.width() * 0.38f, 34.0f)};
}

// The cents as a whole number with its sign ("+2", "-3", "+0").
std::string signed_cents(float cents) {
  // Rounding -0.3 gives a negative zero, which compares equal to 0.0 and is then replaced by the
  // positive one, so the text reads "+0".
  double whole = std::round(static_cast<double>(cents));
  if (whole == 0.0) whole = 0.0;  // no "-0"
  return fmt::format("{:+.0f}", whole);
}

}  // namespace

// Decides everything the panel shows for a reading. It draws nothing and keeps no state, so equal
// arguments give equal results.
TunerDisplay tuner_display(const std::optional<TunerReading>& reading, bool has_input,
                           const orvix_kit::i18n::Catalog& catalog) {
  namespace i18n = orvix_studio_kit::i18n;
  TunerDisplay d;
  // A reading that holds no note is treated like no reading at all. The needle target and the
  // in-tune text then keep their default values.
  d.note_present = reading && reading->has_note();
  if (!d.note_present) {
    d.note_text = "--";
    d.detail_text = i18n::catalog_text_owned(catalog, has_input ? "listening for a bass note" : "no input device");
    // Waiting for a note is a normal state, while a lack of input is marked for attention,
    // although both show the same dashes.
    d.colour_state = has_input ? kListening : kAttention;
    return d;
  }
  const pitch_core::tuner::TunerNote& note = reading->note;
  d.note_text = pitch_core::tuner::tuner_note_label(note);
  d.detail_text = fmt::format("{}\xC2\xA2 \xC2\xB7 {:.1f} Hz", signed_cents(note.cents), note.freq_hz);
  // Judged on the exact cents, with the limit itself included, not on the rounded figure shown in
  // the text.
  const bool in_tune = std::fabs(note.cents) <= kInTuneCents;
  if (in_tune) d.in_tune_text = d.detail_text + " \xC2\xB7 " + i18n::catalog_text_owned(catalog, "in tune");
  d.colour_state = in_tune ? kInTune : kAttention;
  // Only the needle is limited to the gauge's range; the text above still gives the full
  // deviation.
  d.needle_target = std::clamp(note.cents, -kNeedleRangeCents, kNeedleRangeCents);
  return d;
}

// Prefers the longer in-tune text and falls back to the plain detail when it does not fit. The
// result refers to a string inside the display, so the display must outlive it.
const std::string& tuner_status_line(const TunerDisplay& d, float available_width) {
  const float room = std::max(available_width, 20.0f);
  const bool fits = d.in_tune_text && sk::text_width(*d.in_tune_text, sk::TextStyle{kStatusTextSize}) <= room;
  return fits ? *d.in_tune_text : d.detail_text;
}

// Looks for the exact MIDI note, so the same letter in another octave lights no string. The index
// is also used for the string letters, so both tables must keep the same order.
std::optional<std::size_t> highlighted_string(const std::optional<TunerReading>& reading) {
  if (!reading || !reading->has_note()) return std::nullopt;
  const auto it = std::find(kOpenStringNotes.begin(), kOpenStringNotes.end(), reading->note.midi);
  if (it == kOpenStringNotes.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kOpenStringNotes.begin());
}

// An audio error with text counts as having no input even when a device is present; an empty error
// text is ignored.
bool tuner_has_input(const ShellViewModel& vm) {
  const bool audio_error = vm.audio_error_text && !vm.audio_error_text->empty();
  return vm.input_present && !audio_error;
}

// Takes the needle's position as its own argument because it is the animated value, which may
// still lag behind the display's target.
void paint_tuner_gauge(const KitPainter& p, Rect rect, const TunerDisplay& d, bool dark, float needle_cents) {
  p.fill_rect(rect, rt::CornerRadiusF{7.0f, 7.0f, 7.0f, 7.0f}, dark ? rgb(0x0a0c11) : rgb(0x14171e));
  p.stroke_rect(rect, rt::CornerRadiusF{7.0f, 7.0f, 7.0f, 7.0f}, Stroke{1.0f, dark ? rgb(0x242832) : rgb(0x30343e)},
                rt::StrokeKind::inside);
  const auto [pivot, r] = gauge_geometry(rect);
  // Angles are measured from straight up, positive to the right. Screen y grows downwards, hence
  // the minus: angle 0 lands directly above the pivot.
  const auto at = [&](float radius, float angle) {
    return Vec2{pivot.x + radius * std::sin(angle), pivot.y - radius * std::cos(angle)};
  };

  for (const float pos : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
    const bool centre = pos == 0.0f;
    const float a = pos * kHalfSweepRad;
    const Colour colour = !centre ? kTickGrey : (d.colour_state == kInTune ? kGreen : kCentreTickGrey);
    p.line_segment(at(r + kTickInner, a), at(r + (centre ? kCentreTickOuter : kTickOuter), a),
                   Stroke{centre ? 1.4f : 1.0f, colour});
  }

  for (const Zone& z : kZones) {
    const Colour colour = colour_scaled(z.colour, zone_opacity(d.colour_state, z.start));
    if (colour.a == 0) continue;
    std::array<Vec2, 8> points{};
    // Eight points make seven segments. Since j / 7 runs from 0 to 1, both ends are hit exactly
    // and neighbouring zones meet: the middle one runs from -0.1 to 0.1.
    for (std::size_t j = 0; j < points.size(); ++j) {
      const float pos = z.start + static_cast<float>(j) / 7.0f * (z.end - z.start);
      points[j] = at(r, pos * kHalfSweepRad);
    }
    p.polyline(points, false, Stroke{3.2f, colour});
  }

  Colour needle = kIdleNeedle;
  if (d.note_present) needle = d.colour_state == kInTune ? kGreen : d.colour_state == kAttention ? kAmber : kRed;
  // Dividing by the range turns cents into the gauge's -1 to +1. The target was clamped to that
  // range, so the needle stays within the sweep; its tip stops 2 points inside the zones' radius.
  const Vec2 tip = at(r - 2.0f, needle_cents / kNeedleRangeCents * kHalfSweepRad);
  // A wide, faint stroke laid beneath the needle as a glow, drawn only for a real note. It has to
  // come first, or it would cover the needle.
  if (d.note_present) p.line_segment(pivot, tip, Stroke{4.5f, colour_scaled(needle, 0.24f)});
  p.line_segment(pivot, tip, Stroke{2.0f, needle});
  p.fill_circle(pivot, 3.6f, needle);
}

Rect draw_tuner_gauge(Region& region, const TunerDisplay& display, bool dark, float needle_target) {
  rt::KitContext& ctx = region.ctx();
  const bool instant = orvix_kit::theme::current_theme_tokens(region).reduced_motion;
  // Runs before the visibility test, so the needle's transition is kept up even while the gauge is
  // scrolled out of sight. Reduced motion makes it jump to the target.
  const float needle = orvix_kit::animation::animate_transition(orvix_kit::animation::kLinear, ctx,
                                                                rt::kit_id(region.id(), "tuner-needle-cents"), instant,
                                                                false, 0.12f, needle_target)
                           .value;
  // A region narrower than the minimum still gets the full minimum width, so the gauge may reach
  // past its right edge.
  const Rect rect = kc::allocate_in(region, {std::max(region.rect().width(), kGaugeMinWidth), kGaugeHeight});
  const KitPainter painter = region.painter();
  // The space is already taken and the rectangle is returned, so what follows keeps its place even
  // when nothing is painted.
  if (!kc::rect_visible(painter, rect)) return rect;
  // The centre tick reaches a little above the gauge. Where the clip ends
  // at the gauge's top (a scroll view that begins with the gauge, as in the
  // tuner modal) it is let through up to the tick's end; any clip further
  // down still holds.
  const auto [pivot, radius] = gauge_geometry(rect);
  // For a full-size gauge whose top is at 100, the pivot is at 140 and the tick ends at 140 - 34 -
  // 7.5 = 98.5. With a smaller radius the tick may stay inside, and the gauge's top is used.
  const float reach = std::min(pivot.y - radius - kCentreTickOuter, rect.min.y);
  const Rect clip = painter.clip_rect();
  ImDrawList* list = painter.draw_list();
  // With those figures a clip starting at 100 is widened, one at 98 already shows the tick, and
  // one at 110 is left alone.
  const bool widen = list != nullptr && clip.min.y > reach && clip.min.y <= rect.min.y;
  // The last argument tells ImGui not to intersect with the current clip, which would undo the
  // widening. The other three sides are copied from it, so they still hold.
  if (widen) list->PushClipRect(ImVec2(clip.min.x, reach), ImVec2(clip.max.x, clip.max.y), false);
  paint_tuner_gauge(painter, rect, display, dark, needle);
  // Tested with the same flag as the push, since ImGui's clip stack must stay balanced.
  if (widen) list->PopClipRect();
  return rect;
}

float draw_tuner_strings(Region& region, const std::optional<TunerReading>& reading) {
  const std::optional<std::size_t> lit = highlighted_string(reading);
  const Rect area = region.rect();
  float x = area.min.x;
  float height = 0.0f;
  for (std::size_t i = 0; i < kOpenStringLetters.size(); ++i) {
    kc::KitChip chip;
    chip.label = std::string(kOpenStringLetters[i]);
    // An empty optional equals no index, so without a matching note no chip is selected.
    chip.selected = lit == i;
    // The maximum keeps the cell's width from turning negative once the chips pass the right edge;
    // they stay on one row and do not wrap.
    Region cell = region.child(chip.label, Rect{{x, area.min.y}, {std::max(x, area.max.x), area.max.y}});
    const kc::ChipResponse shown = kc::chip_show(chip, cell);
    x = shown.response.rect.max.x + 4.0f;
    height = std::max(height, shown.response.rect.height());
  }
  return height;
}

// Draws from top to bottom with a running y. The display is built once and shared by all the
// parts, so gauge, note and status agree.
float draw_tuner_panel(Region& region, const std::optional<TunerReading>& reading, bool has_input) {
  rt::KitContext& ctx = region.ctx();
  rt::KitLanguageMemory language(ctx);
  const orvix_kit::i18n::Catalog catalog = orvix_studio_kit::i18n::product_catalog(language);
  const TunerDisplay d = tuner_display(reading, has_input, catalog);
  // Note names carry the sharp sign (U+266F), outside the atlas's base ranges.
  orvix_kit::fonts::kit_fonts_require_text(ctx, d.note_text);
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  // The muted colour remains while listening; the amber one covers both a note out of tune and a
  // missing input.
  Colour note_colour = t.muted;
  if (d.colour_state == kInTune) note_colour = components::theme::readable_accent_pair(kTeal, t.surface);
  if (d.colour_state == kAttention) note_colour = components::theme::readable_accent_pair(kAmber, t.surface);

  const Rect area = region.rect();
  const Rect gauge = draw_tuner_gauge(region, d, t.dark, d.needle_target);
  float y = gauge.max.y + 4.0f;

  const KitPainter painter = region.painter();
  sk::draw_text(painter, {area.min.x, y}, 0.0f, 0.0f, d.note_text, sk::TextStyle{kNoteTextSize}, note_colour);
  y += kc::text_line_height(kNoteTextSize) + 6.0f;
  sk::draw_text(painter, {area.min.x, y}, 0.0f, 0.0f, tuner_status_line(d, area.width()),
                sk::TextStyle{kStatusTextSize}, t.muted);
  y += kc::text_line_height(kStatusTextSize) + 4.0f;

  // The bottom is never above the top, so a region too short for the strings still gives a valid
  // rectangle, and the chips run below the region.
  Region strings = region.child("tuner-strings", Rect{{area.min.x, y}, {area.max.x, std::max(y, area.max.y)}});
  y += draw_tuner_strings(strings, reading);
  return y - area.min.y;
}

float draw_tuner_modal_body(Region& region, const ShellViewModel& vm) {
  Region body = region.child("tuner-modal-body");
  return draw_tuner_panel(body, vm.tuner_reading, tuner_has_input(vm));
}

}  // namespace rumble_kiln::views::panels::tuner
