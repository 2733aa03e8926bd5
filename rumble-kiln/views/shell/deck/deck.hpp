#pragma once
// The deck: the 40-point toolbar band under the title bar. On the left the
// voice box (previous / next stepper around the voice name), Save, a divider
// and the A/B compare strip; on the right, in the standalone program, a
// divider, Demo, a divider and the tuner button, and then the Peak Guard
// control. Below 640 points of deck width Save shows only its icon, below
// 720 points Peak Guard too. The plug-in editor draws no Demo, tuner or
// their dividers.
//
// GUI thread, inside a frame; the deck only queues actions.
#include <cstdint>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::shell::deck {

using application::ActionQueue;
using application::ShellViewModel;
using application::UiState;
using orvix_kit::components::ControlResponse;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Region;

inline constexpr float kSaveLabelMinWidth = 640.0f;
inline constexpr float kPeakGuardLabelMinWidth = 720.0f;

struct DeckForms {
  bool save_icon_only = false;
  bool peak_guard_icon_only = false;
};
DeckForms deck_forms(float deck_width);

// The deck band at the top of the region, with its hairline; returns what
// it leaves of the region.
Rect draw_deck(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions);

// The two groups in the deck's content row (40 points high); each draws
// from the row's left (the right group is given its own row, ending at the
// deck's right margin). Each returns the width it took.
float draw_deck_left_group(Region& row, const ShellViewModel& vm, const DeckForms& forms, ActionQueue& actions);
float draw_deck_right_group(Region& row, const ShellViewModel& vm, const UiState& ui, const DeckForms& forms,
                            ActionQueue& actions);
// The right group's width, for placing it at the row's right end.
float deck_right_group_width(const Region& row, const ShellViewModel& vm, const DeckForms& forms);

// The elements, each at the region's top left.
float draw_deck_voice_box(Region& region, const ShellViewModel& vm, float available, ActionQueue& actions);
ControlResponse deck_save_voice_button(Region& region, bool icon_only, bool modified, ActionQueue& actions);
float draw_ab_copy_control(Region& region, std::uint8_t active_slot, ActionQueue& actions);
ControlResponse draw_demo_riff_button(Region& region, const ShellViewModel& vm, ActionQueue& actions);
ControlResponse draw_deck_tuner_button(Region& region, const ShellViewModel& vm, const UiState& ui,
                                       ActionQueue& actions);

}  // namespace rumble_kiln::views::shell::deck
