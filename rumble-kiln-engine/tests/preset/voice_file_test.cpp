/*
 * Exercises the path of a voice file in both directions: a RackState becomes a PresetDocument and
 * then JSON text, and the text is parsed and converted back into a rack. text_of runs the writing
 * half and rack_from_text the reading half; the round-trip tests join them and compare racks with
 * ==. doc_with builds small documents for the refusal and clamping cases. Bad input falls into
 * three groups: unreadable JSON fails with a position, names the rack does not know fail with a
 * sentence, and numbers out of range are clamped.
 */
#include <cmath>
#include <limits>
#include <random>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln-engine/domain/preset/document.hpp"
#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "base/atomic_write.hpp"
#include "base/tests/hostile_files.hpp"
#include "rumble-kiln-engine/tests/preset/temp_folder.hpp"

namespace {

using namespace engine::domain;
using namespace engine::domain::preset;
using catalogue::ModuleKind;
using fx_core::output::PeakGuardMode;
using fx_core::output::PeakGuardSettings;
using rack::RackState;

// A file that cannot be opened reads as an empty string, so a caller has to check for that itself.
std::string data_file(const char* name) { return preset_test::read_file(std::string(RK_TEST_DATA_DIR) + "/" + name); }

// Text -> document -> rack, with every error as its display text.
rk::expected<RackState, std::string> rack_from_text(std::string_view text) {
  // The path is only a label here, since the text is passed in directly; it turns up again in the
  // display text of invalid-JSON errors.
  auto doc = preset_document_from_file_text("v.rkpreset.json", text);
  if (!doc) return rk::unexpected(fmt_preset_error(doc.error()));
  auto rack = rack_state_from_preset(*doc);
  if (!rack) return rk::unexpected(fmt_preset_error(rack.error()));
  return *rack;
}

// The name goes into the document only. A RackState holds none, so racks compare equal whatever
// name they were written under.
std::string text_of(const RackState& rack, std::string_view name = "V") {
  return preset_document_json(preset_from_rack_state(rack, name));
}

// The key must be one the module declares: module_param_value gives an empty optional for an
// unknown key, and it is dereferenced here without a check.
float control(const RackState& rack, ModuleKind kind, std::string_view key) {
  return *rack::module_param_value(rack::rack_module(rack, kind).values, catalogue::module_descriptor(kind), key);
}

// A minimal valid document around the given "modules" and "master" bodies.
std::string doc_with(std::string_view modules, std::string_view master = R"({"level_db": 0, "limiter": true})",
                     std::string_view extra = "") {
  // `extra` lands between the name and the modules, so it must bring its own trailing comma. The
  // doubled braces are fmt's escape for literal ones. The columns expected further down depend on
  // this exact layout: with no extra, 45 characters precede the modules body, which is why `[]` in
  // its place is refused at column 45.
  return fmt::format(R"({{"schemaVersion": 1, "name": "X", {}"modules": {}, "master": {}}})", extra, modules, master);
}

// Pins the file format itself: a change to spacing, key order or number formatting in the writer
// breaks the comparison with the golden text.
TEST(VoiceFile, default_rack_matches_the_golden_file_and_reads_back) {
  const RackState defaults = rack::default_rack_state();
  const std::string golden = data_file("default_rack.rkpreset.json");
  // Tells a missing or empty data file apart from a writer that produces different text.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(text_of(defaults, "Default"), golden);

  const auto doc = parse_preset_document(golden);
  ASSERT_TRUE(doc.has_value()) << doc.error();
  EXPECT_EQ(doc->schema_version, 1u);
  EXPECT_EQ(doc->author, "");
  // A rack in the default chain order writes no chain, and a guard at its defaults is left out
  // too. The reader has to fill in both, as it does for controls that were not written.
  EXPECT_FALSE(doc->chain.has_value());
  EXPECT_FALSE(doc->master.guard.has_value());
  EXPECT_EQ(doc->modules.size(), 12u);
  EXPECT_EQ(doc->modules.at("octave").controls.size(), 2u);
  EXPECT_EQ(doc->modules.at("envelope").controls.size(), 6u);
  const auto back = rack_state_from_preset(*doc);
  ASSERT_TRUE(back.has_value());
  // Covers what the file leaves out as well: the octave has only two entries in the document, yet
  // its other controls must come back at their defaults.
  EXPECT_EQ(*back, defaults);
}

// The stereo image is not part of the default chain, so inserting it makes the chain differ from
// the default. The document must then list the whole order, with the new module just before the
// limiter.
TEST(VoiceFile, inserted_module_writes_the_chain_and_its_entry) {
  RackState rack = rack::default_rack_state();
  ASSERT_TRUE(rack::rack_chain_insert(rack, ModuleKind::kStereoImage));
  const PresetDocument doc = preset_from_rack_state(rack, "Wide");
  ASSERT_TRUE(doc.chain.has_value());
  const std::vector<std::string> expected_chain = {"gate",   "comp",         "octave", "envelope", "drive",
                                                   "preamp", "eq",           "chorus", "cab",      "delay",
                                                   "reverb", "stereo-image", "limiter"};
  EXPECT_EQ(*doc.chain, expected_chain);
  ASSERT_TRUE(doc.modules.contains("stereo-image"));
  EXPECT_TRUE(doc.modules.at("stereo-image").enabled);
  EXPECT_EQ(doc.modules.at("stereo-image").controls.size(), 8u);
  // The octave's sixteen controls after `range` sit at their defaults.
  EXPECT_EQ(doc.modules.at("octave").controls.size(), 2u);

  // A later octave control that moved away from its default is written.
  set_voice_control(rack, ModuleKind::kOctave, "glide", 50.0f);
  const PresetDocument moved = preset_from_rack_state(rack, "Wide");
  // Controls are left out one by one, not as a run: glide sits in slot 17, behind fifteen others
  // still at their defaults, and is added alone, taking the count from 2 to 3.
  EXPECT_EQ(moved.modules.at("octave").controls.size(), 3u);
  EXPECT_EQ(moved.modules.at("octave").controls.at("glide"), 50.0f);

  const auto back = rack_from_text(preset_document_json(moved));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, rack);
}

