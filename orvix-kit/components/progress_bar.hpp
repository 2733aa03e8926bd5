#pragma once
// The kit progress bar: an optional header line (label at the left, a value
// text or the localized percentage at the right) above a pill-shaped bar. A
// determinate bar eases towards each new fraction and runs a sheen across
// the fill while it catches up; a busy bar sweeps a band across the track.
#include <cstdint>
#include <optional>
#include <string>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"

namespace orvix_kit::components {

struct ProgressBar {
  std::optional<std::string> label{};
  std::optional<std::string> value_text{};  // replaces the percentage
  KitId id_salt = runtime::kNoId;           // with the region's id, the bar's id
  float fraction = 0.0f;                    // 0..1, clamped when drawn
  float bar_height = 6.0f;                  // points
  std::uint8_t tone = 1;                    // 0 muted, 1 accent, 2 success, 3 warning, 4 danger
  bool busy = false;                        // sweep, ignoring the fraction
  bool show_percent = false;                // header shows the rounded percentage
};
// The updater builds its bars under this name.
using ProgressBarSpec = ProgressBar;

// Height of the header row and the gap between it and the bar.
inline constexpr float kProgressHeaderHeight = 16.0f;
inline constexpr float kProgressHeaderGap = 5.0f;

// The fill colour of a tone (unknown tones paint as muted).
Colour progress_tone_colour(const ThemeTokens& tokens, std::uint8_t tone);
// round(fraction × 100) within the unsigned 32-bit range; 0 when not finite.
std::uint32_t progress_percent(float fraction);

// The header's right-hand text: the value text; else, with show percent and
// not busy, the percentage in the language; else empty (no text).
std::string progress_right_text(const ProgressBar& bar, i18n::CatalogLanguage language);

// The span [s, e] of the track the fill covers, as fractions of its width.
struct ProgressSpan {
  float start = 0.0f;
  float end = 0.0f;
};
// A determinate bar at drawn fraction a: [0, clamp(a, 0, 1)].
ProgressSpan progress_determinate_span(float drawn);
// A busy bar at sweep phase φ: 30% of the track, from left of it to its
// right end; the still band (disabled, reduced motion) is [0.35, 0.65].
ProgressSpan progress_busy_span(float phase, bool still);

// The fill rectangle on a bar, or none when the fill is at most half a point
// wide. A determinate fill is at least min(width, height) wide.
std::optional<Rect> progress_fill_rect(Rect bar, ProgressSpan span, bool determinate);

// Lays out and paints the bar at the region's top left, at the region's
// width; the response is the bar row's (hover only), its rect the whole block.
ControlResponse progress_bar_show(const ProgressBar& bar, Region& region);

}  // namespace orvix_kit::components
