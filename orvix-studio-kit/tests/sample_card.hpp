/*
 * Prepares fixed inputs once and then paints the same card from them on each call, so repeated
 * frames do equal work. The constructor reads the theme from the region and computes the curves;
 * paint only reads these members and draws through the region's painter, with the footswitch going
 * through the region itself.
 */
#pragma once
// A module card's worth of painting: twelve knobs, three 128-point glow
// lines, two glow dots, the band decay bars and a footswitch.
#include <array>
#include <cmath>
#include <vector>

#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/knob.hpp"
#include "orvix-studio-kit/components/oled_screen/paint.hpp"
#include "orvix-studio-kit/components/stomp_switch.hpp"

namespace orvix_studio_kit::sample {

using namespace orvix_studio_kit::components;

struct SampleCard {
  // The theme is held as a member, so a later theme change does not reach this card. Language 5
  // writes a decimal comma.
  explicit SampleCard(const orvix_kit::runtime::Region& root)
      : tokens(orvix_kit::theme::current_theme_tokens(root)), catalog(i18n::product_catalog(i18n::CatalogLanguage{5})) {
    // The lines must have their full length before the loop writes by index. x runs from 300 to
    // 554 and y stays within 40 to 80, inside the screen rect used in paint; the line number
    // shifts the phase.
    for (auto& line : lines) line.resize(128);
    for (int l = 0; l < 3; ++l) {
      for (int i = 0; i < 128; ++i) {
        lines[static_cast<std::size_t>(l)][static_cast<std::size_t>(i)] = {
            300.0f + 2.0f * static_cast<float>(i),
            60.0f + 20.0f * std::sin(0.1f * static_cast<float>(i) + static_cast<float>(l))};
      }
    }
  }

  void paint(orvix_kit::runtime::Region& root) const {
    const KitPainter painter = root.painter();
    for (int k = 0; k < 12; ++k) {
      KnobInputs in;
      // Six columns and two rows: k = 7 is column 1, row 1, with its corner at (58, 90). Cells are
      // 46 by 76 on a pitch of 48 by 80.
      in.cell = {{10.0f + 48.0f * static_cast<float>(k % 6), 10.0f + 80.0f * static_cast<float>(k / 6)},
                 {56.0f + 48.0f * static_cast<float>(k % 6), 86.0f + 80.0f * static_cast<float>(k / 6)}};
      // A pointer into this card, which must stay alive while the knob is painted.
      in.tokens = &tokens;
      in.caption = "Drive";
      in.caption_colour = tokens.text;
      in.caption_band = 14.0f;
      in.diameter = 40.0f;
      // Dividing by 11 makes the twelve values span 0 to 1 inclusive. Even knobs measure from the
      // 0.5 origin, odd ones from the start.
      in.value = static_cast<float>(k) / 11.0f;
      in.origin = 0.5f;
      in.has_origin = k % 2 == 0;
      in.caption_width_limit = 44.0f;
      in.hovered = k == 3;
      in.focused = k == 4;
      in.value_text = "12,5 dB";
      paint_knob(painter, in);
    }
    // The lines and dots share this context, and the decay bars reuse its two colours.
    const ScreenContext screen{painter, {{300, 20}, {560, 120}}, tokens.accent, tokens.success, true};
    for (const auto& line : lines) {
      oled_glow_polyline(screen, line, screen.primary, screen.secondary, 1.6f, 0.9f);
    }
    oled_glow_dot(screen, screen.primary, {340, 60}, 3.0f);
    oled_glow_dot(screen, screen.secondary, {420, 70}, 3.0f);
    paint_band_decay_bars(painter, catalog, {{300, 130}, {560, 190}}, screen.primary, screen.secondary, true,
                          {0.8, 2.5, 1.2});
    StompSwitchView view;
    view.label = "Drive";
    view.engaged = true;
    view.pulsing = true;
    stomp_switch(root, {10, 180}, view);
  }

  orvix_kit::theme::ThemeTokens tokens;
  i18n::Catalog catalog;
  std::array<std::vector<Vec2>, 3> lines;
};

}  // namespace orvix_studio_kit::sample
