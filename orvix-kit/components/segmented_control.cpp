/*
 * Lays out, drives and paints a row of exclusive choices. segmented_control_show measures the
 * labels, has segment_layout scale them into the track, applies a keyboard step, then handles
 * clicks and paints segment by segment. The keyboard step comes first so that the same frame
 * already paints the new choice. The choice is the caller's index, while focus sits on an id built
 * by segment_id, which the keyboard step and the loop must share.
 */
#include "orvix-kit/components/segmented_control.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/primitives/paint.hpp"
#include "orvix-kit/runtime/input_focus.hpp"

namespace orvix_kit::components {

using primitives::colour_lerp;
using runtime::CornerRadius;
using runtime::CornerRadiusF;
using runtime::Key;
using runtime::KitPainter;

SegmentSize segment_size(SizeVariant size, const ThemeTokens& t) {
  switch (size) {
    case SizeVariant::small: return {24.0f, 12.0f, 6.0f, 4.0f};
    case SizeVariant::medium: return {28.0f, 12.5f, 6.0f, 4.0f};
    case SizeVariant::large: return {34.0f, 12.5f, 7.0f, 5.0f};
    case SizeVariant::automatic: break;
  }
  // The automatic size takes medium's numbers in a comfortable theme and small's otherwise.
  return t.comfortable ? SegmentSize{28.0f, 12.5f, 6.0f, 4.0f} : SegmentSize{24.0f, 12.0f, 6.0f, 4.0f};
}

// The segments share the track in proportion to their natural widths, inside 2 px of padding at
// either end. Naturals of 50 and 30 give n = 84; with c.width at 164 and enough room they get
// 50/80 and 30/80 of 160, that is 100 and 60. Without c.width they keep 50 and 30 unless available
// is smaller.
SegmentLayout segment_layout(const SegmentedControl& c, std::span<const float> natural, float available, Vec2 origin,
                             float height) {
  float n = 4.0f;
  for (float w : natural) n += w;
  const float wanted = c.width.value_or(n);
  float width = std::isnan(available) ? wanted : std::min(available, wanted);
  // The negated comparison also catches a NaN width, which a plain width < 4 would let through.
  if (!(width >= 4.0f)) width = 4.0f;
  SegmentLayout out;
  out.track = runtime::rect_from_size(origin, {width, height});
  float x = out.track.min.x + 2.0f;
  for (float w : natural) {
    const float sw = n > 4.0f ? (w / (n - 4.0f)) * (width - 4.0f) : 0.0f;
    out.segments.push_back({{x, out.track.min.y + 2.0f}, {x + sw, out.track.max.y - 2.0f}});
    x += sw;
  }
  return out;
}

KitId segment_id(KitId control, std::size_t index) {
  return runtime::kit_id(runtime::kit_id(runtime::kit_id(control, "segments"), "seg"),
                         static_cast<std::uint64_t>(index));
}

namespace {

// One step of the arrow, Home and End keys among the navigable segments.
void segment_keyboard(Region& region, KitId control, std::size_t& selection, std::span<const Segment> segments,
                      bool region_on, ControlResponse& out) {
  if (!region_on) return;
  KitContext& ctx = region.ctx();
  std::vector<std::size_t> nav;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].enabled) nav.push_back(i);
  }
  // The step starts from the focused segment, not the chosen one; with focus elsewhere no key is
  // consumed.
  const auto it =
      std::find_if(nav.begin(), nav.end(), [&](std::size_t i) { return ctx.focused_id() == segment_id(control, i); });
  if (it == nav.end()) return;
  const std::size_t n = nav.size();
  std::size_t p = static_cast<std::size_t>(it - nav.begin());
  if (runtime::consume_plain_key(ctx, Key::ArrowRight)) {
    p = (p + 1) % n;
  } else if (runtime::consume_plain_key(ctx, Key::ArrowLeft)) {
    // Adding n first keeps the unsigned value from wrapping below zero: from 0 of 3, (0 + 3 - 1) %
    // 3 = 2.
    p = (p + n - 1) % n;
  } else if (runtime::consume_plain_key(ctx, Key::Home)) {
    p = 0;
  } else if (runtime::consume_plain_key(ctx, Key::End)) {
    p = n - 1;
  } else {
    return;
  }
  const std::size_t before = selection;
  selection = nav[p];
  // Focus must follow the choice, because the next key press finds its starting point from the
  // focused id.
  ctx.request_focus(segment_id(control, selection));
  if (selection != before) out.changed = true;
}

}  // namespace

