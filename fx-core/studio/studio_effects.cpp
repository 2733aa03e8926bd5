/*
 * Wraps the processors of this folder in the graph's common effect interface and picks the wrapper
 * by kind. A graph build asks for a kind's history layout and record size, then constructs the
 * effect from a descriptor that carries the layout. From then on the graph drives it through
 * apply, process and reset, which forward to the wrapped processor. The switches over the kind
 * must stay in step: a kind added to one needs its place in the others.
 */
#include "fx-core/studio/studio_effects.hpp"

#include "fx-core/studio/deesser.hpp"
#include "fx-core/studio/flanger.hpp"
#include "fx-core/studio/harmonic_drive.hpp"
#include "fx-core/studio/multiband_compressor.hpp"
#include "fx-core/studio/pattern_delay.hpp"
#include "fx-core/studio/phaser.hpp"
#include "fx-core/studio/stereo_delay.hpp"
#include "fx-core/studio/stereo_motion.hpp"
#include "fx-core/studio/transient_shaper.hpp"

namespace fx_core::studio {
namespace {

using K = graph::StudioEffectKind;

// Kinds 0, 1 and 7: a delay-line processor built on its layout.
template <class Processor, bool kTempo>
class LineEffect final : public graph::StudioEffect {
 public:
  // No sample rate is passed here: a delay-line processor gets just its layout and values, unlike
  // the other wrappers.
  LineEffect(const history::HistoryLayout& layout, std::span<const double> values) : p_(layout, values) {}
  void apply(std::span<const double> values) override { p_.set_params(values); }
  stereo::StereoFrame process(float left, float right, double tempo_bpm) override {
    // Decided at compile time, so a processor without tempo needs no three-argument process; the
    // discarded branch is not instantiated.
    if constexpr (kTempo) {
      return p_.process(left, right, tempo_bpm);
    } else {
      return p_.process(left, right);
    }
  }
  void reset() override { p_.reset(); }

 private:
  Processor p_;
};

using StereoDelayEffect = LineEffect<StereoDelay, true>;
using PatternDelayEffect = LineEffect<PatternDelay, true>;
using FlangerEffect = LineEffect<Flanger, false>;

// Kinds 4, 5 and 18: a plain record driven by its free functions.
template <class State, State (*kNew)(std::span<const double>, float), void (*kApply)(State&, std::span<const double>),
          stereo::StereoFrame (*kProcess)(State&, float, float), void (*kReset)(State&)>
class RecordEffect final : public graph::StudioEffect {
 public:
  // The four functions are template arguments, so their signatures must match exactly; a processor
  // that needs a mode or the tempo cannot use this wrapper.
  RecordEffect(std::span<const double> values, float rate) : s_(kNew(values, rate)) {}
  void apply(std::span<const double> values) override { kApply(s_, values); }
  stereo::StereoFrame process(float left, float right, double) override { return kProcess(s_, left, right); }
  void reset() override { kReset(s_); }

 private:
  State s_;
};

using DeesserEffect = RecordEffect<Deesser, deesser_new, deesser_apply_params, deesser_process, deesser_reset>;
using TransientShaperEffect = RecordEffect<TransientShaper, transient_shaper_new, transient_shaper_apply_params,
                                           transient_shaper_process, transient_shaper_reset>;
using MultibandEffect =
    RecordEffect<MultibandCompressor, multiband_new, multiband_apply_params, multiband_process, multiband_reset>;

// Has its own wrapper because construction also needs the mode and processing needs the tempo,
// neither of which fits the free-function wrapper above.
class StereoMotionEffect final : public graph::StudioEffect {
 public:
  // Mode 1 selects auto-pan; any other value falls back to tremolo. The mode is fixed here, since
  // apply replaces parameter values only.
  StereoMotionEffect(std::span<const double> values, float rate, std::uint8_t mode)
      : m_(stereo_motion_new(values, rate, mode == 1 ? StereoMotionMode::AutoPan : StereoMotionMode::Tremolo)) {}
  void apply(std::span<const double> values) override { stereo_motion_set_params(m_, values); }
  stereo::StereoFrame process(float left, float right, double tempo_bpm) override {
    return stereo_motion_process(m_, left, right, tempo_bpm);
  }
  void reset() override { stereo_motion_reset(m_); }

