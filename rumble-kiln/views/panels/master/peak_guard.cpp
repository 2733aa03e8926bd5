/*
 * Draws the Peak Guard button and runs its popover, turning slider drags into bracketed edits.
 * draw_peak_guard_card_closure gathers the inputs and calls draw_peak_guard_card, which loads the
 * open flag and the held row from kit memory, lends them to the popover for the frame and stores
 * them again at the end. The popover's sliders come back through draw_guard_control_row, which
 * sets and clears the held row as drags start and stop. The remaining functions turn settings,
 * rates and positions into rows and text, and touch neither memory nor the queue.
 */
#include "rumble-kiln/views/panels/master/peak_guard.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/fatal.hpp"
#include "fx-core/output/peak_guard.hpp"
#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/popover.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/i18n/numeric.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-studio-kit/i18n/value_format.hpp"
#include "rumble-kiln-engine/domain/parameter/rack_seam.hpp"
#include "rumble-kiln/views/panels/master/peak_guard_popover.hpp"
#include "rumble-kiln/views/rack/value_slider.hpp"

namespace rumble_kiln::views::panels::master {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace pi = orvix_studio_kit::i18n;
namespace act = application::action;
namespace fo = fx_core::output;
using engine::domain::parameter::ParamOp;

namespace {

// Serves both as the popover's id and as the memory key of its open flag; kHeldId is derived from
// it, so the two entries cannot share a key.
const rt::KitId kCardId = rt::kit_id("rack-peak-guard");
const rt::KitId kHeldId = rt::kit_id(kCardId, "held");
constexpr kc::IconId kGuardIcon = 100;
constexpr float kPopoverWidth = 302.0f;
constexpr float kReadoutWidth = 48.0f;
constexpr std::uint8_t kSuccessTone = 2;
constexpr std::array<std::string_view, kGuardRowCount> kLabels{"Ceiling", "Release", "Hold", "Auto Release"};

application::ParamAddress guard_address(std::uint8_t control) { return {ParamOp::kPeakGuard, control, 0}; }

// The mask limits any id to the four controls before the cast: 5 becomes 1.
fo::PeakGuardControl control_of(std::uint8_t id) { return static_cast<fo::PeakGuardControl>(id & 3); }

// Fetched anew on each call from the context's language memory, so nothing here holds on to a
// catalog of an earlier language.
pi::Catalog region_catalog(const Region& region) {
  rt::KitLanguageMemory memory(region.ctx());
  return pi::product_catalog(memory);
}

// The labelled button; as wide without its dot as with it, so that the
// deck does not shift when the limiter is switched.
kc::KitButton labelled_button(const Region& region, const std::string& label, bool limiter_on, bool open) {
  kc::KitButton b;
  b.label = label;
  b.leading_icon = kGuardIcon;
  b.size = kc::SizeVariant::small;
  b.dot_tone = kSuccessTone;
  // Measured while dot_tone is still set; clearing the tone first would measure the narrower
  // button and defeat the fixed width.
  b.min_width = kc::button_metrics_in(b, region).width;
  if (!limiter_on) b.dot_tone = kc::kNoTone;
  b.selected = open;
  return b;
}

}  // namespace

GuardRows guard_rows_from(const fo::PeakGuardSettings& guard) {
  GuardRows rows{};
  const fo::PeakGuardSettings defaults{};
  for (std::uint8_t i = 0; i < kGuardRowCount; ++i) {
    // The row number doubles as the control id and as the index into kLabels, so the label order
    // must match the control order.
    const fo::PeakGuardControl c = control_of(i);
    rows[i].label = kLabels[i];
    rows[i].value = fo::peak_guard_normalize(c, engine::domain::parameter::guard_get_control(guard, i));
    // Defaults come from a value-initialised settings object and pass through the same
    // normalisation as the values, so both lie on one scale.
    rows[i].default_value = fo::peak_guard_normalize(c, engine::domain::parameter::guard_get_control(defaults, i));
  }
  return rows;
}

GuardLatency guard_latency_info(const ShellViewModel& vm, const UiState& ui) {
  GuardLatency out;
  out.mode = vm.current_rack.guard.mode == fo::PeakGuardMode::kTruePeak ? 1 : 0;
  // Each later source overwrites the earlier one when it is present: requested 44100, applied
  // 48000 and a UI rate of 96000 give 96000.
  std::uint32_t rate = vm.requested_audio_settings.sample_rate;
  if (vm.applied_audio_settings) rate = vm.applied_audio_settings->sample_rate;
  if (ui.sample_rate_hz) rate = *ui.sample_rate_hz;
  // The floor also covers a rate of 0, which would otherwise reach the division in
  // guard_lookahead_ms.
  out.rate_hz = static_cast<float>(std::max<std::uint32_t>(rate, 8000));
  if (vm.embedded) out.host_latency_samples = ui.lookahead_latency_samples;
  return out;
}

float guard_lookahead_ms(const GuardLatency& latency) {
  if (latency.mode != 1) return 0.0f;
  // 384 samples times 1000 ms: 8 ms at 48000 Hz, 4 ms at 96000 Hz. The floor is repeated because a
  // GuardLatency can be filled in without guard_latency_info.
  return 384000.0f / std::max(latency.rate_hz, 8000.0f);
}

bool guard_awaiting_host(const GuardLatency& latency) {
  const std::uint32_t expected = latency.mode == 1 ? kTruePeakLookaheadSamples : 0;
  // Without a reported latency the answer is false, so outside a host nothing ever waits. A host
  // that reports 384 after the switch back to live mode still counts as lagging, since 0 is
  // expected.
  return latency.host_latency_samples && *latency.host_latency_samples != expected;
}

std::string guard_latency_text(const Catalog& catalog, const GuardLatency& latency) {
  // Tested before the mode, so a lagging host hides the look-ahead time as well as the
  // zero-latency text.
  if (guard_awaiting_host(latency)) return pi::catalog_text_owned(catalog, "Awaiting host latency update");
  if (latency.mode != 1) return pi::catalog_text_owned(catalog, "Zero-latency sample-peak protection");
  const std::string time = pi::format_value_with_unit(
      catalog, orvix_kit::i18n::format_numeric_value(guard_lookahead_ms(latency), 2, "ms", false));
  return orvix_kit::i18n::template_fill_placeholder(pi::catalog_text_owned(catalog, "Lookahead {time}"), "time", time);
}

std::string guard_value_text(const Catalog& catalog, std::uint8_t control, double position, std::uint8_t mode) {
  const fo::PeakGuardControl c = control_of(control);
  // The slider works in positions 0..1, so the position is turned back into a plain value before
  // formatting. The mode affects only the formatting, not the value.
  const float plain = fo::peak_guard_denormalize(c, static_cast<float>(position));
  return pi::format_value_with_unit(catalog, fo::peak_guard_format_value(c, mode == 1, plain));
}

float draw_guard_control_row(Region& region, std::size_t row, std::string_view label, float& value, std::uint8_t mode,
                             HeldGuardRow& held, const GuardIds& ids, ActionQueue& actions) {
  const pi::Catalog catalog = region_catalog(region);
  const std::uint8_t id = ids[row];
  const std::string caption = pi::catalog_text_owned(catalog, label);
  rack::ValueSlider slider;
  slider.id = "guard-slider";
  // The slider edits the caller's cell in place, which is why the actions queued below read value
  // after the draw.
  slider.value = &value;
  slider.valid = std::isfinite(value);
  slider.label = caption;
  slider.readout_width = kReadoutWidth;
  slider.text = [&](float v) { return guard_value_text(catalog, id, v, mode); };
  const rack::ValueSliderResponse r = rack::draw_value_slider(region, slider);
  // BeginEdit must precede the first SetGuardParam so that the whole drag falls inside one edit.
  // Later moves, and changes made without a held drag start, take the other branch and queue the
  // value alone.
  if (r.drag_started && r.response.held) {
    held = HeldGuardRow{1, row};
    application::queue_action(actions, act::BeginEdit{guard_address(id)});
    application::queue_action(actions, act::SetGuardParam{id, value});
  } else if (r.changed) {
    application::queue_action(actions, act::SetGuardParam{id, value});
  }
  // Comes after the value is queued, so a change in the release frame still lands before EndEdit.
  // The held test stops a row from ending an edit it did not begin. held stores the row, while the
  // actions carry the control id from ids.
  if (r.drag_stopped && held.tag == 1 && held.index == row) {
    held = HeldGuardRow{};
    application::queue_action(actions, act::EndEdit{guard_address(id)});
  }
  return rack::kValueSliderHeight;
}

float peak_guard_card_width(const Region& region, bool icon_only, bool limiter_on) {
  if (icon_only) {
    return kc::icon_button_metrics(kc::IconButtonSize::small, orvix_kit::theme::current_theme_tokens(region)).width;
  }
  const std::string label = pi::catalog_text_owned(region_catalog(region), "Peak Guard");
  // Measured as closed: labelled_button sets its selected state only after fixing the minimum
  // width.
  return kc::button_metrics_in(labelled_button(region, label, limiter_on, false), region).width;
}

kc::ControlResponse draw_peak_guard_card(Region& region, bool icon_only, bool limiter_on, const GuardLatency& latency,
                                         const GuardRows& rows, const GuardIds& ids, std::uint8_t mode,
                                         ActionQueue& actions) {
  rt::KitContext& ctx = region.ctx();
  // Local copies for this frame; what the button, the popover and the sliders change lasts only
  // because it is stored at the end.
  bool open = ctx.memory().load_or<bool>(kCardId, false);
  HeldGuardRow held = ctx.memory().load_or<HeldGuardRow>(kHeldId, HeldGuardRow{});
  const pi::Catalog catalog = region_catalog(region);
  const std::string label = pi::catalog_text_owned(catalog, "Peak Guard");

  kc::ControlResponse button;
  if (icon_only) {
    kc::IconButton b;
    b.tooltip = label;
    b.icon = kGuardIcon;
    b.badge_tone = limiter_on ? kSuccessTone : kc::kNoTone;
    b.size = kc::IconButtonSize::small;
    b.active = open;
    button = kc::icon_button_show(b, region);
  } else {
    button = kc::button_show(labelled_button(region, label, limiter_on, open), region);
  }
  if (button.clicked) open = !open;

  kc::Popover popover;
  popover.id = kCardId;
  popover.anchor = button.rect;
  popover.max_width = kPopoverWidth;
  std::array<float, kGuardRowCount> values{};
  // A fresh copy each frame, so a slider moves only this copy and the rack changes only through
  // the queued action.
  for (std::size_t i = 0; i < kGuardRowCount; ++i) values[i] = rows[i].value;
  PeakGuardPopoverData data;
  data.limiter_on = limiter_on;
  const std::string switch_label = pi::catalog_text_owned(catalog, "Limiter");
  data.switch_label = switch_label;
  data.latency = latency;
  // The mode argument wins over the one inside latency, so the switch, the latency line and the
  // readouts agree.
  data.latency.mode = mode;
  data.catalog = &catalog;
  for (std::size_t i = 0; i < kGuardRowCount; ++i) data.labels[i] = rows[i].label;
  data.values = &values;
  data.held = &held;
  data.ids = &ids;
  data.actions = &actions;
  kc::popover_show(popover, region, open, [&](Region& body) {
    // Known only once the body exists. Without a parent the 24 points that peak_guard_body_width
    // takes off are added first: a 278-point body gives 302 and ends at 278 again.
    data.available_width = body.parent() != nullptr ? body.parent()->rect().width() : body.rect().width() + 24.0f;
    return draw_peak_guard_popover(body, data);
  });

  // Must follow popover_show: if the drag ended normally in this frame, the row has already
  // cleared held and no second EndEdit is queued.
  if (!open && held.tag == 1) {
    // A drag cut off by the closing popover still ends its gesture.
    if (held.index >= kGuardRowCount) rk::fatal("peak guard drag on a row that does not exist");
    application::queue_action(actions, act::EndEdit{guard_address(ids[held.index])});
    held = HeldGuardRow{};
  }
  ctx.memory().store<bool>(kCardId, open);
  // Stored after the clean-up above; storing earlier would bring the finished drag back next frame
  // and end it twice.
  ctx.memory().store<HeldGuardRow>(kHeldId, held);
  return button;
}

kc::ControlResponse draw_peak_guard_card_closure(Region& region, const ShellViewModel& vm, const UiState& ui,
                                                 bool icon_only, ActionQueue& actions) {
  const engine::domain::rack::RackState& rack = vm.current_rack;
  const GuardLatency latency = guard_latency_info(vm, ui);
  return draw_peak_guard_card(region, icon_only, rack.limiter, latency, guard_rows_from(rack.guard), kGuardIds,
                              latency.mode, actions);
}

}  // namespace rumble_kiln::views::panels::master
