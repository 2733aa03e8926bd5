/*
 * Holds a compile-time table of audio effect modules and the controls each one offers, and answers
 * lookups into it. Small helpers build the range or the option list of each control, per-module
 * arrays gather those controls, and one catalogue array ties the modules together in a fixed
 * order. A compile-time check walks that finished array, so a misnumbered row stops the build. At
 * run time callers pick a module by kind or by id, then pass its descriptor on to find a control
 * by key. Everything is constant data, so lookups change no state and can come in any order.
 */
#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"

namespace engine::domain::catalogue {
namespace {

// Builds the numeric alternative of a control. The tables below keep a few rules by hand. A
// logarithmic taper is used only where min is above zero, as a log scale cannot reach 0; the
// octave sub_cut range of 0 to 60 Hz is therefore linear. Percent ranges are written as fractions,
// so a blend of 0.7 lies on a 0 to 1 scale. The centred flag is given separately and is not
// derived from the range: it is set only on ranges that cross zero, yet the limiter level runs
// from -12 to 12 without it.
constexpr std::variant<ContinuousParam, ChoiceParam> continuous(ParamUnit unit, ParamTaper taper, bool centred,
                                                                float min, float max) {
  // The values are taken positionally, and min and max are both floats, so swapping them still
  // compiles here; the range check further down is what rejects it. The returned struct converts
  // to the variant, and its type alone selects the active alternative.
  return ContinuousParam{unit, taper, centred, min, max};
}

// Builds the list alternative of a control. The array argument converts to a span that carries its
// own length, so lists of two to five labels share this one helper. The span does not own the
// labels: the array passed in must outlive every descriptor, which the namespace-scope lists below
// do. A temporary list would leave it dangling.
constexpr std::variant<ContinuousParam, ChoiceParam> choice(std::span<const std::string_view> options) {
  // The default of a choice control is written in the tables as a float holding a zero-based
  // position in this list, so 2.0 selects the third label.
  return ChoiceParam{options};
}

// Option labels of the choice controls.
constexpr std::string_view kGateModeOptions[] = {"Soft", "Hard"};
// Off comes first, so the default of 0 leaves listen disengaged. The other listen lists in this
// group keep the same order.
constexpr std::string_view kCompListenOptions[] = {"Off", "On"};
// The comp control starts at 0, which is Mono.
constexpr std::string_view kCompChannelsOptions[] = {"Mono", "Stereo"};
// Four labels give the positions 0 to 3, and the drive table starts at 0, Warm. Inserting a label
// anywhere but at the end changes which label an existing number selects.
constexpr std::string_view kDriveModeOptions[] = {"Warm", "Tube", "Grit", "Fuzz"};
// These labels use the plain ASCII hyphen, while the level labels in the octave table use the
// longer minus sign. Labels are not compared by the lookups below, which match on keys.
constexpr std::string_view kOctaveRangeOptions[] = {"-1 octave", "-2 octaves"};
// The octave, chorus and envelope modules each have their own engine list with the same two
// labels. All three default to 0, Classic, so swapping the order here would change what a default
// module selects.
constexpr std::string_view kOctaveEngineOptions[] = {"Classic", "Studio"};
constexpr std::string_view kChorusEngineOptions[] = {"Classic", "Studio"};
// The labels count from 1 but the positions count from 0: the chorus default of 2.0 selects the
// label 3, not 2. Code that needs the number of voices has to add one to the position.
constexpr std::string_view kChorusVoicesOptions[] = {"1", "2", "3", "4"};
// The multiplication sign is not ASCII. In UTF-8 it takes two bytes, so the size of the third
// label is 13 although it shows 12 characters; layout code must not treat size() as a character
// count.
constexpr std::string_view kCabVoicingOptions[] = {"Fifteen", "Studio DI", "Vintage 4×10", "Dark 2×12", "Bright 1×12"};
// The delay table defaults to 1.0, so a new delay starts on Cross-feed rather than on the first
// label.
constexpr std::string_view kDelayRoutingOptions[] = {"Stereo", "Cross-feed", "Ping-Pong"};
// Belongs to the envelope control with key "mode", labelled Sweep. It is separate from the
// direction list below, although the labels are equal.
constexpr std::string_view kEnvelopeModeOptions[] = {"Up", "Down"};
constexpr std::string_view kEnvelopeEngineOptions[] = {"Classic", "Studio"};
// Belongs to the envelope control with key "direction", labelled Sweep Direction. Both this and
// the mode list default to 0, Up, and are set independently, so a change to one control does not
// reach the other.
constexpr std::string_view kEnvelopeDirectionOptions[] = {"Up", "Down"};
constexpr std::string_view kEnvelopeListenOptions[] = {"Off", "On"};
// The preamp default of 1.0 selects Warm Tube, the second entry.
constexpr std::string_view kPreampVoicingOptions[] = {"Clean DI", "Warm Tube", "Vintage Stack", "Modern"};
constexpr std::string_view kDynamicEqListenOptions[] = {"Off", "On"};
constexpr std::string_view kExpanderListenOptions[] = {"Off", "On"};
// The control starts at 0, the gentler 12 dB/oct slope.
constexpr std::string_view kStereoImageBassSlopeOptions[] = {"12 dB/oct", "24 dB/oct"};
// Stereo has to stay first, since the monitor control defaults to 0; with another label in front,
// a default module would select a single component instead.
constexpr std::string_view kStereoImageMonitorOptions[] = {"Stereo", "Mid", "Side"};

// 0 gate
constexpr ParamDescriptor kGateControls[] = {
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, -80.0f, -20.0f), "threshold", "Threshold", -62.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 20.0f, 600.0f), "release", "Release", 140.0f, false},
    {choice(kGateModeOptions), "mode", "Mode", 0.0f, false},
};

