#pragma once
// The dialog's progress bars: their description and the block that draws
// one (a label line with an optional caption at the right, the bar below).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/runtime/region.hpp"

namespace update_kit::ui {

struct ProgressBarSpec {
  std::optional<std::string> label;
  std::optional<std::string> caption;
  orvix_kit::runtime::KitId id = 1;
  float fraction = 0.0f;  // 0..1
  float height = 6.0f;    // points
  std::uint8_t kind = 1;  // the fill colour: 1 accent
  bool indeterminate = false;
  std::uint8_t flags = 0;
};

// A bar under the id hash of `id_text` (never 0) at the fraction clamped to
// 0..1 (a non-finite fraction reads 0): height 6, accent fill, determinate.
ProgressBarSpec progress_bar_spec_new(std::string_view id_text, float fraction);

// Draws the bar across the region's width from its top; returns the height
// used.
float progress_block_show(orvix_kit::runtime::Region& region, const ProgressBarSpec& bar);

}  // namespace update_kit::ui