// The chain in the file wins over the entries' own flags. The gate is written as enabled but is
// not listed in the chain, so it must read as off.
TEST(VoiceFile, chain_disables_every_module_outside_it) {
  const auto rack = rack_from_text(doc_with(
      R"({"gate": {"enabled": true, "controls": {}},
          "comp": {"enabled": true, "controls": {}},
          "eq": {"enabled": true, "controls": {}}})",
      R"({"level_db": 0, "limiter": true})", R"("chain": ["comp", "eq", "comp"], )"));
  ASSERT_TRUE(rack.has_value()) << rack.error();
  // The second `comp` is dropped and the first keeps its place, so three listed names give a chain
  // of two.
  EXPECT_EQ(rack->chain.length, 2);
  EXPECT_EQ(rack->chain.kinds[0], ModuleKind::kComp);
  EXPECT_EQ(rack->chain.kinds[1], ModuleKind::kEq);
  for (std::size_t i = 0; i < catalogue::kModuleCount; ++i) {
    const auto kind = static_cast<ModuleKind>(i);
    // Each kind is checked, including cab and preamp, which are on in the default rack and which
    // this file does not mention; they must read as off too.
    EXPECT_EQ(rack->modules[i].enabled, kind == ModuleKind::kComp || kind == ModuleKind::kEq) << i;
  }
  // Without a chain (absent or null) the default chain stays and the
  // entries' flags hold.
  for (std::string_view extra : {"", R"("chain": null, )"}) {
    const auto plain = rack_from_text(
        doc_with(R"({"gate": {"enabled": true, "controls": {}}})", R"({"level_db": 0, "limiter": true})", extra));
    ASSERT_TRUE(plain.has_value()) << plain.error();
    EXPECT_EQ(plain->chain, rack::default_rack_state().chain);
    EXPECT_TRUE(plain->modules[0].enabled);
  }
}

