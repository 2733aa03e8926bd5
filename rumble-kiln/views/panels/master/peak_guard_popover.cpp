/*
 * Lays out the popover body as a stack of bands under a running y, from the switch down to the
 * slider grid. draw_peak_guard_popover works on its own copy of the data, so a mode chosen in this
 * frame already shapes the line and the readouts below it. The value cells, held row and action
 * queue are reached through pointers and stay the caller's, so catalog, values, held, ids and
 * actions must all be set before the call.
 */
#include "rumble-kiln/views/panels/master/peak_guard_popover.hpp"

#include <algorithm>
#include <string>

#include "orvix-kit/components/segmented_control.hpp"
#include "orvix-kit/components/toggle_switch.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln/views/rack/value_slider.hpp"

namespace rumble_kiln::views::panels::master {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace pi = orvix_studio_kit::i18n;
namespace act = application::action;

namespace {

constexpr float kLineTextSize = 11.5f;
constexpr float kItemGap = 8.0f;

}  // namespace

float peak_guard_body_width(float available_width) { return std::max(available_width - 24.0f, 80.0f); }

float draw_peak_guard_grid_row(Region& region, const PeakGuardPopoverData& data, std::size_t row, float top,
                               float width) {
  // Two columns share the width left after the gap: 278 gives cells of 135, the second starting
  // 143 from the left. The floor of 1 keeps a cell from turning negative.
  const float cell = std::max((width - kGuardGridGap) * 0.5f, 1.0f);
  const float left = region.rect().min.x;
  for (std::size_t column = 0; column < 2; ++column) {
    const std::size_t index = row * 2 + column;
    const float x = left + static_cast<float>(column) * (cell + kGuardGridGap);
    // The sliders all use the same id text, so the numeric scope, 0 to 3 across the grid, is what
    // keeps their drags apart.
    Region scope(region.ctx(), rt::kit_id(region.id(), static_cast<std::uint64_t>(index)),
                 rt::Rect{{x, top}, {x + cell, top + rack::kValueSliderHeight}}, region.style_ptr(), &region);
    draw_guard_control_row(scope, index, data.labels[index], (*data.values)[index], data.latency.mode, *data.held,
                           *data.ids, *data.actions);
  }
  return rack::kValueSliderHeight;
}

float draw_peak_guard_popover(Region& region, const PeakGuardPopoverData& data_in) {
  PeakGuardPopoverData data = data_in;
  const orvix_kit::theme::ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const pi::Catalog& catalog = *data.catalog;
  const float w = peak_guard_body_width(data.available_width);
  const float left = region.rect().min.x;
  const float top = region.rect().min.y;
  float y = top;
  // Captures y by reference, so each band must be made before y moves past it.
  const auto band = [&](std::string_view salt, float height) {
    return region.child(salt, rt::Rect{{left, y}, {left + w, y + height}});
  };

  // The limiter switch.
  bool on = data.limiter_on;
  kc::KitToggle toggle;
  toggle.label = std::string(data.switch_label);
  toggle.checked = &on;
  toggle.size = kc::SizeVariant::small;
  const float toggle_h = kc::toggle_size(toggle.size, t).height;
  Region toggle_band = band("limiter", toggle_h);
  // The toggle flips the local copy through its pointer, so on already holds the new state when it
  // is queued.
  if (kc::toggle_switch(toggle, toggle_band).changed) application::queue_action(*data.actions, act::SetLimiter{on});
  y += toggle_h + kItemGap;

  // The guard mode; the line below follows a change at once.
  std::size_t mode = data.latency.mode == 1 ? 1 : 0;
  kc::SegmentedControl segmented;
  segmented.width = w;
  segmented.id_salt = rt::kit_id(rt::kit_id("rack-peak-guard"), "mode");
  segmented.size = kc::SizeVariant::small;
  const std::array<kc::Segment, 2> segments{kc::Segment{pi::catalog_text_owned(catalog, "Live monitoring")},
                                            kc::Segment{pi::catalog_text_owned(catalog, "True peak")}};
  const float segmented_h = kc::segment_size(segmented.size, t).height;
  Region mode_band = band("mode", segmented_h);
  if (kc::segmented_control_show(segmented, mode_band, mode, segments).changed) {
    application::queue_action(*data.actions, act::SetGuardMode{static_cast<std::uint8_t>(mode)});
  }
  // Updates only the copy. In a plug-in whose host still reports 0, choosing true peak makes the
  // next line read as awaiting the host, because 384 is now expected.
  data.latency.mode = static_cast<std::uint8_t>(mode);
  y += segmented_h + kItemGap;

  // The line that explains the choice.
  const std::string line = guard_latency_text(catalog, data.latency);
  const kc::TextStyle line_style{kLineTextSize};
  // Measured with the same style and width as the painting below, so a wrapped translation pushes
  // the sliders down instead of running into them.
  const float line_h = kc::text_wrapped_height(line, line_style, w);
  Region line_band = band("latency-line", line_h);
  kc::paint_text(region.painter(), {left, y}, line_style, t.muted, line, w);
  // Painted text is no control by itself; the hover response gives the accessibility label
  // something to attach to.
  const kc::ControlResponse line_r =
      kc::control_interact(line_band, rt::kit_id(line_band.id(), "text"), line_band.rect(), kc::kSenseHover);
  kc::describe_control(region.ctx(), line_r, rt::A11yRole::label, line);
  y += line_h + 4.0f;

  // The four sliders, two by two.
  for (std::size_t row = 0; row < 2; ++row) {
    // Each row adds its 4-point gap, the last one too, so the returned height includes a gap at
    // the bottom.
    y += draw_peak_guard_grid_row(region, data, row, y, w) + 4.0f;
  }
  return y - top;
}

}  // namespace rumble_kiln::views::panels::master