 private:
  StereoMotion m_;
};

// Wraps a class with member functions, so the free-function wrapper does not fit; the tempo is
// dropped.
class HarmonicDriveEffect final : public graph::StudioEffect {
 public:
  HarmonicDriveEffect(std::span<const double> values, float rate) : h_(values, rate) {}
  void apply(std::span<const double> values) override { h_.apply_params(values); }
  stereo::StereoFrame process(float left, float right, double) override { return h_.process(left, right); }
  void reset() override { h_.reset(); }

 private:
  HarmonicDrive h_;
};

class StereoPhaserEffect final : public graph::StudioEffect {
 public:
  // The phaser takes the rate before the values, the reverse of this wrapper's own order.
  StereoPhaserEffect(std::span<const double> values, float rate) : p_(rate, values) {}
  void apply(std::span<const double> values) override { p_.set_params(values); }
  stereo::StereoFrame process(float left, float right, double tempo_bpm) override {
    return p_.process(left, right, tempo_bpm);
  }
  void reset() override { p_.reset(); }

 private:
  StereoPhaser p_;
};

}  // namespace

// Membership is derived from the record size, so a kind missing from that switch counts as foreign
// even if the factory could build it. A wrapper's size cannot be 0, which leaves 0 free to mean
// "not here".
bool studio_folder_kind(K kind) { return studio_folder_record_bytes(kind) != 0; }

rk::expected<std::optional<history::HistoryLayout>, history::StorageError> studio_folder_history(K kind,
                                                                                                 float sample_rate_hz) {
  rk::expected<history::HistoryLayout, history::StorageError> layout;
  switch (kind) {
    case K::StereoDelay: layout = stereo_delay_layout(sample_rate_hz); break;
    case K::PatternDelay: layout = pattern_delay_layout(sample_rate_hz); break;
    case K::Flanger: layout = flanger_layout(sample_rate_hz); break;
    // Success with an empty optional, not an error: kinds without delay lines end here, and so do
    // kinds of other folders. Callers that must tell those apart use studio_folder_kind.
    default: return std::optional<history::HistoryLayout>{};
  }
  if (!layout) return rk::unexpected(layout.error());
  return std::optional<history::HistoryLayout>{std::move(*layout)};
}

// Each size is that of the wrapper, processor included, so it must name the same type the factory
// makes for the kind. Heap memory owned by a member, such as delay-line storage, is not part of
// sizeof.
std::uint64_t studio_folder_record_bytes(K kind) {
  switch (kind) {
    case K::StereoDelay: return sizeof(StereoDelayEffect);
    case K::PatternDelay: return sizeof(PatternDelayEffect);
    case K::DeEsser: return sizeof(DeesserEffect);
    case K::TransientShaper: return sizeof(TransientShaperEffect);
    case K::StereoMotion: return sizeof(StereoMotionEffect);
    case K::Flanger: return sizeof(FlangerEffect);
    case K::Multiband: return sizeof(MultibandEffect);
    case K::StereoPhaser: return sizeof(StereoPhaserEffect);
    case K::HarmonicDrive: return sizeof(HarmonicDriveEffect);
    default: return 0;
  }
}

std::unique_ptr<graph::StudioEffect> studio_folder_effect_new(const graph::StudioDescriptor& d,
                                                              std::span<const double> values) {
  const float rate = d.sample_rate_hz;
  switch (d.kind) {
    // The three delay-line kinds dereference the history unchecked, so the descriptor must carry
    // the layout that studio_folder_history gave for the same kind and rate.
    case K::StereoDelay: return std::make_unique<StereoDelayEffect>(*d.history, values);
    case K::PatternDelay: return std::make_unique<PatternDelayEffect>(*d.history, values);
    case K::Flanger: return std::make_unique<FlangerEffect>(*d.history, values);
    case K::DeEsser: return std::make_unique<DeesserEffect>(values, rate);
    case K::TransientShaper: return std::make_unique<TransientShaperEffect>(values, rate);
    case K::StereoMotion: return std::make_unique<StereoMotionEffect>(values, rate, d.mode);
    case K::Multiband: return std::make_unique<MultibandEffect>(values, rate);
    case K::StereoPhaser: return std::make_unique<StereoPhaserEffect>(values, rate);
    case K::HarmonicDrive: return std::make_unique<HarmonicDriveEffect>(values, rate);
    default: return nullptr;
  }
}

}  // namespace fx_core::studio