// 1 comp
constexpr ParamDescriptor kCompControls[] = {
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, -40.0f, 0.0f), "threshold", "Threshold", -20.0f, false},
    {continuous(ParamUnit::kRatio, ParamTaper::kLinear, false, 1.0f, 10.0f), "ratio", "Ratio", 3.5f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 1.0f, 120.0f), "attack", "Attack", 18.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 20.0f, 1200.0f), "release", "Release", 180.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "blend", "Blend", 1.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, 0.0f, 24.0f), "makeup", "Makeup", 4.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 20.0f, 3000.0f), "key_hp", "Key Low Cut", 20.0f, true},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 220.0f, 20000.0f), "key_lp", "Key High Cut", 20000.0f,
     true},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "rms_mix", "RMS Blend", 0.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 1.0f, 80.0f), "rms_time", "RMS Avg", 12.0f, false},
    {choice(kCompListenOptions), "listen", "Key Listen", 0.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 4.0f), "knee_scale", "Knee Scale", 1.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, 0.1f, 48.0f), "range", "Range", 48.0f, true},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 0.0f, 500.0f), "hold", "Hold", 0.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "program", "Auto Release", 0.0f, false},
    {choice(kCompChannelsOptions), "channels", "Channels", 0.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "stereo_link", "Link", 1.0f, false},
};

// 2 drive
constexpr ParamDescriptor kDriveControls[] = {
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, 0.0f, 28.0f), "drive", "Drive", 8.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "tone", "Tone", 0.5f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "blend", "Blend", 0.7f, false},
    {choice(kDriveModeOptions), "mode", "Mode", 0.0f, false},
};

// 3 eq
constexpr ParamDescriptor kEqControls[] = {
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -15.0f, 15.0f), "low", "Low 60", 0.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -15.0f, 15.0f), "low_mid", "Low mid 250", 0.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -15.0f, 15.0f), "high_mid", "High mid 900", 0.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -15.0f, 15.0f), "high", "High 4k", 0.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 24.0f, 120.0f), "hpf", "High-pass", 32.0f, false},
};

