/*
 * Edits one number on a horizontal track and draws it. level_fader allots the row, takes a
 * proposed value from pointer_step and then from the key step, writes it through the spec's
 * pointer if it differs, and only then paints, so an edit shows in the same frame. paint turns the
 * value into texts and track fractions; paint_fader_row draws these without knowing the range.
 * What outlasts a frame here is a flag in the kit's memory that marks the press of a double click.
 */
#include "rumble-kiln/views/rack/level_fader.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/components/slider_knob.hpp"
#include "orvix-kit/i18n/numeric.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/rect_ops.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "rumble-kiln/views/rack/knob_range.hpp"
#include "rumble-kiln/views/rack/value_knob.hpp"

namespace rumble_kiln::views::rack {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sc = orvix_studio_kit::components;
using orvix_kit::primitives::Colour;
using orvix_kit::primitives::colour_lerp;
using rt::Rect;
using rt::Vec2;

namespace {

const sc::TextStyle kReadoutStyle{10.8f};

// A zero span puts the value in the middle of the track, where knob_range_normalize would give 0.
double fraction_of(const KnobRange& r, double v) {
  if (r.span == 0.0) return 0.5;
  return std::clamp((v - r.min) / r.span, 0.0, 1.0);
}

// The ends return the stored f32 bounds, so a pointer at or past either end of the track gives
// exactly min or max.
float value_at(const KnobRange& r, double f) {
  if (f <= 0.0) return r.min_f;
  if (f >= 1.0) return r.max_f;
  return static_cast<float>(r.min + f * r.span);
}

// The value the pointer asks for in this frame, or none. The order matters: a double click is
// settled first and, without a finite default, returns none rather than falling through to the
// drag or click below, which would move the value to the pointer.
std::optional<float> pointer_step(const rt::KitContext& ctx, const ControlResponse& r, const FaderSpec& desc,
                                  const KnobRange& range, FaderGeometry g, float current) {
  // On a track 200 wide that starts at x = 6, with the range -24..12, a pointer at 106 gives
  // fraction 0.5 and so -6. The division is sound because level_fader_geometry keeps the track at
  // least 20 wide.
  const auto at_pointer = [&](float x) {
    return value_at(range, std::clamp((x - g.track_left) / g.track_width, 0.0f, 1.0f));
  };
  if (r.pressed_now && r.double_clicked) {
    if (desc.default_value && std::isfinite(*desc.default_value)) {
      return static_cast<float>(knob_range_clamp(range, *desc.default_value));
    }
    return std::nullopt;
  }
  if (r.dragged) {
    // With Shift the step is relative to the current value, so pressing Shift during a drag causes
    // no jump. Moving 20 points on a track 200 wide with a span of 36 adds 0.15 × 0.1 × 36 = 0.54.
    // Letting go of Shift returns to the absolute position under the pointer.
    if (ctx.input().modifiers.shift) {
      const double moved = ctx.input().pointer_delta.x;
      const double shown = std::isfinite(current) ? current : 0.0;
      return static_cast<float>(knob_range_clamp(range, shown + 0.15 * moved / g.track_width * range.span));
    }
    return at_pointer(rt::input_pointer_pos_any(ctx).x);
  }
  if (r.clicked_by_pointer && r.release_pos) return at_pointer(r.release_pos->x);
  return std::nullopt;
}

void paint(const Region& region, const FaderSpec& desc, const ControlResponse& r, Rect row, FaderGeometry g,
           const std::optional<KnobRange>& range, float shown) {
  std::string text = desc.readout ? desc.readout(shown) : orvix_kit::i18n::format_numeric_value(shown, 2, {}, false);
  // The empty check must come before front(). A readout that already writes its own plus sign
  // keeps just that one.
  if (desc.bipolar && shown > 0.0005f && (text.empty() || text.front() != '+')) text = std::string("+").append(text);
  const float readout_w = sc::text_width(text, kReadoutStyle);
  const auto fraction = [&](double v) { return static_cast<float>(range ? fraction_of(*range, v) : 0.5); };
  FaderLook look;
  look.row = row;
  look.track = g;
  look.caption = desc.caption;
  // The readout is measured first and the caption gets what is left after an 8-point gap, though
  // no less than 16 points.
  look.caption_width = std::max(desc.width.value_or(row.width()) - readout_w - 8.0f, 16.0f);
  look.readout = text;
  look.fraction = fraction(shown);
  if (desc.default_value) look.default_fraction = fraction(*desc.default_value);
  if (desc.bipolar) {
    look.origin_fraction = 0.5f;
    // The fill starts at zero if zero lies strictly inside the range: -24..12 gives 24 / 36, about
    // 0.67 along the track. Otherwise it starts in the middle.
    if (range && range->min < 0.0 && range->max > 0.0 && range->span != 0.0) {
      look.origin_fraction = static_cast<float>(std::clamp(-range->min / range->span, 0.0, 1.0));
    }
  }
  paint_fader_row(region, look, r);
}

}  // namespace

void paint_fader_row(const Region& region, const FaderLook& look, const ControlResponse& r) {
  const rt::KitPainter p = region.painter();
  const Rect row = look.row;
  // Skips just the painting; level_fader has already handled the input and the accessibility
  // record by now.
  if (!sc::rects_overlap(row, p.clip_rect())) return;
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const bool dark = t.dark;
  // In a row 38 points high the text is centred at 7.5 and the groove at 27.5, which puts the
  // groove between 18.5 and 36.5.
  const float top_line = row.min.y + 7.5f;
  const float groove_y = row.max.y - 10.5f;
  const float L = look.track.track_left;
  const float T = look.track.track_width;

  sc::draw_text(p, {row.max.x, top_line}, 1.0f, 0.5f, look.readout, kReadoutStyle,
                r.dragged ? t.accent_strong : t.text);
  if (!look.caption.empty()) {
    sc::draw_text_fitted(p, {row.min.x, top_line}, 0.0f, 0.5f, look.caption, look.caption_width, sc::TextStyle{11.4f},
                         t.muted);
  }

  const Rect groove{{row.min.x, groove_y - 9.0f}, {row.max.x, groove_y + 9.0f}};
  p.fill_rect(groove, sc::corners(4.0f),
              dark ? colour_lerp(t.background, t.raised, 0.22f) : colour_lerp(t.background, t.border, 0.28f));
  p.stroke_rect(groove, sc::corners(4.0f), rt::Stroke{1.0f, sc::fade(t.border, dark ? 0.72f : 0.80f)},
                rt::StrokeKind::inside);
  // Nine ticks divide the track into eighths. Numbers 0, 4 and 8, the ends and the middle, are the
  // long ones, and each tick is drawn inwards from both edges of the groove.
  for (int i = 0; i <= 8; ++i) {
    const float x = L + static_cast<float>(i) * T / 8.0f;
    const bool major = i % 4 == 0;
    const float len = major ? 3.5f : 2.2f;
    const Colour c = sc::fade(t.muted, major ? (dark ? 0.62f : 0.68f) : (dark ? 0.34f : 0.42f));
    const rt::Stroke s{major ? 1.1f : 0.9f, c};
    p.line_segment({x, groove.min.y + 1.5f}, {x, groove.min.y + 1.5f + len}, s);
    p.line_segment({x, groove.max.y - 1.5f}, {x, groove.max.y - 1.5f - len}, s);
  }
  if (look.default_fraction) {
    const float x = L + T * *look.default_fraction;
    const rt::Stroke s{1.2f, sc::fade(t.text, dark ? 0.45f : 0.48f)};
    p.line_segment({x, groove.min.y + 1.2f}, {x, groove.min.y + 5.5f}, s);
    p.line_segment({x, groove.max.y - 5.5f}, {x, groove.max.y - 1.2f}, s);
  }
  const Rect well{{L, groove_y - 2.2f}, {L + T, groove_y + 2.2f}};
  p.fill_rect(well, sc::corners(2.0f),
              dark ? orvix_kit::primitives::premultiply(4, 6, 10, 215) : colour_lerp(t.border, t.text, 0.20f));
  const Colour fill = sc::fade(t.accent, (r.hovered || r.dragged) ? 1.0f : 0.85f);
  const float xv = L + T * look.fraction;
  if (look.origin_fraction) {
    const float x0 = L + T * *look.origin_fraction;
    // The value may lie on either side of the origin, so the ends are sorted before the rectangle
    // is built. Within 0.75 points of the origin no fill is drawn.
    if (std::fabs(xv - x0) > 0.75f) {
      p.fill_rect({{std::min(x0, xv), well.min.y + 0.5f}, {std::max(x0, xv), well.max.y - 0.5f}}, sc::corners(2.0f),
                  fill);
    }
  } else if (xv > L + 1.2f) {
    p.fill_rect({{L + 0.5f, well.min.y + 0.5f}, {xv, well.max.y - 0.5f}}, sc::corners(2.0f), fill);
  }
  // Drawn after the fill, so that the knob lies on top of it.
  if (look.knob) kc::slider_knob_paint(p, t, groove, r, xv, groove_y);
  if (kc::shows_focus(region.ctx(), r)) {
    p.stroke_rect(row.expanded(1.5f), sc::corners(6.0f), rt::Stroke{1.5f, t.accent}, rt::StrokeKind::centred);
  }
}

// Insets the track by 6 points at each end: a row 96 wide gives 84. The floor of 20 keeps the
// width positive, which pointer_step needs because it divides by it.
FaderGeometry level_fader_geometry(Rect row) {
  const float left = row.min.x + 6.0f;
  const float right = std::max(row.max.x - 6.0f, left + 20.0f);
  return {left, right - left};
}

float level_fader_displayed(const FaderSpec& desc, float stored) {
  const std::optional<KnobRange> range = knob_range_make(desc.min, desc.max);
  if (!range) return std::isfinite(stored) ? stored : 0.0f;
  // NaN is shown as 0 only if the range holds 0; a range of 1..2 shows 1. With a valid range an
  // infinite value lands on the matching end.
  if (std::isnan(stored)) return static_cast<float>(knob_range_clamp(*range, 0.0));
  return static_cast<float>(knob_range_clamp(*range, stored));
}

ControlResponse level_fader(Region& region, const FaderSpec& desc) {
  rt::KitContext& ctx = region.ctx();
  const std::optional<KnobRange> range = knob_range_make(desc.min, desc.max);
  const float available = region.rect().width();
  const float preferred = desc.width && !std::isnan(*desc.width) ? *desc.width : available;
  // The preferred width is cut to the region's, but the row never gets narrower than 96, even if
  // the region is.
  const float width = std::max(std::min(preferred, available), 96.0f);
  const Rect row = kc::allocate_in(region, {width, kFaderHeight});
  const FaderGeometry g = level_fader_geometry(row);
  const rt::KitId id = rt::kit_id(region.id(), desc.id);
  // Without a valid range the row still answers hovering, but takes no clicks, drags or focus.
  const kc::Sense sense = range ? kc::Sense(kc::kSenseClick | kc::kSenseDrag | kc::kSenseFocusable) : kc::kSenseHover;
  ControlResponse r = kc::control_interact(region, id, row, sense);
  const float stored = desc.value != nullptr ? *desc.value : 0.0f;

  if (range && r.enabled) {
    // The kit reports a double click on its second press; the rest of that
    // press (its drag and its release) must not move the value it restored.
    const rt::KitId double_key = rt::kit_id(id, "rk-double-press");
    // Read before the flag is cleared below, so the frame of the release is still held back. A new
    // press is exempt and may move the value at once.
    const bool after_double = !r.pressed_now && ctx.memory().load_or<bool>(double_key, false);
    if (r.pressed_now && r.double_clicked) {
      ctx.memory().store<bool>(double_key, true);
    } else if (r.pressed_now || !r.held) {
      ctx.memory().remove<bool>(double_key);
    }
    std::optional<float> next = after_double ? std::nullopt : pointer_step(ctx, r, desc, *range, g, stored);
    // Keys step from what the fader shows (a stored NaN shows 0).
    const float from = next.value_or(std::isfinite(stored) ? stored : level_fader_displayed(desc, stored));
    // The key step starts from the pointer's result, if there is one, and replaces it, so both
    // inputs in one frame add up.
    if (const std::optional<float> k = value_key_step(ctx, r, *range, from)) next = k;
    // Compared by bits, so -0 against +0 is a change and a stored NaN is
    // replaced by any edit.
    if (next && std::isfinite(*next) &&
        (std::isnan(stored) || *next != stored || std::signbit(*next) != std::signbit(stored))) {
      if (desc.value != nullptr) *desc.value = *next;
      r.changed = true;
    }
  } else if (!range) {
    // Reached only when the range is invalid; a disabled fader with a valid range does not give up
    // its focus here.
    rt::surrender_focus_if(ctx, id);
  }
  // Reads the value again, because the edit above may just have changed it.
  const float shown = level_fader_displayed(desc, desc.value != nullptr ? *desc.value : 0.0f);
  kc::describe_control(ctx, r, rt::A11yRole::slider, desc.caption, std::nullopt, shown);
  paint(region, desc, r, row, g, range, shown);
  return r;
}

}  // namespace rumble_kiln::views::rack
