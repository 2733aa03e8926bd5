#include "rumble-kiln-engine/service/chain/prepared_chain.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <tuple>

#include "base/decibel.hpp"
#include "fx-core/dsp_math.hpp"
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"
#include "rumble-kiln-engine/service/modules/build_rack_module.hpp"

namespace engine::service::chain {
namespace {

using domain::catalogue::module_descriptor;
using fx_core::output::kOutputLookaheadFrames;
using fx_core::output::output_stage_apply_level;
using fx_core::output::output_stage_apply_settings;
using fx_core::output::output_stage_new;
using fx_core::output::output_stage_process;
using fx_core::output::output_stage_reset;
using fx_core::output::PeakGuardMode;

constexpr float kClipThresholdDb = -0.1f;
constexpr float kNoGainReadingDb = 60.0f;
constexpr double kRmsWindowSeconds = 0.3;

// 20 log10 of a linear peak; the floor when the peak is 0, not finite or
// not positive.
float level_db(float peak) {
  if (!(peak > 0.0f) || !std::isfinite(peak)) return kMeterFloorDb;
  return rk::gain_to_db_f32(peak);
}

// -20 log10 of the stage's smallest gain; 60 when that gain is unusable.
float stage_reduction_db(float min_gain) {
  if (!(min_gain > 0.0f) || !std::isfinite(min_gain)) return kNoGainReadingDb;
  return 0.0f - rk::gain_to_db_f32(min_gain);
}

float peak_of(std::span<const float> x, float peak = 0.0f) {
  for (float s : x) peak = std::max(peak, std::abs(s));
  return peak;
}

void mono_mix(std::span<const float> left, std::span<const float> right, std::span<float> out) {
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = (left[i] + right[i]) * 0.5f;
}

void copy_to_both(std::span<const float> mono, std::span<float> left, std::span<float> right) {
  std::copy(mono.begin(), mono.end(), left.begin());
  std::copy(mono.begin(), mono.end(), right.begin());
}

}  // namespace

void zero_non_finite(std::span<float> left, std::span<float> right) {
  for (float& s : left) s = std::isfinite(s) ? s : 0.0f;
  for (float& s : right) s = std::isfinite(s) ? s : 0.0f;
}

PreparedChain::PreparedChain(std::uint32_t sample_rate, const RackState& rack, const ModuleBuilder& builder)
    : scratch_(kChainChunkFrames, 0.0f),
      meters_(std::make_shared<ChainMeters>()),
      sample_rate_(static_cast<float>(std::max(sample_rate, kMinChainSampleRate))) {
  std::size_t total_latency = 0;
  for (std::size_t k = 0; k < modules::kModuleCount; ++k) {
    const auto kind = static_cast<ModuleKind>(k);
    modules_[k] = builder ? builder(kind, kChainChunkFrames, sample_rate_)
                          : modules::build_rack_module(kind, kChainChunkFrames, sample_rate_);
    channel_kinds_[k] = modules_[k]->channel_kind();
    descriptors_[k] = &module_descriptor(kind);
    latencies_[k] = modules_[k]->latency();
    total_latency += latencies_[k];
  }
  dry_left_.assign(1 + total_latency, 0.0f);
  dry_right_.assign(1 + total_latency, 0.0f);
  output_ = output_stage_new(sample_rate_);
  // 1.5 s of frames at the rate truncated to a whole number.
  clip_hold_frames_ = static_cast<std::uint64_t>(sample_rate_) * 1500 / 1000;
  rms_coef_ = 1.0 - std::exp(-1.0 / (kRmsWindowSeconds * static_cast<double>(sample_rate_)));
  apply(rack);
  reset();
}

PreparedChain::~PreparedChain() = default;

PreparedChain prepared_chain_new(std::uint32_t sample_rate, const RackState& rack) {
  return PreparedChain(sample_rate, rack);
}

void PreparedChain::apply(const RackState& rack) { apply_rack(rack, false, kAllModules, true, true); }

void PreparedChain::apply_changed(const RackState& rack, std::uint32_t moved_modules) {
  apply_rack(rack, true, moved_modules, true, true);
}

void PreparedChain::apply_moved(const RackState& rack, std::uint32_t moved_modules, bool enabled_moved) {
  apply_rack(rack, true, moved_modules, false, enabled_moved);
}

void PreparedChain::apply_rack(const RackState& rack, bool changed_only, std::uint32_t moved_modules, bool compare,
                               bool layout) {
  if (layout || !layout_made_) {
    std::uint32_t enabled_bits = 0;
    for (std::size_t k = 0; k < modules::kModuleCount; ++k) {
      enabled_bits |= static_cast<std::uint32_t>(rack.modules[k].enabled) << k;
    }
    // Compared byte for byte: chains equal but for their unused bytes are
    // only made again.
    const bool same_order = layout_made_ && std::memcmp(&rack.chain, &layout_chain_, sizeof(RackChain)) == 0;
    if (!same_order || enabled_bits != layout_enabled_) {
      const std::array<bool, modules::kModuleCount> was_enabled = enabled_;
      make_layout(rack);
      start_enable_fades(was_enabled, same_order);
      layout_chain_ = rack.chain;
      layout_enabled_ = enabled_bits;
      layout_made_ = true;
    }
  }
  // Adapters follow their values only (each compares with what it applied
  // last), so skipping modules whose values are unchanged gives what a
  // whole-rack apply gives; and a module that does not run may wait for its
  // values while its adapter says that ends the same. Only the modules that
  // may have moved, and those waiting, need a look.
  const std::uint32_t look = changed_only ? (moved_modules | waiting_) & kAllModules : kAllModules;
  for (std::uint32_t bits = look; bits != 0; bits &= bits - 1) {
    const auto k = static_cast<std::size_t>(std::countr_zero(bits));
    const std::uint32_t bit = std::uint32_t{1} << k;
    const auto& values = rack.modules[k].values;
    auto& given = given_values_[k];
    // A module whose copy is not kept is compared as moved.
    if (changed_only &&
        ((moved_modules & bit) == 0 ||
         (compare && (uncopied_ & bit) == 0 && std::memcmp(given.data(), values.data(), sizeof(given)) == 0))) {
      if ((waiting_ & bit) != 0 && enabled_[k]) apply_waiting(k);
      continue;
    }
    const auto& descriptor = *descriptors_[k];
    if (changed_only && !running(k) && modules_[k]->apply_can_wait(values, descriptor)) {
      std::memcpy(given.data(), values.data(), sizeof(given));
      uncopied_ &= ~bit;
      waiting_ |= bit;
      continue;
    }
    waiting_ &= ~bit;
    modules_[k]->apply_params(values, descriptor);
    // Only a comparison reads the copy of a module applied at once: the
    // host's automation, which compares nothing, leaves it for the next
    // apply that does (which then applies the module again, to the same
    // end).
    if (compare) {
      std::memcpy(given.data(), values.data(), sizeof(given));
      uncopied_ &= ~bit;
    } else {
      uncopied_ |= bit;
    }
  }
  if (!(rack.level_db == master_level_db_)) {  // a NaN never compares equal
    master_level_db_ = rack.level_db;
    master_gain_ = std::isfinite(rack.level_db) ? fx_core::db_to_gain_f32(rack.level_db) : 0.0f;
  }
  output_stage_apply_settings(output_, rack.limiter, rack.guard, master_gain_);
  true_peak_mode_ = output_.applied.mode == PeakGuardMode::kTruePeak;
  // A module switched on starts from its new values with its history
  // cleared, not from what it held when it was last switched off.
  for (std::uint32_t bits = fade_resets_; bits != 0; bits &= bits - 1) {
    const auto k = static_cast<std::size_t>(std::countr_zero(bits));
    if ((waiting_ >> k & 1u) != 0) apply_waiting(k);
    modules_[k]->reset();
  }
  fade_resets_ = 0;
}

void PreparedChain::set_enable_fade_frames(std::size_t frames) {
  enable_gain_.resize(frames);
  fill_rising_fade(enable_gain_);
  fade_dry_left_.assign(frames == 0 ? 0 : kChainChunkFrames, 0.0f);
  fade_dry_right_.assign(fade_dry_left_.size(), 0.0f);
  fading_ = 0;
}

void fill_rising_fade(std::span<float> gain) {
  const double n = static_cast<double>(gain.size());
  for (std::size_t i = 0; i < gain.size(); ++i)
    gain[i] = static_cast<float>(0.5 - 0.5 * std::cos(3.14159265358979323846 * (static_cast<double>(i) + 0.5) / n));
}

std::size_t enable_fade_frames(std::uint32_t sample_rate) {
  return std::clamp<std::size_t>(sample_rate / 50, 16, 8 * kChainChunkFrames);
}

void PreparedChain::start_enable_fades(const std::array<bool, modules::kModuleCount>& was_enabled, bool same_order) {
  const std::size_t fade = enable_gain_.size();
  if (fade == 0 || !same_order) {
    fading_ = 0;
    return;
  }
  for (std::size_t k = 0; k < modules::kModuleCount; ++k) {
    if (enabled_[k] == was_enabled[k]) continue;
    const std::uint32_t bit = std::uint32_t{1} << k;
    if ((fading_ & bit) != 0) {
      // Turns round where it stands, its history kept.
      fade_at_[k] = fade - std::min(fade_at_[k], fade);
    } else {
      fade_at_[k] = 0;
      if (enabled_[k]) fade_resets_ |= bit;
    }
    fading_ |= bit;
  }
}

float PreparedChain::enable_share(std::size_t k, std::size_t i) const {
  const std::size_t fade = enable_gain_.size();
  const std::size_t at = fade_at_[k] + i;
  if (at >= fade) return enabled_[k] ? 1.0f : 0.0f;
  return enable_gain_[enabled_[k] ? at : fade - 1 - at];
}

void PreparedChain::take_meters_from(const PreparedChain& from) {
  meters_ = from.meters_;
  output_mean_square_ = from.output_mean_square_;
  const std::uint64_t held = from.clip_until_ > from.frames_processed_ ? from.clip_until_ - from.frames_processed_ : 0;
  clip_until_ = frames_processed_ + held;
}

void PreparedChain::make_layout(const RackState& rack) {
  enabled_.fill(false);
  chain_length_ = 0;
  stereo_ = false;
  const std::size_t length = std::min<std::size_t>(rack.chain.length, modules::kModuleCount);
  for (std::size_t i = 0; i < length; ++i) {
    const ModuleKind kind = rack.chain.kinds[i];
    const auto index = static_cast<std::size_t>(kind);
    if (index >= modules::kModuleCount) continue;  // never index past the modules
    chain_[chain_length_++] = kind;
    enabled_[index] = rack.modules[index].enabled;
    if (kind == ModuleKind::kStereoImage) stereo_ = true;
  }
  latency_ = 0;
  for (std::size_t k = 0; k < modules::kModuleCount; ++k) {
    if (enabled_[k]) latency_ += latencies_[k];
  }
}

void PreparedChain::apply_waiting(std::size_t k) {
  waiting_ &= ~(std::uint32_t{1} << k);
  modules_[k]->apply_params(given_values_[k], *descriptors_[k]);
}

void PreparedChain::reset() {
  for (std::size_t k = 0; k < modules::kModuleCount; ++k) {
    if ((waiting_ >> k & 1u) != 0) apply_waiting(k);  // a reset snaps to the targets of the values held
    modules_[k]->reset();
  }
  output_stage_reset(output_);
  std::fill(dry_left_.begin(), dry_left_.end(), 0.0f);
  std::fill(dry_right_.begin(), dry_right_.end(), 0.0f);
  dry_position_ = 0;
  fading_ = 0;
  fade_resets_ = 0;
  frames_processed_ = 0;
  clip_until_ = 0;
  output_mean_square_ = 0.0;
  meters_->store(ChainMeterReading{});
}

std::size_t chain_latency(const PreparedChain& chain) { return chain.latency_; }

std::uint32_t prepared_chain_latency(const PreparedChain& chain) {
  const std::size_t lookahead = chain.true_peak_mode_ ? static_cast<std::size_t>(kOutputLookaheadFrames) : 0;
  return static_cast<std::uint32_t>(chain_latency(chain) + lookahead);
}

void PreparedChain::process(std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t at = 0; at < n; at += kChainChunkFrames) {
    const std::size_t c = std::min(kChainChunkFrames, n - at);
    process_chunk(left.subspan(at, c), right.subspan(at, c));
  }
}