// 4 octave
constexpr ParamDescriptor kOctaveControls[] = {
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "mix", "Mix", 0.4f, false},
    {choice(kOctaveRangeOptions), "range", "Range", 0.0f, false},
    {choice(kOctaveEngineOptions), "engine", "Octave Engine", 0.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.5f), "dry", "Dry", 1.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.5f), "down_one", "−1 Oct", 0.55f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.5f), "down_two", "−2 Oct", 0.2f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.5f), "up", "+1 Oct", 0.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "sub_color", "Sub Shape", 0.28f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "up_color", "Up Shape", 0.38f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLinear, false, 0.0f, 60.0f), "sub_cut", "Sub Cut", 18.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 80.0f, 8000.0f), "voice_cut", "Voice Cut", 2400.0f,
     false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 24.0f, 210.0f), "track_low", "Track Low", 27.0f,
     false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 65.0f, 440.0f), "track_high", "Track High", 350.0f,
     false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.6f, 0.98f), "lock", "Min Lock", 0.88f, false},
    {continuous(ParamUnit::kDbfs, ParamTaper::kLinear, false, -75.0f, -12.0f), "note_floor", "Note Floor", -48.0f,
     false},
    {continuous(ParamUnit::kMs, ParamTaper::kLogarithmic, false, 1.0f, 120.0f), "attack", "Attack", 8.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLogarithmic, false, 10.0f, 750.0f), "release", "Release", 100.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 0.0f, 140.0f), "glide", "Pitch Glide", 14.0f, false},
};

// 5 chorus
constexpr ParamDescriptor kChorusControls[] = {
    {continuous(ParamUnit::kHz, ParamTaper::kLinear, false, 0.05f, 6.0f), "rate", "Rate", 0.45f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "depth", "Depth", 0.45f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "mix", "Mix", 0.3f, false},
    {choice(kChorusEngineOptions), "engine", "Chorus Engine", 0.0f, false},
    {choice(kChorusVoicesOptions), "voices", "Voices", 2.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 2.0f, 48.0f), "base", "Base Delay", 9.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 0.0f, 18.0f), "tap_spread", "Tap Spread", 7.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 0.0f, 12.0f), "excursion", "Excursion", 6.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "spread", "Spread", 0.82f, false},
    {continuous(ParamUnit::kDegrees, ParamTaper::kLinear, false, 0.0f, 180.0f), "phase", "Stereo Phase", 110.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "wave", "Sine/Triangle", 0.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "drift", "Drift", 0.18f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLinear, false, 0.0f, 2400.0f), "lowcut", "Low Cut", 155.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLinear, false, 0.0f, 20000.0f), "highcut", "High Cut", 9600.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 2.0f), "width", "Wet Width", 1.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -18.0f, 12.0f), "wet_gain", "Wet Gain", 0.0f, false},
};

// 6 cab
constexpr ParamDescriptor kCabControls[] = {
    {choice(kCabVoicingOptions), "voicing", "Voicing", 0.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "level", "Level", 0.85f, false},
};

// 7 delay
constexpr ParamDescriptor kDelayControls[] = {
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 40.0f, 1200.0f), "time", "Time", 320.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 0.9f), "feedback", "Feedback", 0.28f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "mix", "Mix", 0.22f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, true, -100.0f, 100.0f), "offset", "L/R Offset", 0.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 2.0f), "width", "Wet Width", 1.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 20.0f, 2400.0f), "lowcut", "Low Cut", 20.0f, true},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 300.0f, 20000.0f), "highcut", "High Cut", 20000.0f,
     true},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 200.0f, 16000.0f), "feedback_tone", "FB Tone", 3200.0f,
     false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 5.0f, 500.0f), "glide", "Glide", 90.0f, false},
    {choice(kDelayRoutingOptions), "routing", "Routing", 1.0f, false},
};

