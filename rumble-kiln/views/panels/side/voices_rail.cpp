// The voices rail: search field, category chips and the voice list.
#include <algorithm>
#include <array>
#include <cctype>

#include <fmt/format.h>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/components/text_field.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/state/voice_bank.hpp"
#include "rumble-kiln/views/panels/side/side_panel.hpp"
#include "orvix-kit/components/scroll_area.hpp"
#include "rumble-kiln/views/panels/side/side_texts.hpp"

namespace rumble_kiln::views::panels::side {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sk = orvix_studio_kit::components;
using orvix_kit::primitives::Colour;
using orvix_kit::primitives::colour_scaled;
using orvix_kit::primitives::rgb;

std::string_view trim_filter(std::string_view text) {
  // The cast matters: std::isspace is undefined for negative values, which the bytes of non-ASCII
  // UTF-8 text become where char is signed.
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// Trims the filter itself, so callers can pass the raw field text; spaces inside the filter still
// count.
bool voice_name_matches(std::string_view name, std::string_view filter) {
  const std::string_view f = trim_filter(filter);
  if (f.empty()) return true;
  return state::lower_case(name).find(state::lower_case(f)) != std::string::npos;
}

// Covers factory voices only. User voices are refused whatever the category, because the list
// gathers them by name match alone, so the chips narrow just the factory section.
bool voice_matches_category(const VoiceEntry& entry, std::string_view filter, std::uint8_t category) {
  if (entry.user) return false;
  if (!voice_name_matches(entry.name, filter)) return false;
  if (category == kAllCategories) return true;
  // The group's number is compared directly with the chip's value, so the order of the groups and
  // the order of the chips have to stay in step.
  return static_cast<std::uint8_t>(engine::domain::preset::factory_voice_group(entry.name)) == category;
}

// Unlike the filter match this needs the whole name, compared byte by byte. Blank text finds
// nothing, and of several equal names the first in the listing wins.
std::optional<VoiceEntry> find_voice_by_name(std::span<const VoiceEntry> voices, std::string_view text) {
  const std::string_view t = trim_filter(text);
  if (t.empty()) return std::nullopt;
  const auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  for (const VoiceEntry& v : voices) {
    // The sizes are compared first because this form of std::equal takes no end for the second
    // range and would read past a shorter text.
    if (v.name.size() == t.size() &&
        std::equal(v.name.begin(), v.name.end(), t.begin(), [&](char a, char b) { return lower(a) == lower(b); })) {
      return v;
    }
  }
  return std::nullopt;
}

std::string no_voice_match_text(std::string_view filter, bool chinese) {
  // The pattern is picked at run time, so fmt cannot check it while compiling; both language forms
  // must keep exactly the one placeholder, or be checked by hand when edited.
  return fmt::format(fmt::runtime(pick(chinese, side_texts::kNoVoiceMatches)), trim_filter(filter));
}

namespace {

namespace stx = side_texts;

// Carries the language choice, read once per draw, to the helpers so that they need not ask the
// context again.
struct Texts {
  bool zh = false;
  std::string_view pick(TextPair t) const { return side::pick(zh, t); }
};

Texts texts_of(rt::KitContext& ctx) {
  rt::KitLanguageMemory memory(ctx);
  return Texts{orvix_kit::i18n::ui_language_is_chinese(memory)};
}

// Moves the caller's y past the heading, including 2 points above and 3 below the text, so calls
// simply follow each other down the list.
void heading(const rt::KitPainter& p, float x, float& y, std::string_view text, const ThemeTokens& t) {
  y += 2.0f;
  kc::paint_text(p, {x, y}, 9.5f, t.muted, text);
  y += kc::text_line_height(9.5f) + 3.0f;
}

void muted_line(const rt::KitPainter& p, float x, float& y, std::string_view text, const ThemeTokens& t) {
  kc::paint_text(p, {x, y}, 11.0f, t.muted, text);
  y += kc::text_line_height(11.0f);
}

// One row 27 points high with its delete button; returns the height taken.
float draw_voice_row(Region& list, float y, const VoiceEntry& entry, bool current, const ThemeTokens& t,
                     const Texts& tx, ActionQueue& actions) {
  rt::KitContext& ctx = list.ctx();
  const rt::Rect area = list.rect();
  const bool deletable = entry.user;
  // Only user rows give up 24 points for the delete button. In a 200-point list such a row is 176
  // wide and its button runs from 178 to 200.
  const float width = std::max(area.width() - (deletable ? 24.0f : 0.0f), 60.0f);
  const rt::Rect row{{area.min.x, y}, {area.min.x + width, y + 27.0f}};
  // The user flag is part of the id because a user voice and a factory voice may share a name;
  // without it both rows would answer to one id.
  const rt::KitId id = rt::kit_id(rt::kit_id(rt::kit_id(list.id(), "voice-row"), entry.user ? 1u : 0u), entry.name);
  const kc::ControlResponse r = kc::control_interact(list, id, row, kc::kSenseClick);
  kc::describe_control(ctx, r, rt::A11yRole::selectable_label, entry.name, current);
  // A name the user typed may hold characters no other text brought in.
  orvix_kit::fonts::kit_fonts_require_text(ctx, entry.name);
  const rt::KitPainter p = list.painter();
  const rt::CornerRadiusF radius{6.0f, 6.0f, 6.0f, 6.0f};
  // The current voice's tint takes precedence, so hovering over that row does not change its fill.
  if (current) {
    p.fill_rect(row, radius, t.accent_tint);
  } else if (r.hovered) {
    p.fill_rect(row, radius, colour_scaled(t.subtle, 0.75f));
  }
  // The text starts 10 points in and stops 8 short of the right edge: a 176-point row leaves 158.
  // The inner and outer minimums keep the room positive in a very narrow list.
  const float room = std::max(std::max(row.min.x + 28.0f, row.max.x - 8.0f) - (row.min.x + 10.0f), 24.0f);
  sk::draw_text_fitted(p, {row.min.x + 10.0f, (row.min.y + row.max.y) / 2.0f}, 0.0f, 0.5f, entry.name, room,
                       sk::TextStyle{11.8f}, current ? t.accent_strong : t.text);
  // A click on the voice already loaded queues nothing, so it does not load it again. The origin
  // travels with the name, as the name alone may stand for two voices.
  if (r.clicked && !current) {
    application::queue_action(actions,
                              application::action::LoadVoice{application::VoiceRequest{entry.name, entry.user}});
  }
  if (r.hovered) {
    ctx.set_cursor_icon(rt::CursorIcon::pointing_hand);
    // The row may cut the name: its hover text shows it whole.
    kc::attach_hover_text(list, r, entry.name);
  }
  if (deletable) {
    const rt::Rect button{{row.max.x + 2.0f, y + 0.5f}, {row.max.x + 24.0f, y + 26.5f}};
    const rt::KitId bid =
        rt::kit_id(rt::kit_id(rt::kit_id(list.id(), "voice-delete"), entry.user ? 1u : 0u), entry.name);
    const kc::ControlResponse b = kc::control_interact(list, bid, button, kc::kSenseClick);
    const std::string_view tip = tx.pick(stx::kDeleteVoice);
    rt::voice_delete_item_info(ctx, b.id, b.rect, entry.name);
    if (b.hovered) {
      ctx.set_cursor_icon(rt::CursorIcon::pointing_hand);
      p.fill_rect(button, {5.0f, 5.0f, 5.0f, 5.0f}, colour_scaled(t.danger, 0.18f));
    }
    // The row ends 2 points before the button, so the pointer is over one or the other; testing
    // both keeps the icon visible while the pointer moves onto the button.
    if (r.hovered || b.hovered) {
      kc::paint_control_icon(
          p, 81, rt::Rect{{button.min.x + 5.0f, button.min.y + 5.0f}, {button.max.x - 5.0f, button.max.y - 5.0f}},
          b.hovered ? t.danger : t.muted);
    }
    // This only queues a request by name; the listing being drawn is not changed here.
    if (b.clicked) application::queue_action(actions, application::action::RequestDeleteVoice{entry.name});
    kc::attach_hover_text(list, b, tip);
  }
  // The row's 27 points plus a 2-point gap, which the caller adds to its y.
  return 27.0f + 2.0f;
}

// Sorts the listing into user and factory voices in one pass, then draws the two sections with a
// running y. The result is the full content height, whether or not all of it is in view.
float draw_voice_list(Region& list, const ShellViewModel& vm, const UiState& ui, const Texts& tx,
                      ActionQueue& actions) {
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(list);
  const rt::KitPainter p = list.painter();
  const float x = list.rect().min.x;
  const float top = list.rect().min.y;
  float y = top;
  // These point into the view model's listing, so they are good only while this call runs and must
  // not be kept.
  std::vector<const VoiceEntry*> user, factory;
  bool any_user = false;
  for (const VoiceEntry& e : vm.voice_listing) {
    // Counted before the filter is applied, so that a filter hiding the user's voices is not
    // mistaken for having none.
    any_user = any_user || e.user;
    if (e.user && voice_name_matches(e.name, ui.voice_filter_text)) user.push_back(&e);
    if (voice_matches_category(e, ui.voice_filter_text, ui.voice_category)) factory.push_back(&e);
  }
  const bool user_current = vm.voice_origin == application::VoiceOrigin::user;
  // Name and origin must both agree, or a user voice named after a factory voice would light up
  // both rows.
  const auto is_current = [&](const VoiceEntry& e) { return e.name == vm.voice_name && e.user == user_current; };
  const std::string_view filter = trim_filter(ui.voice_filter_text);
  if (!user.empty()) {
    heading(p, x, y, fmt::format(fmt::runtime(tx.pick(stx::kYoursCount)), user.size()), t);
    for (const VoiceEntry* e : user) y += draw_voice_row(list, y, *e, is_current(*e), t, tx, actions);
    y += 8.0f;
  } else if (!any_user && filter.empty() && ui.voice_category == kAllCategories) {
    heading(p, x, y, tx.pick(stx::kYours), t);
    muted_line(p, x, y, tx.pick(stx::kNoneYet), t);
    y += 8.0f;
  }
  if (!factory.empty()) {
    heading(p, x, y, fmt::format(fmt::runtime(tx.pick(stx::kFactoryCount)), factory.size()), t);
    for (const VoiceEntry* e : factory) y += draw_voice_row(list, y, *e, is_current(*e), t, tx, actions);
  }
  // Reached when neither section has a row, for instance when a chosen category holds no name that
  // matches the filter.
  if (user.empty() && factory.empty()) {
    const std::string none = no_voice_match_text(filter, tx.zh);
    // The message quotes the user's own filter, which may hold characters that the registered
    // panel texts did not bring in.
    orvix_kit::fonts::kit_fonts_require_text(list.ctx(), none);
    muted_line(p, x, y, none, t);
  }
  return y - top;
}

}  // namespace

// Lays the chips out from left to right, wrapping where needed, and writes the chosen category
// straight into the UI state.
float draw_category_chips(Region& region, UiState& ui) {
  rt::KitContext& ctx = region.ctx();
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const Texts tx = texts_of(ctx);
  std::array<std::string_view, 7> labels{};
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = tx.pick(stx::kCategories[i]);
  const rt::Rect area = region.rect();
  const rt::KitPainter p = region.painter();
  const Colour teal = rgb(0x2dd4bf);
  float x = area.min.x, y = area.min.y;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // The first chip maps to the value for all categories and the others to their index less one,
    // so the chip at index 3 stands for group 2.
    const std::uint8_t value = i == 0 ? kAllCategories : static_cast<std::uint8_t>(i - 1);
    const float w = std::max(kc::text_width(labels[i], 9.5f) + 12.0f, 28.0f);
    // The first chip of a row is never wrapped, so one wider than the whole area does not leave an
    // empty row above it.
    if (x > area.min.x && x + w > area.max.x) {
      x = area.min.x;
      y += 19.0f + 3.0f;
    }
    const rt::Rect chip{{x, y}, {x + w, y + 19.0f}};
    // The id uses the index rather than the label, so it stays the same when the language changes.
    const rt::KitId id = rt::kit_id(rt::kit_id(region.id(), "voice-category"), i);
    const kc::ControlResponse r = kc::control_interact(region, id, chip, kc::kSenseClick);
    const bool selected = ui.voice_category == value;
    kc::describe_control(ctx, r, rt::A11yRole::selectable_label, labels[i], selected);
    const rt::CornerRadiusF radius{9.0f, 9.0f, 9.0f, 9.0f};
    Colour text = t.muted;
    if (selected) {
      p.fill_rect(chip, radius, colour_scaled(teal, t.dark ? 0.24f : 0.16f));
      p.stroke_rect(chip, radius, rt::Stroke{1.0f, teal}, rt::StrokeKind::inside);
      text = t.dark ? orvix_kit::primitives::kOpaqueWhite : components::theme::readable_accent_pair(teal, t.surface);
    } else {
      p.fill_rect(chip, radius, r.hovered ? t.subtle : t.background);
      p.stroke_rect(chip, radius, rt::Stroke{1.0f, colour_scaled(t.border, 0.75f)}, rt::StrokeKind::inside);
    }
    sk::draw_text(p, {(chip.min.x + chip.max.x) / 2.0f, (chip.min.y + chip.max.y) / 2.0f}, 0.5f, 0.5f, labels[i],
                  sk::TextStyle{9.5f}, text);
    if (r.hovered) ctx.set_cursor_icon(rt::CursorIcon::pointing_hand);
    // Clicking the selected category again goes back to all; the first chip has nothing to fall
    // back to and stays selected.
    if (r.clicked) ui.voice_category = (i != 0 && selected) ? kAllCategories : value;
    x += w + 3.0f;
  }
  // Here y is the top of the last row: two rows give 22 + 19 = 41 points.
  return y + 19.0f - area.min.y;
}

// The order matters: the field and the chips update the filter and the category before the list
// reads them, and each part's height sets where the next begins.
void draw_voices_rail(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  rt::KitContext& ctx = region.ctx();
  const Texts tx = texts_of(ctx);
  const rt::Rect area = region.rect();
  kc::TextField field;
  field.width = std::max(area.width(), 64.0f);
  field.id_salt = rt::kit_id("preset-filter");
  field.text = &ui.voice_filter_text;
  field.placeholder = std::string(tx.pick(stx::kFindVoice));
  field.accessible_label = field.placeholder;
  Region field_region = region.child("voice-search", area);
  const kc::FieldResponse f = kc::secret_field_show(field, field_region);
  // Typing in the field must not set off keyboard shortcuts. The flag is only ever raised here,
  // not lowered.
  if (f.response.has_focus) ui.shortcuts_blocked = true;
  float y = f.response.rect.max.y + 6.0f;
  Region chips = region.child("voice-chips", rt::Rect{{area.min.x, y}, {area.max.x, area.max.y}});
  y += draw_category_chips(chips, ui) + 6.0f;
  // The list keeps a view of at least 100 points, so in a short region it reaches below the
  // region's bottom edge.
  const rt::Rect view{{area.min.x, y}, {area.max.x, std::max(area.max.y, y + 100.0f)}};
  kc::scroll_area_show(region, {.id = rt::kit_id(region.id(), "voices-rail-scroll"), .view = view},
                       [&](Region& list) { return draw_voice_list(list, vm, ui, tx, actions); });
}

}  // namespace rumble_kiln::views::panels::side