// These texts are well-formed JSON, so their errors carry neither a path nor a position. Names are
// matched with their exact case: `Comp` is unknown although `comp` is a module. A chain entry is
// checked even when the modules object is empty.
TEST(VoiceFile, rejects_what_the_rack_does_not_know_with_its_sentence) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {R"({"schemaVersion": 2, "name": "X", "modules": {}, "master": {"level_db": 0, "limiter": true}})",
       "rack preset schema version 2 is not supported (expected 1)"},
      {doc_with(R"({"fuzz": {"enabled": true, "controls": {}}})"), "unknown rack module `fuzz`"},
      {doc_with(R"({"Comp": {"enabled": true, "controls": {}}})"), "unknown rack module `Comp`"},
      {doc_with(R"({"comp": {"enabled": true, "controls": {"tone": 1}}})"), "module `comp` declares no control `tone`"},
      {doc_with(R"({"comp": {"enabled": true, "controls": {"Threshold": 1}}})"),
       "module `comp` declares no control `Threshold`"},
      {doc_with("{}", R"({"level_db": 0, "limiter": true})", R"("chain": ["comp", "wah"], )"),
       "unknown rack module `wah`"},
  };
  for (const auto& c : cases) {
    const auto rack = rack_from_text(c.text);
    ASSERT_FALSE(rack.has_value()) << c.text;
    EXPECT_EQ(rack.error(), c.error);
  }
}

// Each text has to fail with the exact wording and position. Reading stops at the first error, so
// several rows get by with an empty master object: in the first row the second `name` key ends at
// column 40 and is refused before the master is reached. The 1e400 row fails because the number
// exceeds even a double; values that merely exceed a float are accepted and handled as non-finite.
TEST(VoiceFile, malformed_documents_are_reader_errors_with_their_position) {
  // Leaves the master object open right after the guard's key; with_guard adds the value and the
  // closing brace. In the finished document 101 characters precede the guard's value, so a guard
  // of `3` is refused at column 102 and `null`, which is read to its end, at column 105.
  const std::string guard_head = R"({"level_db": 0, "limiter": true, "guard": )";
  const auto with_guard = [&](std::string_view guard) { return doc_with("{}", guard_head + std::string(guard) + "}"); };
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {R"({"schemaVersion": 1, "name": "X", "name": "Y", "modules": {}, "master": {}})",
       "duplicate field `name` at line 1 column 40"},
      {"[]", "invalid length 0, expected struct PresetDocument with 6 elements at line 1 column 2"},
      {"5", "invalid type: integer `5`, expected struct PresetDocument at line 1 column 1"},
      {R"({"name": "X", "modules": {}, "master": {"level_db": 0, "limiter": true}})",
       "missing field `schemaVersion` at line 1 column 72"},
      {R"({"schemaVersion": 1.0, "name": "X", "modules": {}, "master": {}})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 21"},
      {R"({"schemaVersion": -1, "name": "X", "modules": {}, "master": {}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 20"},
      {R"({"schemaVersion": 1, "name": 5, "modules": {}, "master": {}})",
       "invalid type: integer `5`, expected a string at line 1 column 30"},
      {doc_with("{}", R"({"level_db": 0, "limiter": true})", R"("author": null, )"),
       "invalid type: null, expected a string at line 1 column 48"},
      {doc_with("[]"), "invalid type: sequence, expected a map at line 1 column 45"},
      {R"({"schemaVersion": 1, "name": "X", "modules": {}})", "missing field `master` at line 1 column 48"},
      {doc_with(R"({"comp": {"controls": {}}})"), "missing field `enabled` at line 1 column 70"},
      {doc_with(R"({"comp": {"enabled": 1, "controls": {}}})"),
       "invalid type: integer `1`, expected a boolean at line 1 column 67"},
      {doc_with(R"({"comp": {"enabled": true}})"), "missing field `controls` at line 1 column 71"},
      {doc_with(R"({"comp": {"enabled": true, "controls": {"ratio": "4"}}})"),
       "invalid type: string \"4\", expected f32 at line 1 column 97"},
      {doc_with(R"({"comp": {"enabled": true, "controls": {"ratio": null}}})"),
       "invalid type: null, expected f32 at line 1 column 98"},
      {doc_with(R"({"comp": {"enabled": true, "controls": {"ratio": 1e400}}})"),
       "number out of range at line 1 column 99"},
      {doc_with("{}", R"({"limiter": true})"), "missing field `level_db` at line 1 column 76"},
      {doc_with("{}", R"({"level_db": "0", "limiter": true})"),
       "invalid type: string \"0\", expected f32 at line 1 column 75"},
      {doc_with("{}", R"({"level_db": 0, "limiter": "on"})"),
       "invalid type: string \"on\", expected a boolean at line 1 column 90"},
      {with_guard(R"({"mode": "loud"})"), "unknown variant `loud`, expected `live` or `truePeak` at line 1 column 116"},
      {with_guard(R"({"mode": "TruePeak"})"),
       "unknown variant `TruePeak`, expected `live` or `truePeak` at line 1 column 120"},
      {with_guard(R"({"mode": 1})"), "expected value at line 1 column 111"},
      {with_guard(R"({"mode": null})"), "expected value at line 1 column 111"},
      {with_guard(R"({"mode": ["live"]})"), "expected value at line 1 column 111"},
      {with_guard(R"({"holdMs": true})"), "invalid type: boolean `true`, expected f32 at line 1 column 116"},
      {with_guard("3"), "invalid type: integer `3`, expected struct PeakGuardSettings at line 1 column 102"},
      {with_guard("null"), "invalid type: null, expected struct PeakGuardSettings at line 1 column 105"},
      {doc_with("{}", R"({"level_db": 0, "limiter": true})", R"("chain": "comp", )"),
       "invalid type: string \"comp\", expected a sequence at line 1 column 49"},
      {doc_with("{}", R"({"level_db": 0, "limiter": true})", R"("chain": ["comp", 7], )"),
       "invalid type: integer `7`, expected a string at line 1 column 53"},
      {doc_with(R"({"comp": [true]})"),
       "invalid length 1, expected struct ModuleWire with 2 elements at line 1 column 60"},
      {doc_with("{}") + " x", "trailing characters at line 1 column 94"},
      {"{\n  \"schemaVersion\": 1,\n  \"name\": \"X\"\n", "EOF while parsing an object at line 4 column 0"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    // Parsed without a path, so the error is the reader's bare message and can be compared whole.
    const auto doc = parse_preset_document(c.text);
    ASSERT_FALSE(doc.has_value()) << c.text;
    EXPECT_EQ(doc.error(), c.message) << c.text;
  }
  // The same failure through the function that knows the file: the display text puts the path
  // before the reader's message, while the short message keeps the position but drops the path.
  const auto wrapped = preset_document_from_file_text("/bank/Bad.rkpreset.json", "[]");
  ASSERT_FALSE(wrapped.has_value());
  EXPECT_EQ(fmt_preset_error(wrapped.error()),
            "the file is not valid rack JSON: `/bank/Bad.rkpreset.json`: "
            "invalid length 0, expected struct PresetDocument with 6 elements at line 1 column 2");
  EXPECT_EQ(
      preset_error_message(wrapped.error()),
      "not valid preset JSON: invalid length 0, expected struct PresetDocument with 6 elements at line 1 column 2");
}

