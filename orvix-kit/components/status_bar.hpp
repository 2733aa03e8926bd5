#pragma once
// The status bar's rules: the readout text, how the row is split between
// the status message and the readout, the pill, and the panel's corners.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/id.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {

struct StatusBar {
  std::optional<std::string> detail;
  std::optional<std::string> performance;
  std::string status;
  std::vector<std::string> performance_parts;
  runtime::KitId id = runtime::kNoId;
  std::uint8_t kind = 0;  // 0 neutral, 1 info, 2 success, 3 warning, 4 error
  bool rounded = false;
};

inline constexpr float kStatusBarHeight = 29.0f;

// The readout, or the non-empty parts joined with " · ".
std::string status_readout_text(const StatusBar& bar);

struct StatusRowLayout {
  float readout_width = 0.0f;  // H
  float gap = 0.0f;            // o
  float text_x = 0.0f;
  float right_limit = 0.0f;  // R
  float text_room = 0.0f;    // g
  float pill_width = 0.0f;   // N (kinds 1 to 4)
  bool cut = false;          // the status text does not fit
};
StatusRowLayout status_row_layout(float x0, float x1, std::uint8_t kind, float readout_text_width,
                                  float status_text_width);

// Bottom corners 10 when rounded and the window is neither maximized nor
// fullscreen.
runtime::CornerRadius status_bar_corners(bool rounded, bool maximized, bool fullscreen);
primitives::Colour status_kind_colour(const theme::ThemeTokens& t, std::uint8_t kind);
std::optional<std::uint8_t> status_kind_icon(std::uint8_t kind);

// The bottom panel with the status message and readout; returns the panel.
runtime::Rect status_bar_panel_show(runtime::Region& region, const StatusBar& bar);

}  // namespace orvix_kit::components
