/*
 * Draws menu rows and separators, and measures rows of titles. menu_entry_add measures the label
 * and hint, takes a row from the enclosing menu frame, senses input on it and then paints fill,
 * focus ring, icon, label and hint. Registration and input come before the visibility test, so a
 * row out of view still takes part in keyboard navigation. A disabled item goes through
 * add_enabled_menu_item, which calls back with a disabled child region.
 */
#include "orvix-kit/menu/menu_item.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "orvix-kit/components/shortcut_hint.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/menu/menu_frame.hpp"
#include "orvix-kit/menu/menu_text.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::menu {

using primitives::Colour;
using runtime::FontFamily;

namespace {

constexpr float kLabelSize = 13.0f;
constexpr float kHintSize = 12.0f;
constexpr Colour kAttentionFill = primitives::rgb(0xf59e0b);
constexpr Colour kAttentionDark = primitives::rgb(0xfb923c);
constexpr Colour kAttentionLight = primitives::rgb(0xc2410c);

}  // namespace

MenuEntry menu_entry_new(std::string label) {
  MenuEntry item;
  item.label = std::move(label);
  return item;
}

float menu_item_natural_width(float label_width, float hint_width) {
  // Widths of 100 and 40 give 204; a label of 80 without a hint gives 144, which is raised to 200.
  return std::max(label_width + hint_width + 64.0f, kMenuItemMinWidth);
}

ControlResponse menu_entry_add(const MenuEntry& item, Region& region) {
  // The two functions call each other. The second time round the region is the disabled child, so
  // this test fails and the row is drawn.
  if (!item.enabled && components::region_enabled(region)) return add_enabled_menu_item(region, false, item);
  KitContext& ctx = region.ctx();
  const theme::ThemeTokens t = theme::current_theme_tokens(region);
  const bool enabled = components::region_enabled(region);
  const std::string hint = item.shortcut ? components::format_shortcut_hint(ctx, *item.shortcut) : std::string();
  // Asked for ahead of the visibility test, so the glyphs of a row that is out of view are
  // requested too.
  menu_text_require(ctx, item.label);
  menu_text_require(ctx, hint);
  const float label_w = menu_text_width(ctx, FontFamily::proportional, kLabelSize, item.label);
  const float hint_w = hint.empty() ? 0.0f : menu_text_width(ctx, FontFamily::proportional, kHintSize, hint);
  // Has to come before control_interact, which needs the id and the rectangle. A disabled row is
  // registered as well, with a flag that makes menu_nav_pick_item pass over it.
  const MenuRow row = menu_row_take(region, "orvix-menu-item", menu_item_natural_width(label_w, hint_w), enabled);
  ControlResponse resp =
      components::control_interact(region, row.id, row.rect, components::kSenseClick | components::kSenseFocusable);
  // Follows the pointer only; a row that merely has keyboard focus does not become the hovered
  // row.
  if (row.frame != nullptr && resp.hovered) row.frame->hovered_row = row.id;
  // An unchecked row is described as having no checked state at all, not as being unchecked.
  components::describe_control(ctx, resp, runtime::A11yRole::button, item.label,
                               item.checked ? std::optional<bool>(true) : std::nullopt);

  const runtime::KitPainter p = region.painter();
  const Rect r = row.rect;
  const bool focused = components::shows_focus(ctx, resp);
  if (components::rect_visible(p, r)) {
    // Keyboard focus lights the row just as hovering does, and h scales the strength of the fill
    // during the transition.
    const float h = components::control_transition(ctx, row.id, "hover", t, 0.1f,
                                                   enabled && (resp.hovered || focused) ? 1.0f : 0.0f);
    if (h > 0.0f) {
      const Rect fill_rect{{r.min.x + 4.0f, r.min.y + 1.0f}, {r.max.x - 4.0f, r.max.y - 1.0f}};
      Colour fill;
      if (item.highlight) {
        // At h = 0.5 the alpha is 17. The clamp keeps the value within a byte, since converting a
        // float outside that range is undefined.
        const auto a = static_cast<std::uint8_t>(std::trunc(std::min(std::max(34.0f * h, 0.0f), 255.0f)));
        fill = primitives::premultiply(kAttentionFill.r, kAttentionFill.g, kAttentionFill.b, a);
      } else {
        fill = primitives::colour_scaled(t.accent_tint, h);
      }
      p.fill_rect(fill_rect, runtime::CornerRadiusF{6.0f, 6.0f, 6.0f, 6.0f}, fill);
    }
    if (focused) {
      p.stroke_rect({{r.min.x + 0.5f, r.min.y + 0.5f}, {r.max.x - 0.5f, r.max.y - 0.5f}},
                    runtime::CornerRadiusF{4.0f, 4.0f, 4.0f, 4.0f}, runtime::Stroke{1.0f, t.accent},
                    runtime::StrokeKind::centred);
    }
    Colour c = t.text;
    Colour hint_colour = t.muted;
    // The order sets the precedence: disabled, then danger, then highlight. The fill above looks
    // at highlight alone, so a row with both flags has a danger label on an amber fill.
    if (!enabled) {
      c = primitives::colour_scaled(t.muted, 0.5f);
      hint_colour = c;
    } else if (item.danger) {
      c = t.danger;
    } else if (item.highlight) {
      c = t.dark ? kAttentionDark : kAttentionLight;
    }
    const float cy = (r.min.y + r.max.y) * 0.5f;
    const icons::IconId icon = item.checked ? kCheckIcon : item.icon;
    // The icon box is 16 wide and centred 15 from the left edge, so it spans 7 to 23 and leaves 7
    // before the label at 30.
    icons::paint_icon(icon, p, {{r.min.x + 15.0f - 8.0f, cy - 8.0f}, {r.min.x + 15.0f + 8.0f, cy + 8.0f}}, c);
    menu_text_paint(ctx, p, FontFamily::proportional, kLabelSize, {r.min.x + 30.0f, cy - kLabelSize * 0.5f}, c,
                    item.label);
    if (!hint.empty()) {
      // hint_w was measured with this same family and size, which is what puts the end of the hint
      // 9 from the right edge. Change them together.
      menu_text_paint(ctx, p, FontFamily::proportional, kHintSize, {r.max.x - 9.0f - hint_w, cy - kHintSize * 0.5f},
                      hint_colour, hint);
    }
  }
  // Stays outside the visibility test so that activating a row that was not painted is still
  // reported.
  components::widget_activated(region, resp);
  return resp;
}