// In array form the position stands in for the key. The document's order is schema version, name,
// author, chain, modules, master; a module's is enabled, controls; the master's is level, limiter,
// guard. The empty author and the null chain are spelled out because a later value can only be
// reached by giving those before it.
TEST(VoiceFile, records_read_in_their_array_and_one_member_forms) {
  // The guard's mode as a one-member object, the master and a module as
  // arrays of their values, the document itself as an array.
  const auto rack = rack_from_text(
      R"([1, "X", "", null, {"comp": [true, {"ratio": 5}]}, [-3, false, {"mode": {"truePeak": null}}]])");
  ASSERT_TRUE(rack.has_value()) << rack.error();
  EXPECT_EQ(control(*rack, ModuleKind::kComp, "ratio"), 5.0f);
  EXPECT_EQ(rack->level_db, -3.0f);
  EXPECT_FALSE(rack->limiter);
  EXPECT_EQ(rack->guard.mode, fx_core::output::PeakGuardMode::kTruePeak);
  // A control or module given twice keeps the later value.
  const auto twice = rack_from_text(doc_with(R"({"comp": {"enabled": true, "controls": {"ratio": 2, "ratio": 3}}})"));
  // Repeated keys are treated differently in maps and in records: here the later ratio, 3,
  // replaces 2, whereas a repeated document field such as `name` is refused as a duplicate.
  ASSERT_TRUE(twice.has_value()) << twice.error();
  EXPECT_EQ(control(*twice, ModuleKind::kComp, "ratio"), 3.0f);
}