// 8 reverb
constexpr ParamDescriptor kReverbControls[] = {
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "decay", "Decay", 0.42f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "damping", "Damping", 0.45f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 0.0f, 200.0f), "predelay", "Pre-delay", 18.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "mix", "Mix", 0.18f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "diffusion", "Input Diff.", 1.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "density", "Tank Diff.", 1.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 20.0f, 2400.0f), "lowcut", "Low Cut", 20.0f, true},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 300.0f, 20000.0f), "highcut", "High Cut", 20000.0f,
     true},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 2.0f), "width", "Wet Width", 1.0f, false},
};

// 9 envelope
constexpr ParamDescriptor kEnvelopeControls[] = {
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, -40.0f, 0.0f), "sens", "Sens", -18.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.15f, 0.92f), "res", "Resonance", 0.62f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 220.0f, 2800.0f), "range", "Range", 1450.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 60.0f, 800.0f), "decay", "Decay", 210.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "mix", "Mix", 0.78f, false},
    {choice(kEnvelopeModeOptions), "mode", "Sweep", 0.0f, false},
    {choice(kEnvelopeEngineOptions), "engine", "Filter Engine", 0.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 45.0f, 1800.0f), "base", "Base Cutoff", 115.0f, false},
    {continuous(ParamUnit::kOctaves, ParamTaper::kLinear, false, 0.0f, 5.0f), "span", "Sweep Span", 3.75f, false},
    {continuous(ParamUnit::kNone, ParamTaper::kLogarithmic, false, 0.5f, 7.5f), "q", "Filter Q", 1.9f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "blend", "Blend", 0.84f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, true, -1.0f, 1.0f), "morph", "Filter Morph", -0.3f, false},
    {choice(kEnvelopeDirectionOptions), "direction", "Sweep Direction", 0.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLinear, false, 0.0f, 380.0f), "protect", "Low-End Protect", 145.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, -18.0f, 9.0f), "trim", "Wet Trim", -1.0f, false},
    {continuous(ParamUnit::kDbfs, ParamTaper::kLinear, false, -54.0f, 0.0f), "sensitivity", "Sensitivity", -24.0f,
     false},
    {continuous(ParamUnit::kMs, ParamTaper::kLogarithmic, false, 0.5f, 100.0f), "attack", "Attack", 3.2f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLogarithmic, false, 18.0f, 850.0f), "release", "Release", 160.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "contour", "Envelope Shape", 0.6f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "stereo_link", "Link", 1.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLinear, false, 0.0f, 1200.0f), "key_hp", "Low Cut", 45.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLinear, false, 0.0f, 12000.0f), "key_lp", "High Cut", 3600.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "rms_mix", "RMS Blend", 0.26f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLogarithmic, false, 2.0f, 100.0f), "rms_time", "RMS Avg", 16.0f, false},
    {choice(kEnvelopeListenOptions), "listen", "Key Listen", 0.0f, false},
};

// 10 preamp
constexpr ParamDescriptor kPreampControls[] = {
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -12.0f, 18.0f), "gain", "Gain", 3.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "grit", "Grit", 0.22f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -12.0f, 12.0f), "bass", "Bass", 2.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -12.0f, 12.0f), "mid", "Mid", 1.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -12.0f, 12.0f), "treble", "Treble", 1.5f, false},
    {choice(kPreampVoicingOptions), "voicing", "Voicing", 1.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -12.0f, 12.0f), "level", "Level", 0.0f, false},
};

// 11 limiter
constexpr ParamDescriptor kLimiterControls[] = {
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, -30.0f, 0.0f), "threshold", "Threshold", -9.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 15.0f, 600.0f), "release", "Release", 100.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, -12.0f, 12.0f), "level", "Level", 0.0f, false},
};

