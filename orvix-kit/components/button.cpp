/*
 * Measures, runs and paints push buttons, icon buttons and chips in immediate mode. The show
 * functions share one path: read the theme tokens, work out a size, claim a rectangle, get the
 * input state from control_interact, describe the control for accessibility, and paint only if the
 * rectangle is visible. Input thus still works for a control that is scrolled out of view. Sizes
 * and colours come from helpers that depend only on their arguments, while hover fades are kept in
 * the context under the control's id. Colours are premultiplied, which shapes the alpha handling
 * throughout.
 */
#include "orvix-kit/components/button.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <variant>

#include <imgui.h>

#include "orvix-kit/animation/transition.hpp"
#include "orvix-kit/components/shortcut_hint.hpp"
#include "orvix-kit/primitives/paint.hpp"
#include "orvix-kit/runtime/input_focus.hpp"

namespace orvix_kit::components {

using primitives::colour_lerp;
using runtime::CornerRadius;
using runtime::CornerRadiusF;
using runtime::KitPainter;
using runtime::Shadow;
using runtime::Stroke;
using runtime::StrokeKind;

namespace {

// Clamps before converting, since lround on a huge value would not fit the byte. The negated test
// also sends NaN to 0. Halves round up here: 12.5 gives 13.
std::uint8_t round_u8(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(std::lround(v));
}

// Standard sRGB curve for channels in 0 to 1, with a straight segment near black. Its inverse
// below raises to a fractional power, so callers must keep the input from going negative.
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
float linear_to_srgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }

// The dark theme uses a much denser black, alpha 64 against 13, because a faint shadow would be
// lost on a dark surface.
Shadow control_shadow(const ThemeTokens& t) {
  return t.dark ? Shadow{0, 1, 4, 0, Colour{0, 0, 0, 64}} : Shadow{0, 1, 3, 0, Colour{0, 0, 0, 13}};
}

// In premultiplied form, white at alpha a has a in all four channels.
Colour white_alpha(std::uint8_t a) { return Colour{a, a, a, a}; }

// One rounded outline of a feathered ring: five points per quarter circle.
constexpr int kShadowSteps = 4;
// Four corners of five points make 20 points to a ring.
constexpr int kShadowRing = 4 * (kShadowSteps + 1);

// Fills one slot in two of out: parity 0 takes the even slots and parity 1 the odd ones, so two
// calls interleave an inner and an outer ring. out must hold 2 * kShadowRing vertices.
void shadow_ring(Rect r, float rad_nw, float rad_ne, float rad_se, float rad_sw, Colour colour,
                 std::span<runtime::MeshVertex> out, int parity) {
  constexpr float kPi = std::numbers::pi_v<float>;
  // Corners run clockwise on screen from top left, with y pointing down. An angle of pi is the
  // leftmost point, so the first arc goes from the left edge to the top edge. Both rings need this
  // same order for their points to pair up.
  const struct {
    Vec2 centre;
    float radius;
    float start;
  } corner[4] = {{{r.min.x + rad_nw, r.min.y + rad_nw}, rad_nw, kPi},
                 {{r.max.x - rad_ne, r.min.y + rad_ne}, rad_ne, 1.5f * kPi},
                 {{r.max.x - rad_se, r.max.y - rad_se}, rad_se, 0.0f},
                 {{r.min.x + rad_sw, r.max.y - rad_sw}, rad_sw, 0.5f * kPi}};
  for (int c = 0; c < 4; ++c) {
    // Both ends of the arc are included. A radius of 0 still yields five points, all on the
    // corner, so the ring's size stays fixed.
    for (int s = 0; s <= kShadowSteps; ++s) {
      const float a = corner[c].start + 0.5f * kPi * static_cast<float>(s) / kShadowSteps;
      // Corner 1, step 2, parity 1 lands in slot 2 * (5 + 2) + 1 = 15.
      const auto k = static_cast<std::size_t>(2 * (c * (kShadowSteps + 1) + s) + parity);
      out[k] = {
          {corner[c].centre.x + corner[c].radius * std::cos(a), corner[c].centre.y + corner[c].radius * std::sin(a)},
          colour};
    }
  }
}

// Scales alpha along with the colour channels, because premultiplied values must shrink together.
// The hint ends up at 72% of the content's strength: 200 becomes 144.
Colour hint_colour(Colour c) {
  const auto f = [](std::uint8_t v) { return round_u8(static_cast<float>(v) * 0.72f); };
  return Colour{f(c.r), f(c.g), f(c.b), f(c.a)};
}

}  // namespace

