/*
 * Lays out an about dialog inside a bare sheet: centred badge, name, version chip, paragraphs and
 * copy button, then an info callout, an optional closing note and a footer of links and buttons.
 * show_about_sheet passes two callbacks to dialog_sheet_show; they write into its local flags,
 * which are folded into one code after the sheet returns. Positions are worked out by hand from
 * the region's rectangle, and the parts report their heights so that the next one can be placed
 * below. Code that changes a gap must therefore change the reported height with it.
 */
#include <algorithm>
#include <cmath>

#include "orvix-kit/components/about_dialog.hpp"
#include "orvix-kit/components/callout.hpp"
#include "orvix-kit/components/copy_feedback.hpp"
#include "orvix-kit/components/decision_dialog_rules.hpp"
#include "orvix-kit/components/overlay_controls.hpp"
#include "orvix-kit/dialogs/motion/effects.hpp"
#include "orvix-kit/dialogs/surface/sheet.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {
namespace {

using primitives::Colour;
using runtime::KitId;
using runtime::Rect;
using runtime::Region;
using runtime::Vec2;

// A footer link: an 11-point label that opens the address when clicked.
float footer_link(Region& region, std::string_view salt, Vec2 at, std::string_view label, std::string_view url,
                  KitId id_base, const theme::ThemeTokens& t) {
  runtime::KitContext& ctx = region.ctx();
  // The salt keeps links under one footer id apart, so two links with the same salt would share
  // hover and click state.
  const KitId id = runtime::kit_id(id_base, salt);
  const Vec2 size = overlay_text_size(ctx, label, 11.0f);
  // The clickable box is at least 18 high even when the text is lower; the label is then centred
  // in it vertically.
  const Rect r = runtime::rect_from_size(at, {size.x, std::max(size.y, 18.0f)});
  Region place(ctx, id, r, region.style_ptr(), &region);
  const ControlResponse resp = control_interact(place, id, r, kSenseClick | kSenseFocusable);
  describe_control(ctx, resp, runtime::A11yRole::link, label);
  if (resp.hovered) ctx.set_cursor_icon(runtime::CursorIcon::pointing_hand);
  // Keyboard focus drives the same fade as the pointer, so a focused link shows the hover colour
  // and the underline too.
  const float h = dialogs::motion::dialog_hover_value(ctx, id, resp.hovered || resp.has_focus);
  const Colour c = primitives::colour_lerp(t.muted, t.accent_strong, h);
  overlay_text(region, {r.min.x, r.centre().y - size.y * 0.5f}, label, 11.0f, c);
  if (h > 0.05f) {
    // The underline fades in with h and peaks at 175/255, about 0.69 of the label colour. Below
    // the 0.05 threshold it is skipped.
    region.painter().line_segment(
        {r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f},
        runtime::Stroke{1.0f, primitives::colour_scaled(c, std::clamp(std::round(h * 175.0f), 0.0f, 255.0f) / 255.0f)});
  }
  if (resp.clicked) ctx.open_url(std::string(url), true);
  // Takes the Space or Enter press that caused a click out of the input queue, so that the same
  // press cannot also act elsewhere.
  widget_activated(place, resp);
  // Only the label width is returned; the caller adds its own spacing before the next item.
  return size.x;
}

}  // namespace

