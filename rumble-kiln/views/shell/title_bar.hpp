#pragma once
// The main window's own title bar: brand mark, product name and the current
// voice's label on the left, the menu bar after them and, in the standalone
// program, the window controls at the right. Empty bar space moves the
// window when dragged and maximizes or restores it when double-clicked
// (standalone only). At the end of each pass the bar records the window's
// hit zones (window_hit_zones.hpp). GUI thread only.
#include <functional>
#include <string>
#include <string_view>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/components/window_chrome.hpp"
#include "orvix-kit/runtime/region.hpp"

namespace rumble_kiln::views::shell {

using orvix_kit::components::ControlResponse;
using orvix_kit::components::WindowChromeColors;
using orvix_kit::components::WindowControlLabels;
using orvix_kit::primitives::Colour;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Region;

inline constexpr float kTitleBarHeight = 44.0f;
inline constexpr float kTitleRowHeight = 26.0f;
inline constexpr float kWindowControlsWidth = 55.0f;
inline constexpr float kTitleTextSize = 13.0f;

// The inner top highlight: faint on dark fills (red below 128), strong on
// light ones.
Colour title_bar_highlight_colour(Colour fill);
// Top corners 10, or 0 when maximized, fullscreen or without controls.
std::uint8_t title_bar_corner_radius(bool show_controls, bool maximized, bool fullscreen);

// What the title area shows after the brand mark and product name, from the
// width left to it (`available`), the menu-title width and the item spacing.
struct TitleAreaPlan {
  bool separator = false;  // the "·" and the voice label are shown
  std::string label;       // cut with "…" when it did not fit
  bool cut = false;        // then the full label is the hover text
  float reserved = 0.0f;   // the change mark's width plus one spacing
};
using TextWidthFn = std::function<float(std::string_view)>;
TitleAreaPlan title_area_plan(std::string_view voice_label, bool modified, float available, float menu_title_width,
                              float spacing, const TextWidthFn& width);

// The logo's paint for an accent over a surface, on a square of `side`
// points (a 64-unit design grid scaled onto it).
struct BrandMarkPaint {
  Colour plate;  // accent × 0.18
  Colour rim;    // accent × 0.55
  Colour line;   // the accent made readable on the surface
  Colour upper;  // line × 0.62
  float lower_width = 0.0f;
  float upper_width = 0.0f;
  float dot_radius = 0.0f;
};
BrandMarkPaint brand_mark_paint(Colour accent, Colour surface, float side);

// The square logo; a primary click opens the about dialog (the caller
// queues it).
ControlResponse draw_brand_mark(Region& area);

struct TitleBarInputs {
  WindowChromeColors colours;
  WindowControlLabels labels;
  bool show_controls = true;
  std::string_view voice_label;
  bool modified = false;
  float menu_title_width = 0.0f;
  // Draws the menu titles into the region given (left to right from its
  // top-left corner, 26 points high).
  std::function<void(Region&)> menu_bar;
};

struct TitleBarResult {
  Rect rect;  // the whole bar
  bool close_clicked = false;
  bool brand_clicked = false;
};

// Draws the 44-point bar at the top of the region.
TitleBarResult draw_title_bar(Region& region, const TitleBarInputs& in);

}  // namespace rumble_kiln::views::shell
