/*
 * Turns a node code into a running studio effect behind one common interface.
 * `prepare_studio_descriptor` plans history and mode for a sample rate, the storage functions
 * price that plan, and `studio_effect_new` builds the processor from it and the first parameter
 * values. After that, parameter steps and audio blocks alternate on the same state. A planning
 * error travels inside an invalid descriptor: the storage layout returns it as an error, while
 * building from it is fatal. Readings get back to the concrete effect through the node's kind.
 */
#include "fx-core/graph/studio.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "base/fatal.hpp"
#include "fx-core/dynamics/studio_limiter.hpp"
#include "fx-core/envelope/dynamic_eq.hpp"
#include "fx-core/envelope/envelope_filter.hpp"
#include "fx-core/gate/expander.hpp"
#include "fx-core/modulation/stereo_chorus.hpp"
#include "fx-core/pitch/octave_tracker.hpp"
#include "fx-core/reverb/room.hpp"
#include "fx-core/saturation/saturation.hpp"
#include "fx-core/studio/harmonic_tremolo.hpp"
#include "fx-core/studio/rotary_speaker.hpp"
#include "fx-core/studio/stereo_detune.hpp"
#include "fx-core/studio/studio_effects.hpp"

namespace fx_core::graph {

// The fallback for kinds without a block form of their own: one `process` call per frame, with the
// same tempo for the whole block. An override replaces this loop, so it has to give the same
// samples and leave the same state, because the graph switches between single frames and long
// blocks while parameters move and settle.
void StudioEffect::process_block(std::span<float> left, std::span<float> right, double tempo_bpm) {
  stereo::process_frames(left, right, [&](float l, float r) { return process(l, r, tempo_bpm); });
}

// The fallback feeds x to both sides and drops the right output, so the right channel's processing
// is still paid for. Kinds with a real mono path override it.
void StudioEffect::process_mono_block(std::span<float> samples, double tempo_bpm) {
  for (float& x : samples) x = process(x, x, tempo_bpm).left;
}

namespace {

using K = StudioEffectKind;

// Parameter count of every kind, in kind order.
constexpr std::array<std::size_t, kStudioKindCount> kParamCount = {
    15, 38, 13, 18, 13, 8, 7, 8, 15, 8, 21, 11, 15, 17, 17, 18, 8, 13, 32, 16, 18, 16,
};

// The index is not checked, so `kind` must be a real kind. `studio_effect_new` tests `valid()`
// before it calls this.
std::size_t param_count(K kind) { return kParamCount[static_cast<std::size_t>(kind)]; }

// Fixed charges of the kinds that have them.
constexpr StorageSize kSaturationCharge{4072, 3};
constexpr StorageSize kHarmonicDriveCharge{13840, 7};
constexpr StorageSize kLimiterCharge{10528, 1};
// The expander's look-ahead buffer by mode.
constexpr std::array<StorageSize, 4> kExpanderLookAhead = {{{0, 0}, {1536, 1}, {3840, 1}, {7680, 1}}};

// A value as an unsigned byte: negative (or NaN) 0, above 255 255.
std::uint8_t saturating_u8(double v) {
  // Written as a negated test so that NaN, for which each comparison is false, also ends here. The
  // two early returns are needed because converting a double outside the byte's range is
  // undefined. In between the fraction is cut: 2.9 gives 2.
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<std::uint8_t>(v);
}

// Reads fifteen values by position, so the order must match the descriptor's and the span must
// hold all of them. The count check in `studio_effect_new` covers construction; later calls rely
// on the full list being delivered.
modulation::StereoChorusSettings stereo_chorus_settings(std::span<const double> v) {
  modulation::StereoChorusSettings s;
  // The voice count is cut to a whole number, so a value gliding from 2 to 3 keeps two voices
  // until it arrives.
  s.voices = saturating_u8(v[0]);
  s.rate_hz = v[1];
  s.excursion_ms = v[2];
  s.base_delay_ms = v[3];
  s.tap_spread_ms = v[4];
  s.phase_spread = v[5];
  s.right_phase_deg = v[6];
  s.sine_triangle = v[7];
  s.drift = v[8];
  s.wet_low_cut_hz = v[9];
  s.wet_high_cut_hz = v[10];
  s.width = v[11];
  s.wet_gain_db = v[12];
  s.mix = v[13];
  s.cycle_beats = v[14];
  return s;
}

// Kind 8: the stereo chorus, processed active and tempo-synced.
class StereoChorusEffect final : public StudioEffect {
 public:
  StereoChorusEffect(const history::HistoryLayout& layout, std::span<const double> values)
      : chorus_(layout, stereo_chorus_settings(values)) {}
  void apply(std::span<const double> values) override { chorus_.set_params(stereo_chorus_settings(values)); }
  stereo::StereoFrame process(float left, float right, double tempo_bpm) override {
    // `process` takes no tempo, so it is set before the frame. Doing this on each frame lets a
    // tempo change count from the frame that brings it.
    chorus_.set_tempo(tempo_bpm);
    const auto [l, r] = chorus_.process(true, left, right);
    return {l, r};
  }
  void reset() override { chorus_.reset(); }

