#pragma once
// The kit's own style: an immutable value shared by pointer (a new style is
// a new object), from which the kit projects Dear ImGui's ImGuiStyle. The
// theme writes its tokens into a copy of it; regions carry a pointer to the
// style they paint with. Pointer identity is meaningful: an install that
// changes nothing keeps the very same style object.
//
// The "toolkit defaults" (the dark and light styles a context starts with,
// and the fields the theme leaves alone) are the kit's own choice, listed in
// style.cpp.
#include <cstdint>
#include <memory>
#include <optional>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/geometry.hpp"

struct ImGuiStyle;

namespace orvix_kit::runtime {

using primitives::Colour;

// How the font rasteriser's coverage becomes alpha, the font texture's
// largest side and the hinting flags: kept from the style being rewritten.
struct TextRenderOptions {
  float coverage_gamma = 1.0f;
  std::uint32_t font_texture_max_side = 8192;
  std::uint32_t hinting_flags = 0;
  friend constexpr bool operator==(const TextRenderOptions&, const TextRenderOptions&) = default;
};

// The look of a widget in one interaction state.
struct WidgetVisuals {
  Colour bg_fill;
  Colour weak_bg_fill;
  Stroke bg_stroke;
  Stroke fg_stroke;
  CornerRadius corner_radius;
  float expansion = 0.0f;
  friend constexpr bool operator==(const WidgetVisuals&, const WidgetVisuals&) = default;
};

struct WidgetStates {
  WidgetVisuals noninteractive;
  WidgetVisuals inactive;
  WidgetVisuals hovered;
  WidgetVisuals active;
  WidgetVisuals open;
  friend constexpr bool operator==(const WidgetStates&, const WidgetStates&) = default;
};

enum class HandleShape : std::uint8_t { circle, rect };

struct Visuals {
  bool dark = true;
  TextRenderOptions text_options;
  std::optional<Colour> text_override;
  std::optional<Colour> weak_text;
  float weak_text_alpha = 0.6f;
  std::optional<Colour> text_edit_bg;
  WidgetStates widgets;
  Colour selection_fill;
  Stroke selection_stroke;
  Colour hyperlink;
  Colour warn_fg;
  Colour error_fg;
  Colour panel_fill;
  Colour window_fill;
  Stroke window_stroke;
  Colour extreme_bg;
  Colour faint_bg;
  CornerRadius window_corner_radius;
  CornerRadius menu_corner_radius;
  Shadow window_shadow;
  Shadow popup_shadow;
  Stroke text_cursor;
  // Two further emphasis strokes and the flag next to them (their use is the
  // widgets' own): one opaque, one at half alpha by default.
  Stroke emphasis_stroke;
  Stroke emphasis_stroke_soft;
  bool emphasis_flag = false;
  bool slider_trailing_fill = false;
  HandleShape handle_shape = HandleShape::rect;
  friend bool operator==(const Visuals&, const Visuals&) = default;
};

struct ScrollStyle {
  bool floating = true;
  float bar_width = 10.0f;
  float handle_min_length = 12.0f;
  float bar_inner_margin = 4.0f;
  float bar_outer_margin = 0.0f;
  float floating_width = 2.0f;
  float floating_allocated_width = 0.0f;
  bool foreground_colour = true;
  float dormant_background_opacity = 0.0f;
  float active_background_opacity = 0.4f;
  float interact_background_opacity = 0.7f;
  float dormant_handle_opacity = 0.0f;
  float active_handle_opacity = 0.6f;
  float interact_handle_opacity = 1.0f;
  friend constexpr bool operator==(const ScrollStyle&, const ScrollStyle&) = default;
};

struct Margin {
  float left = 0.0f;
  float right = 0.0f;
  float top = 0.0f;
  float bottom = 0.0f;
  friend constexpr bool operator==(const Margin&, const Margin&) = default;
};

struct Spacing {
  Vec2 item_spacing{8.0f, 3.0f};
  Vec2 button_padding{4.0f, 1.0f};
  Margin menu_margin{6.0f, 6.0f, 6.0f, 6.0f};
  float interact_height = 18.0f;  // minimum height of an interactive widget
  float icon_width = 14.0f;
  float icon_width_inner = 8.0f;
  float icon_spacing = 4.0f;
  float slider_rail_height = 8.0f;
  float tooltip_delay_s = 0.5f;
  ScrollStyle scroll;
  friend constexpr bool operator==(const Spacing&, const Spacing&) = default;
};

struct ScrollAnimation {
  float points_per_second = 1000.0f;
  float min_duration_s = 0.1f;
  float max_duration_s = 0.3f;
  friend constexpr bool operator==(const ScrollAnimation&, const ScrollAnimation&) = default;
};

// Font families: ImGui's proportional one and the kit's two named ones.
enum class FontFamily : std::uint8_t { proportional, monospace, button, emphasis };

// The family of each text style; a style left unset is missing.
struct TextStyles {
  std::optional<FontFamily> small = FontFamily::proportional;
  std::optional<FontFamily> body = FontFamily::proportional;
  std::optional<FontFamily> monospace = FontFamily::monospace;
  std::optional<FontFamily> button = FontFamily::proportional;
  std::optional<FontFamily> heading = FontFamily::proportional;
  friend constexpr bool operator==(const TextStyles&, const TextStyles&) = default;
};

struct KitStyle {
  TextStyles text_styles;
  Visuals visuals;
  Spacing spacing;
  float animation_time_s = 1.0f / 12.0f;
  ScrollAnimation scroll_animation;
  friend bool operator==(const KitStyle&, const KitStyle&) = default;
};

using SharedStyle = std::shared_ptr<const KitStyle>;

// The kit's default visuals and styles for each theme.
Visuals default_visuals(bool dark);
KitStyle default_style(bool dark);

// The text colour: the override if set, else the non-interactive foreground.
Colour style_text_colour(const Visuals& v);
// The weak text colour if set, else the text colour at the weak-text alpha.
Colour style_weak_text_colour(const Visuals& v);

// Writes the style into Dear ImGui's style (colours converted to straight
// alpha): what ImGui's own elements (text entry, scroll bars, popups) draw
// with.
void project_to_imgui(const KitStyle& style, ImGuiStyle& out);

}  // namespace orvix_kit::runtime