// Narrows clipping until the scope ends. The final true intersects with the clip already active,
// so a nested scope cannot widen it. The list is remembered so that the pop hits the same list as
// the push; without a list both do nothing.
ClipScope::ClipScope(const KitPainter& painter, Rect clip) : list_(painter.draw_list()) {
  if (list_ != nullptr) list_->PushClipRect(ImVec2(clip.min.x, clip.min.y), ImVec2(clip.max.x, clip.max.y), true);
}

ClipScope::~ClipScope() {
  if (list_ != nullptr) list_->PopClipRect();
}

// Rectangles that only touch the clip's edge count as visible. Without a draw list the answer is
// false, which makes callers skip their painting.
bool rect_visible(const KitPainter& painter, Rect rect) {
  if (painter.draw_list() == nullptr) return false;
  const Rect c = painter.clip_rect();
  return rect.max.x >= c.min.x && rect.min.x <= c.max.x && rect.max.y >= c.min.y && rect.min.y <= c.max.y;
}

// Dims the colour in linear light but scales alpha directly. At f = 0.5 a channel of 255 becomes
// 188, while an alpha of 255 becomes 128. The clamp keeps factors above 1 within the curve's
// range.
Colour colour_linear_scaled(Colour colour, float f) {
  const auto ch = [f](std::uint8_t v) {
    const float lin = srgb_to_linear(static_cast<float>(v) / 255.0f) * f;
    return round_u8(linear_to_srgb(std::clamp(lin, 0.0f, 1.0f)) * 255.0f);
  };
  return Colour{ch(colour.r), ch(colour.g), ch(colour.b), round_u8(static_cast<float>(colour.a) * f)};
}

// Gives the resting fill, the hover fill and the content colour, in that order. selected matters
// only to secondary and quiet; the other variants ignore it.
VariantColours button_variant_colours(const ThemeTokens& t, ButtonVariant variant, bool selected) {
  switch (variant) {
    case ButtonVariant::primary: return {t.accent, colour_shade(t.accent, true, t.dark ? 0.10f : 0.08f), t.on_accent};
    case ButtonVariant::secondary:
    case ButtonVariant::quiet:
      // Equal resting and hover fills keep a selected control steady under the pointer.
      if (selected) return {t.accent_tint, t.accent_tint, t.accent_strong};
      if (variant == ButtonVariant::quiet) return {primitives::kTransparent, t.subtle, t.text};
      if (t.dark) return {colour_lerp(t.raised, t.subtle, 0.72f), colour_lerp(t.subtle, t.text, 0.06f), t.text};
      return {colour_lerp(t.surface, t.subtle, 0.35f), t.subtle, t.text};
    case ButtonVariant::danger_soft:
      return {colour_lerp(t.raised, t.danger, t.dark ? 0.14f : 0.08f),
              colour_lerp(t.raised, t.danger, t.dark ? 0.22f : 0.14f), t.danger};
    case ButtonVariant::danger_solid: {
      const Colour fill = t.dark ? primitives::rgb(0xc42622) : t.danger;
      return {fill, colour_shade(fill, true, 0.08f), primitives::kOpaqueWhite};
    }
  }
  // Reached only for a value outside the listed variants; it falls back to the accent without a
  // hover change.
  return {t.accent, t.accent, t.on_accent};
}

// Mixes the colour channels towards black or white by t and keeps alpha. For an opaque colour, 200
// at t 0.08 towards black gives 184. A fully clear input stays clear, so shading cannot make it
// visible.
Colour colour_shade(Colour c, bool toward_black, float t) {
  if (c.a == 0) return primitives::kTransparent;
  const float target = toward_black ? 0.0f : 255.0f;
  const auto ch = [&](std::uint8_t v) { return round_u8(static_cast<float>(v) * (1.0f - t) + target * t); };
  const Colour moved{ch(c.r), ch(c.g), ch(c.b), c.a};
  if (c.a == 255) return moved;
  return primitives::premultiply(moved.r, moved.g, moved.b, c.a);
}