void PreparedChain::process_chunk(std::span<float> left, std::span<float> right) {
  zero_non_finite(left, right);
  if (bypass_) {
    process_bypassed(left, right);
  } else {
    process_modules(left, right);
  }
}

void PreparedChain::process_bypassed(std::span<float> left, std::span<float> right) {
  ChainMeterReading reading;
  reading.input_db = level_db(peak_of(right, peak_of(left)));
  const std::size_t ring = dry_left_.size();
  const std::size_t delay = std::min(ring - 1, chain_latency(*this));
  if (delay > 0) {
    // Same delay as the processed path, so switching keeps the timing.
    for (std::size_t i = 0; i < left.size(); ++i) {
      dry_left_[dry_position_] = left[i];
      dry_right_[dry_position_] = right[i];
      const std::size_t read = (dry_position_ + ring - delay) % ring;
      left[i] = dry_left_[read];
      right[i] = dry_right_[read];
      dry_position_ = (dry_position_ + 1) % ring;
    }
  }
  const OutputMeters stage = output_stage_process(output_, left, right, true);
  finish_chunk(left, right, stage, reading);
  reading.gain_reduction_db = stage_reduction_db(stage.min_gain);
  // Bypass lights the clip indicator from the stage's true peak only.
  if (stage.true_peak_valid && level_db(stage.true_peak) >= kClipThresholdDb) {
    clip_until_ = frames_processed_ + clip_hold_frames_;
  }
  reading.clip = frames_processed_ < clip_until_;
  meters_->store(reading);
}

