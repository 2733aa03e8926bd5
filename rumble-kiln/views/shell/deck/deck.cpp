/*
 * Lays out and draws the deck band from the view model, and queues actions for clicks instead of
 * changing state itself. draw_deck picks the compact forms from the width, opens a fixed-height
 * top panel, draws the left group from the row's left end, then measures the right group and draws
 * it in a row that ends at the right. Both groups move an x position along by the width each
 * element reports, so the measuring helpers and the drawing code have to agree on sizes and gaps.
 */
#include "rumble-kiln/views/shell/deck/deck.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/rows_and_cards.hpp"
#include "orvix-kit/components/side_panel.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/tuner_button.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "pitch-core/tuner/reading.hpp"
#include "rumble-kiln/application/frame/frame.hpp"
#include "rumble-kiln/views/panels/master/peak_guard.hpp"
#include "rumble-kiln/views/shell/deck/ab_strip.hpp"
#include "rumble-kiln/views/shell/deck/voice_stepper.hpp"
#include "rumble-kiln/views/shell/frames.hpp"
#include "rumble-kiln/views/shell/shell_texts.hpp"

namespace rumble_kiln::views::shell::deck {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sc = orvix_studio_kit::components;
namespace pi = orvix_studio_kit::i18n;
namespace act = application::action;
using orvix_kit::primitives::Colour;
using orvix_kit::primitives::rgb;

namespace {

namespace texts {
// pick() chooses from these pairs by language; the other texts come from the product catalogue. A
// pair added here also belongs in the list in register_deck_texts, which passes on the Chinese
// halves.
inline constexpr TextPair kSave{"Save", "保存"};
inline constexpr TextPair kSaveTooltip{"Save current bass voice to shared preset bank",
                                       "将当前贝斯音色保存到共享音色库"};
inline constexpr TextPair kDemoTooltip{"Audition a studio bass DI groove through the live rack",
                                       "通过当前效果链试听棚录贝斯 DI 干声"};
inline constexpr TextPair kTunerTooltip{"Open bass instrument tuner", "打开贝斯调音器"};
}  // namespace texts

constexpr float kLeftSpacing = 5.0f;
// Counted four times in deck_right_group_width, once for each gap that draw_deck_right_group adds,
// so a new gap has to go into both.
constexpr float kRightSpacing = 4.0f;
constexpr float kItemHeight = 24.0f;
constexpr float kDividerWidth = 13.0f;
constexpr float kDividerHeight = 18.0f;
constexpr float kTunerWidth = 108.0f;
constexpr float kDemoMinWidth = 70.0f;
// The voice box's and the A/B strip's frames: 2 points in left and right,
// 1 point top and bottom.
constexpr float kFrameMarginX = 2.0f;
constexpr float kFrameMarginY = 1.0f;
constexpr std::uint8_t kWarningTone = 3;
constexpr kc::IconId kSaveIcon = 65;
constexpr kc::IconId kDemoIcon = 104;
constexpr kc::IconId kStopIcon = 106;
constexpr kc::IconId kTunerIcon = 126;
constexpr Colour kAmber = rgb(0xf59e0b);
constexpr Colour kTeal = rgb(0x2dd4bf);

struct DeckTextsRegistered {
  bool done = false;
};

// The deck's own Chinese texts and the copy button's arrows get their
// glyphs before the first frame that shows them.
void register_deck_texts(rt::KitContext& ctx) {
  DeckTextsRegistered& flag = ctx.extension<DeckTextsRegistered>();
  if (flag.done) return;
  flag.done = true;
  // The callback captures nothing and reads only constants, so it can still be called after this
  // function has returned. It visits the same texts whatever its first argument is.
  orvix_kit::fonts::kit_fonts_register_text_source(
      ctx, [](std::uint8_t, const std::function<void(std::string_view)>& visit) {
        for (const TextPair& t : {texts::kSave, texts::kSaveTooltip, texts::kDemoTooltip, texts::kTunerTooltip}) {
          visit(t.zh);
        }
        visit("A\u2192B B\u2192A");
      });
}

pi::Catalog region_catalog(const Region& region) {
  rt::KitLanguageMemory memory(region.ctx());
  return pi::product_catalog(memory);
}

bool chinese(const Region& region) { return application::ui_language_is_chinese(region.ctx()); }

// Makes a child of the given size, centred vertically in the row. The offset is rounded to whole
// points: in the 40-point row a 24-point item starts 8 points down and the 18-point divider 11.
Region item(const Region& row, std::string_view salt, float x, float width, float height) {
  const float y = row.rect().min.y + std::round((kDeckHeight - height) * 0.5f);
  return row.child(salt, Rect{{x, y}, {x + width, y + height}});
}

// A frame filled with the background colour, outlined 1 point, corner
// radius 6, around content of the given size.
Rect paint_frame(const Region& region, rt::Vec2 content, Colour outline) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  // The frame grows from the region's top left by the margins, so the 89 by 24 points of the A/B
  // strip give a 93 by 26 frame. The outline is drawn inside that rectangle and adds nothing to
  // the width.
  const Rect r =
      rt::rect_from_size(region.rect().min, {content.x + 2.0f * kFrameMarginX, content.y + 2.0f * kFrameMarginY});
  const rt::CornerRadiusF radius{6.0f, 6.0f, 6.0f, 6.0f};
  region.painter().fill_rect(r, radius, t.background);
  region.painter().stroke_rect(r, radius, rt::Stroke{1.0f, outline}, rt::StrokeKind::inside);
  return r;
}

// Uses the same margins as paint_frame, so give both the same content size.
Region frame_content(const Region& frame, rt::Vec2 content) {
  const rt::Vec2 at{frame.rect().min.x + kFrameMarginX, frame.rect().min.y + kFrameMarginY};
  return frame.child("content", rt::rect_from_size(at, content));
}

// Used for measuring as well as drawing, so the reserved width follows the label now shown. The
// 70-point minimum keeps Demo and Stop equally wide as long as both fit in it.
kc::KitButton demo_button(const Region& region, const ShellViewModel& vm) {
  const pi::Catalog catalog = region_catalog(region);
  const bool playing = vm.demo_riff_on;
  kc::KitButton b;
  b.label = pi::catalog_text_owned(catalog, playing ? "Stop" : "Demo");
  b.min_width = kDemoMinWidth;
  b.leading_icon = playing ? kStopIcon : kDemoIcon;
  b.variant = playing ? kc::ButtonVariant::secondary : kc::ButtonVariant::quiet;
  b.size = kc::SizeVariant::small;
  b.selected = playing;
  return b;
}

float voice_box_width(float available) { return voice_stepper_width(available) + 2.0f * kFrameMarginX; }

// The labelled Save button; as wide with its dot as without, so that the
// deck does not shift when the rack becomes modified.
kc::KitButton save_button(const Region& region, bool modified) {
  kc::KitButton b;
  b.label = std::string(pick(chinese(region), texts::kSave));
  b.leading_icon = kSaveIcon;
  b.size = kc::SizeVariant::small;
  b.dot_tone = kWarningTone;
  // The order matters: the width is measured while the dot is still set and kept as the minimum,
  // and only then is the dot taken away for an unmodified rack.
  b.min_width = kc::button_metrics_in(b, region).width;
  if (!modified) b.dot_tone = kc::kNoTone;
  return b;
}

// Has to follow the form that deck_save_voice_button draws, since the left group makes the item
// from this width before it draws the button.
float save_button_width(const Region& region, bool icon_only, bool modified) {
  if (icon_only) {
    return kc::icon_button_metrics(kc::IconButtonSize::small, orvix_kit::theme::current_theme_tokens(region)).width;
  }
  return kc::button_metrics_in(save_button(region, modified), region).width;
}

}  // namespace