// Runs after a control has handled its click, and consumes the Space and Enter presses of that
// frame so that nothing later reacts to them. It needs a focused window, and a control that both
// has focus and was clicked.
void widget_activated(Region& region, const ControlResponse& response) {
  KitContext& ctx = region.ctx();
  if (!window_focused(ctx) || !response.has_focus || !response.clicked) return;
  for (const runtime::Key key : {runtime::Key::Space, runtime::Key::Enter}) {
    auto& events = ctx.input_mut().events;
    const auto before = events.size();
    // Only presses without modifiers are removed. Releases and combinations such as Shift+Enter
    // stay in the queue.
    std::erase_if(events, [key](const runtime::InputEvent& ev) {
      const auto* k = std::get_if<runtime::KeyEvent>(&ev);
      return k != nullptr && k->pressed && k->key == key && k->modifiers == runtime::Modifiers::none();
    });
    // ImGui keeps its own key state, so erasing the kit's event is not enough; this hides the
    // press there as well, and only if one was found.
    if (events.size() != before) ctx.hide_key_press_from_imgui(key);
  }
}

// Gives the current eased value on the way to target, to be asked for again while painting. The
// salt lets one control run several fades without them mixing.
float control_transition(KitContext& ctx, KitId id, std::string_view salt, const ThemeTokens& tokens, float duration_s,
                         float target) {
  return animation::animate_transition(animation::kEaseOutCubic, ctx, runtime::kit_id(id, salt), tokens.reduced_motion,
                                       true, duration_s, target)
      .value;
}

void paint_focus_ring(const KitPainter& painter, Rect rect, float radius, Colour colour) {
  const CornerRadiusF r{radius, radius, radius, radius};
  painter.stroke_rect(rect.expanded(-0.75f), r, Stroke{1.5f, colour}, StrokeKind::inside);
}

// Approximates a blurred shadow with one mesh: a solid inner outline, and a clear outer one across
// which the colour fades. Tiny rectangles and clear colours are dropped at once.
void paint_control_drop_shadow(const KitPainter& painter, Rect rect, runtime::CornerRadius radius,
                               runtime::Shadow shadow) {
  if (rect.width() <= 1.0f || rect.height() <= 1.0f || shadow.colour.a == 0) return;
  const float spread = static_cast<float>(shadow.spread);
  const Rect shape =
      rect.translated({static_cast<float>(shadow.offset_x), static_cast<float>(shadow.offset_y)}).expanded(spread);
  // The fade straddles the shape's edge. A blur of 4 puts the inner outline 2 inside and the outer
  // one 2 outside.
  const float half = static_cast<float>(shadow.blur) * 0.5f;
  // Shrinking stops at half the width or height, so a large blur collapses the inner outline to a
  // line or point but does not turn it inside out.
  const float shrink_x = std::min(half, shape.width() * 0.5f);
  const float shrink_y = std::min(half, shape.height() * 0.5f);
  const Rect inner{{shape.min.x + shrink_x, shape.min.y + shrink_y}, {shape.max.x - shrink_x, shape.max.y - shrink_y}};
  const Rect outer = shape.expanded(half);
  const float limit = std::max(0.0f, std::min(shape.width(), shape.height()) * 0.5f);
  const float inner_limit = std::max(0.0f, std::min(inner.width(), inner.height()) * 0.5f);
  // Corner radii follow the outlines to keep the fade even round the bends. Radius 5 with blur 4
  // and no spread gives 3 inside and 7 outside, as long as the limits of half the shorter side
  // allow it.
  const auto r = [&](std::uint8_t v) { return std::clamp(static_cast<float>(v) + spread, 0.0f, limit); };
  const auto in = [&](std::uint8_t v) { return std::clamp(r(v) - half, 0.0f, inner_limit); };
  std::array<runtime::MeshVertex, 2 * kShadowRing> v{};
  shadow_ring(inner, in(radius.nw), in(radius.ne), in(radius.se), in(radius.sw), shadow.colour, v, 0);
  shadow_ring(outer, r(radius.nw) + half, r(radius.ne) + half, r(radius.se) + half, r(radius.sw) + half,
              primitives::kTransparent, v, 1);
  // Ring quads from the solid inner outline to the clear outer one, then a
  // fan over the inner outline.
  std::array<std::uint16_t, 6 * kShadowRing + 3 * (kShadowRing - 2)> idx{};
  // Counts the indices written: 20 quads of 6 and 18 fan triangles of 3 fill the array with 174.
  std::size_t n = 0;
  for (int k = 0; k < kShadowRing; ++k) {
    const auto i0 = static_cast<std::uint16_t>(2 * k);
    // The modulo closes the ring by joining the last point, slot 38, back to slot 0.
    const auto i1 = static_cast<std::uint16_t>(2 * ((k + 1) % kShadowRing));
    for (std::uint16_t x : {i0, static_cast<std::uint16_t>(i0 + 1), static_cast<std::uint16_t>(i1 + 1), i0,
                            static_cast<std::uint16_t>(i1 + 1), i1}) {
      idx[n++] = x;
    }
  }
  for (int k = 1; k + 1 < kShadowRing; ++k) {
    // Even slots are inner points, so the fan from vertex 0 fills only the solid middle. That
    // works because the outline is convex.
    for (int x : {0, 2 * k, 2 * (k + 1)}) idx[n++] = static_cast<std::uint16_t>(x);
  }
  painter.mesh(v, std::span(idx.data(), n));
}

