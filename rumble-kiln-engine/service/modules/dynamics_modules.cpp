#include "rumble-kiln-engine/service/modules/dynamics_modules.hpp"

#include <algorithm>
#include <cmath>

#include "base/decibel.hpp"
#include "rumble-kiln-engine/service/modules/control_reading.hpp"

namespace engine::service::modules {
namespace {

namespace dyn = fx_core::dynamics;
namespace drv = fx_core::drive;

// Clamped to 0..1; a NaN reads as 0.
float unit(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

// A reduction in dB as a positive reading; +0 when nothing is reduced.
float positive_reduction(float gain_db) { return gain_db < 0.0f ? -gain_db : 0.0f; }

}  // namespace

std::unique_ptr<RackModule> build_dynamics_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz) {
  switch (kind) {
    case ModuleKind::kGate: return std::make_unique<GateModule>(sample_rate_hz);
    case ModuleKind::kComp: return std::make_unique<CompModule>(sample_rate_hz);
    case ModuleKind::kDrive: return std::make_unique<DriveModule>(max_block, sample_rate_hz);
    case ModuleKind::kLimiter: return std::make_unique<LimiterModule>(sample_rate_hz);
    default: return nullptr;
  }
}

// ---- gate -------------------------------------------------------------------

namespace {

enum GateControl : std::size_t { kGateMode, kGateThreshold, kGateRelease };
constexpr std::string_view kGateKeys[] = {"mode", "threshold", "release"};

}  // namespace

GateModule::GateModule(float sample_rate_hz) : gate_(sample_rate_hz), slots_(ModuleKind::kGate, kGateKeys) {}

void GateModule::apply_params(ModuleValues values, const ModuleDescriptor& descriptor) {
  const auto value = slots_.reader(values, descriptor);
  const bool hard = value(kGateMode) >= 0.5f;
  fx_core::gate::InputGateSettings s;
  s.threshold_db = value(kGateThreshold);
  s.hysteresis_db = hard ? 1.0f : 5.0f;
  s.attack_ms = hard ? 0.3f : 1.5f;
  s.hold_ms = hard ? 0.0f : 35.0f;
  s.release_ms = value(kGateRelease);
  s.range_db = 90.0f;
  s.detector_ms = hard ? 8.0f : 22.0f;
  if (fx_core::gate::input_gate_sanitize(s) == gate_.settings()) return;
  gate_.set_params(s);
}

// The gate's settings make only its thresholds and coefficients; its
// envelope, gain and hold count are left as they are.
bool GateModule::apply_can_wait(ModuleValues, const ModuleDescriptor&) const { return true; }

void GateModule::process_mono(std::span<float> samples) { gate_.process(samples); }

void GateModule::reset() { gate_.reset(); }

// ---- comp -------------------------------------------------------------------

namespace {

enum CompControl : std::size_t {
  kCompBlend,
  kCompMakeup,
  kCompThreshold,
  kCompRatio,
  kCompAttack,
  kCompRelease,
  kCompKnee,
  kCompKeyHp,
  kCompKeyLp,
  kCompRmsTime,
  kCompRmsMix,
  kCompRange,
  kCompHold,
  kCompProgram,
  kCompLink,
  kCompListen,
  kCompChannels,
};
constexpr std::string_view kCompKeys[] = {"blend",      "makeup",  "threshold",   "ratio",    "attack",  "release",
                                          "knee_scale", "key_hp",  "key_lp",      "rms_time", "rms_mix", "range",
                                          "hold",       "program", "stereo_link", "listen",   "channels"};

}  // namespace

CompModule::CompModule(float sample_rate_hz)
    : compressor_(
          dyn::studio_compressor_new(dyn::CompressorSettings{-20.0f, 4.0f, 10.0f, 120.0f, 6.0f, 0.0f}, sample_rate_hz)),
      slots_(ModuleKind::kComp, kCompKeys) {}

void CompModule::apply_params(ModuleValues values, const ModuleDescriptor& descriptor) {
  const auto value = slots_.reader(values, descriptor);
  blend_ = unit(value(kCompBlend));
  follow_gain(value(kCompMakeup), makeup_db_, makeup_gain_);
  // Makeup is the adapter's, applied to the wet path only.
  dyn::studio_compressor_set_settings(
      compressor_, dyn::CompressorSettings{value(kCompThreshold), value(kCompRatio), value(kCompAttack),
                                           value(kCompRelease), value(kCompKnee) * 6.0f, 0.0f});
  dyn::CompressorParams p;
  p.sidechain_low_cut_hz = value(kCompKeyHp);
  p.sidechain_high_cut_hz = value(kCompKeyLp);
  p.rms_average_ms = value(kCompRmsTime);
  p.peak_rms_blend = value(kCompRmsMix);
  p.reduction_limit_db = value(kCompRange);
  p.gain_hold_ms = value(kCompHold);
  p.program_release = value(kCompProgram);
  p.stereo_link = value(kCompLink);
  p.listen = value(kCompListen) >= 0.5f;
  dyn::studio_compressor_apply_params(compressor_, p);
  // Jumps instead of gliding while the compressor has not run since
  // construction or reset.
  dyn::studio_compressor_set_channels(compressor_, value(kCompChannels) >= 0.5f ? 1.0 : 0.0);
}

namespace {

// One channel of the module's output: the compressed wet path blended with
// the dry one, then crossed toward the sidechain while listening.
float comp_out(float x, float gain, float side, float listen, float makeup, float blend) {
  const float y = x + (x * gain * makeup - x) * blend;
  return listen == 0.0f ? y : listen == 1.0f ? side : y + (side - y) * listen;
}

}  // namespace

void CompModule::process_mono(std::span<float> samples) {
  // The left half of frame(x, x): the same operations, one channel, a block
  // of gains at a time.
  dyn::CompressorBlockOutput o;
  while (!samples.empty()) {
    const std::span<float> chunk = samples.first(std::min(samples.size(), dyn::kCompressorBlock));
    dyn::studio_compressor_process_mono_block(compressor_, chunk, o);
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      chunk[i] = comp_out(chunk[i], o.gain[i], o.sidechain[i], o.listen[i], makeup_gain_, blend_);
    }
    samples = samples.subspan(chunk.size());
  }
}