// 12 dynamic-eq
constexpr ParamDescriptor kDynamicEqControls[] = {
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 20.0f, 20000.0f), "freq", "Frequency", 120.0f, false},
    {continuous(ParamUnit::kNone, ParamTaper::kLogarithmic, false, 0.35f, 24.0f), "q", "Q", 2.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -18.0f, 18.0f), "gain", "Static Gain", 0.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -18.0f, 18.0f), "range", "Range", -6.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, -84.0f, 0.0f), "threshold", "Threshold", -24.0f, false},
    {continuous(ParamUnit::kRatio, ParamTaper::kLinear, false, 1.0f, 20.0f), "ratio", "Ratio", 2.5f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, 0.0f, 24.0f), "knee", "Knee", 6.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLogarithmic, false, 0.1f, 200.0f), "attack", "Attack", 8.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLogarithmic, false, 5.0f, 2000.0f), "release", "Release", 110.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "rms_mix", "RMS Blend", 1.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLogarithmic, false, 0.5f, 100.0f), "rms_time", "RMS Avg", 12.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "stereo_link", "Link", 1.0f, false},
    {choice(kDynamicEqListenOptions), "listen", "Key Listen", 0.0f, false},
};

// 13 expander
constexpr ParamDescriptor kExpanderControls[] = {
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, -96.0f, 0.0f), "threshold", "Threshold", -40.0f, false},
    {continuous(ParamUnit::kRatio, ParamTaper::kLogarithmic, false, 1.0f, 20.0f), "ratio", "Expansion Ratio", 3.0f,
     false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, 0.0f, 24.0f), "knee", "Knee", 6.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, 0.0f, 96.0f), "range", "Max Attenuation", 30.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, 0.0f, 24.0f), "hysteresis", "Hysteresis", 4.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 0.0f, 120.0f), "attack", "Attack", 0.8f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 0.0f, 1000.0f), "hold", "Hold", 25.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLogarithmic, false, 5.0f, 2000.0f), "release", "Release", 90.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLogarithmic, false, 0.5f, 180.0f), "peak_decay", "Peak Decay", 12.0f,
     false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "rms_mix", "RMS Blend", 0.25f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLogarithmic, false, 0.5f, 150.0f), "rms_time", "RMS Avg", 10.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 20.0f, 18000.0f), "key_hp", "Key Low Cut", 20.0f,
     true},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 20.0f, 20000.0f), "key_lp", "Key High Cut", 20000.0f,
     true},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "stereo_link", "Link", 1.0f, false},
    {choice(kExpanderListenOptions), "listen", "Key Listen", 0.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "mix", "Mix", 1.0f, false},
};

// 14 acoustic-room
constexpr ParamDescriptor kAcousticRoomControls[] = {
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "mix", "Mix", 0.25f, false},
    {continuous(ParamUnit::kSeconds, ParamTaper::kLogarithmic, false, 0.15f, 16.0f), "mid_decay", "Mid Decay", 1.5f,
     false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 0.0f, 250.0f), "predelay", "Pre-Delay", 18.0f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.5f, 2.0f), "size", "Room Size", 0.92f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 2.0f), "early_width", "Reflection Width", 0.72f,
     false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "balance", "Early / Late", 0.68f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 1.0f), "diffusion", "Diffusion", 0.75f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 2.0f), "tail_width", "Tail Width", 1.18f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 0.02f, 4.0f), "mod_rate", "Mod Rate", 0.46f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLinear, false, 0.0f, 2.0f), "mod_depth", "Mod Depth", 0.2f, false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.2f, 2.0f), "bass_ratio", "Bass Decay Ratio", 0.82f,
     false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 60.0f, 700.0f), "bass_x", "Bass Crossover", 225.0f,
     false},
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.2f, 2.0f), "treble_ratio", "Treble Decay Ratio",
     0.55f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 1100.0f, 14000.0f), "treble_x", "Treble Crossover",
     4100.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLinear, false, 0.0f, 1800.0f), "lowcut", "Low Cut", 95.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 900.0f, 20000.0f), "highcut", "High Cut", 9800.0f,
     false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, false, 0.0f, 24.0f), "duck_db", "Ducking Depth", 4.0f, false},
    {continuous(ParamUnit::kMs, ParamTaper::kLogarithmic, false, 30.0f, 1800.0f), "duck_release", "Ducking Recovery",
     230.0f, false},
};

