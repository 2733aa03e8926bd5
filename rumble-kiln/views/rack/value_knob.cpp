/*
 * Runs one knob for one frame: it claims the space and the pointer, lets drag, double click and
 * keys propose a value, writes that value, then describes and paints the knob. Input comes before
 * the text and the painting, so both show the new value in the same frame. The range arithmetic is
 * left to KnobRange, and the one record added here is a flag in kit memory that marks a running
 * drag.
 */
#include "rumble-kiln/views/rack/value_knob.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/i18n/numeric.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/knob.hpp"
#include "orvix-studio-kit/components/rect_ops.hpp"
#include "rumble-kiln/views/rack/knob_range.hpp"

namespace rumble_kiln::views::rack {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sc = orvix_studio_kit::components;

namespace {

// A compact knob cuts its caption to one row as well, so every caption
// takes the same one-row band.
float caption_band(const KnobConfig& c) { return c.caption.empty() ? 0.0f : kKnobCaptionBand; }

// Gives the value a double click or a drag asks for, or nothing when the value is to stay. The
// double click is tested first, on its press frame, where motion is ignored.
std::optional<float> pointer_step(const rt::KitContext& ctx, const ControlResponse& r, const KnobConfig& c,
                                  const KnobRange& range, float current) {
  if (r.pressed_now && r.double_clicked) {
    // A default outside the range lands on the nearer end; a missing or non-finite one makes the
    // double click do nothing.
    if (c.default_value && std::isfinite(*c.default_value)) {
      return static_cast<float>(knob_range_clamp(range, *c.default_value));
    }
    return std::nullopt;
  }
  // Motion that reached the knob in its press frame came before the press.
  if (!r.dragged || r.pressed_now) return std::nullopt;
  const rt::Vec2 d = ctx.input().pointer_delta;
  const double sensitivity = ctx.input().modifiers.shift ? 1.0 / 1500.0 : 1.0 / 150.0;
  // Screen y grows downward, hence the minus; sideways motion counts 0.35 as much. Moving 15
  // points up gives 0.1, 15 points right 0.035, and Shift makes either a tenth of that.
  const double delta = (static_cast<double>(d.x) * 0.35 - static_cast<double>(d.y)) * sensitivity;
  const KnobStep s = knob_range_step(range, current, delta);
  if (!s.changed) return std::nullopt;
  return s.value;
}

// Whether the knob's drag gesture runs, kept from its first motion to the end
// of the press.
void track_drag(rt::KitContext& ctx, KnobResponse& r) {
  const rt::KitId key = rt::kit_id(r.id, "rk-knob-drag");
  const bool running = ctx.memory().load_or<bool>(key, false);
  const rt::Vec2 d = ctx.input().pointer_delta;
  // The stored flag keeps drag_started to a single frame. A press without motion never sets it, so
  // such a click reports neither a start nor a stop.
  if (!running && r.dragged && !r.pressed_now && (d.x != 0.0f || d.y != 0.0f)) {
    ctx.memory().store<bool>(key, true);
    r.drag_started = true;
  } else if (running && !r.dragged) {
    ctx.memory().remove<bool>(key);
    r.drag_stopped = true;
  }
}

}  // namespace

std::optional<float> value_key_step(rt::KitContext& ctx, const ControlResponse& r, const KnobRange& range,
                                    float current) {
  if (!r.has_focus || !kc::window_focused(ctx)) return std::nullopt;
  rt::focus_lock_arrow_keys(ctx, r.id);
  const rt::KeyboardStep step = rt::value_control_keyboard_step(ctx);
  if (!step.handled) return std::nullopt;
  // Done for a handled key even if the value cannot move, so an arrow key on a knob at its maximum
  // does not shift the focus away.
  rt::ctx_cancel_focus_direction(ctx);
  // Deltas of 5 or more either way are jumps to an end and must be caught before the ordinary
  // step.
  if (step.delta <= -5.0f) return range.min_f;
  if (step.delta >= 5.0f) return range.max_f;
  const KnobStep s = knob_range_step(range, current, step.delta);
  if (!s.changed) return std::nullopt;
  return s.value;
}

rt::Vec2 value_knob_size(const KnobConfig& c) {
  // A 50-point knob is 72 wide, a 38-point one 64 by the minimum; without a caption the latter is
  // 38 + 6 + 15 = 59 high.
  return {std::max(c.diameter + 22.0f, 64.0f), c.diameter + caption_band(c) + 6.0f + 15.0f};
}

KnobResponse draw_value_knob(Region& region, const KnobConfig& c) {
  rt::KitContext& ctx = region.ctx();
  const std::optional<KnobRange> range = knob_range_make(c.min, c.max);
  const float band = caption_band(c);
  const rt::Rect rect = kc::allocate_in(region, value_knob_size(c));
  // Knobs sharing a region need different salts, or they would share their press, drag and focus
  // records.
  const rt::KitId id = c.id_salt == 0 ? rt::kit_id(region.id(), "value-knob") : rt::kit_id(region.id(), c.id_salt);
  const kc::Sense sense = range ? kc::Sense(kc::kSenseClick | kc::kSenseDrag | kc::kSenseFocusable) : kc::kSenseHover;
  KnobResponse r;
  static_cast<ControlResponse&>(r) = kc::control_interact(region, id, rect, sense);
  float stored = c.value != nullptr ? *c.value : 0.0f;

  // Runs even for a knob that is disabled or has no range, so a drag begun earlier can still
  // report its stop.
  track_drag(ctx, r);
  if (range && r.enabled) {
    if (r.dragged) ctx.set_cursor_icon(rt::CursorIcon::resize_vertical);
    std::optional<float> next = pointer_step(ctx, r, c, *range, stored);
    // The key step starts from the pointer's result, so both inputs in one frame add up.
    if (const std::optional<float> k = value_key_step(ctx, r, *range, next.value_or(stored))) next = k;
    if (next && std::isfinite(*next) && static_cast<double>(*next) != static_cast<double>(stored)) {
      stored = *next;
      if (c.value != nullptr) *c.value = stored;
      r.changed = true;
    }
  } else if (!range) {
    // Without a range the knob takes no keys, so it gives up focus it may have gained earlier.
    rt::surrender_focus_if(ctx, id);
  }

  const std::string text = c.format ? c.format(stored) : orvix_kit::i18n::format_numeric_value(stored, 2, {}, false);
  kc::describe_control(ctx, r, rt::A11yRole::slider, c.caption.empty() ? std::string_view(text) : c.caption,
                       std::nullopt, stored);

  const rt::KitPainter base = region.painter();
  // Just the painting is skipped for a knob scrolled out of sight; input and description are
  // already done.
  if (!sc::rects_overlap(rect, base.clip_rect())) return r;
  const rt::KitPainter painter = r.enabled ? base : base.with_opacity(kc::kDisabledOpacity);
  const orvix_kit::theme::ThemeTokens tokens = orvix_kit::theme::current_theme_tokens(region);
  float v = 0.5f;
  float origin = 0.5f;
  if (range) {
    v = knob_range_normalize(*range, stored);
    if (range->span == 0.0) {
      origin = 0.0f;
    } else if (range->min < 0.0 && range->max > 0.0) {
      // The place of zero along the range: -24 to 12 gives 24 / 36, about 0.67. A range that does
      // not cross zero keeps 0.5.
      origin = static_cast<float>(-range->min / range->span);
    }
  }
  std::string full_caption;
  sc::KnobInputs in;
  in.cell = rect;
  in.tokens = &tokens;
  in.caption = c.caption;
  in.caption_colour = r.enabled ? tokens.muted : tokens.text;
  in.caption_band = band;
  in.diameter = c.diameter;
  in.value = v;
  in.origin = origin;
  in.caption_width_limit = c.caption_width.value_or(rect.width()) - 2.0f;
  in.has_origin = c.has_origin;
  in.hovered = r.hovered;
  in.active = r.dragged;
  in.focused = kc::shows_focus(ctx, r);
  in.value_text = text;
  in.layout_elision = c.compact;
  in.full_caption = &full_caption;
  sc::paint_knob(painter, in);
  if (!full_caption.empty()) kc::attach_hover_text(region, r, full_caption);
  return r;
}

}  // namespace rumble_kiln::views::rack