ControlResponse add_enabled_menu_item(Region& region, bool enabled, const MenuEntry& item) {
  if (!enabled && components::region_enabled(region)) {
    Region disabled = components::region_disabled_child(region, "orvix-disabled-menu-item");
    return menu_entry_add(item, disabled);
  }
  return menu_entry_add(item, region);
}

void menu_separator_show(Region& region) {
  constexpr float kRuleHeight = 7.0f;
  MenuFrame* frame = menu_frame_of(region);
  Rect r;
  if (frame != nullptr && frame->kind == MenuFrameKind::menu) {
    r = frame->take_gap(kRuleHeight);
  } else {
    r = components::allocate_in(region, {region.rect().width(), kRuleHeight});
  }
  const theme::ThemeTokens t = theme::current_theme_tokens(region);
  // Centres the line on half a unit so that a stroke of 1 fills one pixel row at a scale of 1. A
  // gap from 58 to 65 has its middle at 61.5, giving y = 61.5 and a line from 61 to 62.
  const float y = std::floor((r.min.y + r.max.y) * 0.5f) + 0.5f;
  region.painter().line_segment({r.min.x + 8.0f, y}, {r.max.x - 8.0f, y}, runtime::Stroke{1.0f, t.border});
}

namespace {
struct MenuPopupMode {
  std::uint8_t mode = 0;
};
}  // namespace

MenuTitlePopup menu_popup_for_title(KitContext& ctx, const ControlResponse& title, KitId popup, std::uint8_t state) {
  const KitId key = runtime::kit_id(popup, "orvix-menu-popup-mode");
  const bool open = menu_popup_is_open(ctx, popup);
  // A click that did not come from the pointer counts as keyboard activation.
  const bool keyboard = title.clicked && !title.clicked_by_pointer;
  bool register_popup = false;
  if (keyboard) {
    register_popup = true;
    state = 2;
  } else if (title.clicked_by_pointer) {
    // The kit senses clicks of the primary button only.
    register_popup = true;
    state = 2;
  } else {
    // Without a click the mode record is written again only while the popup is open, and state
    // goes back unchanged.
    register_popup = open;
  }
  if (register_popup) ctx.memory().store(key, MenuPopupMode{2});
  return {title, state};
}

float measure_label_row_width(const KitContext& ctx, std::span<const std::string_view> texts) {
  // Without this return, the gap term below would be -1 for an empty list.
  if (texts.empty()) return 0.0f;
  float sum = 0.0f;
  for (std::string_view text : texts) sum += menu_text_width(ctx, menu_button_family(ctx), 14.0f, text);
  const auto n = static_cast<float>(texts.size());
  // Three texts of 40 give 120 + 42 + 2 = 164.
  return sum + 14.0f * n + (n - 1.0f);
}

}  // namespace orvix_kit::menu