// Unknown keys are skipped together with their values, however nested, and the known keys around
// them still take effect. This holds for the records' own fields only: an undeclared name inside
// `controls` is refused, because there the key names a control.
TEST(VoiceFile, unknown_keys_are_ignored_at_every_level) {
  const auto rack = rack_from_text(R"({
    "schemaVersion": 1, "name": "X", "future": {"a": [1, 2, {"b": null}]},
    "modules": {"comp": {"enabled": true, "controls": {"ratio": 5}, "colour": "red"}},
    "master": {"level_db": -3, "limiter": false, "meter": 1,
               "guard": {"holdMs": 5, "shape": "soft"}}})");
  ASSERT_TRUE(rack.has_value()) << rack.error();
  EXPECT_EQ(control(*rack, ModuleKind::kComp, "ratio"), 5.0f);
  EXPECT_EQ(rack->level_db, -3.0f);
  EXPECT_FALSE(rack->limiter);
}

TEST(VoiceFile, values_out_of_range_are_clamped_never_refused) {
  struct Case {
    const char* module;
    const char* key;
    const char* value;
    ModuleKind kind;
    // The value expected after clamping, or after rounding for a stepped control. The ratio runs
    // from 1 to 10, so 1000 becomes 10 and -5.5 becomes 1; the gate's mode of 0.6 rounds to 1. The
    // integer in the last row is the largest an unsigned 64-bit value can hold and must still read
    // as a number, which is then clamped to 15.
    float stored;
  } cases[] = {
      {"comp", "ratio", "1000", ModuleKind::kComp, 10.0f},
      {"comp", "ratio", "-5.5", ModuleKind::kComp, 1.0f},
      // Beyond the f32 range: infinite, and a non-finite value is the default.
      {"comp", "ratio", "1e40", ModuleKind::kComp, 3.5f},
      {"comp", "ratio", "-1e300", ModuleKind::kComp, 3.5f},
      {"gate", "mode", "-1", ModuleKind::kGate, 0.0f},
      {"gate", "mode", "0.6", ModuleKind::kGate, 1.0f},
      {"drive", "mode", "99", ModuleKind::kDrive, 3.0f},
      {"eq", "hpf", "0", ModuleKind::kEq, 24.0f},
      {"eq", "low", "18446744073709551615", ModuleKind::kEq, 15.0f},
  };
  for (const auto& c : cases) {
    const auto rack = rack_from_text(
        doc_with(fmt::format(R"({{"{}": {{"enabled": true, "controls": {{"{}": {}}}}}}})", c.module, c.key, c.value)));
    ASSERT_TRUE(rack.has_value()) << rack.error();
    EXPECT_EQ(control(*rack, c.kind, c.key), c.stored) << c.module << " " << c.key << " " << c.value;
  }
  // The master's values follow the same rule. A level of 100 is clamped to 12, but -1e39 overflows
  // a float to minus infinity and so gives the default 0, not the lower limit of -24. A guard that
  // sets only holdMs keeps the defaults for its other fields, which is what the designated
  // initialisers express.
  struct MasterCase {
    const char* master;
    float level_db;
    PeakGuardSettings guard;
  } masters[] = {
      {R"({"level_db": 100, "limiter": true})", 12.0f, {}},
      {R"({"level_db": -1e39, "limiter": true})", 0.0f, {}},
      {R"({"level_db": 0, "limiter": true, "guard": {"holdMs": 5}})", 0.0f, {.hold_ms = 5.0f}},
      {R"({"level_db": 0, "limiter": true, "guard": {"ceilingDb": 40, "releaseMs": 0,
           "holdMs": 1e9, "adaptivePercent": -3, "mode": "truePeak"}})",
       0.0f,
       {.ceiling_db = 0.0f,
        .release_ms = 5.0f,
        .hold_ms = 100.0f,
        .adaptive_percent = 0.0f,
        .mode = PeakGuardMode::kTruePeak}},
  };
  for (const auto& m : masters) {
    const auto rack = rack_from_text(doc_with("{}", m.master));
    ASSERT_TRUE(rack.has_value()) << rack.error();
    EXPECT_EQ(rack->level_db, m.level_db) << m.master;
    // The whole guard is compared, so a field that the document leaves out must hold its default.
    EXPECT_EQ(rack->guard, m.guard) << m.master;
  }
}

