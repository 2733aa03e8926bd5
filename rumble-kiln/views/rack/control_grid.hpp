#pragma once
// A module's control grid: the controls of a range split into select rows
// and cells, the cells packed into rows of knobs (continuous controls) and
// option chips (choices), inactive controls drawn disabled, and every edit
// queued as BeginEdit, SetControl and EndEdit. While the module is enabled
// the grid carries the module's colour as its accent.
//
// GUI thread, inside a frame. Each function draws from the region's top left
// across its width and returns the height it used.
#include <cstddef>
#include <optional>
#include <utility>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln/application/actions/action.hpp"
#include "rumble-kiln/views/rack/control_rules.hpp"

namespace rumble_kiln::views::rack {

using application::ActionQueue;
using orvix_kit::primitives::Colour;
using orvix_kit::runtime::Region;
using orvix_kit::theme::ThemeTokens;

inline constexpr float kControlCellHeight = 74.0f;
inline constexpr float kKnobCellDiameter = 38.0f;

// The tokens a grid runs with: unchanged for a bypassed module; otherwise
// the accent is the module colour (made readable on the raised surface in a
// light theme) and accent-strong and on-accent the module colour made
// readable on the surface.
ThemeTokens control_grid_tokens(const ThemeTokens& tokens, Colour module_colour, bool enabled);

// The grid for the controls first .. end - 1. A first index past the
// module's controls is a programming error.
float draw_card_controls(Region& region, ModuleKind module, const ModuleDescriptor& descriptor,
                         const ModuleBlock& values, Colour module_colour, const ThemeTokens& tokens, std::size_t first,
                         std::size_t end, ActionQueue& actions);
// The same grid for exactly the two controls given (the first must exist).
float draw_detail_controls(Region& region, ModuleKind module, const ModuleDescriptor& descriptor,
                           const ModuleBlock& values, Colour module_colour, const ThemeTokens& tokens,
                           std::pair<std::size_t, std::size_t> indices, ActionQueue& actions);

// One knob cell (nothing for a choice), drawn centred in the region's width;
// available_width is the grid's.
void draw_knob_cell(Region& region, ModuleKind module, std::size_t index, const ParamDescriptor& control,
                    std::optional<float> upper_bound, bool active, float value, float available_width,
                    ActionQueue& actions);
// One choice: its caption and a chip per option (nothing for a continuous
// control); returns the height used.
float draw_choice_cell(Region& region, ModuleKind module, std::size_t index, const ParamDescriptor& control,
                       bool active, float value, ActionQueue& actions);

}  // namespace rumble_kiln::views::rack
