/*
 * Gives the shell's dialogs a fixed-width child column and an icon button, and passes back what
 * the content or the kit returns.
 */
#include "rumble-kiln/views/shell/layers.hpp"

#include <algorithm>

#include "orvix-kit/components/button.hpp"

namespace rumble_kiln::views::shell {

namespace kc = orvix_kit::components;

float draw_fixed_width_column(Region& region, std::string_view salt, float width, const ColumnContent& content) {
  const Rect r = region.rect();
  const float w = std::max(width, 0.0f);
  Region column = region.child(salt, Rect{r.min, {r.min.x + w, std::max(r.max.y, r.min.y)}});
  // Calling an empty std::function would throw, so missing content counts as height 0.
  return content ? content(column) : 0.0f;
}

kc::ControlResponse save_bar_button(Region& region, std::string_view label, bool enabled) {
  kc::KitButton b;
  b.label = std::string(label);
  b.leading_icon = kSaveBarButtonIcon;
  return kc::add_enabled_button(region, enabled, b);
}

}  // namespace rumble_kiln::views::shell