void PreparedChain::process_modules(std::span<float> left, std::span<float> right) {
  const std::size_t c = left.size();
  ChainMeterReading reading;
  const std::size_t ring = dry_left_.size();
  if (ring > 1) {
    // Keep the dry rings current so that switching to bypass has no gap.
    for (std::size_t i = 0; i < c; ++i) {
      dry_left_[dry_position_] = left[i];
      dry_right_[dry_position_] = right[i];
      dry_position_ = (dry_position_ + 1) % ring;
    }
  }
  const std::span<float> scratch = std::span<float>(scratch_).first(c);
  if (stereo_) {
    reading.input_db = level_db(peak_of(right, peak_of(left)));
  } else {
    mono_mix(left, right, scratch);
    reading.input_db = level_db(peak_of(scratch));
  }

  bool signal_stereo = stereo_;
  float module_reduction = 0.0f;
  for (std::size_t i = 0; i < chain_length_; ++i) {
    const auto k = static_cast<std::size_t>(chain_[i]);
    if (!running(k)) continue;
    if ((fading_ >> k & 1u) != 0) {
      process_fading(k, left, right, scratch, signal_stereo);
    } else {
      run_module(k, left, right, scratch, signal_stereo);
    }
    module_reduction = std::max(module_reduction, modules_[k]->meter());
  }
  if (!signal_stereo) copy_to_both(scratch, left, right);

  // Master level, smoothed frame by frame, then the output stage.
  output_stage_apply_level(output_, left, right);
  const OutputMeters out = output_stage_process(output_, left, right, false);
  zero_non_finite(left, right);
  finish_chunk(left, right, out, reading);
  if (reading.ceiling_db >= kClipThresholdDb) clip_until_ = frames_processed_ + clip_hold_frames_;
  reading.clip = frames_processed_ < clip_until_;
  reading.gain_reduction_db = std::max(module_reduction, stage_reduction_db(out.min_gain));

  if (enabled_[static_cast<std::size_t>(ModuleKind::kOctave)]) {
    std::tie(reading.octave_a, reading.octave_b) =
        modules_[static_cast<std::size_t>(ModuleKind::kOctave)]->telemetry_a();
  }
  if (enabled_[static_cast<std::size_t>(ModuleKind::kEnvelope)]) {
    std::tie(reading.envelope_a, reading.envelope_b) =
        modules_[static_cast<std::size_t>(ModuleKind::kEnvelope)]->telemetry_b();
  }
  meters_->store(reading);
}

