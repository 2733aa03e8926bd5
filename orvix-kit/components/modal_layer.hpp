#pragma once
// The modal layer's geometry and rules: the safe rectangle floating panels
// keep inside, modal sizing, the scrim, the panel's shadow and edge, the
// measured footer band, and dismissal by the backdrop (a press and a release
// both outside the panel, so a drag out of the panel never closes it).
#include <optional>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/painter.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::components {

using primitives::Colour;
using runtime::KitContext;
using runtime::KitId;
using runtime::KitPainter;
using runtime::LayerId;
using runtime::Rect;
using runtime::Vec2;

// What the backdrop of a modal area reports in a frame: whether it was
// clicked (a press and release on it, or an activation the toolkit made),
// where the interaction happened, the backdrop's own layer, and the layer
// found under the pointer (none: no layer there).
struct BackdropResponse {
  bool clicked = false;
  std::optional<Vec2> interact_pos;
  LayerId layer{runtime::LayerOrder::foreground, runtime::kNoId};
  std::optional<LayerId> layer_under_pointer;
};

// The screen rectangle inset by 10 % of its size, at most 12 points left and
// right and 8 top and bottom; never smaller than 32 × 32.
Rect modal_safe_rect_for(Vec2 screen_size);
Rect modal_safe_rect(const KitContext& ctx);

struct ModalSize {
  float width = 0.0f;
  float height = 0.0f;
  float inner_width = 0.0f;
};
// width NaN: as wide as the safe rectangle; height none or NaN: as tall.
ModalSize modal_size(Rect safe, float width, std::optional<float> height);

// The modal's remembered footer height (54 until measured; 0 without a footer).
float modal_footer_height(const KitContext& ctx, KitId id, bool has_footer);
// A footer band measured `measured` points (divider included) against the
// height this frame was sized with: stored and repainted when they differ by
// more than half a point. Returns the height in effect from the next frame.
float footer_height_settle(KitContext& ctx, KitId key, float measured, float used, float minimum);

// The scrim colour at an opacity, or none where nothing is painted.
std::optional<Colour> scrim_colour(bool dark, float opacity);
void paint_scrim(const KitPainter& painter, Rect rect, std::uint8_t radius, bool dark, float opacity);
// The whole screen, with the window's corner radius (0 when maximized or
// fullscreen, else 10).
std::uint8_t window_corner_radius(const KitContext& ctx);
void paint_viewport_scrim(KitContext& ctx, const KitPainter& painter, bool dark, float opacity);

std::optional<runtime::Shadow> surface_shadow_paint(std::uint8_t radius, bool dark, float opacity);
// The edge outline colour at an opacity (none at or below 0.01).
std::optional<Colour> surface_edge_colour(const theme::ThemeTokens& tokens, float opacity);
void surface_edge_paint(const KitPainter& painter, Rect rect, std::uint8_t radius, const theme::ThemeTokens& tokens,
                        float opacity);
// The card surface: raised (dark themes 7 % towards white), a hairline
// border in dark themes.
void surface_fill_paint(const KitPainter& painter, Rect rect, std::uint8_t radius, const theme::ThemeTokens& tokens,
                        float opacity);

bool modal_scrim_dismiss(KitContext& ctx, KitId id, const BackdropResponse& backdrop, Rect panel);
bool clicked_outside_rect(const KitContext& ctx, const BackdropResponse& response, Rect rect);

}  // namespace orvix_kit::components