TEST(VoiceFile, guard_is_written_only_when_it_differs_and_mode_only_for_true_peak) {
  RackState rack = rack::default_rack_state();
  // One changed field is enough for the guard to be written, and then all four numbers appear,
  // including those still at their defaults. The mode is missing because it is still live.
  rack.guard.hold_ms = 5.0f;
  const std::string hold = text_of(rack);
  // The indentation inside the raw string is part of the comparison. Whole numbers keep a decimal,
  // as in `60.0`.
  EXPECT_NE(hold.find(R"("guard": {
      "ceilingDb": -0.445528,
      "releaseMs": 60.0,
      "holdMs": 5.0,
      "adaptivePercent": 0.0
    })"),
            std::string::npos)
      << hold;
  // Starts again from the default guard, so that the mode alone is the reason for writing it. The
  // mode then comes first, ahead of the numbers.
  rack.guard = {};
  rack.guard.mode = PeakGuardMode::kTruePeak;
  const std::string true_peak = text_of(rack);
  EXPECT_NE(true_peak.find(R"("guard": {
      "mode": "truePeak",
      "ceilingDb": -0.445528,)"),
            std::string::npos)
      << true_peak;
  const auto back = rack_from_text(true_peak);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, rack);
}

// Two comparisons are made for each voice: the rack read back must equal the original, and writing
// it again must give the same text. The second also catches a change in the document that the rack
// comparison cannot see, such as an altered name.
TEST(VoiceFile, every_factory_voice_survives_write_read_write) {
  for (std::string_view name : factory_voice_names()) {
    const auto voice = factory_voice_state(name);
    ASSERT_TRUE(voice.has_value()) << name;
    const std::string first = text_of(*voice, name);
    const auto doc = parse_preset_document(first);
    ASSERT_TRUE(doc.has_value()) << name << ": " << doc.error();
    EXPECT_EQ(doc->name, name);
    const auto rack = rack_state_from_preset(*doc);
    ASSERT_TRUE(rack.has_value()) << name;
    EXPECT_EQ(*rack, *voice) << name;
    EXPECT_EQ(preset_document_json(preset_from_rack_state(*rack, doc->name)), first) << name;
  }
}

TEST(VoiceFile, random_full_racks_round_trip_exactly) {
  // A fixed seed, so a failing round comes up again when the test is rerun with the same standard
  // library.
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    RackState rack = rack::default_rack_state();
    for (auto kind :
         {ModuleKind::kDynamicEq, ModuleKind::kExpander, ModuleKind::kAcousticRoom, ModuleKind::kStereoImage}) {
      // Inserting also switches the module on, but the loop below overwrites that flag at random.
      if (rng() % 2) rack::rack_chain_insert(rack, kind);
    }
    for (std::size_t m = 0; m < catalogue::kModuleCount; ++m) {
      const auto& module = catalogue::module_catalogue()[m];
      rack.modules[m].enabled = rng() % 2;
      for (std::size_t i = 0; i < module.controls.size(); ++i) {
        if (rng() % 3 == 0) continue;  // keep some defaults
        // Drawn as a position from 0 to 1 and mapped by the control's own descriptor, so the one
        // distribution suits controls of any range.
        const float position = std::uniform_real_distribution<float>(0, 1)(rng);
        rack.modules[m].values[i] = catalogue::param_plain_from_normalized(module.controls[i], position);
      }
    }
    // Both modules are in the default chain and nothing above removes them, so the swap takes
    // effect. Rounds with neither a swap nor an inserted module keep the default order, so both
    // written and omitted chains are covered.
    if (rng() % 4 == 0) rack::rack_chain_swap(rack.chain, ModuleKind::kGate, ModuleKind::kEq);
    // A written chain disables the modules outside it when read, so only
    // modules in the chain carry a switched-on flag through a file.
    for (std::size_t m = 0; m < catalogue::kModuleCount; ++m) {
      if (!rack::rack_chain_contains(rack.chain, static_cast<ModuleKind>(m))) {
        // Only the flag is cleared. Changed control values stay, so the round trip also requires
        // the values of modules outside the chain to be written.
        rack.modules[m].enabled = false;
      }
    }
    rack.level_db = std::uniform_real_distribution<float>(-24, 12)(rng);
    rack.limiter = rng() % 2;
    rack.guard.release_ms = std::uniform_real_distribution<float>(5, 1000)(rng);
    // Reading clamps and rounds, so the rack has to be in that form before it is written;
    // otherwise the result could differ from it for reasons unrelated to the file.
    rack::sanitize_rack_state(rack);
    const std::string text = text_of(rack);
    const auto back = rack_from_text(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    // Floats are compared exactly, so the writer has to print enough digits to restore each one.
    ASSERT_EQ(*back, rack) << text;
    ASSERT_EQ(text_of(*back), text);
  }
}

