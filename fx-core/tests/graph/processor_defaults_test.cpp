// Processors that carry their own default settings (a settings record or
// initial members) start where the graph's descriptor table says their
// parameters start: a default changed on one side only fails here, row by
// row, by name.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fx-core/delay/echo.hpp"
#include "fx-core/dynamics/compressor.hpp"
#include "fx-core/dynamics/stereo_bus.hpp"
#include "fx-core/dynamics/studio_limiter.hpp"
#include "fx-core/graph/descriptors.hpp"
#include "fx-core/modulation/chorus_engine.hpp"
#include "fx-core/modulation/stereo_chorus.hpp"
#include "fx-core/reverb/plate_reverb.hpp"
#include "fx-core/stereo/imager.hpp"
#include "fx-core/studio/harmonic_tremolo.hpp"
#include "fx-core/studio/resonance_suppressor.hpp"
#include "fx-core/studio/rotary_speaker.hpp"
#include "fx-core/studio/stereo_detune.hpp"

namespace fx_core::graph {
namespace {

using Defaults = std::vector<std::pair<std::string_view, double>>;

// Compares the defaults that processors carry themselves with the defaults in the graph's
// descriptor table. processors() creates each settings record untouched, or a whole processor
// where the values are read through getters, and pairs each value with the name of its descriptor
// row. The test then fetches the rows for the node code, finds each row by name and compares the
// two numbers. For entries marked whole_slice it also requires the same number of rows in the same
// order, so a row added to the table has to be listed here too.
struct Processor {
  // Only labels failures; the lookup goes by code.
  const char* name;
  // Selects the rows to search, so a name such as "Threshold" can appear under several processors
  // without clashing.
  NodeCode code;
  // The name must equal the table's name character for character, since the lookup is a plain
  // string comparison.
  Defaults own;  // descriptor row name, the processor's own default
  // Every row of the code is listed (in table order) rather than a few.
  bool whole_slice = false;
};

// To add a processor, create its settings untouched and list its values by row name. Leave
// whole_slice out, and so false, when only some rows are listed; a row missing from such an entry
// goes unnoticed.
std::vector<Processor> processors() {
  // No member may be set here, or the comparison would test this function instead of the
  // processor's own default. Being const helps: a plain record with a number that has no
  // initialiser does not compile as an uninitialised const object.
  const delay::EchoSettings echo;
  // The reverb's values are read from a constructed processor through its getters. They must come
  // back in the table's units and equal at single precision, whatever form the processor stores
  // them in.
  const auto plate = reverb::plate_reverb_new(48000.0f);
  const stereo::ImagerSettings imager;
  // The bus holds compressor settings of its own, which are compared with the StereoBus rows. The
  // separate compressor record below is compared with the Compressor rows, so the two may have
  // different defaults.
  const dynamics::StereoBusSettings bus;
  const dynamics::CompressorSettings comp;
  // The voice count is converted to double below, as the table keeps its defaults as plain
  // numbers.
  const modulation::ChorusSettings chorus;
  const modulation::StereoChorusSettings sc;
  const dynamics::LimiterSettings lim;
  const studio::RotarySpeakerSettings rot;
  const studio::ResonanceSettings res;
  const studio::StereoDetuneSettings det;
  const studio::HarmonicTremoloSettings trem;
  // The values are copied out as doubles and the names are views of string literals, so nothing
  // returned refers to the local records. Switches are written as 1.0 for on and 0.0 for off to be
  // comparable with a numeric default.
  return {
      {"echo",
       NodeCode::Echo,
       {{"Delay", echo.delay_ms},
        {"Feedback", echo.feedback},
        {"Dry/wet", echo.mix},
        {"Feedback lowpass", echo.feedback_lowpass_hz},
        {"Delay time constant", echo.delay_time_constant_ms},
        {"Ping pong", echo.cross_feed ? 1.0 : 0.0}}},
      {"plate reverb",
       NodeCode::PlateReverb,
       {{"Feedback decay", plate.decay()},
        {"Damping", plate.damping()},
        {"Dry/wet", plate.mix()},
        {"Predelay", plate.predelay_ms()},
        {"Input diffusion", plate.input_diffusion()},
        {"Tank diffusion", plate.tank_diffusion()}}},
      {"stereo imager",
       NodeCode::StereoImager,
       {{"Stereo width", imager.width},
        {"Bass mono cutoff", imager.bass_mono_cutoff_hz},
        {"Bass mono slope", imager.slope},
        {"Mid trim", imager.mid_trim_db},
        {"Side shelf frequency", imager.shelf_freq_hz},
        {"Side shelf gain", imager.shelf_gain_db},
        {"Output trim", imager.output_trim_db}}},
      {"stereo bus",
       NodeCode::StereoBus,
       {{"Compressor", bus.compressor_on ? 1.0 : 0.0},
        {"Threshold", bus.compressor.threshold_db},
        {"Ratio", bus.compressor.ratio},
        {"Attack", bus.compressor.attack_ms},
        {"Compressor release", bus.compressor.release_ms},
        {"Knee", bus.compressor.knee_db},
        {"Makeup", bus.compressor.makeup_db},
        {"Sample ceiling", bus.sample_ceiling},
        {"Peak-guard release", bus.peak_guard_release_ms}},
       true},
      {"compressor",
       NodeCode::Compressor,
       {{"Threshold", comp.threshold_db},
        {"Ratio", comp.ratio},
        {"Attack", comp.attack_ms},
        {"Compressor release", comp.release_ms},
        {"Knee", comp.knee_db},
        {"Makeup", comp.makeup_db}}},
      {"chorus",
       NodeCode::Chorus,
       {{"Voices", static_cast<double>(chorus.voices)},
        {"LFO rate", chorus.rate_hz},
        {"Depth", chorus.depth},
        {"Voice phase spread", chorus.phase_spread},
        {"Dry/wet", chorus.mix},
        {"Base delay", chorus.base_delay_ms},
        {"Maximum excursion", chorus.excursion_ms}},
       true},
      {"stereo chorus",
       NodeCode::StereoChorus,
       {{"Voices", static_cast<double>(sc.voices)},
        {"Modulation rate", sc.rate_hz},
        {"Modulation excursion", sc.excursion_ms},
        {"Base delay", sc.base_delay_ms},
        {"Tap spread", sc.tap_spread_ms},
        {"Voice phase spread", sc.phase_spread},
        {"Right modulation phase", sc.right_phase_deg},
        {"Sine/triangle blend", sc.sine_triangle},
        {"Modulation drift", sc.drift},
        {"Wet low cut", sc.wet_low_cut_hz},
        {"Wet high cut", sc.wet_high_cut_hz},
        {"Wet stereo width", sc.width},
        {"Wet gain", sc.wet_gain_db},
        {"Dry/wet", sc.mix},
        {"Cycle in beats (0 = Hz)", sc.cycle_beats}},
       true},
      {"limiter",
       NodeCode::Limiter,
       {{"Input trim", lim.input_trim_db},
        {"True-peak ceiling", lim.ceiling_db},
        {"Limiter release", lim.release_ms},
        {"Gain hold", lim.hold_ms},
        {"Program release", lim.program_release},
        {"Gain contour", lim.gain_contour},
        {"Transient link", lim.transient_link},
        {"Release link", lim.release_link}},
       true},
      {"rotary speaker",
       NodeCode::RotarySpeaker,
       {{"Rotor speed", rot.rotor_speed},
        {"Drum / horn balance", rot.balance},
        {"Doppler", rot.doppler},
        {"Dry/wet", rot.dry_wet},
        {"Horn slow speed", rot.horn_slow_hz},
        {"Horn fast speed", rot.horn_fast_hz},
        {"Horn acceleration", rot.horn_acceleration_ms},
        {"Horn deceleration", rot.horn_deceleration_ms},
        {"Drum slow speed", rot.drum_slow_hz},
        {"Drum fast speed", rot.drum_fast_hz},
        {"Drum acceleration", rot.drum_acceleration_ms},
        {"Drum deceleration", rot.drum_deceleration_ms},
        {"Cabinet crossover", rot.crossover_hz},
        {"Mic distance", rot.mic_distance_m},
        {"Mic angle", rot.mic_angle_deg},
        {"Directivity", rot.directivity},
        {"Cabinet high cut", rot.high_cut_hz},
        {"Wet trim", rot.wet_trim_db}},
       true},
      {"resonance suppressor",
       NodeCode::Resonance,
       {{"Detection low", res.detection_low_hz},
        {"Detection high", res.detection_high_hz},
        {"Maximum cut", res.max_cut_db},
        {"Peak prominence", res.prominence_db},
        {"Detector floor", res.floor_dbfs},
        {"Notch Q", res.notch_q},
        {"Peak persistence", res.persistence_ms},
        {"Attack", res.attack_ms},
        {"Release", res.release_ms},
        {"Parallel mix", res.parallel_mix},
        {"Difference listen", res.difference_listen}},
       true},
      {"stereo detune",
       NodeCode::StereoDetune,
       {{"Dry level", det.dry_level},
        {"Wet level", det.wet_level},
        {"Voice A detune", det.voice_a_cents},
        {"Voice B detune", det.voice_b_cents},
        {"Voice A delay", det.voice_a_delay_ms},
        {"Voice A level", det.voice_a_level},
        {"Voice A pan", det.voice_a_pan},
        {"Voice B delay", det.voice_b_delay_ms},
        {"Voice B level", det.voice_b_level},
        {"Voice B pan", det.voice_b_pan},
        {"Wet low cut", det.wet_low_cut_hz},
        {"Wet high cut", det.wet_high_cut_hz},
        {"Drift depth", det.drift_depth_cents},
        {"Drift rate", det.drift_rate_hz},
        {"Transient protection", det.transient_protection},
        {"Transient recovery", det.transient_recovery_ms},
        {"Voice input", det.voice_input}},
       true},
      {"harmonic tremolo",
       NodeCode::HarmonicTremolo,
       {{"Rate", trem.rate_hz},
        {"Low depth", trem.low_depth},
        {"High depth", trem.high_depth},
        {"Mix", trem.mix},
        {"Timing division", trem.division_beats},
        {"Wave shape", trem.wave_shape},
        {"Symmetry", trem.symmetry},
        {"Optical response", trem.optical_response_ms},
        {"Band phase", trem.band_phase_deg},
        {"Stereo phase", trem.stereo_phase_deg},
        {"Crossover", trem.crossover_hz},
        {"Low trim", trem.low_trim_db},
        {"High trim", trem.high_trim_db},
        {"Wet trim", trem.wet_trim_db},
        {"Pick protection", trem.pick_protection},
        {"Pick floor", trem.pick_floor_dbfs},
        {"Pick recovery", trem.pick_recovery_ms}},
       true},
  };
}

// Settings held in single precision compare at that precision.
TEST(ProcessorDefaults, every_own_default_equals_its_descriptor_rows_default) {
  // One test walks through the whole list, so a failed ASSERT for one processor also ends the
  // checks for those after it, while a failed EXPECT lets them go on.
  for (const Processor& p : processors()) {
    SCOPED_TRACE(p.name);
    // The kind is made from the code alone, without a flag or a capacity.
    const auto rows = static_param_descriptors(GraphNodeKind::of(p.code));
    if (p.whole_slice) {
      // Catches a table row that is not listed, which the lookup by name cannot see. It also keeps
      // rows[i] below within range, so it must stop the test on a mismatch.
      ASSERT_EQ(p.own.size(), rows.size());
    }
    for (std::size_t i = 0; i < p.own.size(); ++i) {
      const auto& [row_name, own] = p.own[i];
      // Nested in the processor's trace, so a failure names both the processor and the row.
      SCOPED_TRACE(std::string(row_name));
      const GraphParamDescriptor* row = nullptr;
      for (const auto& d : rows) {
        // The search runs on to the end, so the last row with a matching name is the one kept. In
        // a whole slice a repeated name would then fail the order check at its earlier position.
        if (d.name == row_name) row = &d;
      }
      // A misspelt or renamed row ends the test here, before the null pointer is read for its
      // default.
      ASSERT_NE(row, nullptr);
      if (p.whole_slice) {
        // Compares addresses, not names: the row found must be the very element at this position.
        // If "Depth" and "LFO rate" were swapped in the chorus list, both would still be found by
        // name but fail here.
        EXPECT_EQ(row, &rows[i]) << "listed out of table order";
      }
      // A float default widened to double keeps its rounding: 0.1f becomes about 0.1000000015,
      // which differs from a table value of 0.1. Narrowing both sides to float makes them equal
      // again.
      EXPECT_EQ(static_cast<float>(own), static_cast<float>(row->default_value));
    }
  }
}

}  // namespace
}  // namespace fx_core::graph