// Fixed sizes ignore the theme. The automatic size leaves the switch and follows t.comfortable:
// equal to medium when set, otherwise like small but with a slightly larger icon.
ButtonSize button_size(SizeVariant size, const ThemeTokens& t) {
  switch (size) {
    case SizeVariant::small: return {9.0f, 12.0f, 24.0f, 14.0f, 5};
    case SizeVariant::medium: return {12.0f, 13.0f, 28.0f, 16.0f, 5};
    case SizeVariant::large: return {15.0f, 13.5f, 34.0f, 17.0f, 6};
    case SizeVariant::automatic: break;
  }
  return t.comfortable ? ButtonSize{12.0f, 13.0f, 28.0f, 16.0f, 5} : ButtonSize{9.0f, 12.0f, 24.0f, 14.5f, 5};
}

// Pure layout arithmetic on widths measured by the caller, so that measuring ahead and showing
// agree. Slots for missing parts are 0 and drop out of the sum.
ButtonMetrics button_metrics(const KitButton& b, const ThemeTokens& t, float label_width, float shortcut_width,
                             float available_width) {
  const ButtonSize sz = button_size(b.size, t);
  ButtonMetrics m;
  m.height = sz.height;
  m.label_width = label_width;
  m.shortcut_width = b.shortcut ? shortcut_width : 0.0f;
  const bool has_label = !b.label.empty();
  const bool lead = b.leading_icon != kNoIcon;
  const bool trail = b.trailing_icon != kNoIcon;
  // The gap only separates an icon from a label; without a label the icon takes just its own
  // width.
  m.gap = has_label ? 6.5f : 0.0f;
  m.dot_slot = b.dot_tone < kNoTone ? 13.0f : 0.0f;
  m.leading_slot = lead ? sz.icon_size + m.gap : 0.0f;
  m.trailing_slot = trail ? sz.icon_size + m.gap : 0.0f;
  m.shortcut_slot = b.shortcut ? shortcut_width + 12.0f : 0.0f;
  m.content_width = label_width + m.dot_slot + m.leading_slot + m.shortcut_slot + m.trailing_slot;
  const float p = sz.padding;
  // A side that starts or ends with an icon next to a label gets 2 less padding, though at least
  // 6.
  const float near = std::max(p - 2.0f, 6.0f);
  m.pad_left = p;
  m.pad_right = p;
  if (has_label && lead) {
    m.pad_left = near;
    m.pad_right = trail ? near : p;
  } else if (has_label && trail) {
    m.pad_right = near;
  }
  if (b.full_width) {
    // Fills the region and ignores min_width. An endless available width counts as 0, which leaves
    // a button as wide as it is high.
    m.width = std::max(sz.height, std::isfinite(available_width) ? available_width : 0.0f);
  } else {
    // For a small button with a leading icon and a label 40 wide: the slot is 14 + 6.5, content
    // 60.5, padding 7 and 9, so the width is 76.5. The height acts as a floor, which keeps
    // icon-only buttons from becoming narrower than they are high.
    m.width = std::max(sz.height, std::max(b.min_width, m.content_width + m.pad_left + m.pad_right));
  }
  return m;
}

namespace {

// The small status dot and the icon badge take the plain accent for the
// accent tone, not the stronger text accent that labels use.
Colour dot_tone_colour(const ThemeTokens& t, std::uint8_t tone) {
  return tone == 1 ? t.accent : theme::tone_colour(t, tone);
}

TextStyle button_label_style(const Region& region, const ButtonSize& sz) {
  return TextStyle{sz.font_size, region.style().text_styles.button.value_or(runtime::FontFamily::proportional)};
}

}  // namespace