// Works downwards with a running y and returns whether the copy button reported a copy. The used
// height goes out through height, which may be null.
bool about_dialog_show(Region& region, const AboutInfo& info, const i18n::DialogTexts& texts, float* height,
                       const AboutBodyOptions& options) {
  runtime::KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::current_theme_tokens(region);
  const Rect area = region.rect();
  const float cx = area.centre().x;
  const float avail = area.width();
  float y = area.min.y + 6.0f;
  overlay_badge(region, "badge", {cx - 33.0f, y}, options.badge_icon, 1, 66.0f);
  y += 66.0f + 14.0f;
  const Vec2 ns = overlay_text_size(ctx, info.product_name, 22.0f, 0.0f, OverlayFace::strong);
  overlay_text(region, {cx - ns.x * 0.5f, y}, info.product_name, 22.0f, t.text, 0.0f, OverlayFace::strong);
  y += ns.y + 8.0f;
  const std::string v = i18n::template_fill_placeholder("v{}", "", info.version);
  const std::string platform = options.platform_line ? std::string(*options.platform_line) : platform_text();
  const float w1 = overlay_text_size(ctx, v, 11.0f).x;
  const float w2 = overlay_text_size(ctx, platform, 11.5f).x;
  // Leaves 8 on both sides of the version text with a floor of 28, so text 10 wide gets a chip of
  // 28, not 26.
  const float chip_w = std::max(w1 + 16.0f, 28.0f);
  // Centres chip, gap and platform text as one group and snaps the result to 1/32. With avail 300,
  // chip_w 40 and w2 100.3, the raw 75.85 becomes 75.84375. A group wider than the area gives 0
  // and starts at the left edge.
  const float indent = std::round(std::max((avail - (chip_w + 8.0f + w2)) / 2.0f, 0.0f) * 32.0f) / 32.0f;
  const Rect chip = runtime::rect_from_size({area.min.x + indent, y}, {chip_w, 22.0f});
  const runtime::KitPainter p = region.painter();
  p.fill_rect(chip, runtime::CornerRadiusF{5, 5, 5, 5},
              primitives::colour_lerp(t.surface, t.accent_strong, t.dark ? 0.15f : 0.09f));
  p.stroke_rect(chip, runtime::CornerRadiusF{5, 5, 5, 5},
                runtime::Stroke{1.0f, primitives::colour_scaled(t.accent_strong, (t.dark ? 62.0f : 46.0f) / 255.0f)},
                runtime::StrokeKind::inside);
  overlay_text(region, {chip.min.x + 8.0f, chip.centre().y - 5.5f}, v, 11.0f, t.text);
  overlay_text(region, {chip.max.x + 8.0f, chip.centre().y - 5.75f}, platform, 11.5f, t.muted);
  y = chip.max.y;
  // Keeps 12 free on both sides but does not wrap tighter than 180: avail 400 gives 376, avail 190
  // gives 180.
  const float wrap = std::max(avail - 24.0f, 180.0f);
  // Reads y by reference at the time of the call, so the gap above must be added first. It returns
  // the height without moving y. Measuring and drawing have to use the same wrap, or the centring
  // would be off.
  const auto centred_paragraph = [&](std::string_view text, float size, Colour colour) {
    const Vec2 s = overlay_text_size(ctx, text, size, wrap);
    return overlay_text(region, {cx - s.x * 0.5f, y}, text, size, colour, wrap).y;
  };
  if (!info.summary.empty()) {
    y += 10.0f;
    y += centred_paragraph(info.summary, 12.5f, t.muted);
  }
  if (info.description) {
    y += 8.0f;
    y += centred_paragraph(*info.description, 12.0f, primitives::colour_lerp(t.text, t.muted, 0.22f));
  }
  y += 12.0f;
  const KitId copy_id = runtime::kit_id(info.id, "copy-info");
  const float bw = copy_button_width(region, copy_id, texts, texts[19]);
  Region button = region.child("copy", Rect{{cx - bw * 0.5f, y}, {cx + bw * 0.5f, y + 40.0f}});
  const bool copied = copy_button_with_feedback(button, copy_id, texts, texts[19], build_info_line(info, texts));
  const float button_h = button_size(SizeVariant::small, t).height;
  // The height ends at the small button's lower edge, 24 below y, and not at the end of the
  // 40-high region made for the button.
  if (height != nullptr) *height = y + button_h - area.min.y;
  return copied;
}

// Returns the footer's height. action is written only when a button is clicked, so the caller must
// set it to a neutral value first.
float about_footer_show(Region& region, const AboutFooter& footer, const i18n::DialogTexts& texts,
                        std::uint8_t& action) {
  runtime::KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::current_theme_tokens(region);
  const Rect area = region.rect();
  // An empty texts[22] counts as width 0, matching the test below that leaves out that link and
  // its dot. Both tests must stay alike for the stacking choice to fit what is drawn.
  const FooterWidths w{texts[22].empty() ? 0.0f : overlay_text_size(ctx, texts[22], 11.0f).x,
                       overlay_text_size(ctx, texts[23], 11.0f).x, overlay_text_size(ctx, texts[20], 12.0f).x,
                       overlay_text_size(ctx, texts[21], 12.0f).x};
  const bool stacked = about_footer_stacked(area.width(), w, footer.show_notices, footer.show_shortcuts);
  const float button_h = button_size(SizeVariant::small, t).height;
  const bool buttons = footer.show_notices || footer.show_shortcuts;
  // Stacked links start 24 + 6 = 30 below the top. In one row the 18-high links are centred on the
  // 24-high buttons, an offset of 3, or 0 without buttons.
  const float links_y =
      stacked ? area.min.y + button_h + 6.0f : area.min.y + (buttons ? (button_h - 18.0f) * 0.5f : 0.0f);
  float x = area.min.x;
  if (!texts[22].empty()) {
    x += footer_link(region, "link-web", {x, links_y}, texts[22], product_page_url(footer.product_key), footer.id, t) +
         6.0f;
    x += overlay_text(region, {x, links_y + 2.0f}, "\u00b7", 11.0f, t.muted).x + 6.0f;
  }
  footer_link(region, "link-priv", {x, links_y}, texts[23], kMakerPrivacyUrl, footer.id, t);
  const KitButton notices = overlay_kit_button(texts[20], ButtonVariant::quiet, SizeVariant::small, 54);
  const KitButton shortcuts = overlay_kit_button(texts[21], ButtonVariant::quiet, SizeVariant::small, 205);
  Region buttons_region(ctx, footer.id, area, region.style_ptr(), &region);
  if (stacked) {
    float bx = area.min.x;
    if (footer.show_shortcuts) {
      if (overlay_button(buttons_region, "shortcuts", {bx, area.min.y}, shortcuts).clicked) {
        action = static_cast<std::uint8_t>(FooterAction::shortcuts);
      }
      bx += overlay_button_width(region, shortcuts) + 6.0f;
    }
    if (footer.show_notices && overlay_button(buttons_region, "notices", {bx, area.min.y}, notices).clicked) {
      action = static_cast<std::uint8_t>(FooterAction::notices);
    }
    return button_h + 6.0f + 18.0f;
  }
  // The one-row layout works inwards from the right edge, so notices comes first here, while the
  // stacked layout starts with shortcuts at the left.
  float right = area.max.x;
  if (footer.show_notices && overlay_button_from_right(buttons_region, "notices", right, area.min.y, notices).clicked) {
    action = static_cast<std::uint8_t>(FooterAction::notices);
  }
  right -= 6.0f;
  if (footer.show_shortcuts &&
      overlay_button_from_right(buttons_region, "shortcuts", right, area.min.y, shortcuts).clicked) {
    action = static_cast<std::uint8_t>(FooterAction::shortcuts);
  }
  return buttons ? std::max(button_h, 18.0f) : 18.0f;
}

