#pragma once
// Settings rows: the label block (icon, label, optional hint under it), the
// row that puts a control beside it or, when narrow, under it, and the panel
// card that frames a section.
//
// The row paints the label block where it measures it: at the width left
// beside the control (last frame's control width; a change of more than half
// a point lays the pass out again), so long translations never overflow it.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"

namespace orvix_kit::components {

// The label column's width for a block of the given width.
float settings_row_label_column(bool icon, float width);
// Height of the label block: label at 13 points wrapped at the column, the
// hint at 11 points + 2 under it, at least 24 with an icon.
float settings_row_height(const ThemeTokens& tokens, IconId icon, std::string_view label,
                          std::optional<std::string_view> hint, float width);
// Paints the label block at the region's top left, width × its height.
ControlResponse settings_row_show(Region& region, const ThemeTokens& tokens, IconId icon, std::string_view label,
                                  std::optional<std::string_view> hint, float width);

struct SettingsRowLayout {
  bool stacked = false;
  float width = 0.0f;         // W
  float label_column = 0.0f;  // L = max(0.48 W, 120)
};
SettingsRowLayout settings_row_layout(float available, bool has_hint);
// Height of a side-by-side row.
float settings_row_side_by_side_height(float label_height, float interact_height);
// The width the label block is painted (and measured) at beside a control.
float settings_row_painted_label_width(float row_width, float control_width, float item_spacing_x);

// The control closure draws only the control, at its region's top left, and
// returns its response (the row reads the control's size from its rect).
using SettingsControlFn = std::function<ControlResponse(Region&)>;
ControlResponse settings_row(Region& region, IconId icon, std::string_view label, std::optional<std::string_view> hint,
                             const SettingsControlFn& control);
ControlResponse settings_row_stacked(Region& region, const ThemeTokens& tokens, IconId icon, std::string_view label,
                                     std::optional<std::string_view> hint, const SettingsControlFn& control);

// The framed card of a settings section: fill and a faint border, radius 10,
// margins 14 × 11; the content runs inside at the card's inner rectangle and
// returns the height it used.
using CardContentFn = std::function<float(Region&)>;
ControlResponse panel_card(Region& region, const CardContentFn& content);

// The interface languages named in their own languages, in catalog order.
std::string_view language_self_name(i18n::CatalogLanguage language);
// The settings row that picks the interface language; key seeds the select's
// id. A new choice is stored as the selection and made active.
ControlResponse language_select_row(Region& region, std::string_view key);

}  // namespace orvix_kit::components
