/*
 * Lays out and paints a vertical strip in one pass: an input terminal, a chip for each node with a
 * wire after it, and an output terminal. A StripFrame carries the next free y, which each row
 * moves down, so the order of calls is the layout. Chips write clicks into the response and may
 * start a drag, whose module id stays in kit memory under the strip's id from frame to frame.
 * After the chips, their collected rects and the pointer give the drop target, and releasing the
 * button turns it into a reported move. The nodes themselves are only read; applying the response
 * is up to the caller.
 */
#include "orvix-studio-kit/components/signal_chain/widget.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/animation/cycle.hpp"
#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/rect_ops.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"

namespace orvix_studio_kit::components {
namespace {

namespace kc = orvix_kit::components;
using orvix_kit::primitives::ensure_text_contrast;
using orvix_kit::primitives::kOpaqueWhite;
using orvix_kit::runtime::A11yRole;
using orvix_kit::runtime::CursorIcon;
using orvix_kit::runtime::KitContext;
using orvix_kit::runtime::KitPainter;
using orvix_kit::runtime::LayerOrder;
using orvix_kit::runtime::Stroke;
using orvix_kit::runtime::StrokeKind;
using orvix_kit::runtime::Vec2;
using orvix_kit::theme::ThemeTokens;

constexpr float kWireWidth = 16.0f;
constexpr float kWireHeight = 8.0f;
constexpr float kPillHeight = 18.0f;
constexpr float kDragSlop = 3.0f;
// Smaller than the wire's height of 8, so the drop line falls within the wire next to a chip.
constexpr float kDropGap = 3.5f;

// What one frame of the strip works with.
struct StripFrame {
  // These references point at the caller's view and at locals of signal_chain, so the struct must
  // not outlive that call.
  Region& region;
  const SignalChainView& view;
  const ThemeTokens& tokens;
  const i18n::Catalog& catalog;
  KitId strip;
  Colour input_accent;
  Colour output_accent;
  float phase;
  // This and the dragged id can be set in the middle of the node loop, when a chip starts a drag;
  // the chips after it then see the drag in the same frame.
  bool drag_active;
  std::optional<std::uint64_t> dragged;
  float left;
  float width;
  float y;  // the column's next free row
};

// The rect of an item of the given size centred in the column at its next row.
Rect take_row(StripFrame& f, float w, float h) {
  // An item wider than the column hangs over equally on both sides: 88 in a column of 80 starts 4
  // to the left of it.
  const float x = f.left + (f.width - w) / 2.0f;
  const Rect r{{x, f.y}, {x + w, f.y + h}};
  f.y += h;
  return r;
}

// The result points into the given string or the catalog's text and is valid only as long as they
// are. A given but empty string counts as given and is not replaced by the catalog text.
std::string_view text_or(const std::optional<std::string>& given, const i18n::Catalog& catalog,
                         std::string_view english) {
  return given ? std::string_view(*given) : i18n::product_lookup_found(catalog, english).text;
}

// The row is taken before the clip test, so a terminal out of sight still pushes the following
// rows down. The connector does the same.
void signal_chain_terminal(StripFrame& f, std::string_view label, Colour accent) {
  const Rect r = take_row(f, signal_chain_terminal_width(label.size()), kPillHeight);
  const KitPainter painter = f.region.painter();
  if (!rects_overlap(r, painter.clip_rect())) return;
  painter.fill_rect(r, corners(5.0f), f.tokens.background);
  painter.stroke_rect(r, corners(5.0f), Stroke{1.0f, fade(accent, 0.55f)}, StrokeKind::inside);
  draw_text_fitted(painter, r.centre(), 0.5f, 0.5f, label, r.width() - 8.0f, {9.2f},
                   ensure_text_contrast(accent, f.tokens.background));
}

void signal_chain_connector(StripFrame& f, bool running, Colour colour, float phase) {
  const Rect r = take_row(f, kWireWidth, kWireHeight);
  const KitPainter painter = f.region.painter();
  if (!rects_overlap(r, painter.clip_rect())) return;
  const float x = r.centre().x;
  if (!running) {
    painter.line_segment({x, r.min.y}, {x, r.max.y}, Stroke{1.0f, f.tokens.border});
    return;
  }
  painter.line_segment({x, r.min.y}, {x, r.max.y}, Stroke{1.5f, fade(colour, 0.45f)});
  const float offsets[2] = {0.0f, 0.5f};
  for (int i = 0; i < (f.view.double_pulse ? 2 : 1); ++i) {
    // The wrap keeps each dot on the wire: at phase 0.7 the first sits at 0.7 and the second at
    // 1.2 - 1 = 0.2, which is 5.6 and 1.6 down a wire 8 high.
    const float at = std::fmod(offsets[i] + phase, 1.0f);
    const Vec2 c{x, r.min.y + at * kWireHeight};
    painter.fill_circle(c, 3.4f, fade(colour, 0.28f));
    // A white core vanishes on the light surface: there the dot is the
    // wire's own colour.
    painter.fill_circle(c, 1.5f, f.tokens.dark ? kOpaqueWhite : colour);
  }
}

SignalChainChipColours chip_colours_for(const ThemeTokens& t, const SignalChainNode& node, bool hovered, bool dragged) {
  SignalChainChipColours c;
  // A bypassed chip takes no colour from its accent; only the outline reacts to selection or
  // hover.
  if (!node.enabled) {
    c.fill = fade(t.background, dragged ? 0.4f : 0.85f);
    c.outline = (node.selected || hovered) ? t.muted : t.border;
    c.text = t.muted;
    return c;
  }
  const bool lifted = node.selected || hovered;
  c.text = ensure_text_contrast(node.accent, t.surface);
  if (t.dark) {
    // Dragged is tested first, so a chip that is also hovered or selected still fades to 0.06
    // while it is being moved.
    c.fill = fade(node.accent, dragged ? 0.06f : lifted ? 0.28f : 0.16f);
    c.outline = fade(node.accent, dragged ? 0.35f : node.selected ? 0.96f : 0.58f);
    return c;
  }
  // On the light surface a bright accent's pale tint reads like a bypassed
  // chip: fill and edge take the accent darkened to text contrast.
  c.fill = fade(c.text, dragged ? 0.06f : lifted ? 0.28f : 0.20f);
  c.outline = fade(c.text, dragged ? 0.35f : node.selected ? 1.0f : 0.85f);
  return c;
}

// Takes the chip's row, registers the chip and its dot, may start a drag, paints, and writes the
// outcome of a click into out. The returned rect is needed even for a chip outside the clip, since
// the drop search looks at all of them.
Rect signal_chain_node(StripFrame& f, const SignalChainNode& node, SignalChainResponse& out) {
  KitContext& ctx = f.region.ctx();
  const ThemeTokens& t = f.tokens;
  const float height = node.enabled ? f.view.chip_height_enabled : f.view.chip_height_bypassed;
  const Rect rect = take_row(f, std::max(f.width - 8.0f, 88.0f), height);
  // Built from the module id rather than the position, so a chip keeps its interaction state when
  // the order changes. Module ids must be unique within the strip.
  const KitId chip_id = orvix_kit::runtime::kit_id(orvix_kit::runtime::kit_id(f.strip, "node"), node.module_id);
  const kc::Sense sense = kc::kSenseClick | kc::kSenseFocusable | (f.view.draggable ? kc::kSenseDrag : 0);
  const kc::ControlResponse chip = kc::control_interact(f.region, chip_id, rect, sense);
  kc::describe_control(ctx, chip, A11yRole::button, node.label, node.selected);

  // The dot's hit square comes first in the paint order's sense of "first
  // match wins": a click on it toggles, never selects.
  const Vec2 dot{rect.min.x + 10.0f, rect.centre().y};
  // The square reaches from 2 to 18 past the chip's left edge and so ends just before the label,
  // which starts at 19.
  const Rect dot_rect{{dot.x - 8.0f, dot.y - 8.0f}, {dot.x + 8.0f, dot.y + 8.0f}};
  const kc::ControlResponse pip = kc::control_interact(f.region, orvix_kit::runtime::kit_id(chip_id, "pip"), dot_rect,
                                                       kc::kSenseClick | kc::kSenseFocusable);

  // A drag starts once the held pointer leaves the press point.
  if (f.view.draggable) {
    const KitId origin_key = orvix_kit::runtime::kit_id(chip_id, "drag-origin");
    if (chip.pressed_now && chip.press_pos) ctx.memory().store<Vec2>(origin_key, *chip.press_pos);
    // A press that ends without a drag forgets its origin here, so it cannot count towards a later
    // one.
    if (!chip.held) {
      ctx.memory().remove<Vec2>(origin_key);
    } else if (!f.drag_active) {
      const std::optional<Vec2> origin = ctx.memory().load<Vec2>(origin_key);
      const Vec2 now = orvix_kit::runtime::input_pointer_pos_any(ctx);
      // The distance is tested per axis: a move of (3, 3) is not yet a drag, while (0, 4) is.
      if (origin && (std::fabs(now.x - origin->x) > kDragSlop || std::fabs(now.y - origin->y) > kDragSlop) &&
          orvix_kit::runtime::input_pointer_button_down(ctx, orvix_kit::runtime::PointerButton::primary)) {
        // Stored for the coming frames; the two fields below make the drag count in this one
        // already.
        signal_chain_drag_store(f.region, f.strip, node.module_id);
        f.drag_active = true;
        f.dragged = node.module_id;
        // With the origin gone, a drag cancelled by Escape does not start again while the same
        // press is still held.
        ctx.memory().remove<Vec2>(origin_key);
        ctx.request_repaint();
      }
    }
  }
  const bool dragged = f.drag_active && f.dragged == node.module_id;
  if (dragged) {
    ctx.set_cursor_icon(CursorIcon::grabbing);
  } else if (chip.hovered) {
    ctx.set_cursor_icon(f.view.draggable ? CursorIcon::grab : CursorIcon::pointing_hand);
  }

  const SignalChainChipColours colours = chip_colours_for(t, node, chip.hovered, dragged);
  const Colour fill = colours.fill;
  const Colour outline = colours.outline;
  const Colour text = colours.text;
  const KitPainter painter = f.region.painter();
  if (rects_overlap(rect, painter.clip_rect())) {
    painter.fill_rect(rect, corners(5.0f), fill);
    painter.stroke_rect(rect, corners(5.0f), Stroke{node.enabled && node.selected ? 1.4f : 1.0f, outline},
                        StrokeKind::inside);
    if (node.enabled) {
      painter.fill_circle(dot, 4.4f, fade(node.accent, 0.32f));
      painter.fill_circle(dot, 2.2f, node.accent);
    } else {
      painter.stroke_circle(dot, 2.4f, Stroke{1.1f, t.muted});
    }
    const float label_left = rect.min.x + 19.0f;
    draw_text_fitted(painter, {label_left, rect.centre().y}, 0.0f, 0.5f, node.label,
                     std::max(rect.max.x - 8.0f - label_left, 24.0f), {node.enabled ? 9.8f : 9.2f}, text);
  }

  // A double click whose press fell on the dot is left to the dot's own click; otherwise the chip
  // would report a toggle for it as well.
  const bool dot_pressed = chip.press_pos && dot_rect.contains(*chip.press_pos);
  // The order decides: the dot's click first, then a double click on the chip, which also toggles,
  // then a plain click, which selects. One chip therefore reports at most one of these per frame.
  if (pip.clicked) {
    out.toggled = node.module_id;
    kc::widget_activated(f.region, pip);
  } else if (chip.double_clicked && !dot_pressed) {
    out.toggled = node.module_id;
  } else if (chip.clicked) {
    out.selected = node.module_id;
    kc::widget_activated(f.region, chip);
  }

  // No hint while a chip is being dragged, this one or another.
  if (chip.hovered && !f.drag_active) {
    const std::string_view pattern =
        !f.view.draggable ? (node.enabled ? "{summary} — Click dot to bypass" : "{summary} — Click dot to enable")
        : node.enabled    ? "{summary} — Drag to reorder · Click dot to bypass"
                          : "{summary} — Drag to reorder · Click dot to enable";
    const orvix_kit::i18n::TemplateArg arg{"summary", node.summary};
    kc::attach_hover_text(
        f.region, chip,
        orvix_kit::i18n::format_template(i18n::product_lookup_found(f.catalog, pattern).text, std::span(&arg, 1)));
  }
  return rect;
}

// Painted on the tooltip layer instead of in the column, so the pill can follow the pointer beyond
// the strip. It is 118 by 22: with the pointer at (200, 100) it spans 146 to 264 across and 88 to
// 110 down.
void paint_drag_pill(KitContext& ctx, const ThemeTokens& t, Vec2 pointer, const SignalChainNode& node) {
  const KitPainter painter = ctx.layer_painter(LayerOrder::tooltip);
  const Rect r{{pointer.x - 54.0f, pointer.y - 12.0f}, {pointer.x - 54.0f + 118.0f, pointer.y - 12.0f + 22.0f}};
  painter.fill_rect(r, corners(6.0f), t.raised);
  painter.stroke_rect(r, corners(6.0f), Stroke{1.5f, node.accent}, StrokeKind::inside);
  painter.fill_circle({r.min.x + 10.0f, r.centre().y}, 2.5f, node.accent);
  draw_text_fitted(painter, {r.min.x + 18.0f, r.centre().y}, 0.0f, 0.5f, node.label, r.max.x - 6.0f - (r.min.x + 18.0f),
                   {10.0f}, t.text);
}

// Shows the first selected node, or the first node if none is selected, so nodes must not be
// empty; signal_chain checks that before calling. It advances y like the rows above, which brings
// the details into the reported rect.
void selection_details(StripFrame& f, std::span<const SignalChainNode> nodes) {
  const auto chosen = std::find_if(nodes.begin(), nodes.end(), [](const SignalChainNode& n) { return n.selected; });
  const SignalChainNode& node = chosen != nodes.end() ? *chosen : nodes.front();
  const KitPainter painter = f.region.painter();
  f.y += 6.0f;
  const float line_y = f.y + 3.0f;
  painter.line_segment({f.left, line_y}, {f.left + f.width, line_y}, Stroke{1.0f, f.tokens.border});
  // The rule lies in the middle of a row 6 high, followed by 4 of space.
  f.y += 6.0f + 4.0f;
  const Colour label = ensure_text_contrast(node.accent, f.tokens.surface);
  draw_text_fitted(painter, {f.left, f.y}, 0.0f, 0.0f, node.label, f.width, {10.0f}, label);
  f.y += orvix_kit::components::text_line_height(10.0f) + f.region.style().spacing.item_spacing.y;
  draw_text_fitted(painter, {f.left, f.y}, 0.0f, 0.0f, node.summary, f.width, {11.0f}, f.tokens.muted);
  f.y += orvix_kit::components::text_line_height(11.0f);
}

}  // namespace

SignalChainChipColours signal_chain_chip_colours(const ThemeTokens& tokens, const SignalChainNode& node, bool hovered,
                                                 bool dragged) {
  return chip_colours_for(tokens, node, hovered, dragged);
}

// "INPUT" gives 6.4 * 5 + 24 = 56 and is raised to 76, 10 bytes give 88, and 14 give 113.6, cut to
// 112. It counts bytes, so UTF-8 text outside ASCII comes out wider than its number of characters
// suggests.
float signal_chain_terminal_width(std::size_t label_bytes) {
  return std::clamp(6.4f * static_cast<float>(label_bytes) + 24.0f, 76.0f, 112.0f);
}

// The salt keeps several strips in one region apart, including their drags.
KitId signal_chain_id(const Region& region, const SignalChainView& view) {
  return orvix_kit::runtime::kit_id(region.id(), view.id_salt);
}

// An absent entry means no drag. The value is a module id, not a position, so it still finds its
// node if the list changes during the drag.
std::optional<std::uint64_t> signal_chain_drag_load(const Region& region, KitId strip) {
  return region.ctx().memory().load<std::uint64_t>(orvix_kit::runtime::kit_id(strip, "drag"));
}
void signal_chain_drag_store(const Region& region, KitId strip, std::uint64_t module_id) {
  region.ctx().memory().store<std::uint64_t>(orvix_kit::runtime::kit_id(strip, "drag"), module_id);
}
void signal_chain_drag_remove(const Region& region, KitId strip) {
  region.ctx().memory().remove<std::uint64_t>(orvix_kit::runtime::kit_id(strip, "drag"));
}

// The chips must run from top to bottom, with i the dragged one. The target is its index after it
// has been taken out of the list. With middles at 10, 40 and 70 and i = 0, a pointer at 50 stops
// at chip 2, giving target 1 and a line above chip 2. A pointer at 30 stops at chip 1, giving
// target 0, its own place, so no line.
SignalChainDrop signal_chain_drop(std::span<const Rect> chips, std::size_t i, float pointer_y) {
  for (std::size_t k = 0; k < chips.size(); ++k) {
    if ((chips[k].min.y + chips[k].max.y) / 2.0f > pointer_y) {
      SignalChainDrop d{i < k ? k - 1 : k, std::nullopt};
      if (k != i && k != i + 1) d.indicator_y = chips[k].min.y - kDropGap;
      return d;
    }
  }
  // Below every middle the chip goes last; if it is last already there is no line. An empty list
  // gives target 0.
  SignalChainDrop d{chips.empty() ? 0 : chips.size() - 1, std::nullopt};
  if (!chips.empty() && chips.size() - 1 != i) d.indicator_y = chips.back().max.y + kDropGap;
  return d;
}

SignalChainResponse signal_chain(Region& region, const SignalChainView& view, std::span<const SignalChainNode> nodes) {
  KitContext& ctx = region.ctx();
  const ThemeTokens tokens = orvix_kit::theme::current_theme_tokens(region);
  orvix_kit::runtime::KitLanguageMemory language(ctx);
  const i18n::Catalog catalog = i18n::product_catalog(language);
  const KitId strip = signal_chain_id(region, view);
  Region column = region.child("signal-chain-column");

  float phase = 0.0f;
  // With reduced motion the phase stays 0: running wires keep their colour and dots, but the dots
  // stand still.
  if (view.pulse_running && !tokens.reduced_motion) {
    phase = orvix_kit::animation::animate_cycle(ctx, orvix_kit::runtime::kit_id(strip, "pulse"), view.pulse_period_s,
                                                true, false);
  }

  std::optional<std::uint64_t> dragged;
  if (view.draggable) {
    dragged = signal_chain_drag_load(region, strip);
    if (dragged) {
      const bool held = orvix_kit::runtime::input_pointer_button_down(ctx, orvix_kit::runtime::PointerButton::primary);
      const bool released = orvix_kit::runtime::input_primary_released(ctx);
      // The frame of the release is let through, because the drop is settled after the chips are
      // laid out. Neither held nor released means the release was missed, so the drag is dropped
      // without a move. Escape is consumed only while a drag is on.
      if (orvix_kit::runtime::consume_escape_key(ctx) || (!held && !released)) {
        signal_chain_drag_remove(region, strip);
        dragged.reset();
      }
    }
  }
  const std::optional<Vec2> pointer = orvix_kit::runtime::input_pointer_hover_pos(ctx);

  SignalChainResponse out;
  StripFrame f{column,
               view,
               tokens,
               catalog,
               strip,
               view.input_accent.value_or(tokens.accent),
               view.output_accent.value_or(tokens.accent),
               phase,
               dragged.has_value(),
               dragged,
               region.rect().min.x,
               region.rect().width(),
               region.rect().min.y};

  // Filled in node order, so an index here is also an index into nodes; the drop search relies on
  // that.
  std::vector<Rect> chips;
  chips.reserve(nodes.size());
  signal_chain_terminal(f, text_or(view.input_label, catalog, "INPUT"), f.input_accent);
  signal_chain_connector(f, view.pulse_running, f.input_accent, phase);
  if (nodes.empty()) {
    const std::string_view empty = text_or(view.empty_text, catalog, "Empty chain");
    const float h = orvix_kit::components::text_line_height(10.5f);
    const Rect r = take_row(f, std::min(text_width(empty, {10.5f}), f.width), h);
    draw_text_fitted(column.painter(), r.min, 0.0f, 0.0f, empty, f.width, {10.5f}, tokens.muted);
    signal_chain_connector(f, false, f.input_accent, 0.0f);
  }
  for (std::size_t g = 0; g < nodes.size(); ++g) {
    const SignalChainNode& node = nodes[g];
    chips.push_back(signal_chain_node(f, node, out));
    // Each wire runs 0.08 ahead of the one before, so the pulses are staggered: at phase 0.9 the
    // fourth node's wire gets 1.14, wrapped to 0.14. The wire after a bypassed node shows no
    // pulse.
    signal_chain_connector(f, view.pulse_running && node.enabled, node.accent,
                           std::fmod(phase + 0.08f * static_cast<float>(g), 1.0f));
  }
  signal_chain_terminal(f, text_or(view.output_label, catalog, "OUTPUT"), f.output_accent);

  if (f.drag_active) {
    const auto at =
        std::find_if(nodes.begin(), nodes.end(), [&](const SignalChainNode& n) { return n.module_id == *f.dragged; });
    std::optional<SignalChainDrop> drop;
    // If the dragged node has left the list or the pointer position is unknown, there is no
    // target, and a release just ends the drag.
    if (at != nodes.end() && pointer) {
      const auto i = static_cast<std::size_t>(at - nodes.begin());
      drop = signal_chain_drop(chips, i, pointer->y);
      if (drop->indicator_y) {
        column.painter().line_segment({chips.front().min.x, *drop->indicator_y},
                                      {chips.front().max.x, *drop->indicator_y}, Stroke{2.0f, f.input_accent});
      }
      paint_drag_pill(ctx, tokens, *pointer, *at);
      // Reset only after the line and the pill are painted: a release at the chip's own place
      // reports no move.
      if (drop->target == i) drop.reset();
    }
    if (orvix_kit::runtime::input_primary_released(ctx)) {
      // The pair holds the module id and the index to insert at once that module has been removed
      // from the list.
      if (drop) out.moved = std::pair{*f.dragged, drop->target};
      signal_chain_drag_remove(region, strip);
    }
  }

  // Set again after the loop, where a hovered chip other than the dragged one may have asked for
  // the open-hand cursor.
  if (f.drag_active) ctx.set_cursor_icon(CursorIcon::grabbing);
  if (view.show_selection_details && !nodes.empty()) selection_details(f, nodes);
  // The height follows the rows actually laid out, not the region's own bottom edge.
  out.rect = {region.rect().min, {region.rect().max.x, f.y}};
  return out;
}

}  // namespace orvix_studio_kit::components