// A width exactly at a limit still gets the label: 640 gives a labelled Save with an icon-only
// Peak Guard, 720 gives both labels. Because the comparisons are negated, a NaN width ends up in
// the compact forms.
DeckForms deck_forms(float deck_width) {
  return DeckForms{!(deck_width >= kSaveLabelMinWidth), !(deck_width >= kPeakGuardLabelMinWidth)};
}

float draw_deck_voice_box(Region& region, const ShellViewModel& vm, float available, ActionQueue& actions) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const bool user = vm.voice_origin == application::VoiceOrigin::user;
  VoiceStepperData data;
  data.voices = vm.voice_listing;
  data.current = current_voice_index(vm.voice_listing, vm.voice_name, user);
  data.voice_name = vm.voice_name;
  data.modified = vm.modified;
  data.text = t.text;
  // Sized from the available width, not from the region, because the stepper works out its name
  // box from that same number. If the two differed, the buttons would not fit the frame.
  const rt::Vec2 content{voice_stepper_width(available), kStepButtonSize};
  const Rect frame = paint_frame(region, content, vm.modified ? sc::fade(kAmber, 0.72f) : t.border);
  Region inner = frame_content(region, content);
  // The stepper sizes its name box from the width it is given.
  Region stepper = inner.child("stepper", Rect{inner.rect().min, {inner.rect().min.x + available, inner.rect().max.y}});
  draw_voice_stepper(stepper, data, actions);
  return frame.width();
}

