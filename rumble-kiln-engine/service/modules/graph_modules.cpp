/*
 * Builds and runs the rack modules whose sound comes from a single-effect graph. The dynamic EQ,
 * expander, acoustic room and stereo image hand their blocks straight to that graph; the envelope
 * and octave modules also hold a mono Classic path and cross-fade between the two sample by
 * sample. In those two, apply_params picks the target engine, then the process calls move an
 * EnginePosition towards it and skip the engine that is fully faded out. A skipped engine keeps
 * its old history, so apply_params clears it when a switch starts from rest, before the next block
 * can play it.
 */
#include "rumble-kiln-engine/service/modules/graph_modules.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <tuple>

#include "fx-core/graph/studio.hpp"
#include "fx-core/stereo/stereo_frame.hpp"
#include "rumble-kiln-engine/service/modules/control_reading.hpp"

namespace engine::service::modules {

namespace {

using fx_core::graph::GraphNodeKind;
using fx_core::graph::NodeCode;
using fx_core::graph::SingleEffectGraph;

SingleEffectGraph rack_graph(NodeCode code, float sample_rate_hz) {
  return fx_core::graph::single_effect_graph_new(
      code, fx_core::graph::static_param_descriptors(GraphNodeKind::of(code)), sample_rate_hz);
}

// Graph control runs start at these block slots.
constexpr std::size_t kEnvelopeGraphFirst = 7;
constexpr std::size_t kOctaveGraphFirst = 3;

constexpr float kClassicFloor = 1e-20f;

// Zeroes tiny filter states so that silence does not leave them decaying into denormals, which are
// slow on many processors. NaN fails the comparison and passes through unchanged.
float flush(float v) { return std::fabs(v) < kClassicFloor ? 0.0f : v; }

// exp(-1 / (seconds x rate)), the Classic envelope's one-pole coefficient.
float classic_coefficient(double seconds, double rate) { return static_cast<float>(std::exp(-1.0 / (seconds * rate))); }

// Linear fade per channel: with classic 0.2, left 0.6 and position 0.25, the left output is 0.2 +
// 0.4 x 0.25 = 0.3.
fx_core::stereo::StereoFrame blend(float classic, float left, float right, float position) {
  return {classic + (left - classic) * position, classic + (right - classic) * position};
}

fx_core::stereo::StereoFrame graph_frame(SingleEffectGraph& graph, float left, float right) {
  return fx_core::graph::graph_process_frame(graph.runtime, left, right);
}

// One frame of a dual-engine module: the engine position steps towards the
// chosen engine, then the Classic value (`classic()`, mono) and the graph's
// stereo output are cross-faded; an engine at rest is the only one run.
template <class Classic>
fx_core::stereo::StereoFrame engine_frame(EnginePosition& engine, SingleEffectGraph& graph, float left, float right,
                                          Classic&& classic) {
  // Exact comparisons with 0 and 1 work below because advance() clamps to exactly those values.
  // The step comes first, so the first sample after a switch is already part of the fade.
  const float p = engine.advance();
  // Returning before classic() is called leaves the Classic state frozen while Studio is at rest.
  if (p == 1.0f) return graph_frame(graph, left, right);
  const float c = classic();
  if (p == 0.0f) return {c, c};
  const auto [gl, gr] = graph_frame(graph, left, right);
  return blend(c, gl, gr, p);
}

}  // namespace

std::unique_ptr<RackModule> build_graph_module(ModuleKind kind, std::size_t max_block, float sample_rate_hz) {
  (void)max_block;
  switch (kind) {
    case ModuleKind::kEnvelope: return std::make_unique<EnvelopeModule>(sample_rate_hz);
    case ModuleKind::kOctave: return std::make_unique<OctaveModule>(sample_rate_hz);
    case ModuleKind::kDynamicEq: return std::make_unique<DynamicEqModule>(sample_rate_hz);
    case ModuleKind::kStereoImage: return std::make_unique<StereoImageModule>(sample_rate_hz);
    case ModuleKind::kExpander: return std::make_unique<ExpanderModule>(sample_rate_hz);
    case ModuleKind::kAcousticRoom: return std::make_unique<AcousticRoomModule>(sample_rate_hz);
    default: return nullptr;
  }
}

// Reads the slots by position: threshold, ratio, knee, range, hysteresis. With threshold -40,
// ratio 2, knee 6, range 60 and hysteresis 4, an input of -50 dB lies 10 dB under the opening
// threshold and 6 dB under the closing one (-44), which gives {10, 6}.
std::pair<float, float> expander_curve_point(ModuleValues values, double input_db) {
  const double ratio = values[1];
  const double knee = values[2];
  const double range = values[3];
  const auto at = [&](double threshold) {
    double d = threshold - input_db;
    const double h = knee / 2.0;
    // With a zero knee, h is 0 and this return leaves just d > 0, so the division by the knee
    // below is never reached.
    if (d <= -h) return 0.0f;
    // Quadratic knee that meets both straight parts: it is 0 at d = -h and equals h at d = h. For
    // a 6 dB knee, an input right at the threshold counts as 9 / 12 = 0.75 dB under it.
    if (d < h) d = (d + h) * (d + h) / (2.0 * knee);
    // The range caps the attenuation however far the input falls.
    return static_cast<float>(std::min(range, (ratio - 1.0) * d));
  };
  return {at(values[0]), at(static_cast<double>(values[0]) - values[4])};
}

// --- per-sample graph loops -------------------------------------------------

void GraphLoopModule::process_mono(std::span<float> samples) {
  if (kind_ == ChannelKind::kStereo) return;  // a stereo-only module leaves mono calls alone
  fx_core::graph::single_effect_process_mono(graph_, samples);
}

void GraphLoopModule::process_stereo(std::span<float> left, std::span<float> right) {
  fx_core::graph::single_effect_process_block(graph_, left, right);
}

void GraphLoopModule::reset() { fx_core::graph::graph_reset(graph_.runtime); }

DynamicEqModule::DynamicEqModule(float sample_rate_hz)
    : GraphLoopModule(ChannelKind::kEither, rack_graph(NodeCode::DynamicEq, sample_rate_hz)) {}

// The graph takes its controls by position starting at slot 0, so the catalogue's control order
// has to match what the node expects.
void DynamicEqModule::apply_params(ModuleValues values, const ModuleDescriptor&) {
  fx_core::graph::graph_apply_controls13(graph_, values.data());
}

// An absent reading becomes 0, which the meter contract defines as no reduction.
float DynamicEqModule::meter() const {
  const auto reduction = fx_core::graph::graph_dynamic_eq_reduction(graph_.runtime, fx_core::graph::kSingleEffectNode);
  return reduction.value_or(0.0f);
}

ExpanderModule::ExpanderModule(float sample_rate_hz)
    : GraphLoopModule(ChannelKind::kEither, rack_graph(NodeCode::Expander, sample_rate_hz)) {}

void ExpanderModule::apply_params(ModuleValues values, const ModuleDescriptor& descriptor) {
  // By position, with an off-at-default control at its default read as 0.
  std::array<float, 16> v{};
  for (std::size_t i = 0; i < v.size(); ++i) {
    v[i] = values[i];
    // The match is exact: with a flagged default of -80, a value of -80 reaches the graph as 0,
    // while -79.9 goes through as it is. Slots past the descriptor's controls are copied
    // unchanged.
    if (i < descriptor.controls.size() && descriptor.controls[i].off_at_default &&
        values[i] == descriptor.controls[i].default_value) {
      v[i] = 0.0f;
    }
  }
  fx_core::graph::graph_apply_controls16(graph_, v.data());
}

// Reports the larger of the graph's first two meter values, or 0 when the graph offers none.
float ExpanderModule::meter() const {
  const auto m = fx_core::graph::graph_expander_meters(graph_.runtime, fx_core::graph::kSingleEffectNode);
  if (!m) return 0.0f;
  return static_cast<float>(std::max((*m)[0], (*m)[1]));
}

AcousticRoomModule::AcousticRoomModule(float sample_rate_hz)
    : GraphLoopModule(ChannelKind::kStereo, rack_graph(NodeCode::AcousticRoom, sample_rate_hz)) {}

void AcousticRoomModule::apply_params(ModuleValues values, const ModuleDescriptor&) {
  fx_core::graph::graph_apply_controls18(graph_, values.data());
}

// --- stereo image -----------------------------------------------------------

StereoImageModule::StereoImageModule(float sample_rate_hz)
    : GraphLoopModule(ChannelKind::kStereo, fx_core::graph::stereo_image_graph_new(sample_rate_hz)) {}

void StereoImageModule::apply_params(ModuleValues values, const ModuleDescriptor&) {
  fx_core::graph::graph_apply_controls8(graph_, values.data());
}

// Replaces the base version because this graph has its own block entry; both spans are first cut
// to the shorter length.
void StereoImageModule::process_stereo(std::span<float> left, std::span<float> right) {
  const std::size_t n = stereo_frames(left, right);
  fx_core::graph::stereo_image_process_block(graph_, left.first(n), right.first(n));
}

// --- envelope ---------------------------------------------------------------

namespace {

// Positions in kEnvelopeKeys. Both lists must keep the same order, or a control would be read from
// another one's slot.
enum EnvelopeControl : std::size_t {
  kEnvelopeSens,
  kEnvelopeRes,
  kEnvelopeRange,
  kEnvelopeDecay,
  kEnvelopeMix,
  kEnvelopeMode,
  kEnvelopeEngine
};
constexpr std::string_view kEnvelopeKeys[] = {"sens", "res", "range", "decay", "mix", "mode", "engine"};

enum OctaveControl : std::size_t { kOctaveMix, kOctaveRange, kOctaveEngine };
constexpr std::string_view kOctaveKeys[] = {"mix", "range", "engine"};

}  // namespace

// rate_ serves the Classic filter and the fade step: 48000 replaces a non-finite rate and 8000 is
// the floor. The finite check is needed because std::max would return a NaN given as its first
// argument. The graph receives the rate as passed in.
EnvelopeModule::EnvelopeModule(float sample_rate_hz)
    : rate_(std::max(std::isfinite(sample_rate_hz) ? sample_rate_hz : 48000.0f, 8000.0f)),
      graph_(rack_graph(NodeCode::EnvelopeFilter, sample_rate_hz)),
      slots_(ModuleKind::kEnvelope, kEnvelopeKeys) {
  classic_.decay_coefficient = classic_coefficient(0.21, rate_);
  // The attack stays at 3.5 ms for the module's life; the decay set above lasts until the first
  // apply_params.
  classic_.attack_coefficient = classic_coefficient(0.0035, rate_);
  // A full fade takes 9 ms, which is 432 steps at 48000 Hz.
  engine_.step = static_cast<float>(1.0 / (0.009 * rate_));
}

// Sets the Classic values from the named controls and the graph's from the slots behind them, then
// decides which engine needs its history cleared before the switch takes effect.
void EnvelopeModule::apply_params(ModuleValues values, const ModuleDescriptor& d) {
  const auto value = slots_.reader(values, d);
  const float s = std::clamp(value(kEnvelopeSens), -40.0f, 0.0f);
  // The sign flips, so a lower setting makes the detector more sensitive: 0 dB gives a gain of 1
  // and -40 dB a gain of 100.
  classic_.detector_gain = static_cast<float>(fx_core::db_to_gain_f64(-s));
  classic_.resonance = std::clamp(value(kEnvelopeRes), 0.12f, 0.94f);
  classic_.range_hz = std::clamp(value(kEnvelopeRange), 220.0f, 3200.0f);
  const float decay_ms = std::clamp(value(kEnvelopeDecay), 40.0f, 900.0f);
  classic_.decay_coefficient = classic_coefficient(decay_ms / 1000.0, rate_);
  classic_.mix = std::clamp(value(kEnvelopeMix), 0.0f, 1.0f);
  classic_.sweep_down = value(kEnvelopeMode) >= 0.5f;

  // Eighteen controls from slot 7 end at slot 24, the last of the block's 25, so neither number
  // can grow without more slots.
  const bool changed = fx_core::graph::graph_apply_controls18(graph_, values.data() + kEnvelopeGraphFirst);

  const bool was_studio = engine_.studio;
  const bool studio = value(kEnvelopeEngine) >= 0.5f;
  const float p = engine_.position;
  // Before the first block there is no audio history to lose, so changed graph settings bring a
  // full graph reset. The Classic state still needs clearing here if Studio was at rest.
  if (changed && !has_run_) {
    fx_core::graph::graph_reset(graph_.runtime);
    if (!studio && was_studio && p == 1.0f) clear_classic();
  } else if (studio != was_studio) {
    // An engine is cleared only when the fade starts from the opposite end, where it has been
    // idle. Partway through a fade both engines are sounding, and clearing one would cause a jump.
    if (studio && p == 0.0f) fx_core::graph::graph_reset(graph_.runtime);
    if (!studio && p == 1.0f) clear_classic();
  }
  engine_.studio = studio;
  // Until a block has run, the position jumps to the chosen engine, so playback does not open with
  // a fade.
  if (!has_run_) engine_.settle();
}

// Works out what stays fixed during a block. Resonance 0.62 gives k = 1 / 4.73, about 0.211, and a
// higher resonance lowers k and so sharpens the peak. Range 1450 gives base = 1565 / 115, about
// 13.6, the ratio between the highest and lowest cutoff.
EnvelopeModule::ClassicBlock EnvelopeModule::classic_block() const {
  const float top = std::min(0.42f * rate_, 4800.0f);
  const float r = classic_.resonance;
  return ClassicBlock{1.0f / (6.5f * r + 0.7f), 0.35f * r + 0.55f,
                      std::min(top, std::max(classic_.range_hz + 115.0f, 195.0f)) / 115.0f};
}

// Follows the input level, turns it into a cutoff and runs one step of a state-variable filter on
// the same sample. It changes the envelope and both filter states, so it must run exactly once per
// sample, in order.
float EnvelopeModule::classic_sample(const ClassicBlock& b, float x) {
  Classic& c = classic_;
  const float g = std::min(std::fabs(x) * c.detector_gain, 2.5f);
  // A rising level uses the fast attack coefficient, a falling one the slower decay.
  const float coefficient = g > c.envelope ? c.attack_coefficient : c.decay_coefficient;
  c.envelope = g + (c.envelope - g) * coefficient;

  // Squeezes the envelope into 0..1 and then applies an S-curve. The detector cap of 2.5 gives 2.5
  // / 2.625 = 0.952, which the curve lifts to about 0.993.
  float s = std::clamp(c.envelope / (0.65f * c.envelope + 1.0f), 0.0f, 1.0f);
  s = s * s * (3.0f - 2.0f * s);
  if (c.sweep_down) s = 1.0f - s;
  // The sweep is exponential, so equal steps of s are equal musical intervals: with base 13.6, s =
  // 0 gives 115 Hz, 0.5 about 424 Hz and 1 about 1565 Hz.
  const float cutoff = 115.0f * std::pow(b.base, s);

  const float w = std::clamp(std::tan(std::numbers::pi_v<float> * cutoff / rate_), 0.002f, 2.5f);
  // Solves the filter's feedback within the current sample, so the cutoff can move every sample
  // without a unit delay in the loop.
  const float m = 1.0f / ((b.k + w) * w + 1.0f);
  const float bp = m * (c.s1 + w * (x - c.s2));
  const float lp = c.s2 + w * bp;
  // Both outputs must be computed from the old states before either state is overwritten.
  c.s1 = flush(2.0f * bp - c.s1);
  c.s2 = flush(2.0f * lp - c.s2);
  // The tanh keeps the wet signal within -1..1; at mix 0 the input comes back unchanged while the
  // filter keeps tracking.
  return x + (std::tanh(bp * b.drive + lp * 0.68f) - x) * c.mix;
}

// Clears the audio history alone; the applied settings stay.
void EnvelopeModule::clear_classic() {
  classic_.envelope = 0.0f;
  classic_.s1 = 0.0f;
  classic_.s2 = 0.0f;
}

fx_core::stereo::StereoFrame EnvelopeModule::frame(const ClassicBlock& b, float left, float right, bool mono) {
  return engine_frame(engine_, graph_, left, right,
                      [&] { return classic_sample(b, mono ? left : (left + right) / 2.0f); });
}

void EnvelopeModule::process_mono(std::span<float> samples) {
  if (samples.empty()) return;
  // Set after the empty check, so an empty call does not end the period in which settings apply
  // without a fade.
  has_run_ = true;
  if (engine_.at_studio()) {
    fx_core::graph::single_effect_process_mono(graph_, samples);
    return;
  }
  const ClassicBlock b = classic_block();
  // At rest on Classic the graph is not run, which is why apply_params resets it on the way to
  // Studio.
  if (!engine_.studio && engine_.position == 0.0f) {
    for (float& x : samples) x = classic_sample(b, x);
    return;
  }
  for (float& x : samples) x = frame(b, x, x, true).left;
}

void EnvelopeModule::process_stereo(std::span<float> left, std::span<float> right) {
  const std::size_t n = stereo_frames(left, right);
  if (n == 0) return;
  has_run_ = true;
  if (engine_.at_studio()) {
    fx_core::graph::single_effect_process_block(graph_, left.first(n), right.first(n));
    return;
  }
  const ClassicBlock b = classic_block();
  if (!engine_.studio && engine_.position == 0.0f) {
    for (std::size_t i = 0; i < n; ++i) {
      left[i] = classic_sample(b, (left[i] + right[i]) / 2.0f);
      right[i] = left[i];
    }
    return;
  }
  for_each_frame(left, right, [&](float l, float r) { return frame(b, l, r, false); });
}

// Follows the chosen engine, not the fade: readings drop to 0 as soon as Classic is chosen, even
// while Studio is still fading out.
ModuleReading EnvelopeModule::telemetry_b() const {
  if (!engine_.studio) return {0.0f, 0.0f};
  const auto m = fx_core::graph::graph_envelope_filter_meters(graph_.runtime);
  return {m[0], m[1]};
}

void EnvelopeModule::reset() {
  clear_classic();
  fx_core::graph::graph_reset(graph_.runtime);
  // Makes the next apply_params behave as before the first block, jumping to a newly chosen
  // engine.
  has_run_ = false;
  engine_.settle();
}

// --- octave -----------------------------------------------------------------

OctaveModule::OctaveModule(float sample_rate_hz)
    : shifter_(fx_core::pitch::pitch_shifter_new(sample_rate_hz)),
      graph_(rack_graph(NodeCode::Octave, sample_rate_hz)),
      slots_(ModuleKind::kOctave, kOctaveKeys) {
  // Sends the initial -12 to the shifter, since apply_params skips a shift equal to shift_ and
  // would never set it.
  fx_core::pitch::pitch_shifter_set_semitones(shifter_, shift_);
  engine_.step = static_cast<float>(1.0 / (0.006 * fx_core::stereo::processor_rate_hz(sample_rate_hz)));
}

void OctaveModule::apply_params(ModuleValues values, const ModuleDescriptor& d) {
  const auto value = slots_.reader(values, d);
  mix_ = std::clamp(value(kOctaveMix), 0.0f, 1.0f);
  // Rounding to 1 selects two octaves down; every other result gives one octave.
  const float shift = std::lround(value(kOctaveRange)) == 1 ? -24.0f : -12.0f;
  if (std::fabs(shift - shift_) > 0.01f) {
    shift_ = shift;
    fx_core::pitch::pitch_shifter_set_semitones(shifter_, shift_);
  }
  fx_core::graph::graph_apply_controls15(graph_, values.data() + kOctaveGraphFirst);
  const bool was_studio = engine_.studio;
  const bool studio = value(kOctaveEngine) >= 0.5f;
  // As in the envelope module, an idle engine is cleared as its fade-in begins. There is no
  // first-block exception here: a switch fades even before any audio, and reset() is what jumps
  // the position.
  if (was_studio && !studio && engine_.position == 1.0f) fx_core::pitch::pitch_shifter_reset(shifter_);
  if (!was_studio && studio && engine_.position == 0.0f) fx_core::graph::graph_reset(graph_.runtime);
  engine_.studio = studio;
}

fx_core::stereo::StereoFrame OctaveModule::frame(float left, float right, bool mono) {
  return engine_frame(engine_, graph_, left, right, [&] {
    const float x = mono ? left : (left + right) / 2.0f;
    // The shifted voice is added on top of a full-level dry signal. At mix 0 the shifter is not
    // run, so its history stands still until the mix rises.
    if (mix_ > 0.0f) return x + fx_core::pitch::pitch_shifter_process(shifter_, x) * mix_;
    return x;
  });
}

void OctaveModule::process_mono(std::span<float> samples) {
  if (engine_.at_studio()) {
    fx_core::graph::single_effect_process_mono(graph_, samples);
    return;
  }
  // Covers the fades and Classic at rest alike, since engine_frame leaves the graph out at
  // position 0.
  for (float& x : samples) x = frame(x, x, true).left;
}

void OctaveModule::process_stereo(std::span<float> left, std::span<float> right) {
  if (engine_.at_studio()) {
    const std::size_t n = stereo_frames(left, right);
    fx_core::graph::single_effect_process_block(graph_, left.first(n), right.first(n));
    return;
  }
  for_each_frame(left, right, [this](float l, float r) { return frame(l, r, false); });
}

ModuleReading OctaveModule::telemetry_a() const {
  if (!engine_.studio) return {0.0f, 0.0f};
  const auto m = fx_core::graph::graph_octave_meters(graph_.runtime);
  return {m[0], m[1]};
}

void OctaveModule::reset() {
  fx_core::pitch::pitch_shifter_reset(shifter_);
  fx_core::graph::graph_reset(graph_.runtime);
  engine_.settle();
}

}  // namespace engine::service::modules
