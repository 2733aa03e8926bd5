/*
 * Frames the shell's columns: each frame function notes its pane's rectangle in the context's
 * memory, then fills the pane and runs the view's content inside the margins. The notes share one
 * stored record, which shell_columns_get reads back. The record is merged field by field, so a
 * column that is not drawn keeps its last rectangle until shell_columns_reset clears it. The deck
 * is passed straight on and leaves no record.
 */
#include "rumble-kiln/views/shell/frames.hpp"

#include <algorithm>

#include "orvix-kit/components/side_panel.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln/views/panels/master/master_column.hpp"
#include "rumble-kiln/views/panels/side/side_panel.hpp"
#include "rumble-kiln/views/shell/deck/deck.hpp"
#include "rumble-kiln/views/rack/rack_page.hpp"

namespace rumble_kiln::views::shell {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;

namespace {

const rt::KitId kColumnsKey = rt::kit_id("rumble-kiln-shell-columns");

// Reads the record, changes it and writes it back. A column sets just its own fields, so the
// frames can be drawn in any order without wiping each other's rectangles.
void record(rt::KitContext& ctx, const auto& change) {
  ShellColumns c = ctx.memory().load_or<ShellColumns>(kColumnsKey, ShellColumns{});
  change(c);
  ctx.memory().store(kColumnsKey, c);
}

// A frame: a fill (or none), inner margins, no stroke, no rounding; the
// content runs in the region inside the margins.
template <class F>
void framed(Region& pane, std::string_view salt, std::optional<orvix_kit::primitives::Colour> fill, rt::Margin m,
            F&& content) {
  const Rect r = pane.rect();
  // The fill covers the whole pane, margins included, and goes first so that the content lies over
  // it.
  if (fill) pane.painter().fill_rect(r, {}, *fill);
  // The far corner is held at or beyond the near one, so a pane smaller than its margins gives an
  // empty region and not an inverted one: 15 wide with margins 12 and 12 gives width 0.
  Region inner = pane.child(
      salt, Rect{{r.min.x + m.left, r.min.y + m.top},
                 {std::max(r.min.x + m.left, r.max.x - m.right), std::max(r.min.y + m.top, r.max.y - m.bottom)}});
  content(inner);
}

}  // namespace

Rect draw_deck(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  return deck::draw_deck(region, vm, ui, actions);
}

void draw_side_tabs_frame(Region& pane, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(pane);
  record(pane.ctx(), [&](ShellColumns& c) { c.side_panel = pane.rect(); });
  framed(pane, "side-tabs", t.surface, rt::Margin{10.0f, 10.0f, 10.0f, 10.0f},
         [&](Region& inner) { panels::side::draw_side_panel_tabs(inner, vm, ui, actions); });
}

void draw_studio_rail_frame(Region& pane, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(pane);
  record(pane.ctx(), [&](ShellColumns& c) { c.studio_rail = pane.rect(); });
  framed(pane, "studio-rail", t.surface, rt::Margin{12.0f, 12.0f, 10.0f, 10.0f},
         [&](Region& inner) { panels::master::draw_studio_rail_content(inner, vm, ui, actions); });
}

void draw_shell_panes_plain(Region& pane, const ShellViewModel& vm, UiState& ui, bool show_strips,
                            ActionQueue& actions) {
  // The strips flag is stored with the rectangle, so a reader sees the layout the rack was drawn
  // with.
  record(pane.ctx(), [&](ShellColumns& c) {
    c.rack_column = pane.rect();
    c.show_strips = show_strips;
  });
  framed(pane, "rack-column", std::nullopt, rt::Margin{12.0f, 12.0f, 10.0f, 10.0f}, [&](Region& inner) {
    // The content is at least the available size less the margins.
    rack::draw_rack_page(inner, vm, ui, show_strips, actions);
  });
}

// Before anything is recorded this gives the default: no rectangles and no strips.
ShellColumns shell_columns_get(const rt::KitContext& ctx) {
  return ctx.memory().load_or<ShellColumns>(kColumnsKey, ShellColumns{});
}

void shell_columns_reset(rt::KitContext& ctx) { ctx.memory().store(kColumnsKey, ShellColumns{}); }

}  // namespace rumble_kiln::views::shell