 private:
  modulation::StereoChorus chorus_;
};

// Kind 12: the octave generator.
class OctaveEffect final : public StudioEffect {
 public:
  OctaveEffect(std::span<const double> values, float rate) : tracker(pitch::octave_new(values, rate)) {}
  void apply(std::span<const double> values) override { pitch::octave_set_params(tracker, values); }
  stereo::StereoFrame process(float left, float right, double) override {
    return pitch::octave_process(tracker, left, right);
  }
  // Takes the place of `process(x, x).left`, so a change to the stereo path that alters the left
  // output needs its counterpart here. The same holds for the other mono overrides below.
  void process_mono_block(std::span<float> samples, double) override {
    for (float& x : samples) x = pitch::octave_process_mono(tracker, x);
  }
  void reset() override { pitch::octave_reset(tracker); }

  // Public because `studio_octave_readings` reads the held values straight from it; the filter, EQ
  // and expander members are public for their readings too.
  pitch::OctaveTracker tracker;
};

// Kind 15: the envelope filter.
class EnvelopeFilterEffect final : public StudioEffect {
 public:
  EnvelopeFilterEffect(std::span<const double> values, float rate)
      : filter(envelope::envelope_filter_new(values, rate)) {}
  void apply(std::span<const double> values) override { envelope::envelope_filter_apply_params(filter, values); }
  stereo::StereoFrame process(float left, float right, double) override {
    return envelope::envelope_filter_process(filter, left, right);
  }
  void process_mono_block(std::span<float> samples, double) override {
    for (float& x : samples) x = envelope::envelope_filter_process_mono(filter, x);
  }
  void reset() override { envelope::envelope_filter_reset(filter); }

  envelope::EnvelopeFilter filter;
};

// Kind 16: the look-ahead true-peak limiter (values narrowed to f32).
class LimiterEffect final : public StudioEffect {
 public:
  LimiterEffect(std::span<const double> values, float rate)
      : limiter_(dynamics::studio_limiter_new(dynamics::limiter_settings_from_values(values), rate)) {}
  void apply(std::span<const double> values) override {
    // Goes through the same conversion as the constructor, so a value means the same at the start
    // and after a change.
    dynamics::studio_limiter_set_params(limiter_, dynamics::limiter_settings_from_values(values));
  }
  stereo::StereoFrame process(float left, float right, double) override {
    const auto out = dynamics::studio_limiter_process(limiter_, left, right);
    return {out.left, out.right};
  }
  void reset() override { dynamics::studio_limiter_reset(limiter_); }

 private:
  dynamics::StudioLimiter limiter_;
};

// Kind 17: the dynamic EQ.
class DynamicEqEffect final : public StudioEffect {
 public:
  DynamicEqEffect(std::span<const double> values, float rate) : eq(envelope::dynamic_eq_new(values, rate)) {}
  void apply(std::span<const double> values) override { envelope::dynamic_eq_apply_params(eq, values); }
  stereo::StereoFrame process(float left, float right, double) override {
    return envelope::dynamic_eq_process(eq, left, right);
  }
  void process_block(std::span<float> left, std::span<float> right, double) override {
    envelope::dynamic_eq_process_block(eq, left, right);
  }
  void process_mono_block(std::span<float> samples, double) override {
    envelope::dynamic_eq_process_mono_block(eq, samples);
  }
  void reset() override { envelope::dynamic_eq_reset(eq); }