// Repeats the measuring steps of button_show without claiming space or taking input, for callers
// that need the size first. The two must be changed together.
ButtonMetrics button_metrics_in(const KitButton& b, const Region& region) {
  const ThemeTokens t = theme::current_theme_tokens(region);
  const std::string hint = b.shortcut ? format_shortcut_hint(region.ctx(), *b.shortcut) : std::string();
  return button_metrics(b, t, text_width(b.label, button_label_style(region, button_size(b.size, t))),
                        text_width(hint, 11.0f), region.rect().width());
}

ControlResponse button_show(const KitButton& b, Region& region) {
  KitContext& ctx = region.ctx();
  const ThemeTokens t = theme::current_theme_tokens(region);
  const ButtonSize sz = button_size(b.size, t);
  const std::string hint = b.shortcut ? format_shortcut_hint(ctx, *b.shortcut) : std::string();
  const TextStyle label_style = button_label_style(region, sz);
  const float sw = text_width(hint, 11.0f);
  const ButtonMetrics m = button_metrics(b, t, text_width(b.label, label_style), sw, region.rect().width());
  // The id depends on the region's id alone, so several buttons need regions with ids of their
  // own, or they would share input and hover state.
  const KitId id = runtime::kit_id(region.id(), "orvix-button");
  const Rect rect = allocate_in(region, {m.width, m.height});
  ControlResponse resp = control_interact(region, id, rect, b.sense);
  // An unselected button reports no selection state at all, not "false", so it isn't presented as
  // a toggle that is off.
  describe_control(ctx, resp, runtime::A11yRole::button, b.label,
                   b.selected ? std::optional<bool>(true) : std::nullopt);
  const KitPainter base = region.painter();
  if (rect_visible(base, rect)) {
    const VariantColours vc = button_variant_colours(t, b.variant, b.selected);
    const bool enabled = resp.enabled;
    // Focus counts as hover, and a disabled button heads back to 0. The fade is only stepped while
    // the button is visible.
    const float h = control_transition(ctx, id, "hover", t, 0.1f,
                                       enabled && (resp.hovered || shows_focus(ctx, resp)) ? 1.0f : 0.0f);
    const KitPainter painter = enabled ? base : base.with_opacity(kDisabledOpacity);
    ClipScope clip(painter, rect);
    // Pressing skips the fade and shades the hover fill at once, darker in the dark theme and
    // lighter in the light one.
    const Colour fill =
        enabled && resp.held ? colour_shade(vc.hover_fill, t.dark, 0.08f) : colour_lerp(vc.fill, vc.hover_fill, h);
    const CornerRadius radius = CornerRadius::same(sz.radius);
    // A quiet button at rest has a clear fill, so there is nothing to paint beneath its content.
    if (fill.a != 0) {
      if (!enabled) {
        painter.fill_rect(rect, CornerRadiusF::from(radius), fill);
      } else {
        const bool raised = b.variant == ButtonVariant::primary || b.variant == ButtonVariant::secondary ||
                            b.variant == ButtonVariant::danger_solid;
        if (raised) paint_control_drop_shadow(painter, rect, radius, control_shadow(t));
        painter.fill_rect(rect, CornerRadiusF::from(radius), fill);
        if (raised) {
          const bool solid = b.variant != ButtonVariant::secondary;
          const std::uint8_t a = solid ? (t.dark ? 24 : 36) : (t.dark ? 14 : 90);
          primitives::paint_inner_top_highlight(painter, rect, radius, white_alpha(a));
        }
      }
    }
    const bool solid_variant = b.variant == ButtonVariant::primary || b.variant == ButtonVariant::danger_solid;
    const Colour content = vc.content;
    // A disabled solid button swaps its bright label for the muted tone; the icon keeps the
    // content colour.
    const Colour label_colour = !enabled && solid_variant ? t.muted : content;
    const bool lead = b.leading_icon != kNoIcon;
    const bool trail = b.trailing_icon != kNoIcon;
    // Balances the uneven padding of a lone leading icon. In the 76.5 wide example, 38.25 - 30.25
    // - 1 is 7, exactly the reduced left padding.
    const float o = lead && !b.label.empty() && !trail ? -1.0f : 0.0f;
    float x = std::max((rect.min.x + rect.max.x) * 0.5f - m.content_width * 0.5f + o, rect.min.x + m.pad_left);
    // At full width the trailing icon or shortcut sits at the far right, so the rest starts at the
    // left and is not centred.
    if (b.full_width && (trail || b.shortcut)) x = rect.min.x + m.pad_left;
    const float cy = (rect.min.y + rect.max.y) * 0.5f;
    if (b.dot_tone < kNoTone) {
      const Colour dot = solid_variant ? content : dot_tone_colour(t, b.dot_tone);
      painter.fill_circle({x + 3.5f, cy}, 3.2f, dot);
      // Must equal the dot_slot in button_metrics, or the content would drift from its measured
      // place.
      x += 13.0f;
    }
    const float s = sz.icon_size;
    if (lead) {
      paint_control_icon(painter, b.leading_icon, {{x, cy - s * 0.5f}, {x + s, cy + s * 0.5f}}, content);
      x += m.leading_slot;
    }
    float e = x;
    if (!b.label.empty()) {
      // Cuts a long label off before the space kept for the shortcut and trailing icon. The max
      // stops the clip from having a negative width.
      const float limit = std::max(x, rect.max.x - (m.trailing_slot + sz.padding + m.shortcut_slot));
      {
        ClipScope label_clip(painter, {{x, rect.min.y}, {limit, rect.max.y}});
        paint_text(painter, {x, cy - sz.font_size * 0.5f}, label_style, label_colour, b.label);
      }
      e = std::min(limit, x + std::min(m.content_width, limit - x));
    }
    float hint_right = rect.max.x - sz.padding;
    if (trail) {
      float icx = rect.max.x - sz.padding - s * 0.5f;
      // In a button sized to its content the icon may move right to clear the label's end; at full
      // width it stays fixed to the padding.
      if (!b.full_width) icx = std::max(icx, e + s * 0.5f);
      const Rect sq{{icx - s * 0.5f, cy - s * 0.5f}, {icx + s * 0.5f, cy + s * 0.5f}};
      paint_control_icon(painter, b.trailing_icon, sq, content);
      hint_right = sq.min.x - 6.0f;
    }
    if (b.shortcut) {
      // Right-aligned against the icon or the padding, but at least 6 after the label's end even
      // when space is short.
      const float hx = std::max(e + 6.0f, hint_right - sw);
      paint_text(painter, {hx, cy - 5.5f}, 11.0f, hint_colour(content), hint);
    }
    if (shows_focus(ctx, resp)) {
      // Solid variants use the text colour, since an accent ring would hardly show on an accent
      // fill.
      paint_focus_ring(painter, rect, sz.radius, solid_variant ? t.text : t.accent);
    }
  }
  // Stays outside the visibility test, so a key press that clicked a hidden button is consumed
  // too.
  widget_activated(region, resp);
  return resp;
}

