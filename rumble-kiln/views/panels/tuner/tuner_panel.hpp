#pragma once
// The tuner panel: the latest pitch reading of the bass input as a note
// name, a gauge whose needle shows the deviation in cents, a status line and
// a row of chips for the five open strings of a bass (B E A D G) with the one
// being played lit. Shown as the tuner modal's body and under the Input row
// of the rack column's narrow layout. It only draws; it queues nothing. The
// needle's animated value is the only state (kit memory, under the gauge's
// region id with "tuner-needle-cents", so two panels animate apart).
//
// GUI thread, inside a frame. The views draw from the region's top left
// across its width and return the height they used.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/runtime/painter.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "pitch-core/tuner/reading.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::panels::tuner {

using application::ShellViewModel;
using orvix_kit::runtime::KitPainter;
using orvix_kit::runtime::Rect;
using orvix_kit::runtime::Region;
using pitch_core::tuner::TunerReading;

// Within this many cents either way a note counts as in tune.
inline constexpr float kInTuneCents = 3.0f;
// The needle's travel either way, in cents.
inline constexpr float kNeedleRangeCents = 50.0f;

// Colour states of the panel.
inline constexpr std::uint8_t kListening = 0;
inline constexpr std::uint8_t kInTune = 2;
// A note out of tune, or no input device to listen to.
inline constexpr std::uint8_t kAttention = 3;

// MIDI notes of the open strings of a five-string bass (B0 E1 A1 D2 G2) in
// chip order, and the chips' letters.
inline constexpr std::array<std::uint8_t, 5> kOpenStringNotes{23, 28, 33, 38, 43};
inline constexpr std::array<std::string_view, 5> kOpenStringLetters{"B", "E", "A", "D", "G"};

// What the panel shows for a reading, derived once per frame.
struct TunerDisplay {
  bool note_present = false;
  std::string note_text;                    // "E1", or "--" without a note
  std::string detail_text;                  // "+2¢ · 41.2 Hz", or the listening / no-input text
  std::optional<std::string> in_tune_text;  // detail · "in tune", only when in tune
  std::uint8_t colour_state = kListening;
  float needle_target = 0.0f;  // cents clamped to the needle's range; 0 without a note
};

// The texts are looked up in the product catalog given.
TunerDisplay tuner_display(const std::optional<TunerReading>& reading, bool has_input,
                           const orvix_kit::i18n::Catalog& catalog);

// The status line for a panel of the given width: the in-tune text when
// there is one and it fits (at least 20 points are assumed), else the detail
// text. Measures text, so it runs inside a frame.
const std::string& tuner_status_line(const TunerDisplay& display, float available_width);

// The open string whose note the reading holds (chip index), if any.
std::optional<std::size_t> highlighted_string(const std::optional<TunerReading>& reading);

// The audio input exists and there is no audio error text.
bool tuner_has_input(const ShellViewModel& vm);

// The gauge in the rectangle with the needle at needle_cents (already
// animated): background, ticks, the five zones lit by the colour state, and
// the needle (grey and without its glow when no note is present).
void paint_tuner_gauge(const KitPainter& painter, Rect rect, const TunerDisplay& display, bool dark,
                       float needle_cents);

// The gauge alone: max(available width, 110) × 48, the needle animated
// toward the target over 0.12 s. Its centre tick ends 1.5 points above the
// rectangle, and a clip that ends at the rectangle's top does not cut it.
// Returns its rectangle.
Rect draw_tuner_gauge(Region& region, const TunerDisplay& display, bool dark, float needle_target);

// The chip row alone; returns its height.
float draw_tuner_strings(Region& region, const std::optional<TunerReading>& reading);

// The whole panel: gauge, note, status line, chips.
float draw_tuner_panel(Region& region, const std::optional<TunerReading>& reading, bool has_input);

// The tuner modal's body: the panel with the view model's reading.
float draw_tuner_modal_body(Region& region, const ShellViewModel& vm);

}  // namespace rumble_kiln::views::panels::tuner
