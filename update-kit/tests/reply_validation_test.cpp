// Every rule of the release validation on one table of answer bodies.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "update-kit/release/feed.hpp"
#include "update-kit/tests/support/test_endpoints.hpp"

namespace update_kit::release {
namespace {

using Fields = std::vector<std::pair<std::string, std::string>>;  // key, raw JSON value

// Adds the surrounding quotes and no escaping, so the argument must already be valid inside a JSON
// string. Values that need raw bytes or escapes are written out by hand in the table.
std::string quote(const std::string& s) { return "\"" + s + "\""; }

// Writes keys in vector order and copies each value verbatim. A value can therefore be a number, a
// nested object or deliberately malformed text, and nothing here checks that the result is valid
// JSON.
std::string object(const Fields& fields) {
  std::string out = "{";
  for (const auto& [key, value] : fields) {
    // `out` already holds the opening brace, so its size is 1 before the first field and no comma
    // precedes that field.
    if (out.size() > 1) out += ",";
    out += quote(key) + ":" + value;
  }
  return out + "}";
}

// Replaces the value of `key`, removes it (nullopt) or appends it when absent.
Fields with(Fields fields, const std::string& key, const std::optional<std::string>& value) {
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    if (it->first == key) {
      if (value) {
        it->second = *value;
      } else {
        // erase() invalidates `it`, which is harmless only because the function returns before the
        // loop could advance it.
        fields.erase(it);
      }
      return fields;
    }
  }
  // Removing a key that is not there leaves the fields unchanged. An appended key goes last,
  // behind the known ones.
  if (value) fields.emplace_back(key, *value);
  return fields;
}

// A SHA-256 digest has 32 bytes, so its hex text has 64 characters. The digest cases vary this
// length, the letter case and the alphabet.
const std::string kDigest = std::string(64, 'a');
const std::string kHost = "127.0.0.1:9";  // the test endpoints' download host

// The version goes into the version field, the file name and the URL together, so a record for
// 0.1.4 agrees with itself and differs only from what surrounds it. `row` indexes the platform
// table unchecked, so it must name an existing row. "version" has to stay the first key, because
// the repeated download key case searches for it.
Fields download_fields(int row = 0, const std::string& version = "0.1.6") {
  const auto& p = kReleasePlatforms[row];
  const std::string name = "rumble-kiln-" + version + "-" + std::string(p.file_suffix);
  return {{"version", quote(version)},
          {"fileName", quote(name)},
          {"size", "1048576"},
          {"sha256", quote(kDigest)},
          {"url", quote("https://" + kHost + "/downloads/rumble-kiln/" + name)},
          {"platform", quote(std::string(p.platform))},
          {"arch", quote(std::string(p.arch))},
          {"kind", quote(std::string(p.kind))}};
}

// `download_json` is inserted raw, either as an object or as the word null. currentVersion is
// fixed at 0.1.5, the default of Case::running, so a case that changes the running version also
// has to replace this field if the two are to agree.
Fields reply_fields(const std::string& download_json, const std::string& latest = "0.1.6", bool available = true) {
  return {{"product", quote("rumble-kiln")},
          {"currentVersion", quote("0.1.5")},
          {"latestVersion", quote(latest)},
          {"channel", quote("stable")},
          {"updateAvailable", available ? "true" : "false"},
          {"download", download_json}};
}

std::string good_body() { return object(reply_fields(object(download_fields()))); }
// Changes one key of the outer reply and leaves the download record as it was. A changed
// latestVersion therefore also stops matching the version inside the download.
std::string reply_with(const std::string& key, const std::optional<std::string>& value) {
  return object(with(reply_fields(object(download_fields())), key, value));
}
// The counterpart of reply_with for a key inside the nested download record.
std::string download_with(const std::string& key, const std::optional<std::string>& value) {
  return object(reply_fields(object(with(download_fields(), key, value))));
}
// Latest equal to, below or above the running version, with no download.
std::string no_download(const std::string& latest, bool available, const std::optional<std::string>& download) {
  // A nullopt drops the "download" key entirely, while "null" keeps it with a null value. The
  // table needs both forms, since each must count as having no download.
  return object(with(reply_fields("null", latest, available), "download", download));
}
// Returns the URL already quoted, ready to use as a raw value. The path repeats version 0.1.6 and
// kDigest, so it fits only a record that keeps the default version and digest. The table accepts
// this form on row 0 and refuses it on row 1.
std::string repair_url(const std::string& suffix) {
  return quote("https://" + kHost + "/repairs/rumble-kiln/0.1.6/" + kDigest + "/rumble-kiln-0.1.6-" + suffix);
}

// kNoUpdate and kUpdate are the two alternatives of a successful result, and kFailure is the error
// side.
enum class Outcome { kNoUpdate, kUpdate, kFailure };

// `row`, `running` and `product` are what the caller passes to the validation, not what the body
// says. Their defaults match good_body(), and since they come last a case can leave them out. New
// members belong at the end with a default, or the positional initializers below shift.
struct Case {
  const char* name;
  std::string body;
  Outcome outcome;
  std::uint8_t row = 0;
  std::string running = "0.1.5";
  std::string product = "rumble-kiln";
};

class ReplyValidation : public update_kit::test::EndpointsFixture {};

// The version cases pin one rule: updateAvailable and the presence of a download must agree, and
// an offered version must be newer than the running one. Running 0.1.5 with latest 0.1.6, flag
// false and no download gives no update, while the same reply with flag true fails. In the "text
// only" case 0.1.5+01 and 0.1.5+1 are both valid versions, because build identifiers may have
// leading zeros, so the refusal rests on the difference between them.
TEST_F(ReplyValidation, FollowsEveryRuleOfTheTable) {
  const std::string nested_junk = R"({"a":[1,2.5e3,-0,{"b":null}],"c":"\u00e9\ud83c\udfb8"})";
  // File name, URL, platform, arch and kind all come from row 1, so this body is consistent only
  // when validated with row 1.
  const std::string row1_body = object(reply_fields(object(download_fields(1))));
  // Limits are tested on both sides: size 4294967296 passes and 4294967297 fails, and 100 nested
  // arrays pass while 200 fail. insert(1, ...) places text just behind the opening brace, which
  // creates a duplicate key. For the repeated download key, find() locates the inner brace, as the
  // outer object starts with "product", and the offset from good_body() holds because resetting
  // kind to "appimage" changes nothing. Array forms are positional, in the order of reply_fields
  // and download_fields, and only the reply's sixth element may be left out.
  const std::vector<Case> cases = {
      {"consistent reply", good_body(), Outcome::kUpdate},
      {"followed by line feeds", good_body() + "\n\n\r\t ", Outcome::kUpdate},
      {"followed by a character", good_body() + " x", Outcome::kFailure},
      {"followed by a second value", good_body() + "{}", Outcome::kFailure},
      {"empty object", "{}", Outcome::kFailure},
      {"empty body", "", Outcome::kFailure},
      {"not an object", "\"rumble-kiln\"", Outcome::kFailure},
      // No download, by the order of the two versions.
      {"equal, not offered, null", no_download("0.1.5", false, "null"), Outcome::kNoUpdate},
      {"equal, not offered, absent", no_download("0.1.5", false, std::nullopt), Outcome::kNoUpdate},
      {"equal, offered", no_download("0.1.5", true, std::nullopt), Outcome::kFailure},
      {"equal, with a download", object(reply_fields(object(download_fields(0, "0.1.5")), "0.1.5", false)),
       Outcome::kFailure},
      {"service behind", no_download("0.1.4", false, "null"), Outcome::kNoUpdate},
      {"newer held back", no_download("0.1.6", false, "null"), Outcome::kNoUpdate},
      {"newer offered without download", no_download("0.1.6", true, "null"), Outcome::kFailure},
      {"newer not offered with download", object(reply_fields(object(download_fields()), "0.1.6", false)),
       Outcome::kFailure},
      {"offered download of an older version", object(reply_fields(object(download_fields(0, "0.1.4")), "0.1.4")),
       Outcome::kFailure},
      // Versions.
      {"pre-release latest", object(reply_fields(object(download_fields(0, "0.1.6-beta.1")), "0.1.6-beta.1")),
       Outcome::kFailure},
      {"build latest", object(reply_fields(object(download_fields(0, "0.1.6+5")), "0.1.6+5")), Outcome::kFailure},
      {"leading v", reply_with("latestVersion", quote("v0.1.6")), Outcome::kFailure},
      {"two numbers", reply_with("latestVersion", quote("0.1")), Outcome::kFailure},
      {"leading zero", reply_with("latestVersion", quote("0.01.6")), Outcome::kFailure},
      {"running version not semantic", good_body(), Outcome::kFailure, 0, "0.1"},
      {"current version differs in text only", reply_with("currentVersion", quote("0.1.5+01")), Outcome::kFailure, 0,
       "0.1.5+1"},
      // Identity of the answer.
      {"channel Stable", reply_with("channel", quote("Stable")), Outcome::kFailure},
      {"other product", reply_with("product", quote("rumble-kiln-pro")), Outcome::kFailure},
      {"product id with upper case", good_body(), Outcome::kFailure, 0, "0.1.5", "Rumble-kiln"},
      {"product id with underscore", good_body(), Outcome::kFailure, 0, "0.1.5", "rumble_kiln"},
      {"empty product id", good_body(), Outcome::kFailure, 0, "0.1.5", ""},
      {"updateAvailable as a string", reply_with("updateAvailable", "\"true\""), Outcome::kFailure},
      {"updateAvailable as a number", reply_with("updateAvailable", "1"), Outcome::kFailure},
      // The download record.
      {"version differs", download_with("version", quote("0.1.7")), Outcome::kFailure},
      {"file name differs", download_with("fileName", quote("rumble-kiln-0.1.6.AppImage")), Outcome::kFailure},
      {"size 0", download_with("size", "0"), Outcome::kFailure},
      {"size 1", download_with("size", "1"), Outcome::kUpdate},
      {"size 2^32", download_with("size", "4294967296"), Outcome::kUpdate},
      {"size 2^32+1", download_with("size", "4294967297"), Outcome::kFailure},
      {"size fraction", download_with("size", "1048576.0"), Outcome::kFailure},
      {"size exponent", download_with("size", "1e6"), Outcome::kFailure},
      {"size negative", download_with("size", "-1"), Outcome::kFailure},
      {"size negative zero", download_with("size", "-0"), Outcome::kFailure},
      {"size past 2^64-1", download_with("size", "18446744073709551616"), Outcome::kFailure},
      {"size as a string", download_with("size", "\"1048576\""), Outcome::kFailure},
      {"size missing", download_with("size", std::nullopt), Outcome::kFailure},
      {"digest upper case", download_with("sha256", quote(std::string(64, 'A'))), Outcome::kFailure},
      {"digest 63 characters", download_with("sha256", quote(std::string(63, 'a'))), Outcome::kFailure},
      {"digest 65 characters", download_with("sha256", quote(std::string(65, 'a'))), Outcome::kFailure},
      {"digest not hex", download_with("sha256", quote(std::string(63, 'a') + "g")), Outcome::kFailure},
      {"url trailing slash",
       download_with("url", quote("https://" + kHost + "/downloads/rumble-kiln/rumble-kiln-0.1.6-linux-x64.AppImage/")),
       Outcome::kFailure},
      {"url other host",
       download_with("url", quote("https://127.0.0.2:9/downloads/rumble-kiln/rumble-kiln-0.1.6-linux-x64.AppImage")),
       Outcome::kFailure},
      {"url other product",
       download_with("url", quote("https://" + kHost + "/downloads/other/rumble-kiln-0.1.6-linux-x64.AppImage")),
       Outcome::kFailure},
      {"url plain http",
       download_with("url", quote("http://" + kHost + "/downloads/rumble-kiln/rumble-kiln-0.1.6-linux-x64.AppImage")),
       Outcome::kFailure},
      {"repair url on row 0", download_with("url", repair_url("linux-x64.AppImage")), Outcome::kUpdate},
      {"consistent reply on row 1", row1_body, Outcome::kUpdate, 1},
      {"repair url on row 1",
       object(reply_fields(object(with(download_fields(1), "url", repair_url("windows-x64-setup.exe"))))),
       Outcome::kFailure, 1},
      {"row 0 record on row 2", good_body(), Outcome::kFailure, 2},
      {"row past the table", good_body(), Outcome::kFailure, 3},
      {"platform differs", download_with("platform", quote("linux-arm64")), Outcome::kFailure},
      {"kind differs", download_with("kind", quote("deb")), Outcome::kFailure},
      {"arch differs", download_with("arch", quote("aarch64")), Outcome::kFailure},
      // The reader's rules.
      {"extra keys in both records",
       object(with(reply_fields(object(with(download_fields(), "mirror", nested_junk))), "notes", nested_junk)),
       Outcome::kUpdate},
      {"unknown key twice",
       object(with(with(reply_fields(object(download_fields())), "x", "1"), "y", "2")).insert(1, "\"x\":0,"),
       Outcome::kUpdate},
      {"repeated reply key", reply_with("channel", quote("stable")).insert(1, "\"channel\":\"stable\","),
       Outcome::kFailure},
      {"repeated download key",
       download_with("kind", quote("appimage")).insert(good_body().find("{\"version\"") + 1, "\"kind\":\"appimage\","),
       Outcome::kFailure},
      {"keys in another order",
       "{\"download\":" + object(download_fields()) +
           ",\"updateAvailable\":true,\"channel\":\"stable\",\"latestVersion\":\"0.1.6\","
           "\"currentVersion\":\"0.1.5\",\"product\":\"rumble-kiln\"}",
       Outcome::kUpdate},
      {"malformed unknown value", reply_with("notes", "[1,"), Outcome::kFailure},
      {"invalid UTF-8 in an unknown value", reply_with("notes", "\"\xff\""), Outcome::kFailure},
      {"overlong UTF-8", reply_with("notes", "\"\xc0\xaf\""), Outcome::kFailure},
      {"lone surrogate escape", reply_with("notes", "\"\\ud800\""), Outcome::kFailure},
      {"nesting past the limit", reply_with("notes", std::string(200, '[') + std::string(200, ']')), Outcome::kFailure},
      {"nesting within the limit", reply_with("notes", std::string(100, '[') + std::string(100, ']')),
       Outcome::kUpdate},
      // Array forms.
      {"reply and download as arrays",
       "[\"rumble-kiln\",\"0.1.5\",\"0.1.6\",\"stable\",true,[\"0.1.6\",\"rumble-kiln-0.1.6-linux-x64.AppImage\","
       "1048576,\"" +
           kDigest + "\",\"https://" + kHost +
           "/downloads/rumble-kiln/rumble-kiln-0.1.6-linux-x64.AppImage\",\"linux-x64\",\"x86_64\",\"appimage\"]]",
       Outcome::kUpdate},
      {"reply array with an object download",
       "[\"rumble-kiln\",\"0.1.5\",\"0.1.6\",\"stable\",true," + object(download_fields()) + "]", Outcome::kUpdate},
      {"reply array without the sixth element", "[\"rumble-kiln\",\"0.1.5\",\"0.1.5\",\"stable\",false]",
       Outcome::kNoUpdate},
      {"reply array with a null download", "[\"rumble-kiln\",\"0.1.5\",\"0.1.5\",\"stable\",false,null]",
       Outcome::kNoUpdate},
      {"reply array too short", "[\"rumble-kiln\",\"0.1.5\",\"0.1.5\",\"stable\"]", Outcome::kFailure},
      {"reply array too long", "[\"rumble-kiln\",\"0.1.5\",\"0.1.5\",\"stable\",false,null,1]", Outcome::kFailure},
      {"download array too short", "[\"rumble-kiln\",\"0.1.5\",\"0.1.6\",\"stable\",true,[\"0.1.6\"]]",
       Outcome::kFailure},
  };
  for (const Case& c : cases) {
    // All cases fail on the same few assertion lines, so the trace is what tells which one it was.
    SCOPED_TRACE(c.name);
    // Product, running version and row come from the case, so a malformed product id or running
    // version is tested here with an otherwise good body.
    const auto result = validate_release_reply(c.product, c.running, c.row, c.body);
    switch (c.outcome) {
      case Outcome::kFailure:
        // A failed ASSERT leaves the whole test function, so later cases do not run. It has to
        // come first, because error() may be read only from a failed result.
        ASSERT_FALSE(result.has_value());
        // Every refusal carries the same error, so this table cannot show which rule refused a
        // body. A new failing case should break as few other rules as possible.
        EXPECT_EQ(result.error(), kInconsistentRelease);
        break;
      case Outcome::kNoUpdate:
        ASSERT_TRUE(result.has_value());
        EXPECT_TRUE(std::holds_alternative<NoUpdate>(*result));
        break;
      case Outcome::kUpdate:
        ASSERT_TRUE(result.has_value());
        // Only the kind of result is checked here. The contents of the record are compared in the
        // next test.
        ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(*result));
        break;
    }
  }
}

// Compares the whole record, so a field that is validated but then dropped, swapped or altered
// shows up here.
TEST_F(ReplyValidation, HandsOverTheRecordItValidated) {
  const auto result = validate_release_reply("rumble-kiln", "0.1.5", 0, good_body());
  ASSERT_TRUE(result.has_value());
  // The reference points into `result`, which must outlive it. std::get throws if the result holds
  // NoUpdate, which also fails the test.
  const Download& d = std::get<UpdateAvailable>(*result).download;
  // The size is a number here although the body carries it as text, so this also covers the
  // conversion. The members follow the order of download_fields.
  EXPECT_EQ(d, (Download{"0.1.6", "rumble-kiln-0.1.6-linux-x64.AppImage", 1048576, kDigest,
                         "https://127.0.0.1:9/downloads/rumble-kiln/rumble-kiln-0.1.6-linux-x64.AppImage", "linux-x64",
                         "x86_64", "appimage"}));
}

}  // namespace
}  // namespace update_kit::release
