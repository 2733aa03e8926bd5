#pragma once
// What a kit control learns from the frame's input about its rectangle:
// hover, press, click (pointer or keyboard activation), focus, drag and
// double click, and the enabled state of the region it is drawn in.
//
// Pointer clicks: a primary press inside the rectangle arms the control (kept
// in kit memory under the control's id + "orvix-press"); a release while armed
// and inside the rectangle is a click. Keyboard activation: Enter or Space
// pressed without modifiers while the control holds keyboard focus in a
// focused window. The activation does not use the key up; controls that
// should use it up call `widget_activated`.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/painter.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/runtime/style.hpp"

struct ImFont;

namespace orvix_kit::components {

using runtime::KitContext;
using runtime::KitId;
using runtime::Rect;
using runtime::Region;
using runtime::Vec2;

// Bit set of what a control senses.
using Sense = std::uint8_t;
inline constexpr Sense kSenseHover = 0;
inline constexpr Sense kSenseClick = 1;
inline constexpr Sense kSenseDrag = 2;
inline constexpr Sense kSenseFocusable = 4;

struct ControlResponse {
  KitId id = runtime::kNoId;
  Rect rect;
  bool enabled = true;
  bool hovered = false;
  bool pressed_now = false;  // a primary press on the control this frame
  bool held = false;         // the primary button is held down on the control
  bool clicked = false;      // pointer click or keyboard activation
  bool clicked_by_pointer = false;
  bool double_clicked = false;
  bool released_now = false;  // the armed press ended this frame
  bool dragged = false;       // held after a press on the control
  bool has_focus = false;     // holds keyboard focus (the window need not be focused)
  bool changed = false;
  std::optional<Vec2> release_pos;
  std::optional<Vec2> press_pos;
  // Unites another response into this one (the segmented control's union).
  void unite(const ControlResponse& other);
};

// The region is enabled unless it or a parent was disabled.
bool region_enabled(const Region& region);
// A child region (same place) that is disabled: no clicks, no focus, faded
// painting (the caller paints with `disabled_opacity`).
Region region_disabled_child(const Region& region, std::string_view salt);
// The child points at its parent: a temporary parent would be gone first.
Region region_disabled_child(const Region&& region, std::string_view salt) = delete;
inline constexpr float kDisabledOpacity = 0.45f;

bool window_focused(const KitContext& ctx);
// The control holds keyboard focus in a focused window (rings are drawn then).
bool shows_focus(const KitContext& ctx, const ControlResponse& r);

// Senses the rectangle under the id.
ControlResponse control_interact(Region& region, KitId id, Rect rect, Sense sense);

// A control held the primary button in this or the previous pass and the
// button is still down: the pointer belongs to that control (its drag) even
// before the control is drawn again this frame.
bool pointer_held_by_control(const KitContext& ctx);

// The rectangle a control of the given size takes at the region's top left.
Rect allocate_in(const Region& region, Vec2 size);

// Records what the control is for assistive technology (nothing when it is
// not listening).
void describe_control(KitContext& ctx, const ControlResponse& r, runtime::A11yRole role, std::string_view label,
                      std::optional<bool> selected = std::nullopt, std::optional<double> value = std::nullopt);

// Attaches hover text (shown as the toolkit's tooltip while hovered).
void attach_hover_text(const Region& region, const ControlResponse& r, std::string_view text);

// Text of the kit: a size in points in one of the kit's font families
// (Inter regular for proportional and monospace text, medium for buttons,
// semibold for headings), from the baked size nearest it. Before the kit's
// fonts are installed the toolkit's current font stands in.
struct TextStyle {
  float size = 13.0f;
  runtime::FontFamily family = runtime::FontFamily::proportional;
};
ImFont* kit_text_font(TextStyle style);

// Width of one line of text.
float text_width(std::string_view text, TextStyle style);
float text_width(std::string_view text, float font_size);
float text_line_height(float font_size);
// Height of a text wrapped at a width.
float text_wrapped_height(std::string_view text, TextStyle style, float wrap_width);
// The text cut to one line of at most max_width with an ellipsis (U+2026)
// when it is longer; the whole text when it fits.
std::string fit_text_to_width(std::string_view text, TextStyle style, float max_width);
std::string fit_text_to_width(std::string_view text, float font_size, float max_width);
// Paints one line of text with its top left at pos, at the painter's opacity
// (wrapped at wrap_width when it is positive).
void paint_text(const runtime::KitPainter& painter, Vec2 pos, TextStyle style, primitives::Colour colour,
                std::string_view text, float wrap_width = 0.0f);
void paint_text(const runtime::KitPainter& painter, Vec2 pos, float font_size, primitives::Colour colour,
                std::string_view text);

// Where paint_text_anchored puts a text relative to its position.
enum class TextAnchor : std::uint8_t { left_centre, centre_centre, right_centre };
// Lays a line of text out, places it by the anchor at pos and paints it;
// returns the text's rectangle.
Rect paint_text_anchored(const runtime::KitPainter& painter, TextAnchor anchor, std::string_view text, TextStyle style,
                         primitives::Colour colour, Vec2 pos);

// Icons of the kit's glyph set (230: none), painted centred in the square.
using IconId = std::uint8_t;
inline constexpr IconId kNoIcon = 230;
void paint_control_icon(const runtime::KitPainter& painter, IconId icon, Rect square, primitives::Colour colour);

}  // namespace orvix_kit::components
