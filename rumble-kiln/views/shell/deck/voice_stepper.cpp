/*
 * Draws the two step buttons around the voice name and finds the neighbouring voice for a click.
 * The deck sizes its frame with the width helpers here, while draw_voice_stepper adds up the same
 * parts from its region's width, so the two have to stay in step. A click is first only noted as a
 * direction; the LoadVoice action is queued once everything is drawn.
 */
#include "rumble-kiln/views/shell/deck/voice_stepper.hpp"

#include <algorithm>
#include <string>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-studio-kit/components/tuner_button.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"

namespace rumble_kiln::views::shell::deck {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sc = orvix_studio_kit::components;
namespace pi = orvix_studio_kit::i18n;

namespace {

constexpr kc::IconId kPreviousIcon = 2;
constexpr kc::IconId kNextIcon = 3;
constexpr float kNameTextSize = 11.4f;
constexpr float kModifiedDotRadius = 2.8f;

bool step_button(Region& row, float x, std::string_view salt, kc::IconId icon, std::string tooltip, bool enabled) {
  const rt::Rect r = row.rect();
  Region slot = row.child(salt, rt::Rect{{x, r.min.y}, {x + kStepButtonSize, r.min.y + kStepButtonSize}});
  kc::IconButton b;
  b.tooltip = std::move(tooltip);
  b.icon = icon;
  b.size = kc::IconButtonSize::small;
  return sc::conditional_icon_button(slot, enabled, b).clicked;
}

void name_box(Region& row, rt::Rect box, const VoiceStepperData& data) {
  const rt::KitPainter p = row.painter();
  // Leaves 5 points at each side and 11 more for the dot: a 112-point box gives the text 102, or
  // 91 when modified. The clip below matters when the 24-point floor is wider than the box.
  const float room = std::max(box.width() - 10.0f - (data.modified ? 11.0f : 0.0f), 24.0f);
  const std::string shown = kc::fit_text_to_width(data.voice_name, kc::TextStyle{kNameTextSize}, room);
  {
    const kc::ClipScope clip(p, box);
    kc::paint_text_anchored(p, kc::TextAnchor::left_centre, shown, kc::TextStyle{kNameTextSize}, data.text,
                            {box.min.x + 5.0f, box.centre().y});
  }
  if (data.modified) {
    p.fill_circle({box.max.x - 5.0f, box.centre().y}, kModifiedDotRadius, orvix_kit::primitives::rgb(0xf59e0b));
  }
  const kc::ControlResponse hover = kc::control_interact(row, rt::kit_id(row.id(), "voice-name"), box, kc::kSenseHover);
  // The name on show may be shortened, so the accessibility entry and the hover text get the full
  // one.
  kc::describe_control(row.ctx(), hover, rt::A11yRole::label, data.voice_name);
  kc::attach_hover_text(row, hover, data.voice_name);
}

}  // namespace

std::optional<VoiceEntry> find_adjacent_voice_wrapping(std::span<const VoiceEntry> voices, std::size_t current,
                                                       StepDirection direction) {
  const std::size_t n = voices.size();
  if (n == 0 || current >= n) return std::nullopt;
  // Adding n before subtracting keeps the unsigned index from going below zero: with 5 voices,
  // previous from 0 is (0 + 5 - 1) % 5 = 4, and next from 4 is 0. A single voice is its own
  // neighbour.
  const std::size_t i = direction == StepDirection::next ? (current + 1) % n : (current + n - 1) % n;
  return voices[i];
}

std::optional<VoiceEntry> find_adjacent_voice(std::span<const VoiceEntry> voices, std::optional<std::size_t> current,
                                              StepDirection direction) {
  if (voices.empty()) return std::nullopt;
  if (current && *current < voices.size()) return find_adjacent_voice_wrapping(voices, *current, direction);
  // Without a usable index, as when the loaded voice is not in the list, next starts at the first
  // voice and previous at the last.
  return direction == StepDirection::next ? voices.front() : voices.back();
}

std::optional<std::size_t> current_voice_index(std::span<const VoiceEntry> voices, std::string_view name, bool user) {
  for (std::size_t i = 0; i < voices.size(); ++i) {
    // Name and origin both have to match, so a user voice is not taken for another voice of the
    // same name.
    if (voices[i].user == user && voices[i].name == name) return i;
  }
  return std::nullopt;
}

// Follows the width between two limits: 700 gives 112, 1000 gives 150 and 1200 gives 166.
float voice_name_box_width(float available) { return std::clamp(0.15f * available, 112.0f, 166.0f); }

float voice_stepper_width(float available) {
  return 2.0f * kStepButtonSize + 2.0f * kStepperSpacing + voice_name_box_width(available);
}

float draw_voice_stepper(Region& region, const VoiceStepperData& data, ActionQueue& actions) {
  rt::KitLanguageMemory memory(region.ctx());
  const pi::Catalog catalog = pi::product_catalog(memory);
  const rt::Rect area = region.rect();
  const float name_w = voice_name_box_width(area.width());
  const bool enabled = !data.voices.empty();
  float x = area.min.x;

  std::optional<StepDirection> step;
  if (step_button(region, x, "previous-voice", kPreviousIcon, pi::catalog_text_owned(catalog, "Previous voice"),
                  enabled)) {
    step = StepDirection::previous;
  }
  x += kStepButtonSize + kStepperSpacing;
  name_box(region, rt::Rect{{x, area.min.y}, {x + name_w, area.min.y + kStepButtonSize}}, data);
  x += name_w + kStepperSpacing;
  if (step_button(region, x, "next-voice", kNextIcon, pi::catalog_text_owned(catalog, "Next voice"), enabled)) {
    step = StepDirection::next;
  }
  x += kStepButtonSize;

  if (step) {
    if (const std::optional<VoiceEntry> to = find_adjacent_voice(data.voices, data.current, *step)) {
      // The request holds the name and origin, not an index, so it does not depend on the voice's
      // place in the list.
      application::queue_action(actions, application::action::LoadVoice{application::VoiceRequest{to->name, to->user}});
    }
  }
  return x - area.min.x;
}

}  // namespace rumble_kiln::views::shell::deck