  // The readings take both the gain and two of the parameters from here.
  envelope::DynamicEq eq;
};

// Kinds 2 and 3: the room and the acoustic room share one engine.
class RoomEffect final : public StudioEffect {
 public:
  RoomEffect(bool acoustic, const history::HistoryLayout& layout, std::span<const double> values)
      : room_(acoustic ? reverb::acoustic_room_new(layout, values) : reverb::room_new(layout, values)) {}
  void apply(std::span<const double> values) override {
    // The flag is set by the constructor and picks the matching setter. The engine is shared but
    // the value lists are not: the room has 13 values and the acoustic room 18, so the wrong
    // setter would read the values by the wrong meaning.
    if (room_.acoustic) {
      reverb::acoustic_room_set_params(room_, values);
    } else {
      reverb::room_set_params(room_, values);
    }
  }
  stereo::StereoFrame process(float left, float right, double) override {
    return reverb::room_process(room_, left, right);
  }
  // Only the stereo block has its own form. A mono block goes through the default loop and
  // `process`, one sample at a time.
  void process_block(std::span<float> left, std::span<float> right, double) override {
    reverb::room_process_block(room_, left, right);
  }
  void reset() override { reverb::room_reset(room_); }

 private:
  reverb::RoomReverb room_;
};

// Kind 9: saturation through the 4x oversampler.
class SaturationKind final : public StudioEffect {
 public:
  SaturationKind(std::span<const double> values, float rate)
      : effect_(rate, values.first<saturation::kSaturationParamCount>()) {}
  void apply(std::span<const double> values) override {
    // `first<N>()` gives a span of fixed size and is undefined when `values` holds fewer than N,
    // so the full list must be delivered here.
    effect_.apply_params(values.first<saturation::kSaturationParamCount>());
  }
  stereo::StereoFrame process(float left, float right, double) override {
    const auto out = effect_.process(left, right);
    return {out.left, out.right};
  }
  void reset() override { effect_.reset(); }

 private:
  saturation::SaturationEffect effect_;
};

// Kinds whose processor takes a settings record made from the values and
// processes a frame without the tempo: resonance (11), stereo detune (13)
// and rotary speaker (20).
template <class Processor, auto kSettingsFrom>
class SettingsEffect final : public StudioEffect {
 public:
  // The processor arrives ready made because the constructors differ: resonance takes a plan,
  // stereo detune a history layout, and the rotary speaker the rate alone beside its settings.
  // Only `apply`, `process` and `reset` are alike enough to share.
  explicit SettingsEffect(Processor effect) : effect_(std::move(effect)) {}
  // `kSettingsFrom` is a template argument, so the conversion is fixed for each kind at compile
  // time and needs no stored pointer.
  void apply(std::span<const double> values) override { effect_.set_params(kSettingsFrom(values)); }
  stereo::StereoFrame process(float left, float right, double) override { return effect_.process(left, right); }
  void reset() override { effect_.reset(); }

 private:
  Processor effect_;
};

using ResonanceEffect = SettingsEffect<studio::ResonanceSuppressor, studio::resonance_settings_from>;
using StereoDetuneEffect = SettingsEffect<studio::StereoDetune, studio::stereo_detune_settings_from>;
using RotarySpeakerEffect = SettingsEffect<studio::RotarySpeaker, studio::rotary_speaker_settings_from>;

// Kind 14: the harmonic tremolo, its "Timing division" row read as beats.
studio::HarmonicTremoloSettings harmonic_tremolo_settings(std::span<const double> values) {
  auto s = studio::harmonic_tremolo_settings_from(values);
  // At this point the field still holds the row number of the control. Without the lookup, row 3
  // would be taken as three beats. The constructor and `apply` both come through here, so neither
  // can miss it.
  s.division_beats = timing_division_beats(s.division_beats);
  return s;
}

class HarmonicTremoloEffect final : public StudioEffect {
 public:
  HarmonicTremoloEffect(std::span<const double> values, float rate)
      : effect_(harmonic_tremolo_settings(values), rate) {}
  void apply(std::span<const double> values) override { effect_.set_params(harmonic_tremolo_settings(values)); }
  stereo::StereoFrame process(float left, float right, double tempo_bpm) override {
    return effect_.process(left, right, tempo_bpm);
  }
  void reset() override { effect_.reset(); }

