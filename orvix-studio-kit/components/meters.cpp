/*
 * Turns level readings into clamped fractions, splits each level into coloured zones and paints it
 * as a segmented bar, and also paints a pair of caption-and-value tiles. A MeterLevels value comes
 * from fractions or decibels, level_meter_size gives its space, and level_meter_bar derives the
 * geometry and paints inside the given rect. The size and the painting must agree on the caption
 * column, which level_meter_bar measures again for horizontal bars. Nothing is stored between
 * calls, so the levels are passed in again for each frame.
 */
#include "orvix-studio-kit/components/meters.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/runtime/context.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/rect_ops.hpp"
#include "orvix-studio-kit/components/text.hpp"

namespace orvix_studio_kit::components {
namespace {

using orvix_kit::primitives::colour_lerp;
using orvix_kit::runtime::A11yNode;
using orvix_kit::runtime::A11yRole;
using orvix_kit::runtime::KitPainter;
using orvix_kit::runtime::Stroke;
using orvix_kit::runtime::StrokeKind;

constexpr float kWarningStart = 0.72f;
constexpr float kDangerStart = 0.9f;
constexpr float kLampLength = 5.0f;
constexpr float kInset = 1.5f;

// Maps -60 to 0 dB linearly onto 0 to 1, so -18 dB gives 0.7 and -6 dB gives 0.9, where the danger
// zone starts. NaN and both infinities read as empty, so positive infinity does not fill the bar.
float db_fraction(float db) {
  if (!std::isfinite(db) || db <= -60.0f) return 0.0f;
  return std::clamp((db + 60.0f) / 60.0f, 0.0f, 1.0f);
}

Colour zone_colour(const ThemeTokens& t, MeterZone z) {
  switch (z) {
    case MeterZone::success: return t.success;
    case MeterZone::warning: return t.warning;
    case MeterZone::danger: return t.danger;
  }
  return t.success;
}

}  // namespace

// The fill is capped by the peak: rms 0.8 with peak 0.5 gives a fill of 0.5. A peak that is not
// finite counts as 0 and so empties the fill too.
MeterLevels meter_levels_new(float rms, float peak_fraction) {
  MeterLevels m;
  m.peak = std::isfinite(peak_fraction) ? std::clamp(peak_fraction, 0.0f, 1.0f) : 0.0f;
  m.fill = std::isfinite(rms) ? std::min(m.peak, std::max(rms, 0.0f)) : 0.0f;
  m.clip = std::isfinite(peak_fraction) && peak_fraction >= 0.995f;
  return m;
}

MeterLevels meter_levels_from_db(float rms_dbfs, float peak_dbfs) {
  MeterLevels m = meter_levels_new(db_fraction(rms_dbfs), db_fraction(peak_dbfs));
  // Replaces the clip flag set from the fraction, which would trip at about -0.3 dB. A peak of
  // -0.2 dB maps to 0.9967 and sets the flag in meter_levels_new, and this line clears it again.
  m.clip = std::isfinite(peak_dbfs) && peak_dbfs >= -0.05f;
  return m;
}

MeterZone meter_zone_of(float f) {
  if (f < kWarningStart) return MeterZone::success;
  if (f < kDangerStart) return MeterZone::warning;
  return MeterZone::danger;
}

std::optional<MeterZone> meter_marker_zone(std::optional<float> marker) {
  // The negated comparison also rejects a NaN marker.
  if (!marker || !(*marker > 0.01f)) return std::nullopt;
  return meter_zone_of(*marker);
}

LevelSegments level_segments(float level) {
  LevelSegments s;
  if (!(level > 0.002f)) return s;
  constexpr LevelSegment kZones[3] = {{MeterZone::success, 0.0f, kWarningStart},
                                      {MeterZone::warning, kWarningStart, kDangerStart},
                                      {MeterZone::danger, kDangerStart, 1.0f}};
  for (const LevelSegment& z : kZones) {
    // Zones run in ascending order, so a level of 0.8 yields success from 0 to 0.72 and warning
    // from 0.72 to 0.8. The strict comparison leaves out a zero-length segment when a level ends
    // exactly on a boundary. A level above 1 stops at the last zone's end.
    if (z.from < level) s.items[s.count++] = {z.zone, z.from, std::min(z.to, level)};
  }
  return s;
}

float level_meter_caption_column(const MeterLevels& m) {
  if (!m.caption) return 0.0f;
  // caption_width is a minimum: bars that share it start at the same x as long as their captions,
  // with the 8 point gap, fit inside it.
  return std::max(text_width(*m.caption, {10.5f}) + 8.0f, m.caption_width);
}

Vec2 level_meter_size(const MeterLevels& m, float caption_column) {
  if (m.vertical) {
    // The additional 16 points hold the caption under the bar. A vertical meter ignores
    // caption_column.
    return {std::max(m.thickness, 16.0f), m.caption ? m.length + 16.0f : m.length};
  }
  return {caption_column + m.length, std::max(m.thickness, 14.0f)};
}

// The lamp takes the last 5 points at the loud end (top or right), and the track normally begins 2
// points away from it. On a short bar the track keeps 8 points and may run under the lamp: at
// length 12 a vertical track starts 4 points down instead of 7.
MeterGeometry level_meter_geometry(Rect rect, const MeterLevels& m, float caption_column) {
  MeterGeometry g;
  if (m.vertical) {
    const float left = rect.centre().x - m.thickness / 2.0f;
    g.bar = {{left, rect.min.y}, {left + m.thickness, rect.min.y + m.length}};
    g.lamp = {g.bar.min, {g.bar.max.x, g.bar.min.y + kLampLength}};
    g.track = {{g.bar.min.x, std::min(g.bar.min.y + 7.0f, g.bar.max.y - 8.0f)}, g.bar.max};
  } else {
    const float top = rect.centre().y - m.thickness / 2.0f;
    const float left = rect.min.x + caption_column;
    g.bar = {{left, top}, {left + m.length, top + m.thickness}};
    g.lamp = {{g.bar.max.x - kLampLength, g.bar.min.y}, g.bar.max};
    g.track = {g.bar.min, {std::max(g.bar.min.x + 8.0f, g.bar.max.x - 7.0f), g.bar.max.y}};
  }
  g.inner = g.track.expanded(-kInset);
  return g;
}

// Screen y grows downwards, so a vertical level is measured up from inner.max.y. With an inner
// track from y 0 to 100, the range 0.72 to 0.8 covers y 20 to 28. Equal from and to give a rect
// without extent along the bar, which places the marker.
Rect level_rect(const Rect& inner, bool vertical, float from, float to) {
  if (vertical) {
    const float h = inner.height();
    return {{inner.min.x, inner.max.y - to * h}, {inner.max.x, inner.max.y - from * h}};
  }
  const float w = inner.width();
  return {{inner.min.x + from * w, inner.min.y}, {inner.min.x + to * w, inner.max.y}};
}

void level_meter_bar(const Region& region, Rect rect, const MeterLevels& m) {
  // Recorded before the clip test, so a meter scrolled out of view is still reported.
  region.ctx().record_accessibility(A11yNode{region.id(),
                                             A11yRole::other,
                                             m.caption ? *m.caption : std::string("Level meter"),
                                             true,
                                             std::nullopt,
                                             static_cast<double>(m.fill),
                                             rect,
                                             {}});
  const KitPainter painter = region.painter();
  if (!rects_overlap(rect, painter.clip_rect())) return;
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const float column = m.vertical ? 0.0f : level_meter_caption_column(m);
  const MeterGeometry g = level_meter_geometry(rect, m, column);
  const Colour track = colour_lerp(t.background, t.text, 0.1f);
  const Colour outline = colour_lerp(track, t.text, 0.26f);
  painter.fill_rect(g.track, corners(3.0f), track);
  painter.stroke_rect(g.track, corners(3.0f), Stroke{1.0f, outline}, StrokeKind::inside);

  const float inner_length = m.vertical ? g.inner.height() : g.inner.width();
  if (inner_length > 1.0f) {
    // The faint peak goes first and the full-strength fill covers its lower part, so the peak
    // shows only where it exceeds the fill.
    for (const auto& [level, factor] : {std::pair{m.peak, 0.34f}, std::pair{m.fill, 1.0f}}) {
      const LevelSegments s = level_segments(level);
      for (std::size_t i = 0; i < s.count; ++i) {
        painter.fill_rect(level_rect(g.inner, m.vertical, s.items[i].from, s.items[i].to), corners(1.0f),
                          fade(zone_colour(t, s.items[i].zone), factor));
      }
    }
  }
  const Stroke segment_line{1.0f, track};
  if (m.vertical) {
    // Lines in the track colour cut the levels into 7 point cells, counted from the quiet end. The
    // loop stops 2 points short of the far end so that no sliver of a cell is left there.
    for (float y = g.inner.max.y - 7.0f; y > g.inner.min.y + 2.0f; y -= 7.0f) {
      painter.line_segment({g.inner.min.x, y}, {g.inner.max.x, y}, segment_line);
    }
  } else {
    for (float x = g.inner.min.x + 7.0f; x < g.inner.max.x - 2.0f; x += 7.0f) {
      painter.line_segment({x, g.inner.min.y}, {x, g.inner.max.y}, segment_line);
    }
  }
  if (const auto zone = meter_marker_zone(m.marker)) {
    const Rect at = level_rect(g.inner, m.vertical, *m.marker, *m.marker);
    painter.line_segment(at.min, m.vertical ? Vec2{g.inner.max.x, at.min.y} : Vec2{at.min.x, g.inner.max.y},
                         Stroke{1.5f, zone_colour(t, *zone)});
  }
  // The halo must come before the lamp, which is then painted over its middle.
  if (m.clip) painter.fill_rect(g.lamp.expanded(1.5f), corners(3.0f), scale(t.danger, 0.32f));
  painter.fill_rect(g.lamp, corners(2.0f), m.clip ? t.danger : track);
  if (m.caption) {
    if (m.vertical) {
      draw_text(painter, {rect.centre().x, rect.max.y - 6.0f}, 0.5f, 0.5f, *m.caption, {10.0f}, t.muted);
    } else {
      draw_text(painter, {rect.min.x, rect.centre().y}, 0.0f, 0.5f, *m.caption, {10.5f}, t.muted);
    }
  }
}

ReadoutTilesLayout readout_tiles_layout(Vec2 origin, float available_width) {
  ReadoutTilesLayout l;
  l.width = std::max(available_width, 100.0f);
  // Rounding down keeps the tile width whole: a width of 204 gives two tiles of 99 with a gap of
  // 5, leaving 1 point free on the right.
  l.tile_width = std::max(std::floor((l.width - 5.0f) / 2.0f), 46.0f);
  l.tiles[0] = {origin, {origin.x + l.tile_width, origin.y + 34.0f}};
  const float second = origin.x + l.tile_width + 5.0f;
  l.tiles[1] = {{second, origin.y}, {second + l.tile_width, origin.y + 34.0f}};
  return l;
}

void master_readout_tiles(const Region& region, Vec2 origin, float available_width, std::string_view caption1,
                          std::string_view value1, std::string_view caption2, std::string_view value2, bool alert) {
  const ReadoutTilesLayout l = readout_tiles_layout(origin, available_width);
  const KitPainter painter = region.painter();
  const Rect all{origin, {origin.x + l.width, origin.y + 34.0f}};
  if (!rects_overlap(all, painter.clip_rect())) return;
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  // Leaves the 6 point text margin on both sides of the tile.
  const float cut = std::max(l.tile_width - 12.0f, 20.0f);
  const std::string_view captions[2] = {caption1, caption2};
  const std::string_view values[2] = {value1, value2};
  for (int i = 0; i < 2; ++i) {
    const Rect tile = l.tiles[i];
    // The alert colours only the second tile's border and value.
    const bool alerting = i == 1 && alert;
    painter.fill_rect(tile, corners(5.0f), t.background);
    painter.stroke_rect(tile, corners(5.0f), Stroke{1.0f, alerting ? fade(t.danger, 0.7f) : fade(t.border, 0.72f)},
                        StrokeKind::inside);
    const CutText caption = truncate_text_to_width(captions[i], cut, {9.5f});
    draw_text(painter, {tile.min.x + 6.0f, tile.min.y + 4.0f}, 0.0f, 0.0f, caption.text, {9.5f}, t.muted);
    const TextStyle mono{11.0f, true};
    const CutText value = truncate_text_to_width(values[i], cut, mono);
    draw_text(painter, {tile.min.x + 6.0f, tile.max.y - 4.0f}, 0.0f, 1.0f, value.text, mono,
              alerting ? t.danger : t.text);
  }
}

}  // namespace orvix_studio_kit::components