ControlResponse deck_save_voice_button(Region& region, bool icon_only, bool modified, ActionQueue& actions) {
  const bool zh = chinese(region);
  const std::string label(pick(zh, texts::kSave));
  ControlResponse r;
  if (icon_only) {
    kc::IconButton b;
    b.tooltip = label;
    b.icon = kSaveIcon;
    b.badge_tone = modified ? kWarningTone : kc::kNoTone;
    b.size = kc::IconButtonSize::small;
    r = kc::icon_button_show(b, region);
  } else {
    r = kc::button_show(save_button(region, modified), region);
  }
  kc::attach_hover_text(region, r, pick(zh, texts::kSaveTooltip));
  if (r.clicked) application::queue_action(actions, act::OpenSaveVoice{});
  return r;
}

float draw_ab_copy_control(Region& region, std::uint8_t active_slot, ActionQueue& actions) {
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const pi::Catalog catalog = region_catalog(region);
  // A value other than 1 counts as slot A, so data.active is 0 or 1 and matches exactly one slot
  // id.
  const bool b_active = active_slot == 1;
  AbSlotData data;
  data.slots = {AbSlot{"A", pi::catalog_text_owned(catalog, "Switch to Slot A"), 0, kTeal},
                AbSlot{"B", pi::catalog_text_owned(catalog, "Switch to Slot B"), 1, kAmber}};
  data.active = b_active ? 1 : 0;
  // The texts describe a copy from the active slot to the other one. CopySlot itself carries no
  // direction, so they have to agree with how that action is handled.
  data.copy_text = b_active ? "B\u2192A" : "A\u2192B";
  data.copy_tooltip = pi::catalog_text_owned(catalog, b_active ? "Copy Slot B into Slot A" : "Copy Slot A into Slot B");
  data.colours = deck_colours(t);
  data.dark = t.dark;
  const rt::Vec2 content{kAbStripWidth, kAbSlotSize};
  const Rect frame = paint_frame(region, content, t.border);
  Region inner = frame_content(region, content);
  draw_ab_slots(inner, data, actions);
  return frame.width();
}

ControlResponse draw_demo_riff_button(Region& region, const ShellViewModel& vm, ActionQueue& actions) {
  // An error text disables the button even while audio is running, and the same test applies to
  // Stop as to Demo.
  const bool enabled = vm.audio_running && !vm.audio_error_text.has_value();
  const ControlResponse r = kc::add_enabled_button(region, enabled, demo_button(region, vm));
  kc::attach_hover_text(region, r, pick(chinese(region), texts::kDemoTooltip));
  if (r.clicked && r.enabled) application::queue_action(actions, act::ToggleDemoRiff{});
  return r;
}

ControlResponse draw_deck_tuner_button(Region& region, const ShellViewModel& vm, const UiState& ui,
                                       ActionQueue& actions) {
  const pi::Catalog catalog = region_catalog(region);
  sc::TunerButtonView view;
  view.reading.label = pi::catalog_text_owned(catalog, "Tuner");
  // The reading may be absent or hold no note, and then only the label is filled in. With a note,
  // the tone is 1 up to and including 3 cents either way: -2.5 gives 1, 3.4 gives 0.
  if (vm.tuner_reading && vm.tuner_reading->has_note()) {
    const pitch_core::tuner::TunerNote& note = vm.tuner_reading->note;
    view.reading.note = pitch_core::tuner::tuner_note_label(note);
    view.reading.tone = std::fabs(note.cents) <= 3.0f ? 1 : 0;
  }
  view.tooltip = std::string(pick(chinese(region), texts::kTunerTooltip));
  view.width = kTunerWidth;
  view.active = ui.tuner_open;
  view.size = 1;
  view.icon = kTunerIcon;
  const ControlResponse r = sc::tuner_button(region, region.rect().min, view);
  // The action carries the wanted state, the opposite of the one just drawn. ui is read-only here,
  // so the change shows only after the action has been handled.
  if (r.clicked) application::queue_action(actions, act::SetTunerOpen{!ui.tuner_open});
  return r;
}

