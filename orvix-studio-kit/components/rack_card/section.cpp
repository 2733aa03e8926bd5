/*
 * Lays out, hit-tests and paints the rows of a card section, and works out the scroll that reveals
 * a section just opened. The header, divider and badge take their rects from the region before
 * testing them against the clip, so layout and input stay the same when a row is scrolled out of
 * sight. The open flag belongs to the caller; what is stored here directly is the frame at which a
 * section was first seen open. That entry has to go when the section closes, or its next opening
 * would not scroll.
 */
#include "orvix-studio-kit/components/rack_card/section.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/animation/transition.hpp"
#include "orvix-kit/components/button.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/rect_ops.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"

namespace orvix_studio_kit::components {
namespace {

namespace kc = orvix_kit::components;
using orvix_kit::primitives::colour_lerp;
using orvix_kit::runtime::A11yNode;
using orvix_kit::runtime::A11yRole;
using orvix_kit::runtime::KitPainter;
using orvix_kit::runtime::Stroke;
using orvix_kit::runtime::StrokeKind;
using orvix_kit::runtime::Vec2;
using orvix_kit::theme::ThemeTokens;

// Text size shared by the section header and the count badge.
constexpr float kHeaderText = 11.2f;
constexpr float kHeaderHeight = 22.0f;
constexpr float kScrollMargin = 5.0f;

// A product text template filled with one named value, in the context's
// interface language.
std::string catalog_filled(KitContext& ctx, std::string_view pattern, std::string_view name, std::string_view value) {
  // The English pattern is itself the lookup key, and name has to equal the word in its braces:
  // "Reset {effect}" goes with the name "effect".
  orvix_kit::runtime::KitLanguageMemory language(ctx);
  const orvix_kit::i18n::TemplateArg arg{name, value};
  return orvix_kit::i18n::format_template(i18n::product_catalog_lookup(language, pattern), std::span(&arg, 1));
}

// Only records a node: the caller brings the button's id and rect, and no interaction is
// registered here.
void describe_card_button(KitContext& ctx, KitId id, Rect rect, std::string label) {
  ctx.record_accessibility(
      A11yNode{id, A11yRole::button, std::move(label), true, std::nullopt, std::nullopt, rect, {}});
}

}  // namespace

// Sections of one region need distinct indices, or they would share an id and with it their open
// flag and animation.
KitId rack_card_section_id(const Region& region, std::uint64_t index) {
  return orvix_kit::runtime::kit_id(region.id(), index);
}
KitId rack_card_section_open_key(KitId section) { return orvix_kit::runtime::keys::section_open(section); }
// The index is combined with a name before the region's id, which keeps this key apart from the
// section id of the same index.
KitId rack_card_opened_frame_key(const Region& region, std::uint64_t index) {
  return orvix_kit::runtime::kit_id(region.id(), orvix_kit::runtime::kit_id(KitId{index}, "opened-frame"));
}

ControlResponse rack_card_section_header(Region& region, KitId section, std::string_view title, bool& open) {
  KitContext& ctx = region.ctx();
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  // The 32 covers 20 to the left of the title and 8 to its right, with 4 spare. The region's width
  // caps the header, but never below 48: a title 60 wide asks for 92 and gets 48 in a region 30
  // wide.
  const float width = std::min(text_width(title, {kHeaderText}) + 32.0f, std::max(region.rect().width(), 48.0f));
  const Rect rect = kc::allocate_in(region, {width, kHeaderHeight});
  ControlResponse r = kc::control_interact(region, section, rect, kc::kSenseClick | kc::kSenseFocusable);
  // Described before the click is handled, so in the frame of a click the state passed on is still
  // the old one.
  kc::describe_control(ctx, r, A11yRole::button, title, open);
  // The flag flips ahead of the animation and the painting, so both follow the new state in the
  // frame of the click.
  if (r.enabled && r.clicked) {
    open = !open;
    r.changed = true;
    kc::widget_activated(region, r);
  }
  // Called outside the clip test, so the value goes on moving towards 1 (open) or 0 (closed) while
  // the header is out of sight.
  const float value = orvix_kit::animation::animate_transition(orvix_kit::animation::kSmoothstep, ctx,
                                                               orvix_kit::runtime::kit_id(section, "anim"),
                                                               t.reduced_motion, false, 0.2f, open ? 1.0f : 0.0f)
                          .value;
  const bool hovered = r.hovered && r.enabled;
  const KitPainter painter = region.painter();
  if (rects_overlap(rect, painter.clip_rect())) {
    // Open is tested before hovered, so an open header keeps its accent tint under the pointer.
    const Colour fill = open      ? colour_lerp(t.raised, t.accent, t.dark ? 0.18f : 0.12f)
                        : hovered ? t.subtle
                                  : colour_lerp(t.background, t.surface, t.dark ? 0.45f : 0.55f);
    const Colour outline = open      ? fade(t.accent, t.dark ? 0.55f : 0.5f)
                           : hovered ? t.border
                                     : fade(t.border, t.dark ? 0.65f : 0.75f);
    painter.fill_rect(rect, corners(5.0f), fill);
    painter.stroke_rect(rect, corners(5.0f), Stroke{1.0f, outline}, StrokeKind::inside);

    const Vec2 c{rect.min.x + 10.5f, rect.centre().y};
    // The value becomes a turn of 0 to 90 degrees. At 0 the tip lies at (+2, 0) from the centre
    // and the chevron points right; at 1 it lies at (0, +2) and points down. The clamp keeps it
    // from turning past either end.
    const float a = std::clamp(value, 0.0f, 1.0f) * std::numbers::pi_v<float> / 2.0f;
    const float s = std::sin(a);
    const float k = std::cos(a);
    const std::array<Vec2, 3> chevron{Vec2{c.x - 1.8f * k + 3.2f * s, c.y - 1.8f * s - 3.2f * k},
                                      Vec2{c.x + 2.0f * k, c.y + 2.0f * s},
                                      Vec2{c.x - 1.8f * k - 3.2f * s, c.y - 1.8f * s + 3.2f * k}};
    painter.polyline(chevron, false, Stroke{1.35f, open ? t.accent_strong : t.muted});

    const float left = rect.min.x + 20.0f;
    // A title 10 wide makes a header of 42, which leaves 14 after both margins; the floor raises
    // that to 16.
    draw_text_fitted(painter, {left, rect.centre().y}, 0.0f, 0.5f, title, std::max(rect.max.x - 8.0f - left, 16.0f),
                     {kHeaderText}, (open || hovered) ? t.text : t.muted);
  }
  if (hovered) ctx.set_cursor_icon(orvix_kit::runtime::CursorIcon::pointing_hand);
  return r;
}

// Without a caption the row is 1 high; with one it is as high as the text line, at least 12.
Rect rack_card_section_divider(const Region& region, const ThemeTokens& t, std::optional<std::string_view> caption) {
  const float width = std::max(region.rect().width(), 24.0f);
  const KitPainter painter = region.painter();
  const Colour line = fade(t.border, 0.55f);
  if (!caption) {
    const Rect rect = kc::allocate_in(region, {width, 1.0f});
    if (rects_overlap(rect, painter.clip_rect())) {
      painter.line_segment({rect.min.x, rect.centre().y}, {rect.max.x, rect.centre().y}, Stroke{1.0f, line});
    }
    return rect;
  }
  const TextStyle style{10.0f};
  // Keeps 16 free for the gap and a piece of line, but gives the caption at least 24, so in the
  // narrowest divider it may fill the whole row.
  const CutText cut = truncate_text_to_width(*caption, std::max(width - 16.0f, 24.0f), style);
  const float caption_width = text_width(cut.text, style);
  const Rect rect =
      kc::allocate_in(region, {width, std::max(orvix_kit::components::text_line_height(style.size), 12.0f)});
  if (rects_overlap(rect, painter.clip_rect())) {
    const float y = rect.centre().y;
    draw_text(painter, {rect.min.x, y}, 0.0f, 0.5f, cut.text, style, t.muted);
    // The line starts 8 after the caption: with 80 of text in a width of 200 it runs from 88 to
    // 200. When nothing is left beyond the gap, no line is drawn.
    if (caption_width + 8.0f < width) {
      painter.line_segment({rect.min.x + caption_width + 8.0f, y}, {rect.max.x, y}, Stroke{1.0f, line});
    }
  }
  return rect;
}

// With 0 to 100 visible, a grown rect of 60 to 130 fits and moves by 30, just enough to show its
// bottom. One of 60 to 180 is too tall, so its top is aligned instead, by 60. One of -20 to 50
// starts above the view and gives -20.
std::optional<float> rack_card_scroll_delta(Rect visible, Rect header, Rect body) {
  const Rect wanted = Rect{{std::min(header.min.x, body.min.x), std::min(header.min.y, body.min.y)},
                           {std::max(header.max.x, body.max.x), std::max(header.max.y, body.max.y)}}
                          .expanded(kScrollMargin);
  const bool top_visible = wanted.min.y >= visible.min.y && wanted.min.y <= visible.max.y;
  if (top_visible && wanted.max.y <= visible.max.y) return std::nullopt;
  if (top_visible && wanted.height() <= visible.height()) return wanted.max.y - visible.max.y;
  return wanted.min.y - visible.min.y;
}

// The first call after opening stores the current frame number, and later calls measure their age
// against it. The body's rect must be known by then, so the call comes after the body is laid out.
std::optional<float> rack_card_scroll_into_view(const Region& region, KitId key, Rect header, Rect body) {
  auto& memory = region.ctx().memory();
  const auto frame = static_cast<std::uint64_t>(ImGui::GetFrameCount());
  std::optional<std::uint64_t> opened = memory.load<std::uint64_t>(key);
  if (!opened) {
    memory.store<std::uint64_t>(key, frame);
    opened = frame;
  }
  // Opened at frame 100, it may scroll at 100 and 101 and stops from 102 on, which leaves the user
  // free to scroll away. ImGui applies a scroll request at the window's next begin, so the second
  // frame measures the moved rects and corrects what remains.
  if (frame - *opened > 1) return std::nullopt;
  const std::optional<float> delta = rack_card_scroll_delta(region.painter().clip_rect(), header, body);
  if (delta && ImGui::GetCurrentContext() != nullptr) ImGui::SetScrollY(ImGui::GetScrollY() + *delta);
  return delta;
}

// If the old frame number stayed, a later opening would look long past and be left where it is.
void rack_card_section_closed(const Region& region, KitId key) { region.ctx().memory().remove<std::uint64_t>(key); }

ControlResponse active_count_badge(Region& region, std::uint64_t active, std::uint64_t total) {
  KitContext& ctx = region.ctx();
  const std::string a = std::to_string(active);
  const std::string n = std::to_string(total);
  const std::array<orvix_kit::i18n::TemplateArg, 2> args{{{"active", a}, {"total", n}}};
  orvix_kit::runtime::KitLanguageMemory language(ctx);
  const std::string full =
      orvix_kit::i18n::format_template(i18n::product_catalog_lookup(language, "{active} of {total} active"), args);
  const std::string brief = a + "/" + n;
  const float available = region.rect().width();
  const TextStyle style{kHeaderText};
  // The short form is cut too if even that does not fit. The hover text and the accessibility
  // label keep the full sentence whichever form is painted.
  const CutText shown = truncate_text_to_width(available >= 110.0f ? full : brief, std::max(available, 0.0f), style);
  const Rect rect =
      kc::allocate_in(region, {text_width(shown.text, style), orvix_kit::components::text_line_height(style.size)});
  // The id is fixed within the region, so two badges in one region would share it.
  const ControlResponse r = kc::control_interact(region, orvix_kit::runtime::kit_id(region.id(), "active-count"), rect,
                                                 orvix_kit::components::kSenseHover);
  kc::describe_control(ctx, r, A11yRole::label, full);
  const KitPainter painter = region.painter();
  if (rects_overlap(rect, painter.clip_rect())) {
    draw_text(painter, rect.min, 0.0f, 0.0f, shown.text, style,
              orvix_kit::runtime::style_weak_text_colour(region.style().visuals));
  }
  kc::attach_hover_text(region, r, full);
  return r;
}

void rack_card_reset_item_info(KitContext& ctx, KitId id, Rect rect, std::string_view effect) {
  // Leaves before the catalog lookup and the formatting, which are needed only for the
  // accessibility record.
  if (!ctx.accessibility_active()) return;
  describe_card_button(ctx, id, rect, catalog_filled(ctx, "Reset {effect}", "effect", effect));
}

void rack_card_remove_item_info(KitContext& ctx, KitId id, Rect rect, std::string_view effect) {
  if (!ctx.accessibility_active()) return;
  describe_card_button(ctx, id, rect, catalog_filled(ctx, "Remove {effect}", "effect", effect));
}

void rack_card_expand_item_info(KitContext& ctx, KitId id, Rect rect, std::string_view effect, bool expanded) {
  if (!ctx.accessibility_active()) return;
  // The label names what a press will do, not the current state: an expanded item is labelled with
  // the collapse text.
  describe_card_button(ctx, id, rect,
                       catalog_filled(ctx, expanded ? "{effect} collapse" : "{effect} expand", "effect", effect));
}

}  // namespace orvix_studio_kit::components
