#pragma once
// Push buttons, square icon buttons and chips, and the helpers the kit's
// other controls share with them: the variant colour table, the shade step
// and widget_activated (a focused control uses up the keys that activated it).
#include <cstdint>
#include <optional>
#include <string>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/runtime/input.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {

using primitives::Colour;
using theme::SizeVariant;
using theme::ThemeTokens;

enum class ButtonVariant : std::uint8_t { primary = 0, secondary = 1, quiet = 2, danger_soft = 3, danger_solid = 4 };

struct VariantColours {
  Colour fill;
  Colour hover_fill;
  Colour content;
  friend constexpr bool operator==(const VariantColours&, const VariantColours&) = default;
};

VariantColours button_variant_colours(const ThemeTokens& tokens, ButtonVariant variant, bool selected);

// Red, green and blue moved toward black or white by t; alpha 0 gives the
// transparent colour; a partial alpha is re-premultiplied with its alpha.
Colour colour_shade(Colour colour, bool toward_black, float t);

// When the window has focus, the control holds it and the response counts as
// clicked: removes every unmodified Space press, then every unmodified Enter
// press, from this frame's events.
void widget_activated(Region& region, const ControlResponse& response);

struct KeyboardShortcut {
  runtime::Modifiers modifiers;
  runtime::Key key = runtime::Key::A;
};

inline constexpr std::uint8_t kNoTone = 5;

struct KitButton {
  std::string label{};
  float min_width = 0.0f;
  std::optional<KeyboardShortcut> shortcut{};
  Sense sense = kSenseClick | kSenseFocusable;
  IconId leading_icon = kNoIcon;
  IconId trailing_icon = kNoIcon;
  std::uint8_t dot_tone = kNoTone;
  ButtonVariant variant = ButtonVariant::secondary;
  SizeVariant size = SizeVariant::automatic;
  bool selected = false;
  bool full_width = false;
};

struct ButtonSize {
  float padding;
  float font_size;
  float height;
  float icon_size;
  std::uint8_t radius;
};
ButtonSize button_size(SizeVariant size, const ThemeTokens& tokens);

struct ButtonMetrics {
  float width = 0.0f;
  float height = 0.0f;
  float content_width = 0.0f;  // W
  float pad_left = 0.0f;
  float pad_right = 0.0f;
  float gap = 0.0f;
  float dot_slot = 0.0f;
  float leading_slot = 0.0f;
  float trailing_slot = 0.0f;
  float shortcut_slot = 0.0f;
  float label_width = 0.0f;
  float shortcut_width = 0.0f;
};

// The size rule of a push button, from the label and shortcut widths.
ButtonMetrics button_metrics(const KitButton& button, const ThemeTokens& tokens, float label_width,
                             float shortcut_width, float available_width);

// The size rule applied to the button as button_show would lay it out in
// the region (its label and shortcut measured in the region's style).
ButtonMetrics button_metrics_in(const KitButton& button, const Region& region);

ControlResponse button_show(const KitButton& button, Region& region);
// With enabled false in an enabled region, the button is shown disabled.
ControlResponse add_enabled_button(Region& region, bool enabled, const KitButton& button);

enum class IconButtonSize : std::uint8_t { automatic = 0, small = 1, medium = 2, toolbar = 3, large = 4 };

struct IconButtonMetrics {
  float width;
  float height;
  float half_glyph;
  std::uint8_t radius;
};
IconButtonMetrics icon_button_metrics(IconButtonSize size, const ThemeTokens& tokens);

struct IconButton {
  std::string tooltip{};
  IconId icon = kNoIcon;
  std::uint8_t badge_tone = kNoTone;
  ButtonVariant variant = ButtonVariant::quiet;
  IconButtonSize size = IconButtonSize::automatic;
  bool active = false;
};

ControlResponse icon_button_show(const IconButton& button, Region& region);

struct KitChip {
  std::optional<Colour> dot{};
  std::string label{};
  std::string remove_label{};
  bool selected = false;
  bool removable = false;
  bool read_only = false;
  SizeVariant size = SizeVariant::automatic;
  IconId icon = kNoIcon;
};

struct ChipResponse {
  ControlResponse response;
  bool removed = false;
};

float chip_height(SizeVariant size, const ThemeTokens& tokens);
ChipResponse chip_show(const KitChip& chip, Region& region);

// Shared by the controls: a transition toward target under id + salt.
float control_transition(KitContext& ctx, KitId id, std::string_view salt, const ThemeTokens& tokens, float duration_s,
                         float target);
// The drop shadow under a control: the shape offset and spread, feathered
// over the blur, drawn with five points per corner arc (a control's shadow is
// at most a few points wide, so the arcs need no more).
void paint_control_drop_shadow(const runtime::KitPainter& painter, Rect rect, runtime::CornerRadius radius,
                               runtime::Shadow shadow);
// Focus ring: an outline of width 1.5 inside the rectangle shrunk by 0.75.
void paint_focus_ring(const runtime::KitPainter& painter, Rect rect, float radius, Colour colour);
// The colour in linear light with all four components scaled by f.
Colour colour_linear_scaled(Colour colour, float f);
// Clips a painter's draw list to the rectangle (within its current clip)
// for the scope's lifetime.
class ClipScope {
 public:
  ClipScope(const runtime::KitPainter& painter, Rect clip);
  ~ClipScope();
  ClipScope(const ClipScope&) = delete;
  ClipScope& operator=(const ClipScope&) = delete;

 private:
  ImDrawList* list_;
};
// The rectangle overlaps the painter's clip rectangle.
bool rect_visible(const runtime::KitPainter& painter, Rect rect);

}  // namespace orvix_kit::components