// Wraps the button in a disabled child only if the region itself is enabled. In a region that is
// already disabled the button is shown directly, without a second wrapper.
ControlResponse add_enabled_button(Region& region, bool enabled, const KitButton& button) {
  if (region_enabled(region) && !enabled) {
    Region disabled = region_disabled_child(region, "orvix-disabled-button");
    return button_show(button, disabled);
  }
  return button_show(button, region);
}

IconButtonMetrics icon_button_metrics(IconButtonSize size, const ThemeTokens& t) {
  // The starting values are the medium size, which is why that case and a comfortable automatic
  // one change nothing.
  float w = 28.0f, h = 28.0f, g = 8.0f;
  switch (size) {
    case IconButtonSize::automatic:
      if (!t.comfortable) w = h = 24.0f, g = 7.25f;
      break;
    case IconButtonSize::small: w = h = 24.0f, g = 7.0f; break;
    case IconButtonSize::medium: break;
    case IconButtonSize::toolbar: w = 30.0f, h = 26.0f, g = 7.75f; break;
    case IconButtonSize::large: w = h = 34.0f, g = 8.75f; break;
  }
  // Only the 34-high large size passes the limit and gets radius 7; the others get 6.
  return {w, h, g, static_cast<std::uint8_t>(h < 32.0f ? 6 : 7)};
}