void PreparedChain::run_module(std::size_t k, std::span<float> left, std::span<float> right, std::span<float> mono,
                               bool& signal_stereo) {
  RackModule& module = *modules_[k];
  const ChannelKind kind = channel_kinds_[k];
  if (!signal_stereo && kind == ChannelKind::kStereo) {
    copy_to_both(mono, left, right);
    module.process_stereo(left, right);
    signal_stereo = true;
  } else if (!signal_stereo) {
    module.process_mono(mono);
  } else if (kind != ChannelKind::kMono) {
    module.process_stereo(left, right);
  } else {
    mono_mix(left, right, mono);
    module.process_mono(mono);
    copy_to_both(mono, left, right);
  }
}

// The module's output is cross-faded with its input, share g of the output:
// a module fading in gets its input times g as well (its history was
// cleared, so whatever it holds, an echo of the first frames included,
// rises from silence), and one fading out has its output times g (its tail
// ends at nothing when it stops). For a linear module both sum to the two
// signals' cross-fade.
void PreparedChain::process_fading(std::size_t k, std::span<float> left, std::span<float> right, std::span<float> mono,
                                   bool& signal_stereo) {
  const std::size_t c = left.size();
  const std::span<float> dry_left = std::span(fade_dry_left_).first(c);
  const std::span<float> dry_right = std::span(fade_dry_right_).first(c);
  std::copy(signal_stereo ? left.begin() : mono.begin(), signal_stereo ? left.end() : mono.end(), dry_left.begin());
  std::copy(signal_stereo ? right.begin() : mono.begin(), signal_stereo ? right.end() : mono.end(), dry_right.begin());
  const bool rising = enabled_[k];
  if (rising) {
    for (std::size_t i = 0; i < c; ++i) {
      const float g = enable_share(k, i);
      if (signal_stereo) {
        left[i] *= g;
        right[i] *= g;
      } else {
        mono[i] *= g;
      }
    }
  }
  run_module(k, left, right, mono, signal_stereo);
  for (std::size_t i = 0; i < c; ++i) {
    const float g = enable_share(k, i);
    const float wet = rising ? 1.0f : g;
    if (signal_stereo) {
      left[i] = dry_left[i] * (1.0f - g) + left[i] * wet;
      right[i] = dry_right[i] * (1.0f - g) + right[i] * wet;
    } else {
      mono[i] = dry_left[i] * (1.0f - g) + mono[i] * wet;
    }
  }
  fade_at_[k] += c;
  if (fade_at_[k] >= enable_gain_.size()) fading_ &= ~(std::uint32_t{1} << k);
}

// Output and ceiling levels, the output's RMS, the chain's latency and the
// frame count, shared by both paths.
void PreparedChain::finish_chunk(std::span<float> left, std::span<float> right, const OutputMeters& stage,
                                 ChainMeterReading& reading) {
  reading.output_db = level_db(peak_of(right, peak_of(left)));
  double ms = output_mean_square_;
  for (std::size_t i = 0; i < left.size(); ++i) {
    const double l = left[i], r = right[i];
    ms += ((l * l + r * r) * 0.5 - ms) * rms_coef_;
  }
  output_mean_square_ = std::isfinite(ms) ? ms : 0.0;
  reading.output_rms_db = level_db(static_cast<float>(std::sqrt(output_mean_square_)));
  reading.latency_frames = prepared_chain_latency(*this);
  frames_processed_ += left.size();
  reading.ceiling_db = stage.true_peak_valid ? level_db(stage.true_peak) : reading.output_db;
}

}  // namespace engine::service::chain
