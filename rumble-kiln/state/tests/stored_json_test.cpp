/*
 * Pins down the JSON text of the stored settings in both directions: the bytes the writer
 * produces, and the records, messages and positions the reader gives back. Accepted documents are
 * compared as StoredSettings values, and several are written out and read again. Refused ones
 * mostly go through reader_error, which turns a parse result into one string, so a table can
 * compare exact messages with line and column. The nesting tests check at which level the reader
 * stops and that it stops in time.
 */
#include "rumble-kiln/state/stored_json.hpp"

#include <gtest/gtest.h>

#include <string>

#include "base/tests/hostile_files.hpp"
#include "rumble-kiln/state/tests/state_test_support.hpp"

namespace rumble_kiln::state {
namespace {

// One member without the record's braces, spliced into larger literals. It is 82 bytes long, and
// the first 9 are key, colon and space, so substr(9) is the bare object. Many columns expected
// below count these bytes, so changing its length shifts them.
const std::string kAudio = R"("audio": {"input": null, "output": null, "sampleRate": 48000, "bufferFrames": 256})";

StoredSettings example_record() {
  StoredSettings s;
  s.audio.sample_rate = 96000;
  s.audio.buffer_frames = 128;
  s.last_preset = StoredVoice{"Velvet Slap", "factory"};
  s.appearance = StoredAppearance{"light", "teal"};
  return s;
}

// Folds both outcomes into one string. "(accepted)" matches none of the expected messages, so a
// text that wrongly parses shows up as an ordinary mismatch.
std::string reader_error(const std::string& text) {
  const auto parsed = parse_stored_settings(text);
  return parsed ? std::string("(accepted)") : parsed.error();
}

TEST(StoredJson, example_record_writes_its_exact_bytes_and_reads_back_equal) {
  const std::string golden = test::read_file(RK_TEST_DATA_DIR "/settings_light_teal_96k.json");
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(stored_settings_json(example_record()), golden);
  const auto parsed = parse_stored_settings(golden);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(*parsed, example_record());
}

TEST(StoredJson, writer_forms_of_optional_members) {
  StoredSettings s;
  // The quotes and the line feed must be escaped on writing. The raw literal below spells out the
  // backslashes, so it matches the escaped text, not the original characters.
  s.audio.input = "Scarlett \"2i2\"\n";
  s.last_preset = StoredVoice{"Деп Даб", std::nullopt};
  const std::string text = stored_settings_json(s);
  EXPECT_NE(text.find(R"("input": "Scarlett \"2i2\"\n",)"), std::string::npos) << text;
  EXPECT_NE(text.find("\"lastPreset\": {\n    \"name\": \"Деп Даб\"\n  },"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("appearance": null,)"), std::string::npos);
  EXPECT_EQ(parse_stored_settings(text).value(), s);
  s.last_preset.reset();
  EXPECT_NE(stored_settings_json(s).find("\"lastPreset\": null,\n"), std::string::npos);
}

// Whatever is read writes back to text that reads as the same record.
void expect_round_trip(const StoredSettings& record) {
  // Records are compared, not texts, since the first document may have used an array where the
  // writer uses an object. A failing ASSERT leaves only this helper, and the calling test goes on.
  const auto again = parse_stored_settings(stored_settings_json(record));
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(*again, record);
}

TEST(StoredJson, accepted_forms) {
  // A bare name, the array forms, nulls for optional members, white space.
  auto parsed = parse_stored_settings(R"({"schemaVersion": 1, )" + kAudio + R"(, "lastPreset": "Studio DI"})");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->last_preset, (StoredVoice{"Studio DI", std::nullopt}));

  // The array form places values by position: version, audio, last voice, appearance. The last two
  // may be left off, and the result equals a default record, so this also fixes the defaults at
  // version 1, 48000 and 256.
  parsed = parse_stored_settings(R"([1, {"input": null, "output": null, "sampleRate": 48000, "bufferFrames": 256}])");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(*parsed, StoredSettings{});

  // The inner structures take arrays too, and a one-element appearance leaves the accent unset.
  // Version 7 is read and kept, so the reader does not insist on version 1.
  parsed = parse_stored_settings(" \t\r\n[7, [\"In\", null, 44100, 64], [\"Mine\", \"user\"], [\"dark\"]]\n ");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->schema_version, 7u);
  EXPECT_EQ(parsed->audio, (StoredAudio{"In", std::nullopt, 44100, 64}));
  EXPECT_EQ(parsed->last_preset, (StoredVoice{"Mine", "user"}));
  EXPECT_EQ(parsed->appearance, (StoredAppearance{"dark", std::nullopt}));
  expect_round_trip(*parsed);

  parsed = parse_stored_settings(R"({"appearance": {}, "lastPreset": {"bank": null, "name": "\u00c9\ud83c\udfb8"},)"
                                 R"( "audio": {"sampleRate": 1, "bufferFrames": 2}, "schemaVersion": 4294967295})");
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  EXPECT_EQ(parsed->schema_version, 4294967295u);
  EXPECT_EQ(parsed->last_preset, (StoredVoice{"\xC3\x89\xF0\x9F\x8E\xB8", std::nullopt}));
  EXPECT_EQ(parsed->audio, (StoredAudio{std::nullopt, std::nullopt, 1, 2}));
  expect_round_trip(*parsed);
}

TEST(StoredJson, fuzz_seeds_are_valid_records_that_round_trip) {
  int seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(RK_TEST_DATA_DIR "/fuzz-settings_reader_fuzzer")) {
    const auto parsed = parse_stored_settings(test::read_file(entry.path()));
    ASSERT_TRUE(parsed.has_value()) << entry.path() << ": " << parsed.error();
    expect_round_trip(*parsed);
    ++seeds;
  }
  // An empty folder would let the loop pass without checking anything, so a minimum count is
  // required.
  EXPECT_GE(seeds, 4);
}

TEST(StoredJson, every_refusal_names_its_reason_and_position) {
  // Left open after the audio member, so each case adds its own ending. It is 103 bytes long: with
  // "} x" appended, the stray x is byte 106, the column in that message.
  const std::string head = R"({"schemaVersion": 1, )" + kAudio;
  const std::string without_buffer =
      "{\n  \"schemaVersion\": 1,\n  \"audio\": {\n    \"input\": null,\n    \"output\": null,\n"
      "    \"sampleRate\": 48000\n  },\n  \"lastPreset\": null\n}";
  // The rate starts at column 77, so 48000.0 ends at 83 and -1 ends at 78, the columns expected
  // below. The closing brace is added in the table.
  std::string with_rate_float = head;
  with_rate_float.replace(with_rate_float.find("48000"), 5, "48000.0");
  std::string with_rate_negative = head;
  with_rate_negative.replace(with_rate_negative.find("48000"), 5, "-1");
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {without_buffer, "missing field `bufferFrames` at line 7 column 3"},
      {R"({"schemaVersion": 1, "schemaVersion": 1})", "duplicate field `schemaVersion` at line 1 column 36"},
      {R"({"schemaVersion": 1, "extra": 0})",
       "unknown field `extra`, expected one of `schemaVersion`, `audio`, `lastPreset`, `appearance` at line 1 "
       "column 28"},
      {head + R"(, "appearance": {"appearance": "dark", "theme": 1}})",
       "unknown field `theme`, expected `appearance` or `accent` at line 1 column 149"},
      {head + R"(, "lastPreset": 7})", "data did not match any variant of untagged enum Written at line 1 column 120"},
      {with_rate_float + "}", "invalid type: floating point `48000.0`, expected u32 at line 1 column 83"},
      {with_rate_negative + "}", "invalid value: integer `-1`, expected u32 at line 1 column 78"},
      {"[1]", "invalid length 1, expected struct StoredSettings with 4 elements at line 1 column 3"},
      {head + R"(, "lastPreset": )" + std::string(127, '['), "recursion limit exceeded at line 1 column 246"},
      // Further frames of the same reader.
      {head + "} x", "trailing characters at line 1 column 106"},
      {head + ",}", "trailing comma at line 1 column 105"},
      {head + " \"x\"}", "expected `,` or `}` at line 1 column 105"},
      {head + ", 5: 1}", "key must be a string at line 1 column 106"},
      {R"({"schemaVersion" 1})", "expected `:` at line 1 column 18"},
      {R"({"schemaVersion": 1)", "EOF while parsing an object at line 1 column 19"},
      {R"({"schemaVersion": nul})", "expected ident at line 1 column 22"},
      {R"({"schemaVersion": "1"})", "invalid type: string \"1\", expected u32 at line 1 column 21"},
      {R"({"schemaVersion": 01})", "invalid number at line 1 column 20"},
      {R"({"schemaVersion": 4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 28"},
      {R"({"schemaVersion": 1e999})", "number out of range at line 1 column 23"},
      {R"({"schemaVersion": 1, "audio": null})", "invalid type: null, expected struct StoredAudio at line 1 column 34"},
      {R"({"schemaVersion": 1, "audio": {"input": 5}})",
       "invalid type: integer `5`, expected a string at line 1 column 41"},
      {R"({"schemaVersion": 1, "audio": {"input": "a\qb"}})", "invalid escape at line 1 column 44"},
      {"{\"schemaVersion\": 1, \"audio\": {\"input\": \"a\tb\"}}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 43"},
      {R"({"schemaVersion": 1, "audio": {"input": "\udc00"}})",
       "lone leading surrogate in hex escape at line 1 column 47"},
      {R"({"schemaVersion": 1, "audio": {"input": "\ud800x"}})", "unexpected end of hex escape at line 1 column 47"},
      {R"({"schemaVersion": 1, "audio": {"input": "abc)", "EOF while parsing a string at line 1 column 44"},
      {R"({"schemaVersion": 1, "audio": [null, null, 1]})",
       "invalid length 3, expected struct StoredAudio with 4 elements at line 1 column 45"},
      {R"({"schemaVersion": 1, "audio": [null, null, 1, 2, 3]})", "trailing characters at line 1 column 50"},
      {R"({"schemaVersion": 1, "audio": [null, null, 1, 2)", "EOF while parsing a list at line 1 column 47"},
      {head + R"(, "appearance": null})", "invalid type: null, expected struct StoredAppearance at line 1 column 123"},
      {head + R"(, "lastPreset": {"name": "a", "extra": 1}})",
       "data did not match any variant of untagged enum Written at line 1 column 144"},
      {head + R"(, "lastPreset": {"bank": "user"}})",
       "data did not match any variant of untagged enum Written at line 1 column 135"},
      {R"({"audio": )" + kAudio.substr(9) + "}", "missing field `schemaVersion` at line 1 column 84"},
      {"{\n  \"schemaVersion\": 1\n}", "missing field `audio` at line 3 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(reader_error(c.text), c.message) << c.text;
}

TEST(StoredJson, nesting_stops_at_the_limit_without_exhausting_the_stack) {
  // This prefix is 119 bytes, and the record's own brace already takes one level. With 126
  // brackets inside, the reader gets through the value and refuses it only for its shape, at 119 +
  // 126 + 126 = 371. One bracket more is refused for depth at 119 + 127 = 246, as in the table
  // above.
  const std::string head = R"({"schemaVersion": 1, )" + kAudio + R"(, "lastPreset": )";
  // 126 levels inside the record are fine (then refused as no voice).
  EXPECT_EQ(reader_error(head + std::string(126, '[') + std::string(126, ']') + "}"),
            "data did not match any variant of untagged enum Written at line 1 column 371");
  // Here the type is wrong long before depth matters: the first bracket opens the record in array
  // form, and the second stands where the version number belongs.
  EXPECT_EQ(reader_error(std::string(100000, '[')), "invalid type: sequence, expected u32 at line 1 column 1");
  EXPECT_EQ(reader_error(head + std::string(100000, '{')), "key must be a string at line 1 column 121");
}

// Arrays, objects and an unclosed run, 80 000 deep where a voice is expected,
// read on a plain thread's stack: refused at the same level and with the
// same message as any document one level too deep.
TEST(StoredJson, documents_nested_far_beyond_the_limit_are_refused_at_once) {
  // No audio member follows, so the depth has to be reported before the missing field would be
  // noticed.
  const std::string head = R"({"schemaVersion": 1, "lastPreset": )";
  for (const std::string& value : rk_test::deeply_nested_values()) {
    const std::string text = head + value + "}";
    // Two results are nested: the outer one tells whether the read finished in time, the inner one
    // whether the text was accepted.
    const auto read = rk_test::finishes_within([&] { return parse_stored_settings(text); });
    ASSERT_TRUE(read.has_value());
    ASSERT_FALSE(read->has_value());
    // The refused bracket is the 127th inside the record. Arrays take one byte a level, so the
    // column is 35 + 127 = 162. The object form is counted at five bytes a level, which puts its
    // 127th brace at 126 * 5 + 1 = 631 and the column at 666.
    EXPECT_EQ(read->error(), "recursion limit exceeded at line 1 column " +
                                 std::to_string(head.size() + (value[0] == '{' ? 126 * 5 + 1 : 127)));
  }
}

}  // namespace
}  // namespace rumble_kiln::state