void CompModule::process_stereo(std::span<float> left, std::span<float> right) {
  // Each frame as studio_compressor_process leaves it, a block of gains at
  // a time.
  const std::size_t frames = stereo_frames(left, right);
  dyn::CompressorStereoBlockOutput o;
  for (std::size_t at = 0; at < frames;) {
    const std::size_t n = std::min(frames - at, dyn::kCompressorBlock);
    const std::span<float> l = left.subspan(at, n), r = right.subspan(at, n);
    dyn::studio_compressor_process_stereo_block(compressor_, l, r, o);
    for (std::size_t i = 0; i < n; ++i) {
      l[i] = comp_out(o.left[i], o.gain_left[i], o.sidechain_left[i], o.listen[i], makeup_gain_, blend_);
      r[i] = comp_out(o.right[i], o.gain_right[i], o.sidechain_right[i], o.listen[i], makeup_gain_, blend_);
    }
    at += n;
  }
}

float CompModule::meter() const { return positive_reduction(compressor_.gain_reduction_db); }

void CompModule::reset() { dyn::studio_compressor_reset(compressor_); }

// ---- drive ------------------------------------------------------------------

namespace {

// "Warm", "Tube", "Grit", "Fuzz" in engine modes.
constexpr std::uint8_t kDriveEngineModes[] = {1, 2, 5, 3};

enum DriveControl : std::size_t { kDriveMode, kDriveBlend, kDriveAmount, kDriveTone };
constexpr std::string_view kDriveKeys[] = {"mode", "blend", "drive", "tone"};

drv::DriveSettings drive_defaults() {
  drv::DriveSettings s;
  s.drive_db = 12.0f;
  s.bias = 0.0f;
  s.tone = 0.5f;
  s.tone_hz = 2400.0f;
  s.tone_range_db = 12.0f;
  s.level = 1.0f;
  s.voicing_gain_db = 0.0f;
  s.voicing_hz = 750.0f;
  s.mode = 1;
  s.oversampling = static_cast<std::uint8_t>(DriveModule::kOversampling);
  return s;
}

}  // namespace

DriveModule::DriveModule(std::size_t max_block, float sample_rate_hz)
    : engine_(drive_defaults(), sample_rate_hz, std::max<std::size_t>(max_block, 64)),
      scratch_(std::max<std::size_t>(max_block, 64), 0.0f),
      latency_(drv::DriveEngine::latency(kOversampling)),
      requested_(drive_defaults()),
      slots_(ModuleKind::kDrive, kDriveKeys) {
  dry_.assign(latency_ + 1, 0.0f);
  // One block of silence puts every derived value in place (and sizes any
  // scratch the engine grows); the reset then starts the first real block
  // from rest.
  engine_.process(scratch_);
  engine_.reset();
  std::fill(scratch_.begin(), scratch_.end(), 0.0f);
}

