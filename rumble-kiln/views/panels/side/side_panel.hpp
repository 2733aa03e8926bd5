#pragma once
// The left side panel: its Voices / Modules tabs, the voices rail (search
// field, category chips, YOURS above FACTORY) and the modules rail (a tile
// per module with its compact screen). Views read the view model and queue
// actions; the only state they write is the UiState they are lent.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::panels::side {

using application::ActionQueue;
using application::ShellViewModel;
using application::UiState;
using orvix_kit::runtime::Region;
using orvix_kit::theme::ThemeTokens;
using state::VoiceEntry;
using ModuleKind = engine::domain::catalogue::ModuleKind;

inline constexpr std::uint8_t kAllCategories = 6;

// Trimmed of white space at both ends.
std::string_view trim_filter(std::string_view text);
// An empty (trimmed) filter matches every name; else the lower-cased
// (Unicode) name contains the lower-cased filter.
bool voice_name_matches(std::string_view name, std::string_view filter);
bool voice_matches_category(const VoiceEntry& entry, std::string_view filter, std::uint8_t category);
// The first entry whose name equals the trimmed text ignoring ASCII case.
std::optional<VoiceEntry> find_voice_by_name(std::span<const VoiceEntry> voices, std::string_view text);

// "No voice matches “{}”" with the trimmed filter (or its Chinese form).
std::string no_voice_match_text(std::string_view filter, bool chinese);

// The tile's look by state (the first matching row holds).
enum class TileState : std::uint8_t {
  selected_in_chain,
  enabled,
  bypassed_hovered,
  bypassed,
  absent_hovered,
  absent,
};
TileState module_tile_state(bool in_chain, bool enabled, bool selected, bool hovered);
struct TileColours {
  orvix_kit::primitives::Colour fill;
  orvix_kit::primitives::Colour outline;
  float outline_width = 1.0f;
};
TileColours module_tile_colours(TileState state, const ThemeTokens& t, orvix_kit::primitives::Colour accent);
// "{summary} — Click to insert into chain" and the two in-chain texts.
std::string module_tile_hover_text(std::string_view summary, bool in_chain, bool enabled);

// The tabs and the chosen rail below them.
void draw_side_panel_tabs(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);

void draw_voices_rail(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);
// The chip row; returns its height.
float draw_category_chips(Region& region, UiState& ui);
void draw_modules_rail_scroll(Region& region, const ShellViewModel& vm, UiState& ui, float sample_rate_hz,
                              ActionQueue& actions);
// Two tiles a row, 6 points apart; returns the grid's height.
float draw_module_grid(Region& region, const ShellViewModel& vm, UiState& ui, float sample_rate_hz,
                       ActionQueue& actions);
void draw_module_tile(Region& region, ModuleKind kind, const engine::domain::rack::RackState& rack, UiState& ui,
                      const ThemeTokens& tokens, bool dark, float width, float height, float sample_rate_hz,
                      ActionQueue& actions);

}  // namespace rumble_kiln::views::panels::side
