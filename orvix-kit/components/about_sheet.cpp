#include <algorithm>
#include <cmath>

#include "orvix-kit/components/about_dialog.hpp"
#include "orvix-kit/components/callout.hpp"
#include "orvix-kit/components/copy_feedback.hpp"
#include "orvix-kit/components/decision_dialog_rules.hpp"
#include "orvix-kit/components/overlay_stand_ins.hpp"
#include "orvix-kit/dialogs/motion/effects.hpp"
#include "orvix-kit/dialogs/surface/sheet.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {
namespace {

using primitives::Colour;
using runtime::Rect;
using runtime::Region;
using runtime::Vec2;

// A footer link: an 11-point label that opens the address when clicked.
float footer_link(Region& region, runtime::KitId id, Vec2 at, std::string_view label, std::string_view url,
                  const theme::ThemeTokens& t) {
  runtime::KitContext& ctx = region.ctx();
  const Vec2 size = stand_in_text_size(label, 11.0f);
  const Rect r = runtime::rect_from_size(at, {size.x, std::max(size.y, 18.0f)});
  const std::optional<Vec2> pointer = ctx.input().pointer;
  const bool hovered = pointer && r.contains(*pointer);
  if (hovered) ctx.set_cursor_icon(runtime::CursorIcon::pointing_hand);
  const float h = dialogs::motion::dialog_hover_value(ctx, id, hovered || ctx.focused_id() == id);
  const Colour c = primitives::colour_lerp(t.muted, t.accent_strong, h);
  stand_in_text(region, {r.min.x, r.centre().y - size.y * 0.5f}, label, 11.0f, c);
  if (h > 0.05f) {
    region.painter().line_segment({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f},
                                  runtime::Stroke{1.0f, primitives::colour_scaled(c, std::clamp(std::round(h * 175.0f), 0.0f, 255.0f) / 255.0f)});
  }
  if (stand_in_clicked(region, id, r, true)) ctx.open_url(std::string(url));
  return size.x;
}

}  // namespace

bool about_dialog_show(Region& region, const AboutInfo& info, const i18n::DialogTexts& texts, float* height) {
  const theme::ThemeTokens t = theme::current_theme_tokens(region);
  const Rect area = region.rect();
  const float cx = area.centre().x;
  const float avail = area.width();
  const runtime::KitPainter p = region.painter();
  float y = area.min.y + 6.0f;
  const Rect badge = runtime::rect_from_size({cx - 33.0f, y}, {66.0f, 66.0f});
  p.fill_rect(badge, runtime::CornerRadiusF{18, 18, 18, 18}, primitives::colour_lerp(t.raised, t.accent_strong, 0.18f));
  y = badge.max.y + 14.0f;
  const Vec2 ns = stand_in_text_size(info.product_name, 22.0f);
  stand_in_text(region, {cx - ns.x * 0.5f, y}, info.product_name, 22.0f, t.text);
  y += ns.y + 8.0f;
  const std::string v = i18n::template_fill_placeholder("v{}", "", info.version);
  const std::string platform = platform_text();
  const float w1 = stand_in_text_size(v, 11.0f).x;
  const float w2 = stand_in_text_size(platform, 11.5f).x;
  const float chip_w = std::max(w1 + 16.0f, 28.0f);
  const float indent = std::round(std::max((avail - (chip_w + 8.0f + w2)) / 2.0f, 0.0f) * 32.0f) / 32.0f;
  const Rect chip = runtime::rect_from_size({area.min.x + indent, y}, {chip_w, 22.0f});
  p.fill_rect(chip, runtime::CornerRadiusF{5, 5, 5, 5}, primitives::colour_lerp(t.surface, t.accent_strong, t.dark ? 0.15f : 0.09f));
  p.stroke_rect(chip, runtime::CornerRadiusF{5, 5, 5, 5},
                runtime::Stroke{1.0f, primitives::colour_scaled(t.accent_strong, (t.dark ? 62.0f : 46.0f) / 255.0f)},
                runtime::StrokeKind::inside);
  stand_in_text(region, {chip.min.x + 8.0f, chip.centre().y - 5.5f}, v, 11.0f, t.text);
  stand_in_text(region, {chip.max.x + 8.0f, chip.centre().y - 5.75f}, platform, 11.5f, t.muted);
  y = chip.max.y;
  const float wrap = std::max(avail - 24.0f, 180.0f);
  if (!info.summary.empty()) {
    const Vec2 s = stand_in_text_size(info.summary, 12.5f, wrap);
    y += 10.0f + stand_in_text(region, {cx - s.x * 0.5f, y + 10.0f}, info.summary, 12.5f, t.muted, wrap).y;
  }
  if (info.description) {
    const Vec2 s = stand_in_text_size(*info.description, 12.0f, wrap);
    y += 8.0f + stand_in_text(region, {cx - s.x * 0.5f, y + 8.0f}, *info.description, 12.0f,
                              primitives::colour_lerp(t.text, t.muted, 0.22f), wrap).y;
  }
  y += 12.0f;
  const StandInButton probe{texts[19], StandInVariant::quiet};
  const float bw = stand_in_button_width(probe);
  const Rect button = runtime::rect_from_size({cx - bw * 0.5f, y}, {bw, 28.0f});
  const bool copied = copy_button_with_feedback(region, runtime::kit_id(info.id, "copy-info"), button, texts, texts[19],
                                                build_info_line(info, texts));
  if (height != nullptr) *height = button.max.y - area.min.y;
  return copied;
}

