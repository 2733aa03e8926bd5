#pragma once
// The voice-name field's suggestions: while the field has the keyboard focus
// and holds text, the voices whose names match it (the voices rail's name
// match) are listed under the field; a press on one queues its name as the
// new draft and gives up the field's focus, so the field shows it.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvix-kit/components/text_field.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::panels::side {

// At most this many suggestions are listed.
inline constexpr std::size_t kMaxVoiceSuggestions = 6;

// The names to suggest for the typed text, in listing order, each once;
// none for a text that is empty once trimmed.
std::vector<std::string> voice_suggestions(std::span<const state::VoiceEntry> voices, std::string_view typed);

// Draws the list at the region's top, from the field's left edge and as wide
// as the field; returns the height it took (0 when nothing is shown).
float draw_voice_search_popover(orvix_kit::runtime::Region& region, const orvix_kit::components::FieldResponse& field,
                                std::span<const state::VoiceEntry> voices, std::string_view typed,
                                application::ActionQueue& actions);

}  // namespace rumble_kiln::views::panels::side