// 15 stereo-image
constexpr ParamDescriptor kStereoImageControls[] = {
    {continuous(ParamUnit::kPercent, ParamTaper::kLinear, false, 0.0f, 2.0f), "width", "Stereo Width", 1.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLinear, false, 0.0f, 600.0f), "bass_freq", "Bass Mono", 0.0f, true},
    {choice(kStereoImageBassSlopeOptions), "bass_slope", "Bass Slope", 0.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -24.0f, 12.0f), "mid_trim", "Mid Trim", 0.0f, false},
    {continuous(ParamUnit::kHz, ParamTaper::kLogarithmic, false, 500.0f, 12000.0f), "shelf_freq",
     "Side Shelf Frequency", 3500.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -12.0f, 12.0f), "shelf_gain", "Side Shelf Gain", 0.0f,
     false},
    {choice(kStereoImageMonitorOptions), "monitor", "Monitor", 0.0f, false},
    {continuous(ParamUnit::kDb, ParamTaper::kLinear, true, -24.0f, 12.0f), "trim", "Output Trim", 0.0f, false},
};

// Row order is part of the contract. The position must equal the number given by module_index for
// that kind and the literal index in the same row, because lookup by kind subscripts the array
// directly. Comp, for example, is the second row and carries index 1. A new module therefore needs
// its control table, a row here in the matching position and a larger kModuleCount. Ids must be
// unique, as lookup by id stops at the first match. Colours may repeat: comp and dynamic-eq share
// one.
constexpr ModuleDescriptor kCatalogue[kModuleCount] = {
    {"gate", "Gate", "Finger noise and hum", "#38bdf8", kGateControls, 0, false},
    {"comp", "Comp", "Parallel bass compression", "#2dd4bf", kCompControls, 1, true},
    {"drive", "Drive", "Bass saturation", "#f59e0b", kDriveControls, 2, false},
    {"eq", "EQ", "Four-band bass shaping", "#a78bfa", kEqControls, 3, true},
    {"octave", "Octave", "Monophonic octave and sub voices", "#f472b6", kOctaveControls, 4, false},
    {"chorus", "Chorus", "Bass ensemble", "#22d3ee", kChorusControls, 5, false},
    {"cab", "Cab", "Cabinet voicing", "#eab308", kCabControls, 6, true},
    {"delay", "Delay", "Damped repeats", "#60a5fa", kDelayControls, 7, false},
    {"reverb", "Reverb", "Plate ambience", "#818cf8", kReverbControls, 8, false},
    {"envelope", "Envelope", "Touch-sensitive auto-wah filter", "#34d399", kEnvelopeControls, 9, false},
    {"preamp", "Preamp", "Tube head warmth and DI tone stack", "#fb923c", kPreampControls, 10, true},
    {"limiter", "Limiter", "Catch slap and pick peaks", "#fb7185", kLimiterControls, 11, false},
    {"dynamic-eq", "Dynamic EQ", "Level-sensitive resonance shaping", "#2dd4bf", kDynamicEqControls, 12, false},
    {"expander", "Stereo Expander", "Reduces low-level noise and bleed", "#38bdf8", kExpanderControls, 13, false},
    {"acoustic-room", "Acoustic Room", "Stereo room with three-band decay and input ducking", "#38bdf8",
     kAcousticRoomControls, 14, false},
    {"stereo-image", "Stereo Image", "Frequency-dependent stereo width and mid/side monitoring", "#38bdf8",
     kStereoImageControls, 15, false},
};

// The declared bound fixes the number of elements, and too many rows already fail to compile. What
// this count cannot show is whether the rows stand in the right order, which the next check
// covers.
static_assert(sizeof(kCatalogue) / sizeof(kCatalogue[0]) == kModuleCount);

