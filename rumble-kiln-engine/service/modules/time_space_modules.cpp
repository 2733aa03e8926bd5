/*
 * Adapts the chorus, delay and reverb processors to the rack module interface, with stereo
 * processing for each. Every apply_params reads its controls by key through the module's slot
 * reader and passes them on, and some groups are sent only when they differ from the last applied
 * values kept in the module. The delay and reverb give the stereo block to one processor, while
 * the chorus runs a Classic voice on a mono sum and passes that with the untouched input to a
 * stage that holds the Studio chorus.
 */
#include "rumble-kiln-engine/service/modules/time_space_modules.hpp"

#include <algorithm>
#include <cmath>

#include "rumble-kiln-engine/service/modules/control_reading.hpp"

namespace engine::service::modules {
namespace {

// The three wet-stage controls (low cut, high cut, width), shared by the
// delay and the reverb; applies them when any differs from the last applied
// triple.
void apply_wet_stage(fx_core::delay::WetStage& stage, float (&last)[3], const float (&now)[3]) {
  // Compares exactly, so repeating the same triple leaves the stage alone. A NaN never equals
  // itself and would be passed on at every apply.
  if (std::equal(std::begin(now), std::end(now), std::begin(last))) return;
  std::copy(std::begin(now), std::end(now), std::begin(last));
  fx_core::delay::wet_stage_set(stage, now[0], now[1], now[2]);
}

// Positions in kChorusKeys, so both lists must keep the same order. The delay and reverb lists
// below are paired in the same way.
enum ChorusControl : std::size_t {
  kChorusRate,
  kChorusDepth,
  kChorusMix,
  kChorusBase,
  kChorusExcursion,
  kChorusTapSpread,
  kChorusSpread,
  kChorusPhase,
  kChorusWave,
  kChorusDrift,
  kChorusLowCut,
  kChorusHighCut,
  kChorusWidth,
  kChorusWetGain,
  kChorusVoices,
  kChorusEngine,
};
constexpr std::string_view kChorusKeys[] = {"rate",   "depth",    "mix",    "base",  "excursion", "tap_spread",
                                            "spread", "phase",    "wave",   "drift", "lowcut",    "highcut",
                                            "width",  "wet_gain", "voices", "engine"};

enum DelayControl : std::size_t {
  kDelayRouting,
  kDelayTime,
  kDelayFeedback,
  kDelayMix,
  kDelayTone,
  kDelayGlide,
  kDelayOffset,
  kDelayLowCut,
  kDelayHighCut,
  kDelayWidth,
};
constexpr std::string_view kDelayKeys[] = {"routing", "time",   "feedback", "mix",     "feedback_tone",
                                           "glide",   "offset", "lowcut",   "highcut", "width"};

enum ReverbControl : std::size_t {
  kReverbDecay,
  kReverbDamping,
  kReverbPredelay,
  kReverbMix,
  kReverbDiffusion,
  kReverbDensity,
  kReverbLowCut,
  kReverbHighCut,
  kReverbWidth,
};
constexpr std::string_view kReverbKeys[] = {"decay",   "damping", "predelay", "mix",  "diffusion",
                                            "density", "lowcut",  "highcut",  "width"};

}  // namespace

// ---- chorus ---------------------------------------------------------------

ChorusModule::ChorusModule(std::size_t max_block, float sample_rate_hz)
    : classic_(fx_core::modulation::chorus_new(sample_rate_hz, {})),
      stage_(sample_rate_hz),
      mono_(std::max<std::size_t>(max_block, 1), 0.0f),
      slots_(ModuleKind::kChorus, kChorusKeys) {}

// Feeds both chorus engines on every apply, whichever is chosen, so a switch finds the other one
// already at the current settings. Classic follows just rate, depth and mix; its voice count,
// delay and spread are fixed here.
void ChorusModule::apply_params(ModuleValues values, const ModuleDescriptor& d) {
  const auto value = slots_.reader(values, d);
  const float rate = value(kChorusRate), depth = value(kChorusDepth), mix = value(kChorusMix);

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
  studio.base_delay_ms = value(kChorusBase);
  // Depth scales the Studio excursion before it is handed over: 6 ms at depth 0.5 becomes 3 ms.
  // Classic gets depth as a separate setting instead.
  studio.excursion_ms = static_cast<double>(value(kChorusExcursion)) * static_cast<double>(depth);
  studio.tap_spread_ms = value(kChorusTapSpread);
  studio.phase_spread = value(kChorusSpread);
  studio.right_phase_deg = value(kChorusPhase);
  studio.sine_triangle = value(kChorusWave);
  studio.drift = value(kChorusDrift);
  studio.wet_low_cut_hz = value(kChorusLowCut);
  studio.wet_high_cut_hz = value(kChorusHighCut);
  studio.width = value(kChorusWidth);
  studio.wet_gain_db = value(kChorusWetGain);
  studio.mix = mix;
  const float voices = value(kChorusVoices);
  // The control is a choice from 0 to 3 and the voice count is one more: 2.4 rounds to 2 and gives
  // 3 voices. The finite check comes first because converting NaN to an integer is undefined; such
  // input falls back to one voice.
  const float choice = std::isfinite(voices) ? std::clamp(std::round(voices), 0.0f, 3.0f) : 0.0f;
  studio.voices = static_cast<std::uint8_t>(choice) + 1;
  stage_.chorus().set_params(studio);

  // Engine values from 0.5 up aim the stage at Studio (1), lower ones and NaN at Classic (0).
  stage_.set_mix_target(value(kChorusEngine) >= 0.5f ? 1.0 : 0.0);
}

// Runs Classic over a whole piece in the scratch buffer, then lets the stage combine it with the
// input frame by frame.
void ChorusModule::process_stereo(std::span<float> left, std::span<float> right) {
  const std::size_t frames = stereo_frames(left, right);
  // Blocks never exceed the maximum block; a longer call is taken in pieces.
  for (std::size_t start = 0; start < frames; start += mono_.size()) {
    // The constructor gives mono_ at least one sample, so the loop always advances. With a
    // 512-sample buffer, 1000 frames are taken as 512 and then 488.
    const std::size_t n = std::min(mono_.size(), frames - start);
    const std::span<float> mono(mono_.data(), n);
    for (std::size_t i = 0; i < n; ++i) mono[i] = (left[start + i] + right[start + i]) / 2.0f;
    // Works on the mono copy, because the stage below still needs the original left and right
    // samples.
    fx_core::modulation::chorus_process(classic_, mono);
    for (std::size_t i = 0; i < n; ++i) {
      // Classic is mono, so the same sample serves as its left and right output.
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

DelayModule::DelayModule(float sample_rate_hz)
    : echo_(fx_core::delay::echo_new(1400.0f, sample_rate_hz)), slots_(ModuleKind::kDelay, kDelayKeys) {}

// Sends the echo settings as one group when any of them changed; the ping-pong flag, offset and
// wet stage are handled apart from it.
void DelayModule::apply_params(ModuleValues values, const ModuleDescriptor& d) {
  const auto value = slots_.reader(values, d);
  const float routing = value(kDelayRouting);
  fx_core::delay::EchoSettings s;
  s.delay_ms = value(kDelayTime);
  s.feedback = value(kDelayFeedback);
  s.mix = value(kDelayMix);
  s.feedback_lowpass_hz = value(kDelayTone);
  s.delay_time_constant_ms = value(kDelayGlide);
  // Routing is read at two thresholds: 0 turns both flags off, 1 turns on cross-feed, and 2 turns
  // on cross-feed and ping-pong together.
  s.cross_feed = routing >= 0.5f;
  if (s != applied_) {
    applied_ = s;
    fx_core::delay::echo_set_params(echo_, s);
  }
  ping_pong_ = routing >= 1.5f;
  echo_.set_ping_pong(ping_pong_);

  const float offset = value(kDelayOffset);
  // A non-finite offset is ignored and the previous one stays in force. Without that check NaN
  // would differ from the stored value at every apply.
  if (std::isfinite(offset) && offset != offset_ms_) {
    // Stores the value as given and clamps just what is sent: 150 is remembered as 150 but sent as
    // 100 ms, which is 4800 samples at 48 per ms. A repeated 150 is then skipped.
    offset_ms_ = offset;
    echo_.set_offset_samples(static_cast<double>(std::clamp(offset, -100.0f, 100.0f)) * echo_.samples_per_ms());
  }
  apply_wet_stage(echo_.wet_stage(), wet_, {value(kDelayLowCut), value(kDelayHighCut), value(kDelayWidth)});
}

void DelayModule::process_stereo(std::span<float> left, std::span<float> right) {
  fx_core::delay::echo_process(echo_, left, right);
}

void DelayModule::reset() {
  fx_core::delay::echo_reset(echo_);
  // Comes after the reset, so the echo starts again from the applied settings instead of gliding
  // towards them.
  fx_core::delay::echo_set_params_snapped(echo_, applied_);
}

// ---- reverb ---------------------------------------------------------------

ReverbModule::ReverbModule(float sample_rate_hz)
    : plate_(fx_core::reverb::plate_reverb_new(sample_rate_hz)), slots_(ModuleKind::kReverb, kReverbKeys) {}

// Decay, predelay and mix are forwarded at every apply, while damping, diffusion and the wet stage
// are sent only on a change.
void ReverbModule::apply_params(ModuleValues values, const ModuleDescriptor& d) {
  const auto value = slots_.reader(values, d);
  plate_.set_decay(value(kReverbDecay));
  const float damping = value(kReverbDamping);
  if (damping != damping_) {
    damping_ = damping;
    fx_core::reverb::plate_reverb_set_damping(plate_, damping);
  }
  plate_.set_predelay_ms(value(kReverbPredelay));
  plate_.set_mix(value(kReverbMix));
  const float diffusion = value(kReverbDiffusion), density = value(kReverbDensity);
  // One setter takes both values, so a change in either sends the pair.
  if (diffusion != diffusion_[0] || density != diffusion_[1]) {
    diffusion_[0] = diffusion;
    diffusion_[1] = density;
    fx_core::reverb::plate_reverb_set_diffusion(plate_, diffusion, density);
  }
  apply_wet_stage(plate_.wet_stage(), wet_, {value(kReverbLowCut), value(kReverbHighCut), value(kReverbWidth)});
}

void ReverbModule::process_stereo(std::span<float> left, std::span<float> right) {
  const std::size_t n = stereo_frames(left, right);
  // Cuts both spans to the shorter length, since the plate is given two equal blocks.
  plate_.process_block(left.first(n), right.first(n));
}

void ReverbModule::reset() { fx_core::reverb::plate_reverb_reset(plate_); }

// ---- family ---------------------------------------------------------------

std::unique_ptr<RackModule> build_time_space_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz) {
  switch (kind) {
    // The chorus alone needs the maximum block, to size its mono scratch buffer at construction.
    case ModuleKind::kChorus: return std::make_unique<ChorusModule>(max_block, sample_rate_hz);
    case ModuleKind::kDelay: return std::make_unique<DelayModule>(sample_rate_hz);
    case ModuleKind::kReverb: return std::make_unique<ReverbModule>(sample_rate_hz);
    default: return nullptr;
  }
}

}  // namespace engine::service::modules
