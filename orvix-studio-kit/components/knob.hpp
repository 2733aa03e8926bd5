#pragma once
// The rotary control painter, the shared arc stroke and the reverb screen's
// band decay bars. They paint only: interaction, values and memory belong
// to the caller.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/painter.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"

namespace orvix_studio_kit::components {

using orvix_kit::primitives::Colour;
using orvix_kit::runtime::KitPainter;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Stroke;
using orvix_kit::runtime::Vec2;
using orvix_kit::theme::ThemeTokens;

inline constexpr float kKnobStartAngle = -3.926991f;  // -225°
inline constexpr float kKnobEndAngle = 0.7853981f;    // +45°

// The pointer angle of a value fraction.
constexpr float knob_angle(float f) { return kKnobEndAngle * f + kKnobStartAngle * (1.0f - f); }

// Segments of an arc: 0 when it spans less than 0.01 rad, else
// clamp(ceil(radius × span × 0.55), 6, 42).
int arc_segment_count(float radius, float from, float to);
void paint_arc_stroke(const KitPainter& painter, Stroke stroke, float cx, float cy, float radius, float from, float to);

struct KnobInputs {
  Rect cell;
  const ThemeTokens* tokens = nullptr;
  std::string_view caption;
  Colour caption_colour;
  float caption_band = 0.0f;
  float diameter = 40.0f;
  float value = 0.0f;
  float origin = 0.0f;
  float caption_width_limit = 0.0f;
  bool has_origin = false;
  bool hovered = false;
  bool active = false;
  bool focused = false;
  std::string_view value_text;
  bool layout_elision = false;
  std::string* full_caption = nullptr;  // filled when the caption was cut
};

struct KnobGeometry {
  Vec2 centre;
  float radius = 0.0f;        // r
  float track_radius = 0.0f;  // R
  float cap_radius = 0.0f;    // B
  bool inner_ring = false;
};
KnobGeometry knob_geometry(Rect cell, float caption_band, float diameter);

// The drawn value range (angles), or nothing.
struct AngleRange {
  float from;
  float to;
};
std::optional<AngleRange> knob_value_range(float value, float origin, bool has_origin);
// Whether tick i (0..10) lies in the drawn value range.
bool knob_tick_lit(int tick, std::optional<AngleRange> range);

void paint_knob(const KitPainter& painter, const KnobInputs& in);

// Decay bars: the fraction a decay time fills (0.03 s empty, 32 s full).
float band_decay_fraction(double seconds);
struct BandBarsLayout {
  bool texts = false;
  float bar_left = 0.0f;
  float bar_right = 0.0f;
};
BandBarsLayout band_decay_layout(Rect rect, float widest_name, float widest_value);

std::array<std::string, 3> band_caption_texts(const i18n::Catalog& catalog,
                                              const std::array<std::string_view, 3>& english);
std::array<std::string, 3> band_value_texts(const i18n::Catalog& catalog, const std::array<double, 3>& seconds);

void paint_band_decay_bars(const KitPainter& painter, const i18n::Catalog& catalog, Rect rect, Colour colour_a,
                           Colour colour_b, bool active, const std::array<double, 3>& seconds);

}  // namespace orvix_studio_kit::components
