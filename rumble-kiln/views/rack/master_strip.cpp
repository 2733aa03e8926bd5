/*
 * Shows the master level, the meters and two readout tiles from the view model, and turns the
 * fader's response into queued actions. The fader edits a local copy of the level, so the queue is
 * the only way a change leaves the strip. The parts are stacked by a running y, from which the
 * returned height follows. The held peak is kept in the kit's memory between frames.
 */
#include "rumble-kiln/views/rack/master_strip.hpp"

#include <algorithm>
#include <cmath>

#include "orvix-kit/i18n/numeric.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-studio-kit/components/meters.hpp"
#include "orvix-studio-kit/i18n/value_format.hpp"
#include "rumble-kiln/views/panels/master/master_column.hpp"
#include "rumble-kiln/views/rack/level_fader.hpp"

namespace rumble_kiln::views::rack {

namespace rt = orvix_kit::runtime;
namespace pi = orvix_studio_kit::i18n;
namespace sc = orvix_studio_kit::components;
namespace act = application::action;
using engine::domain::parameter::ParamOp;

namespace {

constexpr application::ParamAddress kMasterLevelAddress{ParamOp::kMasterLevel, 0, 0};

}  // namespace

std::string master_level_text(const Catalog& catalog, float level_db) {
  return pi::format_value_with_unit(catalog, orvix_kit::i18n::format_numeric_value(level_db, 1, "dB", true));
}

std::string gain_reduction_text(const Catalog& catalog, float gain_reduction_db) {
  // NaN is caught first because std::max(NaN, 0) returns NaN. A negative reading such as -1.5
  // shows as 0.0 dB.
  const float gr = std::isnan(gain_reduction_db) ? 0.0f : std::max(gain_reduction_db, 0.0f);
  return pi::format_value_with_unit(catalog, orvix_kit::i18n::format_numeric_value(gr, 1, "dB", false));
}

std::string peak_text(const Catalog& catalog, float peak_db, bool true_peak) {
  // Written as a negated comparison so that a NaN peak also gives the dash.
  if (!(peak_db > -59.0f)) return "\xE2\x80\x94";
  return pi::format_value_with_unit(
      catalog, orvix_kit::i18n::format_numeric_value(peak_db, 1, true_peak ? "dBTP" : "dBFS", false));
}

float draw_master_level_strip(Region& region, const application::ShellViewModel& vm, application::UiState&,
                              application::ActionQueue& actions) {
  rt::KitLanguageMemory memory(region.ctx());
  const Catalog catalog = pi::product_catalog(memory);
  const rt::Rect area = region.rect();
  const float available = area.width();

  float level = vm.current_rack.level_db;
  // The spec keeps only a view of this string, so it must live until level_fader has returned.
  const std::string caption = pi::catalog_text_owned(catalog, "Level");
  FaderSpec desc;
  desc.default_value = 0.0f;
  if (std::isfinite(available)) desc.width = std::max(available, 96.0f);
  desc.id = "master-level";
  desc.value = &level;
  desc.caption = caption;
  desc.readout = [&](float v) { return master_level_text(catalog, v); };
  desc.min = engine::domain::rack::kMasterLevelMinDb;
  desc.max = engine::domain::rack::kMasterLevelMaxDb;
  desc.bipolar = true;
  const ControlResponse r = level_fader(region, desc);
  // BeginEdit has to come before the first SetMasterLevel, and the press sends the level even if
  // it did not change it. The else keeps a press that also changed the value from sending it
  // twice. A change in a frame without a press queues the level alone.
  if (r.pressed_now) {
    application::queue_action(actions, act::BeginEdit{kMasterLevelAddress});
    application::queue_action(actions, act::SetMasterLevel{level});
  } else if (r.changed) {
    application::queue_action(actions, act::SetMasterLevel{level});
  }
  // Comes last, so a level set in the frame of the release still falls inside the edit.
  if (r.released_now) application::queue_action(actions, act::EndEdit{kMasterLevelAddress});

  float y = area.min.y + kFaderHeight + 6.0f;
  const application::ChainMeterReading& m = vm.meters;
  Region meters = region.child("master-meters", rt::Rect{{area.min.x, y}, area.max});
  // The bar fills with the output's RMS, its marker is the peak.
  y += panels::master::draw_master_meter_pair(meters, m.output_rms_db, m.ceiling_db, m.input_db, m.clip,
                                              std::clamp(available - 42.0f, 64.0f, 640.0f));
  y += 6.0f;
  // The mode picks only the unit shown; the number comes from ceiling_db either way.
  const bool true_peak = vm.current_rack.guard.mode == fx_core::output::PeakGuardMode::kTruePeak;
  const std::string gr = gain_reduction_text(catalog, m.gain_reduction_db);
  // The tile holds the highest peak for 1.5 s, then falls, so that it can
  // be read and a short burst is not missed.
  const rt::KitId hold_key = rt::kit_id(region.id(), "peak-hold");
  // This is a copy, so it must be stored again after the update, or the hold would start afresh in
  // every frame.
  auto hold = region.ctx().memory().load_or<engine::service::chain::PeakHold>(hold_key, {});
  const auto now_ns = static_cast<std::int64_t>(region.ctx().input_time_now() * 1e9);
  const float held = engine::service::chain::peak_hold_update(hold, m.ceiling_db, now_ns);
  region.ctx().memory().store<engine::service::chain::PeakHold>(hold_key, hold);
  const std::string peak = peak_text(catalog, held, true_peak);
  sc::master_readout_tiles(region, {area.min.x, y}, available, pi::catalog_text_owned(catalog, "Gain reduction"), gr,
                           pi::catalog_text_owned(catalog, "Peak"), peak, m.clip);
  // Asks the layout with the same origin and width as the drawing call, so the height matches the
  // tiles just drawn.
  y += sc::readout_tiles_layout({area.min.x, y}, available).tiles[0].height();
  return y - area.min.y;
}

}  // namespace rumble_kiln::views::rack