 private:
  studio::HarmonicTremolo effect_;
};

// Kind 19: the look-ahead expander (its mode byte is the look-ahead setting).
class ExpanderEffect final : public StudioEffect {
 public:
  // The mode is handed over only here; `apply` changes the values alone. Another look-ahead
  // setting therefore takes a new node.
  ExpanderEffect(std::span<const double> values, std::uint8_t mode, float rate)
      : expander(values.first<gate::kExpanderParamCount>(), mode, rate) {}
  void apply(std::span<const double> values) override {
    expander.set_params(values.first<gate::kExpanderParamCount>());
  }
  stereo::StereoFrame process(float left, float right, double) override {
    const auto out = expander.process(left, right);
    return {out.left, out.right};
  }
  void process_block(std::span<float> left, std::span<float> right, double) override {
    expander.process_block(left, right);
  }
  void process_mono_block(std::span<float> samples, double) override { expander.process_mono_block(samples); }
  void reset() override { expander.reset(); }

  gate::Expander expander;
};

// Bytes of each kind's state record, for the memory account.
std::uint64_t state_record_bytes(K kind) {
  // `sizeof` counts the effect object itself but not the buffers it allocates. Those are added in
  // `studio_storage_layout`. A member added to one of these classes changes the account by itself.
  switch (kind) {
    case K::StereoChorus: return sizeof(StereoChorusEffect);
    case K::Octave: return sizeof(OctaveEffect);
    case K::EnvelopeFilter: return sizeof(EnvelopeFilterEffect);
    case K::Limiter: return sizeof(LimiterEffect);
    case K::DynamicEq: return sizeof(DynamicEqEffect);
    case K::Room:
    case K::AcousticRoom: return sizeof(RoomEffect);
    case K::StereoDetune: return sizeof(StereoDetuneEffect);
    case K::HarmonicTremolo: return sizeof(HarmonicTremoloEffect);
    case K::RotarySpeaker: return sizeof(RotarySpeakerEffect);
    default:
      if (studio::studio_folder_kind(kind)) return studio::studio_folder_record_bytes(kind);
      return 256;  // kinds not in this build are refused before building
  }
}

// The error is kept in the descriptor, so preparation needs no separate error return and
// `studio_storage_layout` can pass it on later.
StudioDescriptor invalid_descriptor(StorageError error, float rate) {
  StudioDescriptor d;
  d.kind = K::Invalid;
  d.error = error;
  d.sample_rate_hz = rate;
  return d;
}

template <typename T>
const T* state_as(const StudioNode& node, K kind) {
  // The cast is unchecked, so it relies on `kind` and `state` having been set together by
  // `studio_effect_new`, and on the caller naming the class that belongs to `kind`. The pointer
  // stays owned by the node.
  if (node.kind != kind || !node.state) return nullptr;
  return static_cast<const T*>(node.state.get());
}

}  // namespace

StudioDescriptor prepare_studio_descriptor(std::uint16_t code_word, float sample_rate_hz) {
  // The low byte is the node code and the high byte a flag: 0x0205 gives code 5 and flag 2. The
  // flag is used for the expander alone and ignored for other codes.
  const auto code = static_cast<NodeCode>(code_word & 0xFF);
  const auto flag = static_cast<std::uint8_t>(code_word >> 8);
  const K kind = studio_kind_for_code(code);
  if (kind == K::Invalid) return invalid_descriptor(StorageError::InvalidShape, sample_rate_hz);
  StudioDescriptor d;
  d.kind = kind;
  d.sample_rate_hz = sample_rate_hz;
  // The later steps work from the kind and not from the code, so whatever else the code decides
  // has to be carried in `mode`.
  if (code == NodeCode::StereoMotionAutoPan) d.mode = 1;
  if (code == NodeCode::Expander) d.mode = flag;
  switch (kind) {
    case K::StereoChorus: {
      auto layout = modulation::stereo_chorus_layout(sample_rate_hz);
      if (!layout) return invalid_descriptor(layout.error(), sample_rate_hz);
      d.history = std::move(*layout);
      break;
    }
    case K::Room:
    case K::AcousticRoom: {
      auto layout = reverb::room_layout(sample_rate_hz);
      if (!layout) return invalid_descriptor(layout.error(), sample_rate_hz);
      d.history = std::move(*layout);
      break;
    }
    // Resonance gets a plan in place of a history. Storage and construction both dereference it
    // without a test, so a valid descriptor of this kind must have it.
    case K::Resonance: d.resonance = resonance_plan(sample_rate_hz); break;
    case K::StereoDetune:
    case K::RotarySpeaker: {
      // Both functions return the same type, so the two kinds can share the error check and the
      // move.
      auto layout = kind == K::StereoDetune ? studio::stereo_detune_layout(sample_rate_hz)
                                            : studio::rotary_speaker_layout(sample_rate_hz);
      if (!layout) return invalid_descriptor(layout.error(), sample_rate_hz);
      d.history = std::move(*layout);
      break;
    }
    // Kinds not named above, such as the limiter and the expander, also ask for a history here,
    // and an error refuses the whole descriptor.
    default: {
      auto layout = studio::studio_folder_history(kind, sample_rate_hz);
      if (!layout) return invalid_descriptor(layout.error(), sample_rate_hz);
      d.history = std::move(*layout);
      break;
    }
  }
  return d;
}

std::uint64_t studio_history_bytes(const StudioDescriptor& descriptor) {
  if (!descriptor.history) return 0;
  const std::uint64_t bytes = descriptor.history->storage().bytes;
  // The rotary speaker is charged for two histories of this layout, so a layout of 1000 bytes
  // counts as 2000. Its processor is built from the rate alone, so here the layout serves only the
  // account.
  return descriptor.kind == K::RotarySpeaker ? bytes * 2 : bytes;
}

rk::expected<StorageSize, StorageError> studio_storage_layout(const StudioDescriptor& descriptor) {
  if (!descriptor.valid()) return rk::unexpected(descriptor.error);
  // These kinds return their whole charge at once, so neither the state record nor a history is
  // added to it.
  switch (descriptor.kind) {
    case K::Saturation: return kSaturationCharge;
    case K::HarmonicDrive: return kHarmonicDriveCharge;
    case K::Limiter: return kLimiterCharge;
    case K::Resonance: return studio::resonance_storage_size(*descriptor.resonance);
    default: break;
  }
  StorageSize prepared;
  if (descriptor.history) {
    prepared = descriptor.history->storage();
    if (descriptor.kind == K::RotarySpeaker) {
      // The same doubling as in `studio_history_bytes`, so the two must change together. An
      // overflow becomes an error here, since a wrapped sum would look like a small effect.
      auto twice = history::checked_add(prepared, prepared);
      if (!twice) return rk::unexpected(StorageError::CapacityOverflow);
      prepared = *twice;
    }
  }
  // Replaces whatever a history gave. Modes above 3 use the last row, so flag 7 is charged 7680
  // bytes like mode 3, while mode 0 adds nothing to the record.
  if (descriptor.kind == K::Expander) prepared = kExpanderLookAhead[std::min<std::size_t>(descriptor.mode, 3)];
  auto total = history::checked_add(StorageSize{state_record_bytes(descriptor.kind), 1}, prepared);
  if (!total) return rk::unexpected(StorageError::CapacityOverflow);
  return *total;
}

StudioNode studio_effect_new(const StudioDescriptor& descriptor, std::span<const double> values) {
  // This test has to come first, because the count lookup below indexes a table by kind. A bad
  // descriptor or a wrong count is treated as a programming error and ends the program.
  if (!descriptor.valid()) rk::fatal("invalid studio descriptor");
  // The count must match exactly: the dynamic EQ takes 13 values, and 12 or 14 are both fatal. The
  // constructors and settings functions below read by position and depend on this.
  if (values.size() != param_count(descriptor.kind)) {
    rk::fatal(std::string(studio_kind_name(descriptor.kind)) + " descriptor shape");
  }
  const float rate = descriptor.sample_rate_hz;
  StudioNode node;
  // Set together with the state below; the readings trust this pair when they cast.
  node.kind = descriptor.kind;
  switch (descriptor.kind) {
    // The history is dereferenced without a test, here and for the rooms and the detune. That
    // holds because `prepare_studio_descriptor` fills it for the same kinds or returns an invalid
    // descriptor.
    case K::StereoChorus: node.state = std::make_unique<StereoChorusEffect>(*descriptor.history, values); break;
    case K::Room:
    case K::AcousticRoom:
      node.state = std::make_unique<RoomEffect>(descriptor.kind == K::AcousticRoom, *descriptor.history, values);
      break;
    case K::Saturation: node.state = std::make_unique<SaturationKind>(values, rate); break;
    case K::Octave: node.state = std::make_unique<OctaveEffect>(values, rate); break;
    case K::EnvelopeFilter: node.state = std::make_unique<EnvelopeFilterEffect>(values, rate); break;
    case K::Limiter: node.state = std::make_unique<LimiterEffect>(values, rate); break;
    case K::DynamicEq: node.state = std::make_unique<DynamicEqEffect>(values, rate); break;
    case K::Resonance:
      node.state = std::make_unique<ResonanceEffect>(
          studio::ResonanceSuppressor(*descriptor.resonance, studio::resonance_settings_from(values), rate));
      break;
    case K::StereoDetune:
      node.state = std::make_unique<StereoDetuneEffect>(
          studio::StereoDetune(*descriptor.history, studio::stereo_detune_settings_from(values), rate));
      break;
    case K::HarmonicTremolo: node.state = std::make_unique<HarmonicTremoloEffect>(values, rate); break;
    case K::RotarySpeaker:
      node.state = std::make_unique<RotarySpeakerEffect>(
          studio::RotarySpeaker(rate, studio::rotary_speaker_settings_from(values)));
      break;
    case K::Expander: node.state = std::make_unique<ExpanderEffect>(values, descriptor.mode, rate); break;
    default:
      // Kinds without a case of their own are built here, from the whole descriptor. A null result
      // means that no processor exists for the kind, and it is fatal so that a node never leaves
      // this function without state.
      node.state = studio::studio_folder_effect_new(descriptor, values);
      if (!node.state) {
        rk::fatal(std::string(studio_kind_name(descriptor.kind)) + " has no processor");
      }
  }
  return node;
}

void studio_effect_apply_params(StudioNode& node, std::span<GraphParamState> params) {
  // A stack array, so stepping parameters on the audio path allocates nothing. It starts
  // uninitialised, and only the part covered by `stepped` is handed on.
  std::array<double, kMaxNodeParams> values;
  // Parameters past `kMaxNodeParams` are left out of both the step and the delivery, which keeps
  // the writes inside the array.
  const auto stepped = params.first(std::min(params.size(), values.size()));
  graph_params_step(stepped, values.data());
  studio_effect_deliver(node, std::span<const double>(values.data(), stepped.size()));
}

double timing_division_beats(double row) {
  // The row is cut to a whole number and held inside the table: NaN and -1 give row 0, 2.7 gives
  // row 2, and 300 becomes 255 and then the last row if the table is shorter. A gliding value so
  // moves from row to row and never yields beats between two rows.
  const std::uint8_t index = saturating_u8(row);
  return timing_divisions[std::min<std::size_t>(index, timing_divisions.size() - 1)].beats;
}

std::optional<std::array<float, 2>> studio_envelope_filter_readings(const StudioNode& node) {
  const auto* e = state_as<EnvelopeFilterEffect>(node, K::EnvelopeFilter);
  // A node of another kind, or one without state, gives no reading, which callers can tell apart
  // from a reading of 0.
  if (!e) return std::nullopt;
  return e->filter.cutoff_hz;
}

std::optional<std::array<float, 2>> studio_octave_readings(const StudioNode& node) {
  const auto* e = state_as<OctaveEffect>(node, K::Octave);
  if (!e) return std::nullopt;
  // These are the values the tracker holds, copied out, so the result stays usable after the node
  // changes.
  return std::array<float, 2>{e->tracker.hold.held_hz, e->tracker.hold.held_clarity};
}

std::optional<std::array<double, 2>> studio_expander_readings(const StudioNode& node) {
  const auto* e = state_as<ExpanderEffect>(node, K::Expander);
  if (!e) return std::nullopt;
  const auto [left, right] = e->expander.attenuation_db();
  return std::array<double, 2>{left, right};
}

std::optional<DynamicEqReadings> studio_dynamic_eq_readings(const StudioNode& node) {
  const auto* e = state_as<DynamicEqEffect>(node, K::DynamicEq);
  if (!e) return std::nullopt;
  // The last two fields come from the parameters held by the EQ itself and not from the graph's
  // targets, so during a glide they can differ from what was last requested.
  return DynamicEqReadings{envelope::dynamic_eq_gain_db(e->eq, 0), envelope::dynamic_eq_gain_db(e->eq, 1),
                           e->eq.params[envelope::kDeqDynamicRangeDb], e->eq.params[envelope::kDeqListen]};
}

}  // namespace fx_core::graph
