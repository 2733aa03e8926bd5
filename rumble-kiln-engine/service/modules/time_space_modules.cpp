#include "rumble-kiln-engine/service/modules/time_space_modules.hpp"

#include <algorithm>
#include <cmath>

#include "rumble-kiln-engine/service/modules/control_reading.hpp"

namespace engine::service::modules {
namespace {

// The three wet-stage controls, shared by the delay and the reverb; applies
// them when any differs from the last applied triple.
void apply_wet_stage(fx_core::delay::WetStage& stage, float (&last)[3], ModuleValues values,
                     const ModuleDescriptor& d) {
  const ControlReader value{values, d};
  const float now[3] = {value("lowcut"), value("highcut"), value("width")};
  if (std::equal(std::begin(now), std::end(now), std::begin(last))) return;
  std::copy(std::begin(now), std::end(now), std::begin(last));
  fx_core::delay::wet_stage_set(stage, now[0], now[1], now[2]);
}

}  // namespace

// ---- chorus ---------------------------------------------------------------

ChorusModule::ChorusModule(std::size_t max_block, float sample_rate_hz)
    : classic_(fx_core::modulation::chorus_new(sample_rate_hz, {})),
      stage_(sample_rate_hz),
      mono_(std::max<std::size_t>(max_block, 1), 0.0f) {}

void ChorusModule::apply_params(ModuleValues values, const ModuleDescriptor& d) {
  const ControlReader value{values, d};
  const float rate = value("rate"), depth = value("depth"), mix = value("mix");

  fx_core::modulation::ChorusSettings classic;
  classic.voices = 3;
  classic.rate_hz = rate;
  classic.depth = depth;
  classic.phase_spread = 0.75f;
  classic.mix = mix;
  classic.base_delay_ms = 12.0f;
  classic.excursion_ms = 4.5f;
  fx_core::modulation::chorus_set_settings(classic_, classic);

  fx_core::modulation::StereoChorusSettings studio;
  studio.rate_hz = rate;
  studio.cycle_beats = 0.0;
  studio.base_delay_ms = value("base");
  studio.excursion_ms = static_cast<double>(value("excursion")) * static_cast<double>(depth);
  studio.tap_spread_ms = value("tap_spread");
  studio.phase_spread = value("spread");
  studio.right_phase_deg = value("phase");
  studio.sine_triangle = value("wave");
  studio.drift = value("drift");
  studio.wet_low_cut_hz = value("lowcut");
  studio.wet_high_cut_hz = value("highcut");
  studio.width = value("width");
  studio.wet_gain_db = value("wet_gain");
  studio.mix = mix;
  const float voices = value("voices");
  const float choice = std::isfinite(voices) ? std::clamp(std::round(voices), 0.0f, 3.0f) : 0.0f;
  studio.voices = static_cast<std::uint8_t>(choice) + 1;
  stage_.chorus().set_params(studio);

  stage_.set_mix_target(value("engine") >= 0.5f ? 1.0 : 0.0);
}

void ChorusModule::process_stereo(std::span<float> left, std::span<float> right) {
  const std::size_t frames = stereo_frames(left, right);
  // Blocks never exceed the maximum block; a longer call is taken in pieces.
  for (std::size_t start = 0; start < frames; start += mono_.size()) {
    const std::size_t n = std::min(mono_.size(), frames - start);
    const std::span<float> mono(mono_.data(), n);
    for (std::size_t i = 0; i < n; ++i) mono[i] = (left[start + i] + right[start + i]) / 2.0f;
    fx_core::modulation::chorus_process(classic_, mono);
    for (std::size_t i = 0; i < n; ++i) {
      const auto [l, r] = stage_.process_frame(left[start + i], right[start + i], mono[i], mono[i]);
      left[start + i] = l;
      right[start + i] = r;
    }
  }
}

void ChorusModule::reset() {
  fx_core::modulation::chorus_reset(classic_);
  fx_core::modulation::chorus_stage_reset(stage_);
}

// ---- delay ----------------------------------------------------------------

DelayModule::DelayModule(float sample_rate_hz) : echo_(fx_core::delay::echo_new(1400.0f, sample_rate_hz)) {}

void DelayModule::apply_params(ModuleValues values, const ModuleDescriptor& d) {
  const ControlReader value{values, d};
  const float routing = value("routing");
  fx_core::delay::EchoSettings s;
  s.delay_ms = value("time");
  s.feedback = value("feedback");
  s.mix = value("mix");
  s.feedback_lowpass_hz = value("feedback_tone");
  s.delay_time_constant_ms = value("glide");
  s.cross_feed = routing >= 0.5f;
  if (s != applied_) {
    applied_ = s;
    fx_core::delay::echo_set_params(echo_, s);
  }
  ping_pong_ = routing >= 1.5f;
  echo_.set_ping_pong(ping_pong_);

  const float offset = value("offset");
  if (std::isfinite(offset) && offset != offset_ms_) {
    offset_ms_ = offset;
    echo_.set_offset_samples(static_cast<double>(std::clamp(offset, -100.0f, 100.0f)) * echo_.samples_per_ms());
  }
  apply_wet_stage(echo_.wet_stage(), wet_, values, d);
}

void DelayModule::process_stereo(std::span<float> left, std::span<float> right) {
  fx_core::delay::echo_process(echo_, left, right);
}

void DelayModule::reset() {
  fx_core::delay::echo_reset(echo_);
  fx_core::delay::echo_set_params_snapped(echo_, applied_);
}

// ---- reverb ---------------------------------------------------------------

ReverbModule::ReverbModule(float sample_rate_hz) : plate_(fx_core::reverb::plate_reverb_new(sample_rate_hz)) {}

void ReverbModule::apply_params(ModuleValues values, const ModuleDescriptor& d) {
  const ControlReader value{values, d};
  plate_.set_decay(value("decay"));
  const float damping = value("damping");
  if (damping != damping_) {
    damping_ = damping;
    fx_core::reverb::plate_reverb_set_damping(plate_, damping);
  }
  plate_.set_predelay_ms(value("predelay"));
  plate_.set_mix(value("mix"));
  const float diffusion = value("diffusion"), density = value("density");
  if (diffusion != diffusion_[0] || density != diffusion_[1]) {
    diffusion_[0] = diffusion;
    diffusion_[1] = density;
    fx_core::reverb::plate_reverb_set_diffusion(plate_, diffusion, density);
  }
  apply_wet_stage(plate_.wet_stage(), wet_, values, d);
}

void ReverbModule::process_stereo(std::span<float> left, std::span<float> right) {
  for_each_frame(left, right, [this](float l, float r) { return fx_core::reverb::plate_reverb_process(plate_, l, r); });
}

void ReverbModule::reset() { fx_core::reverb::plate_reverb_reset(plate_); }

// ---- family ---------------------------------------------------------------

std::unique_ptr<RackModule> build_time_space_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz) {
  switch (kind) {
    case ModuleKind::kChorus:
      return std::make_unique<ChorusModule>(max_block, sample_rate_hz);
    case ModuleKind::kDelay:
      return std::make_unique<DelayModule>(sample_rate_hz);
    case ModuleKind::kReverb:
      return std::make_unique<ReverbModule>(sample_rate_hz);
    default:
      return nullptr;
  }
}

}  // namespace engine::service::modules