// JSON has no notation for NaN or infinity, so the writer must put a number in their place, and it
// has to be the one the reader would choose. Infinity in the level therefore comes back as the
// default 0, not as the upper limit of 12.
TEST(VoiceFile, values_that_are_not_numbers_are_written_as_reading_would_take_them) {
  RackState rack = rack::default_rack_state();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Written straight into the value slots, past the clamping of the keyed setters. The indices
  // follow the catalogue's control order and must move with it.
  rack::rack_module(rack, ModuleKind::kComp).values[1] = nan;     // ratio
  rack::rack_module(rack, ModuleKind::kOctave).values[17] = nan;  // glide
  rack.level_db = std::numeric_limits<float>::infinity();
  rack.guard.hold_ms = nan;
  const auto back = rack_from_text(text_of(rack));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, rack::default_rack_state());
}

// An empty result means the key was new. On the second call the old value 2 is handed back and 4
// is left in the map.
TEST(VoiceFile, inserting_into_a_map_returns_the_replaced_entry) {
  ControlValues controls;
  EXPECT_EQ(insert_replacing(controls, "ratio", 2.0f), std::nullopt);
  EXPECT_EQ(insert_replacing(controls, "ratio", 4.0f), 2.0f);
  EXPECT_EQ(controls.at("ratio"), 4.0f);
}

TEST(VoiceFile, voice_is_stored_by_atomic_replacement_and_reads_back) {
  preset_test::TempFolder tmp;
  const auto voice = factory_voice_state("Dub Echo Space");
  ASSERT_TRUE(voice.has_value());
  // The `bank` folder does not exist in the fresh temporary folder, so the write has to create it
  // in order to succeed.
  const auto path = tmp.path() / "bank" / "Dub Echo Space.rkpreset.json";
  const std::string bytes = text_of(*voice, "Dub Echo Space");
  ASSERT_TRUE(rk::write_file_atomically(path, bytes).has_value());
  const auto doc = preset_document_from_file_text(path, preset_test::read_file(path));
  ASSERT_TRUE(doc.has_value());
  EXPECT_EQ(rack_state_from_preset(*doc).value(), *voice);
}

// A voice file whose chain is nested 80 000 deep (arrays, objects, an
// unclosed run), read on a plain thread's stack: the invalid-JSON refusal,
// at once.
TEST(VoiceFile, documents_nested_far_beyond_the_limit_are_refused_as_invalid_json) {
  // The nested value stands where the chain belongs, inside the document's own object, which
  // already uses up one level of the nesting limit.
  const std::string head = R"({"schemaVersion": 1, "name": "Deep", "chain": )";
  for (const std::string& value : rk_test::deeply_nested_values()) {
    const std::string text = head + value + "}";
    // Two results are nested here: the outer one says that reading finished in time, the inner one
    // holds the rack or the refusal.
    const auto read = rk_test::finishes_within([&] { return rack_from_text(text); });
    ASSERT_TRUE(read.has_value());
    ASSERT_FALSE(read->has_value());
    // The refusal comes at the 127th opening inside the value. For arrays that is 127 characters
    // past the head. Objects take five characters a level, so 126 full levels and one more brace
    // give 126 * 5 + 1 = 631. An unclosed run is refused at the same point, before its missing end
    // matters.
    EXPECT_EQ(read->error(),
              "the file is not valid rack JSON: `v.rkpreset.json`: recursion limit exceeded at line 1 column " +
                  std::to_string(head.size() + (value[0] == '{' ? 126 * 5 + 1 : 127)));
  }
}

}  // namespace
