#pragma once
// The module screens: the frame (fill, glow discs, outline, sheen, grid),
// the picture chosen by module kind, and the caption. Built as pictures
// (pure), then painted: the card's screen inside a region, the modules
// rail's compact screen inside a given rectangle.
#include <optional>
#include <string_view>

#include "orvix-kit/runtime/region.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/views/screens/pictures.hpp"

namespace rumble_kiln::views::screens {

using engine::domain::rack::ModuleBlock;

struct ScreenFrameStyle {
  bool fixed_size = false;
  std::optional<Colour> secondary;
  float height = 84.0f;
  float corner_radius = 7.0f;
  float inset_x = 7.0f;
  float inset_y = 5.0f;
  Colour primary;
  float glow_level = 0.0f;
  bool lit = false;
  bool grid = false;
  std::uint8_t grid_rows = 4;
  std::uint8_t grid_columns = 6;
  bool glow_discs = true;
  bool edge_sheen = true;
};

// The secondary colour of each kind.
Colour module_kind_colour(cat::ModuleKind kind);
// The card's style: height max(58, requested), infinity gives 84.
ScreenFrameStyle card_screen_style(cat::ModuleKind kind, Colour accent, bool lit, float glow_level,
                                   float requested_height);
ScreenFrameStyle rail_screen_style(cat::ModuleKind kind, Colour accent, bool lit);

// Paints the frame into the picture; returns the content rectangle, or none
// when it is 2 points or less either way.
std::optional<Rect> build_screen_frame(ScreenPicture& pic, const ScreenFrameStyle& style, Rect rect, bool dark);

// The canvas a picture receives: the disabled colours when not lit.
ScreenCanvas screen_canvas(Rect content, const ScreenFrameStyle& style);

// The Studio engine is chosen: `engine` at 0.5 or more.
bool studio_engine(const ScreenValues& v);

// The caption of the screen (hover text and accessibility label), if any.
std::optional<std::string_view> screen_caption(cat::ModuleKind kind, const ScreenValues& v);

// The picture by kind with the given motion.
void draw_screen_content(ScreenPicture& pic, cat::ModuleKind kind, const ScreenCanvas& canvas, const ScreenValues& v,
                         float sample_rate_hz, const ScreenMotion& motion);

// The live values the card passes in.
struct ScreenReadings {
  float input_db = -120.0f;
  float gain_reduction_db = 0.0f;
  float pitch_hz = 0.0f;
  float confidence = 0.0f;
  float cutoff1_hz = 0.0f;
  float cutoff2_hz = 0.0f;
};

// Whether the card's screen runs its 10 s loop.
bool card_screen_animates(cat::ModuleKind kind, const ModuleBlock& block, bool audio_running);

// The card screen as a picture for a rectangle and a given cycle (0..1).
ScreenPicture build_card_screen(cat::ModuleKind kind, const ModuleBlock& block, Colour accent,
                                const ScreenReadings& readings, bool audio_running, Rect rect, float requested_height,
                                bool dark, float sample_rate_hz, float cycle,
                                const orvix_studio_kit::i18n::Catalog* catalog = nullptr);
// The rail's compact screen as a picture.
ScreenPicture build_rail_screen(cat::ModuleKind kind, const ModuleBlock& block, Colour accent, Rect rect, bool dark,
                                float sample_rate_hz, const orvix_studio_kit::i18n::Catalog* catalog = nullptr);

// The card's screen at the region's top left (the region's width, at least
// 120, by the style's height); returns the rectangle it took.
Rect draw_module_screen(orvix_kit::runtime::Region& ui, cat::ModuleKind kind, const ModuleBlock& block, Colour accent,
                        const ScreenReadings& readings, bool audio_running, float height, bool reduced_motion,
                        float sample_rate_hz);
void draw_rail_screen(const KitPainter& painter, Rect rect, cat::ModuleKind kind, const ModuleBlock& block,
                      Colour accent, bool dark, float sample_rate_hz,
                      const orvix_studio_kit::i18n::Catalog* catalog = nullptr);

}  // namespace rumble_kiln::views::screens