ControlResponse icon_button_show(const IconButton& b, Region& region) {
  KitContext& ctx = region.ctx();
  const ThemeTokens t = theme::current_theme_tokens(region);
  const IconButtonMetrics m = icon_button_metrics(b.size, t);
  const KitId id = runtime::kit_id(region.id(), "orvix-icon-button");
  const Rect rect = allocate_in(region, {m.width, m.height});
  ControlResponse resp = control_interact(region, id, rect, kSenseClick | kSenseFocusable);
  // There is no visible label, so the tooltip also serves as the accessible name.
  describe_control(ctx, resp, runtime::A11yRole::button, b.tooltip,
                   b.active ? std::optional<bool>(true) : std::nullopt);
  const KitPainter base = region.painter();
  if (rect_visible(base, rect)) {
    const bool enabled = resp.enabled;
    const float h = control_transition(ctx, id, "hover", t, 0.1f,
                                       enabled && (resp.hovered || shows_focus(ctx, resp)) ? 1.0f : 0.0f);
    const VariantColours vc = button_variant_colours(t, b.variant, b.active);
    // Only an inactive quiet icon brightens with the hover fade; the rest use the variant's
    // content colour throughout.
    const Colour icon_colour =
        b.variant == ButtonVariant::quiet && !b.active ? colour_lerp(t.muted, t.text, h) : vc.content;
    const KitPainter painter = enabled ? base : base.with_opacity(kDisabledOpacity);
    const CornerRadius radius = CornerRadius::same(m.radius);
    const Colour fill =
        enabled && resp.held ? colour_shade(vc.hover_fill, t.dark, 0.08f) : colour_lerp(vc.fill, vc.hover_fill, h);
    if (fill.a != 0) {
      painter.fill_rect(rect, CornerRadiusF::from(radius), fill);
      if (enabled && b.variant != ButtonVariant::quiet && b.variant != ButtonVariant::danger_soft) {
        const bool solid = b.variant != ButtonVariant::secondary;
        const std::uint8_t a = solid ? (t.dark ? 24 : 36) : (t.dark ? 14 : 88);
        primitives::paint_inner_top_highlight(painter, rect, radius, white_alpha(a));
      }
    }
    if (b.variant == ButtonVariant::secondary) {
      const Colour outline = b.active ? colour_lerp(t.border, t.accent, t.dark ? 0.45f : 0.35f)
                                      : colour_lerp(t.border, t.muted, t.dark ? 0.20f : 0.14f);
      painter.stroke_rect(rect, CornerRadiusF::from(radius), Stroke{1.0f, outline}, StrokeKind::inside);
    }
    const Vec2 c = rect.centre();
    const Rect sq{{c.x - m.half_glyph, c.y - m.half_glyph}, {c.x + m.half_glyph, c.y + m.half_glyph}};
    paint_control_icon(painter, b.icon, sq, icon_colour);
    if (b.badge_tone < kNoTone) {
      // Sits by the glyph's top right corner, held 4 from the edges so that the outer disc fits.
      // In a 24 square with half_glyph 7 the centre is at 19.5, 5.5.
      const Vec2 bc{std::min(rect.max.x - 4.0f, sq.max.x + 0.5f), std::max(rect.min.y + 4.0f, sq.min.y + 0.5f)};
      // A disc in the surface colour goes first and leaves a 1.25 rim that separates the dot from
      // the glyph.
      painter.fill_circle(bc, 4.0f, t.surface);
      painter.fill_circle(bc, 2.75f, dot_tone_colour(t, b.badge_tone));
    }
    if (shows_focus(ctx, resp)) {
      const bool solid = b.variant == ButtonVariant::primary || b.variant == ButtonVariant::danger_solid;
      paint_focus_ring(painter, rect, m.radius, solid ? t.text : t.accent);
    }
  }
  attach_hover_text(region, resp, b.tooltip);
  return resp;
}

// Heights equal those in button_size, so chips and buttons of one size line up in a row.
float chip_height(SizeVariant size, const ThemeTokens& t) {
  switch (size) {
    case SizeVariant::small: return 24.0f;
    case SizeVariant::medium: return 28.0f;
    case SizeVariant::large: return 34.0f;
    case SizeVariant::automatic: break;
  }
  return t.comfortable ? 28.0f : 24.0f;
}

