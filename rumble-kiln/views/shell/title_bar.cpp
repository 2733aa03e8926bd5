/*
 * Draws the title bar as a panel of fixed height, with the brand mark, program name, voice label
 * and menu titles from the left and the window controls, if wanted, at the right end. While
 * drawing, it gathers the rectangles of the interactive parts in one list. That list is used twice
 * afterwards: the drag logic ignores presses inside it, and the stored hit zones carry it as their
 * exclusions. The widgets therefore have to be laid out before the drag logic runs. A press on
 * empty bar space is remembered in the context's memory, so that a drag or a double click can span
 * several frames.
 */
#include "rumble-kiln/views/shell/title_bar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <span>

#include "orvix-kit/components/side_panel.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/primitives/paint.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "rumble-kiln-engine/infra/audio/session.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/views/shell/window_hit_zones.hpp"

namespace rumble_kiln::views::shell {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace prim = orvix_kit::primitives;
namespace sk = orvix_studio_kit::components;

namespace {

constexpr double kDoubleClickS = 0.3;
// Compared on each axis by itself: a move of 3 points both across and down is not yet a drag, one
// of 3.5 points across is.
constexpr float kDragSlop = 3.0f;
const rt::KitId kBarId = rt::kit_id("velmora-window-titlebar");
// Key of the DragPress kept between frames. It has to stay distinct from other memory keys, or the
// stored press would be overwritten.
const rt::KitId kDragId = rt::kit_id("velmora-titlebar-drag");

// Measures at the same size as the paint calls in this file, since the next piece of text is
// placed by adding this width to x.
float label_width(std::string_view text) { return sk::text_width(text, sk::TextStyle{kTitleTextSize}); }

float row_text_y(Rect row) { return row.min.y + (row.height() - kTitleTextSize) * 0.5f; }

// A press on empty bar space: when it happened, where, and whether the
// window manager was already asked to move the window for it.
struct DragPress {
  rt::Vec2 origin;
  // A negative time means that no earlier press counts, so the next one cannot complete a double
  // click.
  double time_s = -1.0;
  bool held = false;
  bool move_sent = false;
};

bool in_any(rt::Vec2 p, std::span<const Rect> rects) {
  return std::any_of(rects.begin(), rects.end(), [p](const Rect& r) { return r.contains(p); });
}

// The drag zone's pointer logic over the content rectangle, after the row's
// widgets are known (they keep their own presses).
void drag_zone_interact(rt::KitContext& ctx, Rect zone, std::span<const Rect> widgets, bool maximized) {
  DragPress press = ctx.memory().load_or<DragPress>(kDragId, DragPress{});
  // Events are replayed in order, so a press, a move and a release that arrive within one frame
  // are still told apart.
  for (const rt::InputEvent& ev : ctx.input().events) {
    if (const auto* m = std::get_if<rt::PointerMovedEvent>(&ev)) {
      if (press.held && !press.move_sent &&
          (std::fabs(m->pos.x - press.origin.x) > kDragSlop || std::fabs(m->pos.y - press.origin.y) > kDragSlop)) {
        // The window manager takes the pointer over from here.
        press.move_sent = true;
        // The release may never arrive once the window manager has the pointer, so the press is
        // ended here.
        press.held = false;
        ctx.window_command(rt::WindowCommand::start_drag);
      }
      continue;
    }
    const auto* b = std::get_if<rt::PointerButtonEvent>(&ev);
    if (b == nullptr || b->button != rt::PointerButton::primary) continue;
    // A release only ends the hold. The press time stays, because the next press needs it to be
    // recognised as the second of a double click.
    if (!b->pressed) {
      press.held = false;
      continue;
    }
    // A press on a widget or outside the bar forgets the earlier one, so a click on a menu title
    // followed by a quick click on empty space does not count as a double click.
    if (!zone.contains(b->pos) || in_any(b->pos, widgets)) {
      press = DragPress{};
      continue;
    }
    const double now = ctx.input().time_s;
    // Presses at 10.00 s and 10.25 s are 0.25 s apart and toggle the window between maximized and
    // restored. The time is the frame's, so two presses delivered in the same frame are 0 s apart
    // and count as well.
    if (press.time_s >= 0.0 && now - press.time_s <= kDoubleClickS) {
      ctx.window_command(maximized ? rt::WindowCommand::restore : rt::WindowCommand::maximize);
      // Starts afresh, so a third quick press does not toggle the window back, and the second
      // press, no longer held, cannot begin a drag.
      press = DragPress{};
      continue;
    }
    press = DragPress{b->pos, now, true, false};
  }
  // Covers a release that never came as an event: without it, a later pointer move could start a
  // drag with no button down.
  if (!ctx.input().buttons_down[0]) press.held = false;
  ctx.memory().store(kDragId, press);
}

struct TitleAreaResult {
  // Measured from the area's left edge to the end of the last text, without the gap after it;
  // draw_title_bar adds that gap before placing the menus.
  float used_width = 0.0f;
  Rect brand;
  bool brand_clicked = false;
};

TitleAreaResult draw_title_area(Region& area, const TitleBarInputs& in) {
  TitleAreaResult out;
  const Rect r = area.rect();
  const float spacing = area.style().spacing.item_spacing.x;
  float x = r.min.x;
  {
    Region mark = area.child("brand", Rect{{x, r.min.y}, {x + 30.0f, r.max.y}});
    const ControlResponse resp = draw_brand_mark(mark);
    out.brand = resp.rect;
    out.brand_clicked = resp.clicked_by_pointer;
    x = resp.rect.max.x + spacing;
  }
  const rt::KitPainter painter = area.painter();
  const float y = row_text_y(r);
  const prim::Colour strong = in.colours.text;
  const prim::Colour weak = in.colours.weak_text;
  kc::paint_text(painter, {x, y}, kTitleTextSize, strong, "Rumble Kiln");
  x += label_width("Rumble Kiln");
  // The result if no voice label follows. It is taken before the spacing is added to x, so that
  // the gap is not counted twice.
  out.used_width = x - r.min.x;
  x += spacing;

  const TitleAreaPlan plan = title_area_plan(in.voice_label, in.modified, std::max(r.max.x - x, 0.0f),
                                             in.menu_title_width, spacing, label_width);
  if (!plan.separator) return out;
  kc::paint_text(painter, {x, y}, kTitleTextSize, weak, "\xC2\xB7");
  x += label_width("\xC2\xB7") + spacing;
  const float w = label_width(plan.label);
  kc::paint_text(painter, {x, y}, kTitleTextSize, weak, plan.label);
  if (in.modified) kc::paint_text(painter, {x + w + spacing, y}, kTitleTextSize, weak, " \xE2\x80\xA2");
  // reserved is zero for an unmodified voice and otherwise holds the mark and the gap before it,
  // so the rectangle covers the label and mark in both cases.
  const Rect allocated{{x, y}, {x + w + plan.reserved, y + kTitleTextSize}};
  // Only a shortened label gets hover text, which gives the full name along with the change mark.
  if (plan.cut) {
    const ControlResponse hover =
        kc::control_interact(area, rt::kit_id(area.id(), "voice-label"), allocated, kc::kSenseHover);
    kc::attach_hover_text(area, hover,
                          engine::infra::audio::voice_label_with_change_mark(std::string(in.voice_label), in.modified));
  }
  out.used_width = allocated.max.x - r.min.x;
  return out;
}

}  // namespace

// Judges the fill by its red channel alone: 127 still counts as dark and gets the fainter
// highlight, 128 gets the stronger one.
Colour title_bar_highlight_colour(Colour fill) {
  return fill.r < 128 ? Colour{0x0e, 0x0e, 0x0e, 0x0e} : Colour{0x6e, 0x6e, 0x6e, 0x6e};
}

// Corners are rounded only on a bar with its own controls in a normal window; maximized,
// fullscreen and embedded bars are square.
std::uint8_t title_bar_corner_radius(bool show_controls, bool maximized, bool fullscreen) {
  return show_controls && !maximized && !fullscreen ? 10 : 0;
}

// Decides what follows the program name. For example, with available 300, menus 150, spacing 8 and
// a change mark 10 wide, room is 142, reserved is 18 and the label may take 142 - 8 - 18 = 116. An
// empty label or less than 32 points of room gives a plan without separator, and then nothing is
// drawn after the name.
TitleAreaPlan title_area_plan(std::string_view voice_label, bool modified, float available, float menu_title_width,
                              float spacing, const TextWidthFn& width) {
  TitleAreaPlan plan;
  if (voice_label.empty()) return plan;
  const float room = std::max(available - menu_title_width - spacing, 0.0f);
  if (room < 32.0f) return plan;
  plan.separator = true;
  plan.reserved = modified ? width(" \xE2\x80\xA2") + spacing : 0.0f;
  // Both clamps matter in a narrow bar: a room of 32 less 8 of spacing and 30 reserved would be
  // -6, and the label is given 0 instead.
  const float fit = std::max(0.0f, std::max(0.0f, room - spacing) - plan.reserved);
  auto cut = orvix_kit::i18n::truncate_text_with_layout(
      voice_label, fit, [](std::string_view t) { return std::string(t); },
      [&](const std::string& t) { return width(t); });
  plan.label = std::move(cut.galley);
  plan.cut = cut.truncated;
  return plan;
}

// Sizes are given on a grid of 64 units to the side. At side 26 a unit is 0.40625, so the lower
// line is 1.7875 points wide, the upper 0.8125, and the dot's radius is 1.3.
BrandMarkPaint brand_mark_paint(Colour accent, Colour surface, float side) {
  BrandMarkPaint paint;
  paint.plate = prim::colour_scaled(accent, 0.18f);
  paint.rim = prim::colour_scaled(accent, 0.55f);
  paint.line = components::theme::readable_accent_pair(accent, surface);
  // Scaled from the adjusted line colour and not from the raw accent, so the upper line follows
  // the adjustment made for the surface.
  paint.upper = prim::colour_scaled(paint.line, 0.62f);
  const float unit = side / 64.0f;
  paint.lower_width = 4.4f * unit;
  paint.upper_width = 2.0f * unit;
  paint.dot_radius = 3.2f * unit;
  return paint;
}

ControlResponse draw_brand_mark(Region& area) {
  rt::KitContext& ctx = area.ctx();
  const Rect slot = kc::allocate_in(area, {30.0f, 26.0f});
  const ControlResponse r =
      kc::control_interact(area, rt::kit_id(area.id(), "brand-mark"), slot, kc::kSenseClick | kc::kSenseFocusable);
  kc::attach_hover_text(area, r, "About Rumble Kiln");
  rt::about_item_widget_info(ctx, r.id, r.rect);
  const rt::Vec2 c = slot.centre();
  // A square of 26 points about the slot's centre. In a slot 30 wide this leaves 2 points on
  // either side, which still react to the pointer.
  const Rect s{{c.x - 13.0f, c.y - 13.0f}, {c.x + 13.0f, c.y + 13.0f}};
  const orvix_kit::theme::ThemeTokens tokens = orvix_kit::theme::current_theme_tokens(area);
  const BrandMarkPaint paint = brand_mark_paint(area.style().visuals.selection_fill, tokens.surface, s.width());
  const float unit = s.width() / 64.0f;
  // Maps the 64-unit grid onto the square: at(32, 32) lies 13 points from the left and top edges,
  // which is the centre.
  const auto at = [&](float gx, float gy) { return rt::Vec2{s.min.x + gx * unit, s.min.y + gy * unit}; };
  const rt::KitPainter p = area.painter();
  const rt::CornerRadiusF r7{7, 7, 7, 7};
  p.fill_rect(s, r7, paint.plate);
  p.stroke_rect(s, r7, rt::Stroke{1.0f, paint.rim}, rt::StrokeKind::inside);
  const std::array<rt::Vec2, 5> lower{at(10, 40), at(20, 44), at(30, 44), at(40, 40), at(54, 38)};
  const std::array<rt::Vec2, 5> upper{at(20, 34), at(28, 22), at(36, 30), at(44, 20), at(54, 24)};
  // A stroke without width or colour is not drawn.
  if (paint.lower_width > 0.0f && paint.line.a > 0) p.polyline(lower, false, rt::Stroke{paint.lower_width, paint.line});
  if (paint.upper_width > 0.0f && paint.upper.a > 0)
    p.polyline(upper, false, rt::Stroke{paint.upper_width, paint.upper});
  // Sits on the first point of the lower line, so the two have to be moved together.
  p.fill_circle(at(10, 40), paint.dot_radius, paint.line);
  if (r.hovered) ctx.set_cursor_icon(rt::CursorIcon::pointing_hand);
  return r;
}

TitleBarResult draw_title_bar(Region& region, const TitleBarInputs& in) {
  rt::KitContext& ctx = region.ctx();
  const kc::WindowFlags flags = kc::viewport_window_flags(ctx);
  const std::uint8_t radius = title_bar_corner_radius(in.show_controls, flags.maximized, flags.fullscreen);
  const rt::CornerRadius corners{radius, radius, 0, 0};

  // Everything inside the bar is 26 points high.
  auto style = std::make_shared<rt::KitStyle>(region.style());
  // Changes a copy of the style that is set on the bar's own child region, leaving the caller's
  // region as it was.
  style->spacing.interact_height = kTitleRowHeight;
  Region bar_region = region.child("titlebar");
  bar_region.set_style(std::move(style));

  kc::SidePanel panel;
  panel.side = kc::PanelSide::top;
  panel.id = kBarId;
  // Equal default, minimum and maximum sizes pin the height, although the panel call used below is
  // the resizable one.
  panel.default_size = panel.min_size = panel.max_size = kTitleBarHeight;
  panel.margin = {14.0f, 12.0f, 9.0f, 9.0f};
  panel.fill = in.colours.fill;
  panel.radius = corners;

  TitleBarResult out;
  // Filled in the panel callback with the brand mark, the menu titles and, if shown, the controls,
  // so kMaxHitExclusions must be at least three.
  std::array<Rect, kMaxHitExclusions> widgets{};
  std::uint8_t widget_count = 0;
  std::optional<Rect> controls;
  Rect content;
  const kc::SidePanelResponse shown = kc::side_panel_show_resizable(panel, bar_region, [&](Region& inner) {
    content = inner.rect();
    const float spacing = inner.style().spacing.item_spacing.x;
    // The controls' width is kept free even when they are not shown, so the title and menus have
    // the same room in both cases. The clamp keeps the width from going negative in a very narrow
    // bar.
    const float left = std::max(0.0f, content.width() - kWindowControlsWidth - spacing);
    const Rect row{content.min, {content.max.x, content.min.y + kTitleRowHeight}};
    Region title = inner.child("title-area", Rect{row.min, {row.min.x + left, row.max.y}});
    const TitleAreaResult area = draw_title_area(title, in);
    out.brand_clicked = area.brand_clicked;
    widgets[widget_count++] = area.brand;

    // Held at the left part's end, so a long title cannot push the menus in among the window
    // controls.
    const float menu_x = std::min(row.min.x + area.used_width + spacing, row.min.x + left);
    // The kit's menu titles are 28 points high and centre themselves in a
    // taller region: two points more above and below keep them on the row's
    // centre line.
    Region menus = inner.child("menu-bar", Rect{{menu_x, row.min.y - 2.0f}, {row.min.x + left, row.max.y + 2.0f}});
    if (in.menu_bar) in.menu_bar(menus);
    // Uses the row's own height, not the taller menu region, and stops at the left part's end, so
    // the space after the last menu title can still be used to drag the window.
    widgets[widget_count++] =
        Rect{{menu_x, row.min.y}, {std::min(menu_x + in.menu_title_width, row.min.x + left), row.max.y}};

    if (in.show_controls) {
      Region strip =
          inner.child("window-controls", Rect{{row.min.x + left + spacing, row.min.y}, {row.max.x, row.max.y}});
      // A focus state that is not known counts as focused.
      const bool active = !ctx.input().window.focused.has_value() || *ctx.input().window.focused;
      out.close_clicked = kc::window_controls_show(strip, in.colours, flags.maximized, active, in.labels);
      controls = rt::rect_from_size(strip.rect().min, {kWindowControlsWidth, kTitleRowHeight});
      widgets[widget_count++] = *controls;
    }
  });
  out.rect = shown.rect;
  // Without controls the bar neither moves nor maximizes the window. The callback above must have
  // run by now, since it fills content and widgets.
  if (in.show_controls) {
    drag_zone_interact(ctx, content, std::span<const Rect>(widgets.data(), widget_count), flags.maximized);
  }

  const rt::KitPainter painter = bar_region.painter();
  orvix_kit::primitives::paint_inner_top_highlight(painter, shown.rect, corners,
                                                   title_bar_highlight_colour(in.colours.fill));
  // Half a point above the bottom edge, so that a line one point thick lies wholly inside the bar.
  painter.line_segment({shown.rect.min.x, shown.rect.max.y - 0.5f}, {shown.rect.max.x, shown.rect.max.y - 0.5f},
                       rt::Stroke{1.0f, in.colours.border});

  ShellHitZones zones;
  zones.window = Rect{{0.0f, 0.0f}, ctx.input().screen_size};
  // Without controls the drag zone keeps its default value.
  if (in.show_controls) zones.drag = content;
  zones.exclusions = widgets;
  // The whole array is handed over, but only this many entries at its front are filled.
  zones.exclusion_count = widget_count;
  zones.controls = controls;
  zones.resizable = in.show_controls && !flags.maximized && !flags.fullscreen;
  // Stored anew every frame, after layout, so the zones follow the label, the menus and the window
  // state.
  shell_hit_zones_store(ctx, zones);
  return out;
}

}  // namespace rumble_kiln::views::shell
