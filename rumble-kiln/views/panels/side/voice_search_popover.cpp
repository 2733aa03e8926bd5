/*
 * Offers matching voice names below a text field while it has the focus. The list is worked out
 * afresh on each draw from the typed text, so nothing is remembered between passes. A press does
 * not write the field's text directly: it queues a new draft name and then releases the focus,
 * which also hides the list on later passes. The returned height lets the caller place what
 * follows.
 */
#include "rumble-kiln/views/panels/side/voice_search_popover.hpp"

#include <algorithm>

#include "orvix-kit/components/popover.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "rumble-kiln/views/panels/side/side_panel.hpp"

namespace rumble_kiln::views::panels::side {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sk = orvix_studio_kit::components;

namespace {

constexpr float kRowHeight = 24.0f;
constexpr float kPadding = 4.0f;
constexpr float kNameSize = 12.0f;

}  // namespace

std::vector<std::string> voice_suggestions(std::span<const state::VoiceEntry> voices, std::string_view typed) {
  std::vector<std::string> names;
  // An empty filter matches every name, so without this return a blank field would list the first
  // voices of the bank.
  if (trim_filter(typed).empty()) return names;
  for (const state::VoiceEntry& v : voices) {
    // Checked before matching, so the scan stops once the list is full and earlier voices win.
    if (names.size() == kMaxVoiceSuggestions) break;
    if (!voice_name_matches(v.name, typed)) continue;
    // A user voice may carry a factory voice's name: the name is listed once.
    if (std::find(names.begin(), names.end(), v.name) == names.end()) names.push_back(v.name);
  }
  return names;
}

float draw_voice_search_popover(rt::Region& region, const kc::FieldResponse& field,
                                std::span<const state::VoiceEntry> voices, std::string_view typed,
                                application::ActionQueue& actions) {
  // Both early returns report a height of 0 and paint nothing, not even an empty frame.
  if (!field.response.has_focus) return 0.0f;
  const std::vector<std::string> names = voice_suggestions(voices, typed);
  if (names.empty()) return 0.0f;
  rt::KitContext& ctx = region.ctx();
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const float top = region.rect().min.y;
  // The box grows with the rows: three names give 2 * 4 + 3 * 24 = 80 points.
  const rt::Rect box{{field.row.min.x, top},
                     {field.row.max.x, top + 2.0f * kPadding + kRowHeight * static_cast<float>(names.size())}};
  const rt::KitPainter p = region.painter();
  kc::paint_floating_frame(p, box, t);
  kc::paint_floating_highlight(p, box, t);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const float y = box.min.y + kPadding + kRowHeight * static_cast<float>(i);
    const rt::Rect row{{box.min.x + kPadding, y}, {box.max.x - kPadding, y + kRowHeight}};
    // The id comes from the name, not the index, so a row keeps its identity when typing moves it
    // up or down. The names are already free of duplicates, so two rows cannot share an id.
    const rt::KitId id = rt::kit_id(rt::kit_id(region.id(), "voice-suggestion"), names[i]);
    const kc::ControlResponse r = kc::control_interact(region, id, row, kc::kSenseClick);
    kc::describe_control(ctx, r, rt::A11yRole::selectable_label, names[i]);
    orvix_kit::fonts::kit_fonts_require_text(ctx, names[i]);
    if (r.hovered) {
      p.fill_rect(row, rt::CornerRadiusF{6.0f, 6.0f, 6.0f, 6.0f}, t.subtle);
      ctx.set_cursor_icon(rt::CursorIcon::pointing_hand);
    }
    sk::draw_text_fitted(p, {row.min.x + 8.0f, row.centre().y}, 0.0f, 0.5f, names[i],
                         std::max(row.width() - 16.0f, 24.0f), sk::TextStyle{kNameSize}, t.text);
    // Taken on the press: the press already ends the editor's own activity,
    // and the editor keeps its own copy of the text while it is active, so
    // the field lets go of the focus and shows the chosen name.
    if (r.pressed_now) {
      application::queue_action(actions, application::action::SetVoiceNameDraft{names[i]});
      ctx.surrender_focus_if(field.response.id);
    }
  }
  return box.height();
}

}  // namespace rumble_kiln::views::panels::side
