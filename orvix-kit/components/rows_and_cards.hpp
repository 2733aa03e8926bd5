#pragma once
// The kit's list and panel rows, the header card, the empty-state block and
// the separators. Each allocates its space at the region's top left and
// returns a hover-only response whose rect is the space it took.
#include <functional>
#include <optional>
#include <string>

#include "orvix-kit/components/button.hpp"

namespace orvix_kit::components {

struct ListRowSpec {
  std::string label{};
  std::string value{};
  bool monospace_value = false;
  bool separator = false;
};
// Row height: 30 comfortable, 26 compact (the separator strip adds 1).
float list_row_height(const ThemeTokens& tokens);
ControlResponse list_row_show(Region& region, const ListRowSpec& row);

struct PanelRow {
  std::optional<std::string> kicker{};
  std::optional<std::string> description{};
  std::string title{};
  IconId icon = kNoIcon;
  bool divider = false;
  bool prominent = false;
};
// Draws into the right end of the title line (the region spans the line).
using PanelRowTrailing = std::function<void(Region&)>;
ControlResponse panel_row_show(Region& region, const PanelRow& row, const PanelRowTrailing& trailing = {});

struct KitCard {
  std::string title{};
  std::string dismiss_label{};
  std::optional<std::string> body{};
  IconId icon = kNoIcon;
  std::uint8_t tone = kNoTone;  // 5: no tile
  bool dismissible = false;
};
// The text column's width inside a card w wide (x: horizontal item spacing).
float card_text_width(const KitCard& card, float width, float item_spacing_x);
// Sets dismissed when the close button is clicked.
ControlResponse card_frame_show(Region& region, const ThemeTokens& tokens, const KitCard& card, bool& dismissed,
                                float width);

struct EmptyState {
  std::string title{};
  std::string body{};  // empty: none
  IconId icon = kNoIcon;
  std::uint8_t size = 0;  // 0 regular, other values compact
};
ControlResponse empty_state_show(Region& region, const EmptyState& state);

// A 13 × 18 slot with a vertical hairline at its centre.
ControlResponse vertical_divider_show(Region& region);
// A 1-point row with a line in the border colour faded to 55%.
ControlResponse separator_line_paint(Region& region);
// A 1-point row filled with the border colour.
ControlResponse separator_hairline(Region& region, const ThemeTokens& tokens);

}  // namespace orvix_kit::components