float draw_deck_left_group(Region& row, const ShellViewModel& vm, const DeckForms& forms, ActionQueue& actions) {
  const float left = row.rect().min.x;
  // Only the frame's side margins come off the row width. A 976-point row leaves 972, and 15
  // percent of that makes a 145.8-point name box.
  const float available = row.rect().width() - 2.0f * kFrameMarginX;
  float x = left;
  Region voice = item(row, "voice-box", x, voice_box_width(available), kStepButtonSize + 2.0f * kFrameMarginY);
  x += draw_deck_voice_box(voice, vm, available, actions) + kLeftSpacing;
  const float save_w = save_button_width(row, forms.save_icon_only, vm.modified);
  Region save = item(row, "save", x, save_w, kItemHeight);
  x += deck_save_voice_button(save, forms.save_icon_only, vm.modified, actions).rect.width() + kLeftSpacing;
  Region divider = item(row, "divider", x, kDividerWidth, kDividerHeight);
  x += kc::vertical_divider_show(divider).rect.width() + kLeftSpacing;
  Region ab = item(row, "ab", x, kAbStripWidth + 2.0f * kFrameMarginX, kAbSlotSize + 2.0f * kFrameMarginY);
  x += draw_ab_copy_control(ab, vm.active_slot, actions);
  return x - left;
}

// Mirrors draw_deck_right_group term by term and has to change with it, otherwise the group misses
// the row's right end. In the standalone program the fixed part is 26 for the dividers, 108 for
// the tuner and 16 for the gaps, 150 in all, plus Demo and the Peak Guard card. Embedded, only the
// card counts.
float deck_right_group_width(const Region& row, const ShellViewModel& vm, const DeckForms& forms) {
  float w = panels::master::peak_guard_card_width(row, forms.peak_guard_icon_only, vm.current_rack.limiter);
  if (!vm.embedded) {
    w += 2.0f * kDividerWidth + kc::button_metrics_in(demo_button(row, vm), row).width + kTunerWidth +
         4.0f * kRightSpacing;
  }
  return w;
}

float draw_deck_right_group(Region& row, const ShellViewModel& vm, const UiState& ui, const DeckForms& forms,
                            ActionQueue& actions) {
  const float left = row.rect().min.x;
  float x = left;
  // When embedded, x is still at the row's left after this block, so the card starts there without
  // a divider or gap.
  if (!vm.embedded) {
    Region divider_a = item(row, "divider-demo", x, kDividerWidth, kDividerHeight);
    x += kc::vertical_divider_show(divider_a).rect.width() + kRightSpacing;
    Region demo = item(row, "demo", x, kc::button_metrics_in(demo_button(row, vm), row).width, kItemHeight);
    x += draw_demo_riff_button(demo, vm, actions).rect.width() + kRightSpacing;
    Region divider_b = item(row, "divider-tuner", x, kDividerWidth, kDividerHeight);
    x += kc::vertical_divider_show(divider_b).rect.width() + kRightSpacing;
    Region tuner = item(row, "tuner", x, kTunerWidth, kItemHeight);
    x += draw_deck_tuner_button(tuner, vm, ui, actions).rect.width() + kRightSpacing;
  }
  const float guard_w = panels::master::peak_guard_card_width(row, forms.peak_guard_icon_only, vm.current_rack.limiter);
  Region guard = item(row, "peak-guard", x, guard_w, kItemHeight);
  x += panels::master::draw_peak_guard_card_closure(guard, vm, ui, forms.peak_guard_icon_only, actions).rect.width();
  return x - left;
}

Rect draw_deck(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  register_deck_texts(region.ctx());
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const float deck_width = region.rect().width();
  // Chosen from the full region width, before the panel's margins are taken off.
  const DeckForms forms = deck_forms(deck_width);
  kc::SidePanel panel;
  panel.side = kc::PanelSide::top;
  panel.id = rt::kit_id("rumble-kiln-deck");
  // Default, minimum and maximum are equal, which leaves the resizable panel one possible height.
  panel.default_size = panel.min_size = panel.max_size = kDeckHeight;
  panel.margin = {12.0f, 12.0f, 0.0f, 0.0f};
  panel.fill = t.surface;
  const kc::SidePanelResponse shown = kc::side_panel_show_resizable(panel, region, [&](Region& content) {
    const Rect r = content.rect();
    // The left group gets the whole content row, not what the right group leaves, because the name
    // box takes its width from the row's.
    Region left = content.child("left", r);
    draw_deck_left_group(left, vm, forms, actions);
    const float right_w = deck_right_group_width(content, vm, forms);
    Region right = content.child("right", Rect{{r.max.x - right_w, r.min.y}, r.max});
    draw_deck_right_group(right, vm, ui, forms, actions);
  });
  // Drawn after the panel so that the panel's fill does not cover the line.
  draw_deck_hairline(region, shown.rect, sc::fade(t.border, 0.8f));
  return shown.rest;
}

}  // namespace rumble_kiln::views::shell::deck
