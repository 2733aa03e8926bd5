#pragma once
// The deck's voice stepper: the previous-voice button, the current voice's
// name box and the next-voice button, and the rule that picks the voice a
// step loads (the list wraps at both ends; a current voice that is not in
// the list steps to the first entry forward and to the last backward).
//
// GUI thread, inside a frame; the list functions are pure.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::shell::deck {

using application::ActionQueue;
using orvix_kit::runtime::Region;
using state::VoiceEntry;

enum class StepDirection : std::uint8_t { previous, next };

// The entry one step from `current` in the direction, wrapping at the ends;
// none for an empty list or an index past its end.
std::optional<VoiceEntry> find_adjacent_voice_wrapping(std::span<const VoiceEntry> voices, std::size_t current,
                                                       StepDirection direction);

// The stepper's choice: none for an empty list; from the current index when
// there is one; else the first entry (next) or the last (previous).
std::optional<VoiceEntry> find_adjacent_voice(std::span<const VoiceEntry> voices, std::optional<std::size_t> current,
                                              StepDirection direction);

// Where the current voice stands in the list: the entry with its name and
// the same user flag.
std::optional<std::size_t> current_voice_index(std::span<const VoiceEntry> voices, std::string_view name, bool user);

struct VoiceStepperData {
  std::span<const VoiceEntry> voices;
  std::optional<std::size_t> current;
  std::string_view voice_name;
  bool modified = false;
  orvix_kit::primitives::Colour text;
};

inline constexpr float kStepButtonSize = 24.0f;
inline constexpr float kStepperSpacing = 1.0f;

// The name box's width for the available width: 15 % of it, 112 to 166.
float voice_name_box_width(float available);
// The whole stepper's width: two buttons, the name box, two gaps.
float voice_stepper_width(float available);

// The stepper from the region's top left, 24 points high; the buttons are
// disabled while the list is empty, and a step queues LoadVoice for the
// chosen entry. Returns the width it took.
float draw_voice_stepper(Region& region, const VoiceStepperData& data, ActionQueue& actions);

}  // namespace rumble_kiln::views::shell::deck
