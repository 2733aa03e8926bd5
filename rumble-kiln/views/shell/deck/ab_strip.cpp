/*
 * Draws the A/B strip from plain rectangles and text and turns clicks into queued actions.
 * draw_ab_slots moves one x position from left to right, and each clickable rectangle goes through
 * click_area, whose response then picks the hover fill and the action. Nothing is kept between
 * calls: the active slot comes in with the data.
 */
#include "rumble-kiln/views/shell/deck/ab_strip.hpp"

#include <optional>

#include "orvix-kit/components/button.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"

namespace rumble_kiln::views::shell::deck {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sc = orvix_studio_kit::components;

namespace {

constexpr rt::CornerRadiusF kRadius5{5.0f, 5.0f, 5.0f, 5.0f};

// The id is made from the row's id and the salt, so salts must differ within one row. Call it
// before painting, since the hover fill it decides on goes under the text.
kc::ControlResponse click_area(Region& row, std::string_view salt, rt::Rect rect, std::string_view label,
                               std::string_view tooltip, std::optional<bool> selected = std::nullopt) {
  kc::ControlResponse r = kc::control_interact(row, rt::kit_id(row.id(), salt), rect, kc::kSenseClick);
  kc::describe_control(row.ctx(), r, rt::A11yRole::button, label, selected);
  if (r.hovered && r.enabled) row.ctx().set_cursor_icon(rt::CursorIcon::pointing_hand);
  kc::attach_hover_text(row, r, tooltip);
  return r;
}

}  // namespace

// Filled by position, so the order has to follow the fields of DeckColours.
DeckColours deck_colours(const orvix_kit::theme::ThemeTokens& t) {
  return DeckColours{t.raised, t.subtle, t.text, t.muted, t.border, t.border};
}

float draw_ab_slots(Region& region, const AbSlotData& data, ActionQueue& actions) {
  const rt::KitPainter p = region.painter();
  const DeckColours& c = data.colours;
  const float top = region.rect().min.y;
  float x = region.rect().min.x;
  for (const AbSlot& slot : data.slots) {
    const rt::Rect rect{{x, top}, {x + kAbSlotSize, top + kAbSlotSize}};
    const bool active = slot.id == data.active;
    const kc::ControlResponse r =
        click_area(region, slot.id == 0 ? "slot-a" : "slot-b", rect, slot.tooltip, slot.tooltip, active);
    if (active) {
      p.fill_rect(rect, kRadius5, c.selected_fill);
      p.stroke_rect(rect, kRadius5, rt::Stroke{1.0f, sc::fade(slot.colour, data.dark ? 0.6f : 0.5f)},
                    rt::StrokeKind::inside);
    } else if (r.hovered) {
      p.fill_rect(rect, kRadius5, c.hover_fill);
    }
    kc::paint_text_anchored(p, kc::TextAnchor::centre_centre, slot.letter, kc::TextStyle{11.0f},
                            active ? c.strong_text : c.muted_text, rect.centre());
    // SwapAB carries no slot, so a click on the active one has to be dropped here, or it would
    // switch away from it.
    if (r.clicked && !active) application::queue_action(actions, application::action::SwapAB{});
    x += kAbSlotSize + 1.0f;
  }
  const float divider_x = x + 2.0f;
  const float mid = top + kAbSlotSize * 0.5f;
  p.line_segment({divider_x, mid - 7.0f}, {divider_x, mid + 7.0f}, rt::Stroke{1.0f, sc::fade(c.divider, 0.8f)});
  // The slots and their gaps end at 50, so the divider sits at 52 and the copy button runs from 55
  // to 89, which is kAbStripWidth.
  x += 4.0f + 1.0f;
  const rt::Rect copy{{x, top}, {x + kAbCopyWidth, top + kAbSlotSize}};
  const kc::ControlResponse r = click_area(region, "copy-slot", copy, data.copy_text, data.copy_tooltip);
  if (r.hovered) p.fill_rect(copy, kRadius5, c.hover_fill);
  kc::paint_text_anchored(p, kc::TextAnchor::centre_centre, data.copy_text, kc::TextStyle{9.8f}, c.strong_text,
                          copy.centre());
  if (r.clicked) application::queue_action(actions, application::action::CopySlot{});
  x += kAbCopyWidth;
  return x - region.rect().min.x;
}

void draw_deck_hairline(const Region& region, rt::Rect deck, Colour colour) {
  // With 12 points off each side, a deck of 24 points or less leaves no line to draw.
  if (deck.width() <= 24.0f) return;
  region.painter().line_segment({deck.min.x + 12.0f, deck.max.y - 0.5f}, {deck.max.x - 12.0f, deck.max.y - 0.5f},
                                rt::Stroke{1.0f, colour});
}

}  // namespace rumble_kiln::views::shell::deck