// Runs in the compiler over the finished catalogue and returns false at the first broken rule. It
// covers row numbering, the number of controls per module and the order of range bounds. It does
// not look at defaults, duplicate keys or duplicate ids, so a new row needs care there. Being
// constexpr, it can read only constant data, which is why the helpers and tables above are
// constexpr too.
constexpr bool catalogue_is_well_formed() {
  for (std::size_t i = 0; i < kModuleCount; ++i) {
    const auto& m = kCatalogue[i];
    // The first test catches a row that was moved without its number: if comp and drive swapped
    // places, i would be 1 while the row said 2. The second keeps a module within the value slots
    // set aside per module. The envelope has the longest table with 25 controls, so
    // kModuleValueSlots cannot drop below 25. A table that exactly fills the slots passes.
    if (m.catalogue_index != i || m.controls.size() > kModuleValueSlots) {
      return false;
    }
    // An empty control table would pass, as there is nothing to test.
    for (const auto& p : m.controls) {
      // continuous() yields a null pointer for a choice control, so those are skipped and only
      // real ranges are compared. The test is written as a negated <= rather than as min > max
      // because comparisons with NaN are false: a NaN bound fails here but would slip through the
      // other form. Equal bounds are accepted, while a swapped pair such as -20 and -80 is
      // rejected.
      if (const auto* c = p.continuous(); c && !(c->min <= c->max)) {
        return false;
      }
    }
  }
  // Reached only when every row and every range has passed.
  return true;
}
// Turns a false result into a build error. It has to follow the function body, since a constexpr
// function must be defined before it can be evaluated in a constant expression.
static_assert(catalogue_is_well_formed());

}  // namespace

// Gives a read-only view of all modules in catalogue order, without copying. The array has static
// storage, so the view and references taken from it stay valid for the whole program. The length
// is part of the return type, so callers can size their own arrays from it at compile time.
std::span<const ModuleDescriptor, kModuleCount> module_catalogue() {
  return std::span<const ModuleDescriptor, kModuleCount>(kCatalogue);
}

// Constant-time lookup that relies on the row order checked above. The modulo keeps the subscript
// inside the array for a kind value outside the known set: with 16 rows, an index of 17 wraps to 1
// and returns comp. Such a value thus gives a valid reference to another module, not an error, and
// callers that must tell the two apart have to check the kind first.
const ModuleDescriptor& module_descriptor(ModuleKind kind) { return kCatalogue[module_index(kind) % kModuleCount]; }

// Linear search by exact, case-sensitive id: "comp" is found, while the display name "Comp" is
// not. Unlike lookup by kind it can fail, so the result must be tested before use.
const ModuleDescriptor* module_descriptor_by_id(std::string_view id) {
  // The loop variable must be a reference. With a copy, the address returned below would point at
  // a local that is gone after the return.
  for (const auto& m : kCatalogue) {
    if (m.id == id) return &m;
  }
  // An unknown or empty id ends here, since no row has an empty id.
  return nullptr;
}

// Returns the zero-based position of a control in its module's table, for example 1 for "release"
// in the gate. Keys are unique only within a module, as "threshold" occurs in several, so the
// position means nothing without the module it came from. Inserting a control in the middle of a
// table shifts the position of each one after it.
std::optional<std::size_t> module_param_index(const ModuleDescriptor& module, std::string_view key) {
  // The first match wins, so a key repeated within one table would hide the later control.
  for (std::size_t i = 0; i < module.controls.size(); ++i) {
    if (module.controls[i].key == key) return i;
  }
  // An empty optional is needed for "not found", because 0 is a valid position.
  return std::nullopt;
}

// Does the same search as module_param_index but hands back the descriptor itself, or null for an
// unknown key. The pointer refers to the element in the module's table and is not owned by the
// caller; for a catalogue module it stays valid for the whole program.
const ParamDescriptor* find_module_param(const ModuleDescriptor& module, std::string_view key) {
  const auto index = module_param_index(module, key);
  // The condition asks whether the optional holds a value, not whether that value is nonzero.
  // "threshold" in the gate gives position 0 and still returns its descriptor. The optional is
  // dereferenced only on the branch where it is filled.
  return index ? &module.controls[*index] : nullptr;
}

}  // namespace engine::domain::catalogue