// Routes the code through defer_decision under the row's id. Callers must use the value returned
// here, not the one they passed in.
std::uint8_t decision_focus_track(runtime::KitContext& ctx, runtime::KitId row, std::uint8_t flag,
                                  std::uint8_t decision) {
  (void)flag;
  return defer_decision(ctx, row, decision);
}

std::uint8_t show_about_sheet(const AboutSheetSpec& desc, Region& region) {
  runtime::KitContext& ctx = region.ctx();
  const auto language = ctx.memory().load_or<std::uint8_t>(runtime::keys::kLanguageActive, 0);
  const i18n::DialogTexts& texts = i18n::dialog_texts(static_cast<i18n::CatalogLanguage>(language));
  dialogs::surface::DialogSheet sheet;
  sheet.chrome = dialogs::surface::SheetBare{1, true};
  sheet.id = desc.id;
  sheet.close_label = texts[0];
  sheet.width = about_sheet_width(desc.width);
  // These three hold "nothing happened" until a callback overwrites them. They are captured by
  // reference, so they may be read only after dialog_sheet_show has returned.
  bool copied = false;
  bool folder = false;
  std::uint8_t footer_action = 0;
  const dialogs::surface::SheetContent body = [&](Region& r) {
    float h = 0.0f;
    copied = about_dialog_show(
        r, desc.info, texts, &h,
        AboutBodyOptions{desc.badge_icon,
                         desc.platform_line ? std::optional<std::string_view>(*desc.platform_line) : std::nullopt});
    // The callout gets all the room down to the region's bottom and reports what it really used
    // through box_h.
    Region box = r.child("info", Rect{{r.rect().min.x, r.rect().min.y + h + 14.0f}, {r.rect().max.x, r.rect().max.y}});
    float box_h = 0.0f;
    folder = info_callout_paint(box, desc.info, texts, &box_h);
    // An empty callout must not leave a gap behind: with h 200, a box_h of 60 gives 274, but a
    // box_h of 0 gives 200.
    const float used = h + (box_h > 0.0f ? 14.0f + box_h : 0.0f);
    if (!desc.closing_note) return used;
    const Rect area = r.rect();
    const ThemeTokens t = theme::current_theme_tokens(r);
    // With used at 274, the rule lies 288 below the top and the note starts at 301. The half-unit
    // offset centres the 1-wide stroke in its row.
    float y = area.min.y + used + 14.0f;
    r.painter().line_segment({area.min.x, y + 0.5f}, {area.max.x, y + 0.5f}, runtime::Stroke{1.0f, t.border});
    y += 1.0f + 12.0f;
    const Vec2 note = overlay_text(r, {area.min.x, y}, *desc.closing_note, 11.5f, t.muted, area.width());
    return y + note.y - area.min.y;
  };
  const dialogs::surface::SheetContent footer = [&](Region& r) {
    // options packs two switches: a non-zero low byte sets the first, any bit above it the second.
    // 0x0100 thus gives false, then true.
    const AboutFooter f{desc.product_key, desc.id, (desc.options & 0xff) != 0, (desc.options >> 8) != 0};
    return about_footer_show(r, f, texts, footer_action);
  };
  const auto shown = dialogs::surface::dialog_sheet_show(sheet, region, body, &footer);
  return decision_focus_track(ctx, runtime::kit_id(desc.id, "decision"), 0,
                              about_sheet_code(copied, folder, footer_action, shown.close_requested));
}

}  // namespace orvix_kit::components