void DriveModule::apply_params(ModuleValues values, const ModuleDescriptor& descriptor) {
  const auto value = slots_.reader(values, descriptor);
  const int mode = choice_index(value(kDriveMode), 3);
  const bool warm = mode == 0;
  const bool fuzz = mode == 3;
  blend_ = unit(value(kDriveBlend));

  drv::DriveSettings s;
  s.drive_db = value(kDriveAmount);
  s.bias = warm ? 0.06f : 0.0f;
  s.tone = unit(value(kDriveTone));
  s.tone_hz = fuzz ? 1100.0f : 820.0f;
  s.tone_range_db = 14.0f;
  s.level = 1.0f;
  s.voicing_gain_db = fuzz ? 5.0f : 0.0f;
  s.voicing_hz = 520.0f;
  s.mode = kDriveEngineModes[mode];
  s.oversampling = static_cast<std::uint8_t>(kOversampling);
  if (s == requested_) return;
  requested_ = s;
  engine_.set_params(s);
}

// The drive's settings set its smoothing targets and remake its curve
// constants and voicing from the values alone, but a new mode also clears
// the curves' state: such an apply is made at once.
bool DriveModule::apply_can_wait(ModuleValues values, const ModuleDescriptor& descriptor) const {
  return kDriveEngineModes[choice_index(slots_.read(values, descriptor, kDriveMode), 3)] == requested_.mode;
}

void DriveModule::process_mono(std::span<float> samples) {
  const std::size_t ring = dry_.size();
  while (!samples.empty()) {
    const std::size_t n = std::min(samples.size(), scratch_.size());
    const std::span<float> chunk = samples.first(n);
    for (std::size_t i = 0; i < n; ++i) {
      dry_[dry_index_] = chunk[i];
      dry_index_ = dry_index_ + 1 == ring ? 0 : dry_index_ + 1;
      scratch_[i] = dry_[dry_index_];  // written `latency` samples ago
    }
    engine_.process(chunk);
    const float b = blend_;
    if (b <= 0.0f) {
      std::copy_n(scratch_.begin(), n, chunk.begin());
    } else if (b < 1.0f) {
      for (std::size_t i = 0; i < n; ++i) chunk[i] = scratch_[i] + (chunk[i] - scratch_[i]) * b;
    }
    samples = samples.subspan(n);
  }
}

void DriveModule::reset() {
  engine_.reset();
  std::fill(dry_.begin(), dry_.end(), 0.0f);
  dry_index_ = 0;
}

// ---- limiter ----------------------------------------------------------------

namespace {

enum LimiterControl : std::size_t { kLimiterLevel, kLimiterThreshold, kLimiterRelease };
constexpr std::string_view kLimiterKeys[] = {"level", "threshold", "release"};

}  // namespace

LimiterModule::LimiterModule(float sample_rate_hz)
    : bus_(dyn::stereo_bus_new(dyn::StereoBusSettings{false, {}, 0.95f, 60.0f}, sample_rate_hz)),
      slots_(ModuleKind::kLimiter, kLimiterKeys) {}

void LimiterModule::apply_params(ModuleValues values, const ModuleDescriptor& descriptor) {
  const auto value = slots_.reader(values, descriptor);
  follow_gain(value(kLimiterLevel), level_db_, output_level_);
  const float threshold_db = value(kLimiterThreshold);
  const float release_ms = value(kLimiterRelease);
  // ceiling_ is the gain of threshold_db_ once one was seen.
  if (threshold_db == threshold_db_ && release_ms == release_ms_) return;
  threshold_db_ = threshold_db;
  const float ceiling = gain_of_db(threshold_db);
  if (ceiling == ceiling_ && release_ms == release_ms_) return;
  ceiling_ = ceiling;
  release_ms_ = release_ms;
  dyn::stereo_bus_set_params(bus_, dyn::StereoBusSettings{false, {}, ceiling, release_ms});
}

// The level, ceiling and release make gains and coefficients only; the
// guard's gain and hold are left as they are.
bool LimiterModule::apply_can_wait(ModuleValues, const ModuleDescriptor&) const { return true; }

void LimiterModule::process_stereo(std::span<float> left, std::span<float> right) {
  for_each_frame(left, right, [this](float l, float r) {
    const auto out = dyn::stereo_bus_process_frame(bus_, l, r);
    return fx_core::stereo::StereoFrame{out.left * output_level_, out.right * output_level_};
  });
}

float LimiterModule::meter() const {
  const float g = bus_.guard.gain;
  if (!(g > 0.0f) || !std::isfinite(g)) return 60.0f;
  return positive_reduction(rk::gain_to_db_f32(g));
}

void LimiterModule::reset() { dyn::stereo_bus_reset(bus_); }

}  // namespace engine::service::modules
