// The Rock, Synth and Space factory voices (the last 14 of the list).
#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/voice_builder.hpp"

namespace engine::domain::preset {
namespace {

using namespace voice_builder;
using enum catalogue::ModuleKind;

// Settings in plain control units; choices by option label. Whatever a voice
// does not list keeps its default.
constexpr VoiceRecipe kVoices[] = {
    {"Rock Drive",
     [](Voice& v) {
       // Only modules to switch on are listed. kEq and kCab get values below without being named
       // here, so they count on being on in the rack the recipe starts from.
       v.enable({kDrive});
       // One list mixes both value forms: numbers for continuous controls, text for choices. A
       // label keeps its meaning if the options are reordered, but renaming an option must be
       // carried over here.
       v.set(kDrive, {{"drive", 14.0f}, {"tone", 0.62f}, {"blend", 0.72f}, {"mode", "Tube"}});
       v.set(kEq, {{"low", 2.5f}, {"low_mid", -1.5f}, {"high_mid", 2.0f}});
       v.set(kCab, {{"level", 0.9f}});
     }},
    {"Stack Crunch",
     [](Voice& v) {
       v.set(kPreamp, {{"voicing", "Vintage Stack"},
                       {"gain", 6.5f},
                       {"grit", 0.64f},
                       {"bass", 3.5f},
                       {"mid", 2.5f},
                       {"treble", 1.0f}});
       // The label contains the multiplication sign, not the letter x; type it the same way when
       // copying it to another voice.
       v.set(kCab, {{"voicing", "Vintage 4×10"}, {"level", 0.85f}});
       // In linear terms 10^(-1.5/20) is about 0.84, so the output has 84% of its amplitude at 0
       // dB.
       v.level_db(-1.5f);
     }},
    {"Dark Split Grit",
     [](Voice& v) {
       v.enable({kGate, kDrive});
       v.set(kGate, {{"threshold", -54.0f}});
       v.set(kComp, {{"threshold", -22.0f}, {"ratio", 5.0f}, {"attack", 6.0f}});
       v.set(kDrive, {{"drive", 19.0f}, {"tone", 0.76f}, {"blend", 0.62f}, {"mode", "Grit"}});
       v.set(kPreamp, {{"voicing", "Modern"}, {"grit", 0.58f}});
       v.set(kEq, {{"low", 3.5f}, {"low_mid", -3.0f}, {"high_mid", 4.0f}, {"high", 3.0f}});
       v.set(kCab, {{"voicing", "Vintage 4×10"}});
       v.level_db(-2.0f);
     }},
    {"Modern Metal",
     [](Voice& v) {
       // kLimiter is switched on but given no values in this voice, so it runs on its defaults;
       // changing those defaults changes this voice too.
       v.enable({kGate, kDrive, kLimiter});
       // Sets the gate's mode as well as its threshold, where Dark Split Grit gives only a
       // threshold and keeps the default mode.
       v.set(kGate, {{"threshold", -50.0f}, {"mode", "Hard"}});
       v.set(kComp, {{"threshold", -20.0f}, {"ratio", 6.5f}, {"attack", 4.0f}});
       v.set(kDrive, {{"drive", 22.0f}, {"tone", 0.82f}, {"blend", 0.58f}, {"mode", "Grit"}});
       v.set(kPreamp, {{"voicing", "Modern"}, {"gain", 6.0f}, {"grit", 0.72f}});
       v.set(kEq, {{"low", 4.0f}, {"low_mid", -3.5f}, {"high_mid", 4.5f}, {"high", 3.5f}});
       v.set(kCab, {{"voicing", "Vintage 4×10"}});
       v.level_db(-2.5f);
     }},
    {"Punk Pick Bite",
     [](Voice& v) {
       v.enable({kDrive});
       v.set(kDrive, {{"drive", 15.0f}, {"tone", 0.74f}, {"blend", 0.7f}, {"mode", "Tube"}});
       v.set(kPreamp, {{"voicing", "Vintage Stack"}, {"mid", 3.5f}, {"treble", 3.0f}});
       v.set(kEq, {{"low", 1.5f}, {"high_mid", 3.8f}, {"high", 2.8f}});
       v.set(kCab, {{"voicing", "Vintage 4×10"}});
       v.level_db(-1.5f);
     }},
    {"Stoner Doom",
     [](Voice& v) {
       v.enable({kDrive});
       // The largest drive value in this table, paired with the lowest tone. It is the first one
       // to check if the range of either control is narrowed.
       v.set(kDrive, {{"drive", 24.0f}, {"tone", 0.34f}, {"blend", 0.74f}, {"mode", "Fuzz"}});
       v.set(kPreamp, {{"voicing", "Vintage Stack"}, {"bass", 4.5f}, {"mid", 2.0f}});
       v.set(kEq, {{"low", 4.5f}, {"high", -3.5f}});
       v.set(kCab, {{"voicing", "Fifteen"}});
       v.level_db(-2.5f);
     }},
    {"Fuzz Sub",
     [](Voice& v) {
       v.enable({kDrive, kOctave});
       v.set(kDrive, {{"drive", 22.0f}, {"tone", 0.35f}, {"blend", 0.8f}, {"mode", "Fuzz"}});
       v.set(kOctave, {{"mix", 0.55f}, {"range", "-1 octave"}});
       v.set(kEq, {{"low", 4.0f}, {"high", -4.0f}});
       v.set(kComp, {{"threshold", -28.0f}});
       v.level_db(-2.0f);
     }},
    {"Analog Sub-Octave",
     [](Voice& v) {
       v.enable({kOctave, kEnvelope});
       v.set(kOctave, {{"mix", 0.68f}, {"range", "-1 octave"}});
       // The same key can take different kinds of value: `range` is a number for kEnvelope but an
       // option label for kOctave on the line above.
       v.set(kEnvelope, {{"sens", -18.0f}, {"res", 0.52f}, {"range", 980.0f}, {"decay", 340.0f}, {"mix", 0.65f}});
       v.set(kEq, {{"low", 4.5f}, {"high", -5.0f}});
       v.set(kCab, {{"voicing", "Studio DI"}});
       v.level_db(-1.5f);
     }},
    {"Acid Sweep Bass",
     [](Voice& v) {
       v.enable({kEnvelope, kDrive});
       // Against Analog Sub-Octave, res and range are higher (0.84 to 0.52, 2400.0 to 980.0) and
       // decay is shorter (190.0 to 340.0), which makes a sharper, wider and quicker sweep.
       v.set(kEnvelope, {{"sens", -15.0f}, {"res", 0.84f}, {"range", 2400.0f}, {"decay", 190.0f}, {"mix", 0.9f}});
       v.set(kDrive, {{"drive", 13.0f}, {"tone", 0.65f}, {"blend", 0.58f}, {"mode", "Grit"}});
       v.set(kCab, {{"voicing", "Studio DI"}});
       v.level_db(-2.0f);
     }},
    {"Electro Pulse",
     [](Voice& v) {
       v.enable({kOctave, kChorus, kDrive});
       // No `range` is given, so this voice follows the module's default option, unlike the other
       // octave voices in this table, which name theirs.
       v.set(kOctave, {{"mix", 0.48f}});
       v.set(kDrive, {{"drive", 12.0f}, {"blend", 0.54f}});
       v.set(kChorus, {{"rate", 1.1f}, {"depth", 0.62f}, {"mix", 0.36f}});
       v.set(kEq, {{"low", 3.8f}, {"high", 2.0f}});
       v.level_db(-1.5f);
     }},
    {"Deep Sub-2",
     [](Voice& v) {
       v.enable({kOctave, kLimiter});
       // Two octaves down is a quarter of the frequency: a 100 Hz note gives 25 Hz. The label is
       // plural here, while the one-octave option is singular.
       v.set(kOctave, {{"mix", 0.6f}, {"range", "-2 octaves"}});
       v.set(kComp, {{"threshold", -26.0f}, {"ratio", 5.0f}});
       v.set(kEq, {{"low", 4.5f}, {"high", -5.5f}, {"hpf", 24.0f}});
       v.set(kCab, {{"voicing", "Fifteen"}});
       v.level_db(-1.5f);
     }},
    {"Ambient Sub",
     [](Voice& v) {
       v.enable({kReverb, kDelay});
       // The one reverb voice in this table that sets predelay; the other two keep the default.
       v.set(kReverb, {{"decay", 0.68f}, {"damping", 0.55f}, {"predelay", 34.0f}, {"mix", 0.28f}});
       v.set(kDelay, {{"time", 480.0f}, {"feedback", 0.32f}, {"mix", 0.18f}});
       v.set(kCab, {{"level", 0.55f}});
       v.set(kEq, {{"high", -2.0f}});
     }},
    {"Chorus Fretless",
     [](Voice& v) {
       v.enable({kChorus, kReverb});
       v.set(kChorus, {{"rate", 0.42f}, {"depth", 0.65f}, {"mix", 0.42f}});
       v.set(kReverb, {{"decay", 0.56f}, {"damping", 0.52f}, {"mix", 0.24f}});
       v.set(kEq, {{"low", 2.0f}, {"high_mid", 2.6f}});
       v.set(kCab, {{"voicing", "Bright 1×12"}});
     }},
    {"Dub Echo Space",
     [](Voice& v) {
       v.enable({kDelay, kReverb});
       // Compared with Ambient Sub, the time is shorter (360.0 to 480.0) and the feedback higher
       // (0.54 to 0.32), so the echoes come closer together and more of them stay audible.
       v.set(kDelay, {{"time", 360.0f}, {"feedback", 0.54f}, {"mix", 0.3f}});
       v.set(kReverb, {{"decay", 0.72f}, {"damping", 0.64f}, {"mix", 0.26f}});
       v.set(kEq, {{"low", 4.0f}, {"high", -4.5f}});
       v.set(kCab, {{"voicing", "Fifteen"}});
       v.level_db(-1.5f);
     }},
};

}  // namespace

// The table is local to this file through the unnamed namespace, so it can share the name kVoices
// with the other voice table without a clash.
bool build_rock_synth_voice(std::string_view name, rack::RackState& rack) { return apply_recipe(kVoices, name, rack); }

}  // namespace engine::domain::preset
