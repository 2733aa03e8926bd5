// The Studio, Vintage and Funk factory voices (the first 18 of the list).
#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/voice_builder.hpp"

namespace engine::domain::preset {
namespace {

using namespace voice_builder;
using enum catalogue::ModuleKind;

// Settings in plain control units; choices by option label. Whatever a voice
// does not list keeps its default.
constexpr VoiceRecipe kVoices[] = {
    {"Studio DI", [](Voice&) {}},
    {"Finger Warmth",
     [](Voice& v) {
       // Keys left out are not zeroed: attack and release are absent here and stay at their
       // defaults.
       v.set(kComp, {{"threshold", -26.0f}, {"ratio", 2.5f}, {"blend", 0.85f}, {"makeup", 3.0f}});
       v.set(kEq, {{"low", 3.0f}, {"high_mid", 1.5f}, {"hpf", 28.0f}});
       v.set(kCab, {{"level", 0.7f}});
     }},
    {"Modern Session",
     [](Voice& v) {
       v.set(kComp, {{"threshold", -23.0f}, {"ratio", 3.5f}, {"attack", 14.0f}, {"blend", 0.78f}, {"makeup", 3.2f}});
       v.set(kPreamp, {{"voicing", "Modern"}, {"gain", 2.5f}, {"grit", 0.14f}});
       v.set(kEq, {{"low", 2.2f}, {"low_mid", -1.8f}, {"high_mid", 2.4f}, {"high", 1.5f}});
       // "Studio DI" is an option of this module here, not the voice of the same name that opens
       // the table; renaming one does not affect the other.
       v.set(kCab, {{"voicing", "Studio DI"}, {"level", 0.8f}});
     }},
    {"Broadcast Tight",
     [](Voice& v) {
       // The three thresholds below divide the level range: the gate acts under -58.0, the
       // compressor from -24.0 up, and the limiter above -7.0. Keep them in that order when
       // tuning.
       v.enable({kGate, kLimiter});
       v.set(kGate, {{"threshold", -58.0f}});
       v.set(kComp, {{"threshold", -24.0f}, {"ratio", 4.5f}, {"attack", 10.0f}, {"makeup", 4.0f}});
       v.set(kEq, {{"low", 1.5f}, {"low_mid", -2.0f}, {"high_mid", 1.8f}, {"hpf", 42.0f}});
       v.set(kLimiter, {{"threshold", -7.0f}});
       v.set(kCab, {{"voicing", "Studio DI"}});
     }},
    {"Jazz Upright",
     [](Voice& v) {
       // The lowest ratio and longest attack in this table, so note onsets pass before a light
       // reduction sets in. At a ratio of 2.2, a level 11 dB over the threshold is brought to 5 dB
       // over it, before blend and makeup.
       v.set(kComp, {{"threshold", -24.0f}, {"ratio", 2.2f}, {"attack", 24.0f}, {"blend", 0.65f}});
       // The top end is cut twice, by treble here and by high in kEq below, so a change to one has
       // to be judged together with the other.
       v.set(kPreamp, {{"voicing", "Warm Tube"}, {"bass", 3.2f}, {"mid", 1.8f}, {"treble", -3.5f}});
       v.set(kEq, {{"low", 2.5f}, {"low_mid", 2.0f}, {"high", -5.0f}});
       v.set(kCab, {{"voicing", "Dark 2×12"}, {"level", 0.78f}});
     }},
    {"Pop Pocket",
     [](Voice& v) {
       v.set(kComp, {{"threshold", -25.0f}, {"ratio", 4.2f}, {"attack", 11.0f}, {"blend", 0.85f}, {"makeup", 4.2f}});
       v.set(kPreamp, {{"voicing", "Clean DI"}});
       v.set(kEq, {{"low", 3.2f}, {"low_mid", -2.2f}, {"high_mid", 1.6f}, {"high", 2.2f}});
       v.set(kCab, {{"voicing", "Vintage 4×10"}, {"level", 0.72f}});
     }},
    {"Sixties Round",
     [](Voice& v) {
       // The lowest threshold and largest makeup in this table. Ignoring any knee, a steady level
       // of -10 dB is 20 dB over; a ratio of 4 leaves 5 dB over, or -25 dB, and makeup lifts that
       // to -19 dB.
       v.set(kComp, {{"threshold", -30.0f}, {"ratio", 4.0f}, {"attack", 8.0f}, {"makeup", 6.0f}});
       v.set(kEq, {{"low", 2.0f}, {"low_mid", -2.5f}, {"high_mid", 1.0f}, {"high", -3.0f}, {"hpf", 40.0f}});
       v.set(kCab, {{"level", 0.6f}});
       // A boost, unlike the other level calls in this table: 10^(1.5/20) is about 1.19, so this
       // voice has less headroom than the same settings at 0 dB.
       v.level_db(1.5f);
     }},
    {"Flip-Top Classic",
     [](Voice& v) {
       // Call order is not signal order: kPreamp is set before kComp here and after it in other
       // voices, while the order of processing belongs to the rack's chain.
       v.set(kPreamp, {{"voicing", "Warm Tube"},
                       {"gain", 4.5f},
                       {"grit", 0.36f},
                       {"bass", 3.5f},
                       {"mid", 1.5f},
                       {"treble", -2.0f}});
       v.set(kComp, {{"threshold", -26.0f}, {"ratio", 3.2f}});
       v.set(kEq, {{"low", 2.8f}, {"high", -3.5f}});
       v.set(kCab, {{"voicing", "Fifteen"}, {"level", 0.9f}});
     }},
    {"Soul Flatwound",
     [](Voice& v) {
       v.set(kComp, {{"threshold", -28.0f}, {"ratio", 3.8f}, {"attack", 15.0f}, {"makeup", 5.0f}});
       v.set(kPreamp, {{"voicing", "Warm Tube"}, {"grit", 0.28f}});
       v.set(kEq, {{"low", 3.5f}, {"low_mid", 1.2f}, {"high_mid", -1.5f}, {"high", -4.5f}});
       v.set(kCab, {{"voicing", "Dark 2×12"}, {"level", 0.82f}});
     }},
    {"Reggae Dub Low",
     [](Voice& v) {
       v.set(kComp, {{"threshold", -27.0f}, {"ratio", 4.5f}, {"attack", 20.0f}, {"makeup", 4.5f}});
       v.set(kPreamp, {{"voicing", "Warm Tube"}, {"bass", 5.0f}, {"treble", -5.5f}});
       // The largest low boost and deepest high cut in this table, on top of the bass and treble
       // settings above. Check this voice first if the range of either control is narrowed.
       v.set(kEq, {{"low", 5.5f}, {"low_mid", -1.0f}, {"high_mid", -4.5f}, {"high", -7.5f}, {"hpf", 26.0f}});
       v.set(kCab, {{"voicing", "Fifteen"}, {"level", 0.88f}});
       v.level_db(-1.5f);
     }},
    {"Picked Eighties",
     [](Voice& v) {
       v.enable({kChorus});
       v.set(kChorus, {{"rate", 0.6f}, {"depth", 0.55f}, {"mix", 0.32f}});
       v.set(kComp, {{"threshold", -24.0f}, {"ratio", 5.0f}});
       v.set(kEq, {{"high_mid", 2.5f}, {"high", 2.0f}});
       v.level_db(-1.0f);
     }},
    {"Tweed Blues",
     [](Voice& v) {
       v.enable({kDrive});
       v.set(kDrive, {{"drive", 9.0f}, {"tone", 0.42f}, {"blend", 0.52f}, {"mode", "Warm"}});
       v.set(kPreamp, {{"voicing", "Warm Tube"}, {"grit", 0.42f}});
       v.set(kEq, {{"low", 2.5f}, {"low_mid", 1.5f}, {"high", -2.5f}});
       v.set(kCab, {{"voicing", "Dark 2×12"}});
     }},
    {"Slap Bright",
     [](Voice& v) {
       // Leaving kCab out would not switch it off, since an unmentioned module keeps its starting
       // state; a voice without it has to say so.
       v.disable(kCab);
       v.set(kComp, {{"threshold", -22.0f}, {"ratio", 6.0f}, {"attack", 4.0f}, {"release", 90.0f}, {"makeup", 3.0f}});
       v.set(kEq, {{"low_mid", -4.0f}, {"high_mid", 3.0f}, {"high", 4.5f}, {"hpf", 55.0f}});
     }},
    {"Funk Filter",
     [](Voice& v) {
       v.enable({kEnvelope});
       // `mode` stays at its default, yet a preset saved from this voice still lists it, because
       // envelope controls up to that one are always written.
       v.set(kEnvelope, {{"sens", -14.0f}, {"res", 0.74f}, {"range", 1850.0f}, {"decay", 180.0f}, {"mix", 0.85f}});
       v.set(kComp, {{"threshold", -22.0f}, {"ratio", 3.5f}});
       v.set(kPreamp, {{"voicing", "Warm Tube"}, {"bass", 3.0f}});
       v.set(kCab, {{"level", 0.65f}});
     }},
    {"Velvet Slap",
     [](Voice& v) {
       // The limiter is enabled without values and so uses its default threshold, unlike in
       // Broadcast Tight, which sets -7.0.
       v.enable({kLimiter});
       v.set(kComp, {{"threshold", -20.0f},
                     {"ratio", 5.5f},
                     {"attack", 6.0f},
                     {"release", 110.0f},
                     {"blend", 0.82f},
                     {"makeup", 3.5f}});
       v.set(kPreamp, {{"voicing", "Modern"}, {"bass", 3.0f}, {"mid", -2.5f}, {"treble", 4.0f}});
       v.set(kEq, {{"low", 3.0f}, {"low_mid", -3.5f}, {"high_mid", 2.5f}, {"high", 4.0f}});
       v.set(kCab, {{"voicing", "Bright 1×12"}, {"level", 0.76f}});
     }},
    {"Disco Octave",
     [](Voice& v) {
       v.enable({kOctave});
       v.set(kOctave, {{"mix", 0.36f}, {"range", "-1 octave"}});
       v.set(kComp, {{"threshold", -24.0f}, {"ratio", 4.5f}, {"attack", 8.0f}});
       v.set(kEq, {{"low", 2.5f}, {"high_mid", 2.8f}, {"high", 2.5f}});
       v.set(kCab, {{"voicing", "Vintage 4×10"}, {"level", 0.72f}});
     }},
    {"Rubber Quack",
     [](Voice& v) {
       v.enable({kEnvelope, kOctave});
       v.set(kEnvelope, {{"sens", -16.0f}, {"res", 0.82f}, {"range", 2150.0f}, {"decay", 240.0f}, {"mix", 0.88f}});
       // Only the mix is given, so the octave range follows the module's default; Disco Octave
       // names its option and would not follow a changed default.
       v.set(kOctave, {{"mix", 0.34f}});
       v.set(kComp, {{"threshold", -22.0f}});
       v.set(kCab, {{"voicing", "Vintage 4×10"}});
     }},
    {"Neo-Soul Silk",
     [](Voice& v) {
       v.enable({kChorus});
       // Rate, depth and mix are all below those of Picked Eighties (0.6, 0.55 and 0.32), giving a
       // slower, shallower and quieter effect.
       v.set(kChorus, {{"rate", 0.38f}, {"depth", 0.38f}, {"mix", 0.22f}});
       v.set(kComp, {{"threshold", -26.0f}, {"ratio", 3.0f}, {"blend", 0.75f}});
       v.set(kPreamp, {{"voicing", "Warm Tube"}, {"bass", 2.5f}});
       v.set(kEq, {{"low", 2.8f}, {"high_mid", 1.2f}, {"high", -1.5f}});
       v.set(kCab, {{"voicing", "Fifteen"}, {"level", 0.78f}});
     }},
};

}  // namespace

// Only this file's table is passed on, so a name from the other one, such as "Rock Drive", has no
// recipe here.
bool build_studio_vintage_voice(std::string_view name, rack::RackState& rack) {
  return apply_recipe(kVoices, name, rack);
}

}  // namespace engine::domain::preset