float about_footer_show(Region& region, const AboutFooter& footer, const i18n::DialogTexts& texts, std::uint8_t& action) {
  const theme::ThemeTokens t = theme::current_theme_tokens(region);
  const Rect area = region.rect();
  const FooterWidths w{texts[22].empty() ? 0.0f : stand_in_text_size(texts[22], 11.0f).x,
                       stand_in_text_size(texts[23], 11.0f).x, stand_in_text_size(texts[20], 12.0f).x,
                       stand_in_text_size(texts[21], 12.0f).x};
  const bool stacked = about_footer_stacked(area.width(), w, footer.show_notices, footer.show_shortcuts);
  const float links_y = stacked ? area.min.y + 26.0f + 6.0f : area.min.y + 5.0f;
  float x = area.min.x;
  if (!texts[22].empty()) {
    x += footer_link(region, runtime::kit_id(footer.id, "link-web"), {x, links_y}, texts[22],
                     product_page_url(footer.product_key), t) + 6.0f;
    x += stand_in_text(region, {x, links_y + 2.0f}, "\u00b7", 11.0f, t.muted).x + 6.0f;
  }
  footer_link(region, runtime::kit_id(footer.id, "link-priv"), {x, links_y}, texts[23], kMakerPrivacyUrl, t);
  const auto button = [&](std::string_view label, const char* salt, FooterAction code, Rect r) {
    if (stand_in_button_show(region, runtime::kit_id(footer.id, salt), r, {label, StandInVariant::quiet, true, false, 26.0f})) {
      action = static_cast<std::uint8_t>(code);
    }
  };
  const float nw = w.notices + 40.0f;
  const float sw = w.shortcuts + 40.0f;
  if (stacked) {
    float bx = area.min.x;
    if (footer.show_shortcuts) {
      button(texts[21], "shortcuts", FooterAction::shortcuts, runtime::rect_from_size({bx, area.min.y}, {sw, 26.0f}));
      bx += sw + 6.0f;
    }
    if (footer.show_notices) button(texts[20], "notices", FooterAction::notices, runtime::rect_from_size({bx, area.min.y}, {nw, 26.0f}));
    return 26.0f + 6.0f + 18.0f;
  }
  float right = area.max.x;
  if (footer.show_notices) {
    button(texts[20], "notices", FooterAction::notices, {{right - nw, area.min.y}, {right, area.min.y + 26.0f}});
    right -= nw + 6.0f;
  }
  if (footer.show_shortcuts) button(texts[21], "shortcuts", FooterAction::shortcuts, {{right - sw, area.min.y}, {right, area.min.y + 26.0f}});
  return footer.show_notices || footer.show_shortcuts ? 28.0f : 18.0f;
}

std::uint8_t decision_focus_track(runtime::KitContext& ctx, runtime::KitId row, std::uint8_t flag, std::uint8_t decision) {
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
  bool copied = false;
  bool folder = false;
  std::uint8_t footer_action = 0;
  const dialogs::surface::SheetContent body = [&](Region& r) {
    float h = 0.0f;
    copied = about_dialog_show(r, desc.info, texts, &h);
    Region box = r.child("info", Rect{{r.rect().min.x, r.rect().min.y + h + 14.0f}, {r.rect().max.x, r.rect().max.y}});
    float box_h = 0.0f;
    folder = info_callout_paint(box, desc.info, texts, &box_h);
    return h + (box_h > 0.0f ? 14.0f + box_h : 0.0f);
  };
  const dialogs::surface::SheetContent footer = [&](Region& r) {
    const AboutFooter f{desc.product_key, desc.id, (desc.options & 0xff) != 0, (desc.options >> 8) != 0};
    return about_footer_show(r, f, texts, footer_action);
  };
  const auto shown = dialogs::surface::dialog_sheet_show(sheet, region, body, &footer);
  return decision_focus_track(ctx, runtime::kit_id(desc.id, "decision"), 0,
                              about_sheet_code(copied, folder, footer_action, shown.close_requested));
}

}  // namespace orvix_kit::components
