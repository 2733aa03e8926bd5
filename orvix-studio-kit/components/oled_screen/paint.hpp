#pragma once
// Painters for the module screens' glowing-display look: feathered thick
// lines, glow lines and dots, faded areas under a curve, radial glow discs,
// a top-edge sheen and a lamp glyph. Pure painting; the mesh builders are
// exposed so each call's triangles can be checked, and build into buffers
// that are reused (no allocation once they have grown).
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/geometry.hpp"
#include "orvix-kit/runtime/painter.hpp"

namespace orvix_studio_kit::components {

using orvix_kit::primitives::Colour;
using orvix_kit::runtime::KitPainter;
using orvix_kit::runtime::MeshVertex;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Vec2;

struct Mesh {
  std::vector<MeshVertex> vertices;
  std::vector<std::uint16_t> indices;
  void clear() {
    vertices.clear();
    indices.clear();
  }
  std::size_t triangles() const { return indices.size() / 3; }
};

// The screen a module draws on.
struct ScreenContext {
  KitPainter painter;
  Rect rect;
  Colour primary;
  Colour secondary;
  bool active = false;
};

// The kit's channel blend.
inline Colour lerp_color_premultiplied(Colour a, Colour b, float t) {
  return orvix_kit::primitives::colour_lerp(a, b, t);
}

// Longest polyline one mesh holds (16-bit indices, four vertices a point).
inline constexpr std::size_t kMaxPolylinePoints = 16383;

// The unit normal at each point, mitred at interior points (at most 1.65
// long). Written into out (resized to the point count).
void polyline_normals(std::span<const Vec2> points, std::vector<Vec2>& out);

void build_stroke_polyline(Mesh& mesh, std::span<const Vec2> points, Colour start, Colour end, float core_half_width,
                           float feather, float opacity);
void build_area_fill(Mesh& mesh, std::span<const Vec2> points, Colour start, Colour end, float baseline_y,
                     float top_opacity, float bottom_opacity);
void build_glow_disc(Mesh& mesh, Colour colour, Vec2 centre, float radius, float opacity);
void build_edge_sheen(Mesh& mesh, Rect rect, Colour colour, float opacity);

void oled_stroke_polyline(const KitPainter& painter, std::span<const Vec2> points, Colour start, Colour end,
                          float core_half_width, float feather, float opacity);
void oled_glow_polyline(const ScreenContext& screen, std::span<const Vec2> points, Colour start, Colour end,
                        float width, float opacity);
void oled_glow_dot(const ScreenContext& screen, Colour colour, Vec2 centre, float radius);
void oled_area_fill(const KitPainter& painter, std::span<const Vec2> points, Colour start, Colour end, float baseline_y,
                    float top_opacity, float bottom_opacity);
void oled_glow_disc(const KitPainter& painter, Colour colour, Vec2 centre, float radius, float opacity);
void oled_edge_sheen(const KitPainter& painter, Rect rect, Colour colour, float opacity);

// The lamp glyph's layers, as painted in this order.
struct LampFilament {
  Vec2 top;
  Vec2 bottom;
  float glow_radius = 0.0f;
  Colour glow;
  float half_length = 0.0f;
  float line_width = 0.0f;
  Colour colour;
  Colour core;
  Colour stem;
};
struct LampGlow {
  Colour colour;
  Vec2 centre;
  float radius = 0.0f;
  float opacity = 0.0f;
};
struct LampLayers {
  std::optional<LampGlow> glow;
  Rect socket;
  Rect glass;
  float glass_radius = 0.0f;
  Rect panel;
  std::optional<LampFilament> filament;
  Colour outline;
  Vec2 reflection_top;
  Vec2 reflection_bottom;
  Colour reflection;
};
LampLayers lamp_layers(bool lit, float centre_x, float base_y, float width, float height, float level);
void oled_glowing_lamp(const KitPainter& painter, bool lit, float centre_x, float base_y, float width, float height,
                       float level);

}  // namespace orvix_studio_kit::components