ControlResponse segmented_control_show(const SegmentedControl& c, Region& region, std::size_t& selection,
                                       std::span<const Segment> segments) {
  KitContext& ctx = region.ctx();
  const ThemeTokens t = theme::current_theme_tokens(region);
  const SegmentSize sz = segment_size(c.size, t);
  const KitId id = runtime::kit_id(region.id(), c.id_salt);
  // A width is the label plus 22 px, or 38 with an icon. paint_segment_option takes at most 21 px
  // for the icon slot and 8 for margins, so a label in an unshrunk segment fits.
  std::vector<float> natural;
  natural.reserve(segments.size());
  for (const Segment& s : segments)
    natural.push_back(text_width(s.label, sz.font_size) + (s.icon != kNoIcon ? 38.0f : 22.0f));
  const SegmentLayout layout = segment_layout(c, natural, region.rect().width(), region.rect().min, sz.height);
  ControlResponse out = control_interact(region, id, layout.track, kSenseHover);
  const bool region_on = out.enabled;
  segment_keyboard(region, id, selection, segments, region_on, out);
  const KitPainter painter = region.painter();
  painter.fill_rect(layout.track, CornerRadiusF{sz.track_radius, sz.track_radius, sz.track_radius, sz.track_radius},
                    t.dark ? colour_lerp(t.background, t.surface, 0.48f) : t.surface);
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& seg = segments[i];
    const KitId sid = segment_id(id, i);
    Region host = seg.enabled ? region.child("orvix-segment") : region_disabled_child(region, "orvix-segment");
    ControlResponse r = control_interact(host, sid, layout.segments[i], kSenseClick | kSenseFocusable);
    if (r.clicked && r.enabled) {
      // With focus_on_click off, a pointer click gives up focus, but a click raised another way
      // still takes it. has_focus is patched by hand because r was filled in before the focus
      // changed.
      if (!c.focus_on_click && r.clicked_by_pointer) {
        ctx.surrender_focus_if(sid);
        r.has_focus = false;
      } else if (!shows_focus(ctx, r)) {
        ctx.request_focus(sid);
        r.has_focus = true;
      }
      if (selection != i) {
        selection = i;
        r.changed = true;
      }
      widget_activated(region, r);
    }
    if (shows_focus(ctx, r)) ctx.focus_lock_arrow_keys(sid);
    describe_control(ctx, r, runtime::A11yRole::radio_button, seg.label, selection == i);
    paint_segment_option(host, layout.track, layout.segments[i], t, sz.font_size, sz.segment_radius, seg.label,
                         seg.icon, selection == i, r);
    out.unite(r);
  }
  return out;
}

void paint_segment_option(Region& region, Rect track, Rect segment, const ThemeTokens& t, float font_size,
                          float segment_radius, std::string_view label, IconId icon, bool chosen,
                          const ControlResponse& r) {
  KitContext& ctx = region.ctx();
  const float s = control_transition(ctx, r.id, "selection", t, 0.16f, chosen ? 1.0f : 0.0f);
  const KitPainter base = region.painter();
  // Dims a segment that is disabled on its own. When the enclosing region is disabled too, the
  // parent test fails and the base painter is used unchanged.
  const bool fade = !r.enabled && (region.parent() == nullptr || region_enabled(*region.parent()));
  const KitPainter painter = fade ? base.with_opacity(kDisabledOpacity) : base;
  const CornerRadiusF radius{segment_radius, segment_radius, segment_radius, segment_radius};
  const CornerRadius radius_whole = CornerRadius::same(static_cast<std::uint8_t>(segment_radius));
  // The test is on the transition value rather than on chosen, so the pill of the segment just
  // left can fade out while the new one fades in.
  if (s > 0.0f) {
    const KitPainter pill = painter.with_opacity(std::min(1.0f, s));
    {
      // The shadow may spill past the segment but not past the track. This scope ends before the
      // pill's own, tighter clip begins.
      ClipScope track_clip(pill, track);
      const runtime::Shadow shadow =
          t.dark ? runtime::Shadow{0, 1, 4, 0, Colour{0, 0, 0, 64}} : runtime::Shadow{0, 1, 3, 0, Colour{0, 0, 0, 13}};
      paint_control_drop_shadow(pill, segment, radius_whole, shadow);
    }
    ClipScope clip(pill, segment);
    pill.fill_rect(segment, radius, t.dark ? colour_lerp(t.raised, t.subtle, 0.65f) : t.raised);
    const std::uint8_t a = t.dark ? 18 : 80;
    primitives::paint_inner_top_highlight(pill, segment, radius_whole, Colour{a, a, a, a});
  }
  ClipScope clip(painter, segment);
  const Colour text = chosen ? t.text : (r.enabled ? t.muted : t.text);
  // A segment is 4 px lower than its control, so small (20) gets the 13.5 px icon, while medium
  // (24) and large (30) get 15.
  const float isz = segment.height() > 21.0f ? 15.0f : 13.5f;
  const float slot = icon != kNoIcon ? isz + 6.0f : 0.0f;
  // The shortened text is what gets measured below, so icon and label are centred as they are
  // drawn.
  const std::string shown = fit_text_to_width(label, font_size, std::max(segment.width() - slot - 8.0f, 0.0f));
  const float lw = text_width(shown, font_size);
  const Vec2 c = segment.centre();
  const float x = c.x - (lw + slot) * 0.5f;
  if (icon != kNoIcon) paint_control_icon(painter, icon, {{x, c.y - isz * 0.5f}, {x + isz, c.y + isz * 0.5f}}, text);
  {
    ClipScope label_clip(painter, {{x + slot, segment.min.y}, {x + slot + lw, segment.max.y}});
    paint_text(painter, {x + slot, c.y - font_size * 0.5f}, font_size, text, shown);
  }
  if (shows_focus(ctx, r)) paint_focus_ring(painter, segment, 5.0f, t.accent);
}

}  // namespace orvix_kit::components
