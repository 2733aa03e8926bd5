/*
 * Draws one rack module as a card: a header, a status line if the module's state calls for one
 * and, while expanded, a screen with control grids and foldable sections. draw_module_card sets up
 * the frame and passes its content region to draw_header and draw_card_body. The module's values
 * are only read here; input leaves as queued actions or in the returned CardResult. The layout
 * functions move a y downwards and return the height they used. Grip presses and the sections'
 * open flags stay in the kit's memory under ids built from the module's index.
 */
#include "rumble-kiln/views/rack/module_card.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "base/fatal.hpp"
#include "orvix-kit/animation/transition.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/runtime/window_scope.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/rack_card/section.hpp"
#include "orvix-studio-kit/components/rect_ops.hpp"
#include "orvix-studio-kit/components/stomp_switch.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/views/rack/card_frame.hpp"
#include "rumble-kiln/views/rack/control_grid.hpp"

namespace rumble_kiln::views::rack {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sc = orvix_studio_kit::components;
namespace pi = orvix_studio_kit::i18n;
namespace cat = engine::domain::catalogue;
namespace act = application::action;
namespace theme = rumble_kiln::components::theme;
using rt::Vec2;

namespace {

constexpr float kItemGap = 6.0f;
constexpr float kGripWidth = 12.0f;
constexpr float kStompWidth = 34.0f;
constexpr float kStompHeight = 22.0f;
constexpr float kButtonWidth = 20.0f;
constexpr float kButtonHeight = 22.0f;
constexpr float kStatusSize = 11.0f;
constexpr float kSectionHeaderHeight = 22.0f;
constexpr float kSectionHeaderText = 11.2f;
// How far the pointer must move from the press point, on one axis, before a drag starts; exactly 3
// points is not enough.
constexpr float kDragSlop = 3.0f;

// Looks up the pattern while it still holds {effect} and fills in the name afterwards, so the
// catalogue needs one entry per pattern and not one per effect. The callers pass a name that is
// already translated.
std::string filled(const pi::Catalog& catalog, std::string_view pattern, std::string_view effect) {
  const orvix_kit::i18n::TemplateArg arg{"effect", effect};
  return orvix_kit::i18n::format_template(pi::catalog_text_owned(catalog, pattern), std::span(&arg, 1));
}

// A key the module does not have reads as 0, which card_status_english takes as off.
float value_of(const ModuleDescriptor& d, const ModuleBlock& b, std::string_view key) {
  const std::optional<std::size_t> i = cat::module_param_index(d, key);
  return i ? b.values[*i] : 0.0f;
}

// One of the header's two small buttons (reset, remove); true when clicked.
bool header_button(Region& region, rt::KitId id, Rect rect, kc::IconId icon, Colour hover_colour, float idle_fade,
                   const ThemeTokens& t, std::string_view tooltip) {
  // Focusable as well as clickable, so the button can hold keyboard focus like the header's other
  // controls.
  const kc::ControlResponse r = kc::control_interact(region, id, rect, kc::kSenseClick | kc::kSenseFocusable);
  const rt::KitPainter p = region.painter();
  const bool hovered = r.hovered && r.enabled;
  if (hovered) p.fill_rect(rect, sc::corners(5.0f), sc::fade(hover_colour, 0.18f));
  // The icon is inset by 4.5 points on each side, which leaves 11 by 13 in a button of 20 by 22.
  kc::paint_control_icon(p, icon, rect.expanded(-4.5f), hovered ? hover_colour : sc::fade(t.muted, idle_fade));
  if (hovered) region.ctx().set_cursor_icon(rt::CursorIcon::pointing_hand);
  kc::attach_hover_text(region, r, tooltip);
  return r.clicked && r.enabled;
}

// The name and summary inside the name area, with the expand chevron at
// its right end.
void paint_title_block(const rt::KitPainter& p, Rect area, const ThemeTokens& t, std::string_view name,
                       std::string_view status, bool expanded) {
  const Rect inner{{area.min.x + 6.0f, area.min.y}, {area.max.x - 6.0f, area.max.y}};
  const float cy = inner.centre().y;
  const Rect chevron{{inner.max.x - 15.0f, cy - 7.5f}, {inner.max.x, cy + 7.5f}};
  kc::paint_control_icon(p, expanded ? 4 : 5, chevron.expanded(-1.0f), t.muted);
  // The chevron's place is set aside first, then the title is fitted, and the status gets the
  // rest. In an area 200 wide the text ends at 173; a title 80 wide ends at 86, so the status
  // starts at 92 and has 81 points.
  const float right = chevron.min.x - kItemGap;
  const kc::TextStyle title_style{13.0f, rt::FontFamily::emphasis};
  const std::string title = kc::fit_text_to_width(name, title_style, std::max(right - inner.min.x, 0.0f));
  const Rect title_rect =
      kc::paint_text_anchored(p, kc::TextAnchor::left_centre, title, title_style, t.text, {inner.min.x, cy});
  const float x = title_rect.max.x + kItemGap;
  // With 12 points or less to spare the status is left out entirely.
  if (right - x > 12.0f) {
    sc::draw_text_fitted(p, {x, cy}, 0.0f, 0.5f, status, right - x, sc::TextStyle{kStatusSize}, t.muted);
  }
}

// Where the grip was pressed and whether that press has already started its drag. It is kept in
// the kit's memory for as long as the grip is held.
struct GripPress {
  Vec2 origin;
  bool started = false;
};

// What the header leaves to the caller: the grip's response, the start of a drag and the wish to
// expand or collapse. The other clicks are queued as actions inside draw_header.
struct HeaderResult {
  kc::ControlResponse grip;
  bool drag_started = false;
  bool toggle = false;
};

// Places its items from left to right by advancing x, so each item's position depends on the
// widths before it; a new item must also be counted in the width of the name area.
HeaderResult draw_header(Region& region, ModuleKind module, const ModuleDescriptor& d, const ModuleBlock& values,
                         Colour accent, const ThemeTokens& t, const pi::Catalog& catalog, const CardInputs& in,
                         ActionQueue& actions) {
  rt::KitContext& ctx = region.ctx();
  const std::uint8_t m = cat::module_index(module);
  const std::string name = pi::catalog_text_owned(catalog, d.display_name);
  const std::string summary = pi::catalog_text_owned(catalog, d.description);
  // Built from fixed names and the module's index, without the region's id, so a press or focus
  // stays with the module when its card is drawn elsewhere in the chain. draw_module_card builds
  // frame.id by the same steps.
  const rt::KitId card_id = rt::kit_id(rt::kit_id(rt::kit_id("orvix-rack-card"), "rk-card"), m);
  const rt::KitPainter p = region.painter();
  const Rect row = kc::allocate_in(region, {region.rect().width(), kCardHeaderHeight});
  HeaderResult out;
  float x = row.min.x;

  // 1. The drag grip.
  const Rect grip{{x, row.min.y}, {x + kGripWidth, row.max.y}};
  const rt::KitId grip_id = rt::kit_id(card_id, "grip");
  out.grip = kc::control_interact(region, grip_id, grip, kc::kSenseClick | kc::kSenseDrag | kc::kSenseFocusable);
  // A press starts at most one drag, once the pointer leaves the press point.
  const rt::KitId press_key = rt::kit_id(grip_id, "drag-press");
  // Store, remove and load run in this order so that a new press is seen in its own frame and one
  // that has ended is gone before the drag test.
  if (out.grip.pressed_now && out.grip.press_pos) ctx.memory().store<GripPress>(press_key, {*out.grip.press_pos});
  if (!out.grip.held) ctx.memory().remove<GripPress>(press_key);
  std::optional<GripPress> press = ctx.memory().load<GripPress>(press_key);
  if (out.grip.held && press && !press->started && ctx.input().pointer) {
    const Vec2 at = *ctx.input().pointer;
    // The axes are tested separately: 3 points right and 3 down start nothing, 4 points right do.
    if (std::fabs(at.x - press->origin.x) > kDragSlop || std::fabs(at.y - press->origin.y) > kDragSlop) {
      press->started = true;
      out.drag_started = true;
      // Writing the started flag back keeps the later frames of the same press from reporting
      // drag_started again.
      ctx.memory().store<GripPress>(press_key, *press);
    }
  }
  // Held counts too, because during a drag the pointer is often outside the grip. For the same
  // reason the cursor choice below tests held before hovered.
  const bool grip_live = out.grip.hovered || out.grip.held;
  sc::paint_drag_grip(p, grip, grip_live ? t.text : sc::fade(t.muted, 0.7f));
  if (out.grip.held) {
    ctx.set_cursor_icon(rt::CursorIcon::grabbing);
  } else if (out.grip.hovered) {
    ctx.set_cursor_icon(rt::CursorIcon::grab);
  }
  kc::attach_hover_text(region, out.grip,
                        pi::catalog_text_owned(catalog, "Drag to reorder effect in bass signal chain"));
  x = grip.max.x + kItemGap;

  // 2. The stomp switch.
  sc::StompSwitchView stomp;
  stomp.accent = accent;
  stomp.id_salt = rt::kit_id(rt::kit_id(rt::kit_id("orvix-stomp-switch"), "rk-stomp"), m);
  stomp.label = filled(catalog, "{effect} power", name);
  stomp.width = kStompWidth;
  stomp.height = kStompHeight;
  // The switch shows the stored state; a click does not alter it here but asks for the opposite
  // through the queue.
  stomp.engaged = values.enabled;
  stomp.pulsing = in.live;
  const kc::ControlResponse switched =
      sc::stomp_switch(region, {x, row.min.y + (kCardHeaderHeight - kStompHeight) * 0.5f}, stomp);
  // Switching a module on or off also selects it, with the selection queued second.
  if (switched.clicked && switched.enabled) {
    application::queue_action(actions, act::SetModuleEnabled{!values.enabled, m});
    application::queue_action(actions, act::SelectModule{m});
  }
  x += kStompWidth + kItemGap;

  // 3. The name area.
  const float available = row.max.x - x;
  // The name takes what the two buttons and their gaps leave. In a row 300 wide x is 58 here, so
  // the name gets 242 - 52 = 190 and the remove button ends exactly at the right edge. Below 70
  // the name does not shrink any further.
  const float name_width = std::max(available - 2.0f * (kButtonWidth + kItemGap), 70.0f);
  const Rect name_rect{{x, row.min.y}, {x + name_width, row.max.y}};
  const rt::KitId name_id = rt::kit_id(card_id, "name");
  const kc::ControlResponse named =
      kc::control_interact(region, name_id, name_rect, kc::kSenseClick | kc::kSenseFocusable);
  sc::rack_card_expand_item_info(ctx, name_id, name_rect, name, in.expanded);
  if (named.hovered && named.enabled) {
    p.fill_rect(name_rect, sc::corners(6.0f), sc::fade(t.subtle, 0.55f));
    ctx.set_cursor_icon(rt::CursorIcon::pointing_hand);
  }
  // A bypassed module says so in front of its summary; the two parts are translated separately and
  // then joined.
  const std::string status =
      values.enabled ? summary : pi::catalog_text_owned(catalog, "Bypassed") + " \xC2\xB7 " + summary;
  paint_title_block(p, name_rect, t, name, status, in.expanded);
  x = name_rect.max.x + kItemGap;

  // 4-5. Reset and remove.
  const float by = row.min.y + (kCardHeaderHeight - kButtonHeight) * 0.5f;
  const Rect reset{{x, by}, {x + kButtonWidth, by + kButtonHeight}};
  const rt::KitId reset_id = rt::kit_id(card_id, "reset");
  sc::rack_card_reset_item_info(ctx, reset_id, reset, name);
  // Reset lights up in the module's accent colour and remove in the theme's danger colour; both
  // fill their tooltip with the translated name.
  if (header_button(region, reset_id, reset, 77, accent, 0.75f, t,
                    filled(catalog, "Reset {effect} controls to defaults", name))) {
    application::queue_action(actions, act::ResetModule{m});
  }
  x = reset.max.x + kItemGap;
  const Rect remove{{x, by}, {x + kButtonWidth, by + kButtonHeight}};
  const rt::KitId remove_id = rt::kit_id(card_id, "remove");
  sc::rack_card_remove_item_info(ctx, remove_id, remove, name);
  if (header_button(region, remove_id, remove, 76, t.danger, 0.8f, t,
                    filled(catalog, "Remove {effect} from chain", name))) {
    application::queue_action(actions, act::RemoveModule{m});
  }

  // 6. A click on the name expands or collapses and selects.
  if (named.clicked && named.enabled) {
    // Expanding is no queued action: the flag goes back through CardResult, and the card draws
    // whatever in.expanded says.
    out.toggle = true;
    application::queue_action(actions, act::SelectModule{m});
  }
  return out;
}

// Draws the planned grids below one another and returns their total height. Grids 40 and 30 high
// take 74 with the gap between them.
float draw_grids(Region& region, ModuleKind module, const ModuleDescriptor& d, const ModuleBlock& values, Colour accent,
                 const ThemeTokens& tokens, std::span<const GridPlan> grids, ActionQueue& actions) {
  const Rect area = region.rect();
  float y = area.min.y;
  bool first = true;
  for (const GridPlan& g : grids) {
    // An empty range is skipped before the gap is added, so it leaves no blank space. A detail
    // grid is drawn even with an empty range.
    if (g.range.first >= g.range.end && !g.detail) continue;
    if (!first) y += 4.0f;
    first = false;
    Region at = region.child("grid", Rect{{area.min.x, y}, area.max});
    y += g.detail ? draw_detail_controls(at, module, d, values, accent, tokens, {g.range.first, g.range.end}, actions)
                  : draw_card_controls(at, module, d, values, accent, tokens, g.range.first, g.range.end, actions);
  }
  return y - area.min.y;
}

// The text plus 32 points, cut to the available width: a title 60 wide takes 92. The limit itself
// never falls below 48, so a very narrow card still gets a usable width.
float header_width(std::string_view title, float available) {
  return std::min(sc::text_width(title, sc::TextStyle{kSectionHeaderText}) + 32.0f, std::max(available, 48.0f));
}

// The open section's body under its header: 5 points, the divider, 4
// points, the grids; then the scroll that brings a freshly opened section
// into view. Returns the height used.
float open_section_body(Region& region, Region& keys, std::uint64_t index, const SectionPlan& s, bool captioned,
                        Rect header, ModuleKind module, const ModuleDescriptor& d, const ModuleBlock& values,
                        Colour accent, const ThemeTokens& tokens, const pi::Catalog& catalog, ActionQueue& actions,
                        std::optional<float>& scroll) {
  const Rect area = region.rect();
  float y = area.min.y + 5.0f;
  Region divider = region.child("divider", Rect{{area.min.x, y}, area.max});
  const std::string caption = pi::catalog_text_owned(catalog, s.title);
  const Rect line = sc::rack_card_section_divider(divider, tokens,
                                                  captioned ? std::optional<std::string_view>(caption) : std::nullopt);
  if (captioned) {
    // The divider only paints its caption, so a response is filled in by hand with an id and the
    // line's rectangle to describe it to assistive technology as a label.
    kc::ControlResponse label;
    label.id = rt::kit_id(keys.id(), rt::kit_id(index, "caption"));
    label.rect = line;
    kc::describe_control(region.ctx(), label, rt::A11yRole::label, caption);
  }
  y = line.max.y + 4.0f;
  Region body = region.child("section-grids", Rect{{area.min.x, y}, area.max});
  const float h = draw_grids(body, module, d, values, accent, tokens, s.grids, actions);
  const Rect body_rect{{area.min.x, y}, {area.max.x, y + h}};
  // Needs the height of the finished body, so it can run only after the grids are drawn.
  if (const std::optional<float> delta =
          sc::rack_card_scroll_into_view(keys, sc::rack_card_opened_frame_key(keys, index), header, body_rect)) {
    // Overwrites an earlier request: if several open sections ask to scroll in one frame, the last
    // one wins.
    scroll = delta;
  }
  return body_rect.max.y - area.min.y;
}

// Works in two passes. The first places all headers and learns which sections are open; the second
// draws the open bodies below the last row of headers. The bodies need both results, so the passes
// cannot be merged.
float draw_sections(Region& region, ModuleKind module, const ModuleDescriptor& d, const ModuleBlock& values,
                    Colour accent, const ThemeTokens& tokens, const CardPlan& plan, const pi::Catalog& catalog,
                    ActionQueue& actions, std::optional<float>& scroll) {
  rt::KitContext& ctx = region.ctx();
  const Rect area = region.rect();
  // Section ids hang off one base per module, whatever region draws them.
  Region keys(ctx, rt::kit_id(rt::kit_id("module-detail"), cat::module_index(module)), area, region.style_ptr(),
              &region);
  const std::size_t count = plan.sections.size();
  // Room for four sections. Both loops stop at this size, so a plan with more sections needs
  // larger arrays.
  std::array<bool, 4> open{};
  std::array<Rect, 4> headers{};
  float x = area.min.x;
  float y = area.min.y;
  for (std::size_t i = 0; i < count && i < open.size(); ++i) {
    const std::string title = pi::catalog_text_owned(catalog, plan.sections[i].title);
    const float w = header_width(title, area.width());
    // Only grouped sections wrap, and the first header of a row never does, however wide. With
    // three headers of 92 in a width of 200, the second ends at 190 and the third would end at
    // 288, so it moves to a new row 26 points lower.
    if (plan.grouped() && x > area.min.x && x + w > area.max.x) {
      x = area.min.x;
      y += kSectionHeaderHeight + 4.0f;
    }
    const rt::KitId id = sc::rack_card_section_id(keys, i);
    const rt::KitId open_key = sc::rack_card_section_open_key(id);
    // A section without a stored flag starts closed.
    open[i] = ctx.memory().load_or<bool>(open_key, false);
    Region at = keys.child("section-header", Rect{{x, y}, {area.max.x, area.max.y}});
    const kc::ControlResponse r = sc::rack_card_section_header(at, id, title, open[i]);
    // The second pass reads the same open[i] that is stored here, so the body drawn in this frame
    // agrees with what the next one loads.
    if (r.changed) ctx.memory().store<bool>(open_key, open[i]);
    headers[i] = r.rect;
    x += w + kItemGap;
  }
  // y is still at the top of the last header row, so one header height leads to where the bodies
  // begin.
  y += kSectionHeaderHeight;
  const auto open_count = static_cast<std::size_t>(std::count(open.begin(), open.end(), true));
  for (std::size_t i = 0; i < count && i < open.size(); ++i) {
    if (!open[i]) {
      // Uses the same key as the scroll request in open_section_body, so closing a section and
      // opening it again are tracked in one place.
      sc::rack_card_section_closed(keys, sc::rack_card_opened_frame_key(keys, i));
      continue;
    }
    Region body = keys.child("section-body", Rect{{area.min.x, y}, area.max});
    // Bodies get a caption only if the plan is grouped and at least two sections are open; a
    // single open body has a plain divider.
    y += open_section_body(body, keys, i, plan.sections[i], plan.grouped() && open_count >= 2, headers[i], module, d,
                           values, accent, tokens, catalog, actions, scroll);
  }
  return y - area.min.y;
}

}  // namespace

// The extra line under the header, or none. A bypassed module has none, whatever its controls say.
// The dynamic EQ reports its monitor in both card states, the expander only while collapsed.
std::optional<std::string_view> card_status_english(ModuleKind module, const ModuleDescriptor& d,
                                                    const ModuleBlock& values, bool expanded) {
  if (!values.enabled) return std::nullopt;
  switch (module) {
    case ModuleKind::kDynamicEq:
      if (value_of(d, values, "listen") >= 0.5f) return "Sidechain monitor on";
      break;
    case ModuleKind::kExpander:
      if (!expanded && value_of(d, values, "listen") >= 0.5f) return "Sidechain monitor on";
      break;
    case ModuleKind::kStereoImage: {
      // Compared exactly: 1 and 2 have a text, and 0 or a value in between gives none.
      const float monitor = value_of(d, values, "monitor");
      if (monitor == 1.0f) return "Mid Solo \xC2\xB7 Centered";
      if (monitor == 2.0f) return "Side Solo \xC2\xB7 Centered";
      break;
    }
    default: break;
  }
  return std::nullopt;
}

// Draws the screen, the primary grids, the grids before the sections and the sections, in that
// order, and returns the height. scroll is set only if a section asks to be brought into view.
float draw_card_body(Region& region, ModuleKind module, const ModuleDescriptor& d, const ModuleBlock& values,
                     Colour accent, const ThemeTokens& tokens, const CardInputs& in, ActionQueue& actions,
                     std::optional<float>& scroll) {
  const rk::expected<CardPlan, std::string> planned = card_plan(module, d, values);
  // The plan is dereferenced right after this, so the code relies on fatal not returning.
  if (!planned) rk::fatal(planned.error());
  const CardPlan& plan = *planned;
  rt::KitLanguageMemory language(region.ctx());
  const pi::Catalog catalog = pi::product_catalog(language);
  const Rect area = region.rect();
  const float w = area.width();
  float y = area.min.y;
  // A wide card puts the screen on the left and the grids beside it, starting 184 + 12 = 196
  // points in; a narrower one stacks them.
  if (wide_body_threshold(module) <= w) {
    constexpr float kScreenWidth = 184.0f;
    constexpr float kScreenHeight = 84.0f;
    Region screen = region.child("screen", Rect{{area.min.x, y}, {area.min.x + kScreenWidth, y + kScreenHeight}});
    screens::draw_module_screen(screen, module, values, accent, in.readings, in.audio_running, kScreenHeight,
                                tokens.reduced_motion, in.sample_rate_hz);
    Region grids = region.child("primary", Rect{{area.min.x + kScreenWidth + 12.0f, y}, area.max});
    // Side by side, the taller part counts: grids 60 high still take the screen's 84, grids 120
    // high take 120.
    y += std::max(kScreenHeight, draw_grids(grids, module, d, values, accent, tokens, plan.primary, actions));
  } else {
    Region screen = region.child("screen", Rect{{area.min.x, y}, area.max});
    // Here y is assigned and not added to, because the screen returns its rectangle in absolute
    // coordinates; its bottom plus 4 is where the grids start.
    y = screens::draw_module_screen(screen, module, values, accent, in.readings, in.audio_running, 74.0f,
                                    tokens.reduced_motion, in.sample_rate_hz)
            .max.y +
        4.0f;
    Region grids = region.child("primary", Rect{{area.min.x, y}, area.max});
    y += draw_grids(grids, module, d, values, accent, tokens, plan.primary, actions);
  }
  // The gap belongs to the optional parts, so a card without them ends right below its primary
  // grids. If both parts exist, a second gap separates them.
  if (!plan.before_sections.empty() || !plan.sections.empty()) {
    y += 4.0f;
    if (!plan.before_sections.empty()) {
      Region grids = region.child("before-sections", Rect{{area.min.x, y}, area.max});
      y += draw_grids(grids, module, d, values, accent, tokens, plan.before_sections, actions);
      if (!plan.sections.empty()) y += 4.0f;
    }
    if (!plan.sections.empty()) {
      Region sections = region.child("sections", Rect{{area.min.x, y}, area.max});
      y += draw_sections(sections, module, d, values, accent, tokens, plan, catalog, actions, scroll);
    }
  }
  return y - area.min.y;
}

CardResult draw_module_card(Region& region, ModuleKind module, const ModuleDescriptor& d, const ModuleBlock& values,
                            bool selected, const CardInputs& in, ActionQueue& actions) {
  rt::KitContext& ctx = region.ctx();
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const Colour accent = theme::parse_hex_colour(d.accent);
  const std::uint8_t m = cat::module_index(module);
  // Includes the region's id, unlike the card's own id, so the animation state belongs to the
  // place where the card is drawn.
  const rt::KitId anim = rt::kit_id(rt::kit_id(region.id(), "rk-module-card"), m);
  // Feeds only the glow below. The body itself follows in.expanded and appears or vanishes at
  // once.
  const float expand =
      orvix_kit::animation::animate_transition(orvix_kit::animation::kEaseOutCubic, ctx, rt::kit_id(anim, "expand"),
                                               t.reduced_motion, false, 0.16f, in.expanded ? 1.0f : 0.0f)
          .value;
  const float enabled_value =
      orvix_kit::animation::animate_transition(orvix_kit::animation::kEaseOutCubic, ctx, rt::kit_id(anim, "enabled"),
                                               t.reduced_motion, false, 0.16f, values.enabled ? 1.0f : 0.0f)
          .value;
  rt::KitLanguageMemory language(ctx);
  const pi::Catalog catalog = pi::product_catalog(language);

  CardFrame frame;
  frame.accent = accent;
  frame.id = rt::kit_id(rt::kit_id(rt::kit_id("orvix-rack-card"), "rk-card"), m);
  frame.margin = rt::Margin{10.0f, 10.0f, 8.0f, 8.0f};
  // Only a selected module that is enabled glows: 0.03 while collapsed, rising to 0.08 as expand
  // reaches 1.
  frame.glow = selected && values.enabled ? 0.05f * expand + 0.03f : 0.0f;
  frame.enabled = values.enabled;
  frame.selected = selected;
  frame.raised = in.expanded;
  frame.sheen = true;
  frame.radius = 10;

  CardResult out;
  // The callback fills out by reference and returns the content's height, so draw_card_frame has
  // to run it before it returns.
  out.rect = draw_card_frame(region, frame, [&](Region& content) {
    const Rect area = content.rect();
    const HeaderResult header = draw_header(content, module, d, values, accent, t, catalog, in, actions);
    out.grip = header.grip;
    out.drag_started = header.drag_started;
    out.toggle_expand = header.toggle;
    float y = area.min.y + kCardHeaderHeight;
    if (const std::optional<std::string_view> status = card_status_english(module, d, values, in.expanded)) {
      y += 4.0f;
      // The indent of 12 + 6 = 18 points lines the text up with the stomp switch above. With its
      // gaps the line adds 4 + 11 + 3 = 18 to the height.
      sc::draw_text_fitted(content.painter(), {area.min.x + kGripWidth + kItemGap, y}, 0.0f, 0.0f,
                           pi::catalog_text_owned(catalog, *status), area.width() - kGripWidth - kItemGap,
                           sc::TextStyle{kStatusSize}, theme::readable_accent_pair(t.warning, t.surface));
      y += kStatusSize + 3.0f;
    }
    if (in.expanded) {
      y += 6.0f;
      // Created before the body draws and applied after it. The header and the status line are
      // drawn earlier, so keep them ahead of this point.
      const orvix_kit::dialogs::surface::VertexFade fade(rt::window_draw_list());
      Region body = content.child("card-body-content", Rect{{area.min.x, y}, area.max});
      y += draw_card_body(body, module, d, values, accent, t, in, actions, out.scroll_request);
      // A bypassed module ends at 0.45 + 0.55 × 0.45, about 0.70, and an enabled one at 1. The
      // inner floor means the fade changes only while enabled_value is above 0.45.
      const float opacity = std::min(0.45f + 0.55f * std::max(enabled_value, 0.45f), 1.0f);
      if (std::isfinite(opacity)) fade.apply(opacity);
    }
    return y - area.min.y;
  });
  return out;
}

}  // namespace rumble_kiln::views::rack