// Handles two overlapping controls, the chip and its remove button, and settles which of them owns
// a click before returning. removed and clicked are not both set in the result.
ChipResponse chip_show(const KitChip& chip, Region& region) {
  KitContext& ctx = region.ctx();
  const ThemeTokens t = theme::current_theme_tokens(region);
  const float height = chip_height(chip.size, t);
  const float radius = static_cast<float>(round_u8(height / 2.0f));
  const float lw = text_width(chip.label, 12.0f);
  // An icon takes precedence over a dot, and the painting below picks in the same order.
  const float lead = chip.icon != kNoIcon ? 18.0f : chip.dot ? 12.0f : 0.0f;
  // The 20 is 10 of padding on both sides. A label 50 wide with an icon and a remove button makes
  // 50 + 18 + 18 + 20 = 106.
  const float width = lw + lead + (chip.removable ? 18.0f : 0.0f) + 20.0f;
  const KitId id = runtime::kit_id(region.id(), "orvix-chip");
  const Rect rect = allocate_in(region, {width, height});
  ChipResponse out;
  // A read-only chip senses hover alone, so it can be neither clicked nor focused.
  const Sense sense = chip.read_only ? kSenseHover : (kSenseClick | kSenseFocusable);
  out.response = control_interact(region, id, rect, sense);
  if (chip.read_only) {
    describe_control(ctx, out.response, runtime::A11yRole::label, chip.label);
  } else {
    describe_control(ctx, out.response, runtime::A11yRole::selectable_label, chip.label, chip.selected);
  }
  const float cy = (rect.min.y + rect.max.y) * 0.5f;
  ControlResponse remove;
  const KitId remove_id = runtime::kit_id(id, "remove");
  const Rect remove_rect{{rect.max.x - 12.0f - 9.0f, cy - 9.0f}, {rect.max.x - 12.0f + 9.0f, cy + 9.0f}};
  if (chip.removable) {
    remove = control_interact(region, remove_id, remove_rect, kSenseClick | kSenseFocusable);
    describe_control(ctx, remove, runtime::A11yRole::button, chip.remove_label);
    if (remove.clicked && remove.enabled) {
      out.removed = true;
      widget_activated(region, remove);
    }
    attach_hover_text(region, remove, chip.remove_label);
    // The remove button lies inside the chip: its press is not the chip's.
    if (remove.pressed_now || remove.held || remove.clicked) {
      // Only a pointer click on the remove button cancels the chip's click here, since the pointer
      // lies over both.
      out.response.clicked = out.response.clicked && !remove.clicked_by_pointer;
    }
  }
  // While the pointer is on the remove button the chip's own highlight fades out, showing which of
  // the two would react.
  const float h = chip.read_only ? 0.0f
                                 : control_transition(
                                       ctx, id, "hover", t, 0.1f,
                                       out.response.enabled && out.response.hovered && !remove.hovered ? 1.0f : 0.0f);
  const KitPainter base = region.painter();
  if (rect_visible(base, rect)) {
    const KitPainter painter = out.response.enabled ? base : base.with_opacity(kDisabledOpacity);
    ClipScope clip(painter, rect);
    Colour from, to;
    if (chip.selected) {
      from = colour_lerp(t.raised, t.accent, t.dark ? 0.16f : 0.09f);
      to = colour_lerp(t.raised, t.accent, t.dark ? 0.24f : 0.14f);
    } else {
      from = colour_lerp(t.surface, t.subtle, 0.30f);
      to = t.subtle;
    }
    const CornerRadiusF pill{radius, radius, radius, radius};
    painter.fill_rect(rect, pill, colour_lerp(from, to, h));
    const Colour label_colour = chip.selected ? t.accent_strong : t.text;
    float x = rect.min.x + 10.0f;
    if (chip.icon == kNoIcon && chip.dot) {
      painter.fill_circle({x + 3.5f, cy}, 3.2f, *chip.dot);
    } else if (chip.icon != kNoIcon) {
      // The 13.5 square is centred 6.5 from x and ends at 13.25, which leaves a gap before the
      // label within the 18 reserved.
      paint_control_icon(painter, chip.icon, {{x + 6.5f - 6.75f, cy - 6.75f}, {x + 6.5f + 6.75f, cy + 6.75f}},
                         label_colour);
    }
    x += lead;
    paint_text(painter, {x, cy - 6.0f}, 12.0f, label_colour, chip.label);
    if (chip.removable) {
      const Vec2 rc{rect.max.x - 12.0f, cy};
      const bool remove_focus = shows_focus(ctx, remove);
      // Hover and focus both show the disc, but only focus adds the outline, so the two states can
      // be told apart.
      if (remove.hovered || remove_focus) painter.fill_circle(rc, 7.5f, t.subtle);
      if (remove_focus) painter.stroke_circle(rc, 7.5f, Stroke{1.25f, t.accent});
      paint_control_icon(painter, 76, {{rc.x - 5.25f, rc.y - 5.25f}, {rc.x + 5.25f, rc.y + 5.25f}},
                         remove.hovered ? t.text : t.muted);
    }
    if (!chip.read_only && shows_focus(ctx, out.response)) paint_focus_ring(painter, rect, radius, t.accent);
  }
  // Removal wins over a click however it was triggered, the keyboard included, so a caller does
  // not act on a chip it is about to drop.
  if (out.removed) out.response.clicked = false;
  return out;
}

}  // namespace orvix_kit::components
