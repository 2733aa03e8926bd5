#pragma once
// The deck's "Peak Guard" control: a button (icon-only in a narrow deck)
// with a green dot while the limiter is on, and the popover it opens with
// the limiter switch, the guard mode, the latency line and the four guard
// sliders (Ceiling, Release, Hold, Auto Release).
//
// The popover's open flag and the row whose slider drag is in progress are
// kept in kit memory under "rack-peak-guard" (and "held" below it), so that
// a drag cut off by closing the popover still ends its edit: every BeginEdit
// queued here gets one EndEdit for the same control.
//
// GUI thread, inside a frame; the text and input functions are pure.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln/application/app/state.hpp"

namespace rumble_kiln::views::panels::master {

using application::ActionQueue;
using application::ShellViewModel;
using application::UiState;
using orvix_kit::runtime::Region;
using orvix_studio_kit::i18n::Catalog;

inline constexpr std::size_t kGuardRowCount = 4;

// One guard slider: its English label and its value and default as
// normalized positions 0..1.
struct GuardRowModel {
  std::string_view label;
  float value = 0.0f;
  float default_value = 0.0f;
};
using GuardRows = std::array<GuardRowModel, kGuardRowCount>;
// The control each row edits (row i edits ids[i]).
using GuardIds = std::array<std::uint8_t, kGuardRowCount>;
inline constexpr GuardIds kGuardIds{0, 1, 2, 3};

// The rows of a rack's guard settings, in control order.
GuardRows guard_rows_from(const fx_core::output::PeakGuardSettings& guard);

// What the latency line is made from: the guard mode, the sample rate and,
// in the plug-in, the latency in samples the host last applied.
struct GuardLatency {
  float rate_hz = 48000.0f;
  std::uint8_t mode = 0;  // 0 live monitoring, 1 true peak
  std::optional<std::uint32_t> host_latency_samples;
};

inline constexpr std::uint32_t kTruePeakLookaheadSamples = 384;

// The rate is the host's (plug-in), else the running session's, else the
// configured one, at least 8000 Hz; the host's latency counts only embedded.
GuardLatency guard_latency_info(const ShellViewModel& vm, const UiState& ui);
// The true-peak look-ahead, 384000 / max(rate, 8000) ms; 0 in live mode.
float guard_lookahead_ms(const GuardLatency& latency);
// The host has not yet taken the latency of the mode: it reports something
// other than 384 samples (true peak) or 0 (live).
bool guard_awaiting_host(const GuardLatency& latency);

// "Awaiting host latency update" while the host lags, else "Lookahead
// {time}" (two decimals and " ms") in true peak, else "Zero-latency
// sample-peak protection"; in the catalog's language.
std::string guard_latency_text(const Catalog& catalog, const GuardLatency& latency);

// The readout beside a guard slider: the plain value of the position with
// its unit (ceiling in dBTP in true peak, else dBFS; ms; %), localized.
std::string guard_value_text(const Catalog& catalog, std::uint8_t control, double position, std::uint8_t mode);

// The row whose drag is in progress: tag 1 and its index, or tag 0.
struct HeldGuardRow {
  std::uint8_t tag = 0;
  std::uint64_t index = 0;
  friend constexpr bool operator==(const HeldGuardRow&, const HeldGuardRow&) = default;
};

// One guard slider across the region's width, for row `row`: a drag start
// holds the row and queues BeginEdit and SetGuardParam, a change
// SetGuardParam, the drag's end EndEdit. Returns its height.
float draw_guard_control_row(Region& region, std::size_t row, std::string_view label, float& value, std::uint8_t mode,
                             HeldGuardRow& held, const GuardIds& ids, ActionQueue& actions);

// The control at the region's top left; returns the button's response.
orvix_kit::components::ControlResponse draw_peak_guard_card(Region& region, bool icon_only, bool limiter_on,
                                                            const GuardLatency& latency, const GuardRows& rows,
                                                            const GuardIds& ids, std::uint8_t mode,
                                                            ActionQueue& actions);

// The width the control's button takes.
float peak_guard_card_width(const Region& region, bool icon_only, bool limiter_on);

// The control with its inputs gathered from the view model and view state.
orvix_kit::components::ControlResponse draw_peak_guard_card_closure(Region& region, const ShellViewModel& vm,
                                                                    const UiState& ui, bool icon_only,
                                                                    ActionQueue& actions);

}  // namespace rumble_kiln::views::panels::master
