/*
 * Checks how voice files on disk become the plug-in's program list, from the folder lookup up to
 * the unit and program interfaces. Tests that use files first create a DataHome, which redirects
 * the data folder through an environment variable, then plant voices and query either the bank
 * functions or a component. Program indices join two ranges: 32 factory voices at 0 to 31, then
 * the user's files from 32 in bank order. The environment belongs to the whole process, so these
 * tests must not run side by side in one process.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "rumble-kiln-engine/domain/parameter/rack_values.hpp"
#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"
#include "rumble-kiln-engine/domain/preset/rack_conversion.hpp"
#include "rumble-kiln-engine/tests/infra/hostile_voice_files.hpp"
#include "rumble-kiln/plugin/component.hpp"
#include "rumble-kiln/state/voice_bank.hpp"
#include "rumble-kiln/plugin/state/wire.hpp"
#include "rumble-kiln/plugin/tests/state_memory_stream.hpp"

namespace rumble_kiln::plugin {
namespace {

namespace fs = std::filesystem;
namespace param = engine::domain::parameter;
namespace preset = engine::domain::preset;
namespace bank = rumble_kiln::state;

// Points the data folder at a fresh temporary folder for the test's life.
class DataHome {
 public:
  // Needs to run before the code under test looks up its folder. The bank folder itself is not
  // created here; it appears with the first write.
  DataHome() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer that lives
    // through the call, not a temporary or a literal.
    std::string pattern = (fs::temp_directory_path() / "rk-plugin-XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
    // The old value is copied into a string at once, because the pointer from getenv may become
    // invalid when setenv changes the same variable.
    const char* old = std::getenv("RUMBLE_KILN_DATA_HOME");
    if (old) saved_ = old;
    ::setenv("RUMBLE_KILN_DATA_HOME", root_.c_str(), 1);
  }
  // Puts back the earlier value, or removes the variable if there was none, so that later tests
  // see the environment as it was.
  ~DataHome() {
    if (saved_) {
      ::setenv("RUMBLE_KILN_DATA_HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("RUMBLE_KILN_DATA_HOME");
    }
    // The overload with an error code is used because an exception leaving a destructor would end
    // the program.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }
  fs::path bank() const { return root_ / "Velmora Software" / "Rumble Kiln" / "presets"; }
  // Creates the folder on each call, which does nothing if it is already there, so tests can write
  // files in whatever order they like. The temporary stream is closed at the end of the statement,
  // so the bytes are on file before the next call reads them.
  void write(const std::string& file, const std::string& bytes) const {
    fs::create_directories(bank());
    std::ofstream(bank() / file, std::ios::binary) << bytes;
  }
  // The name serves twice, as the file's stem and inside the document. The list tests below expect
  // the stem back as the program name.
  void write_voice(const std::string& name, const param::RackState& rack) const {
    write(name + ".rkpreset.json", preset::preset_document_json(preset::preset_from_rack_state(rack, name)));
  }

 private:
  fs::path root_;
  // Empty means the variable was not set, which differs from a variable set to an empty string.
  std::optional<std::string> saved_;
};

// Reads up to the first zero unit, so the field must be terminated; what follows the terminator in
// a fixed-size field is not compared.
std::u16string text(const char16_t* field) { return std::u16string(field); }

// Owns the reference that create returns and gives it back at scope end. The accessors convert the
// same pointer to a base interface without adding a reference, so their results must not be
// released or kept longer than this object, and a copy of it would release twice.
struct Component {
  PluginComponent* c = PluginComponent::create();
  ~Component() { c->release(); }
  abi::IUnitInfo* units() { return c; }
  abi::IProgramListData* data() { return c; }
};

// Differs from the default in one value, so a test can tell a voice that was really loaded from a
// rack left at its defaults.
param::RackState loud_rack() {
  auto r = param::default_rack_state();
  r.level_db = 6.0f;
  return r;
}

// The lookup order is the override, then XDG_DATA_HOME, then .local/share under HOME. A candidate
// that is empty or not absolute is passed over instead of being resolved against the working
// directory.
TEST(ProgramsDataDir, follows_the_environment) {
  DataHome home;
  EXPECT_EQ(bank::presets_dir(), home.bank());
  const char* home_before = std::getenv("HOME");
  // Copied before HOME is overwritten below, for the same reason as in DataHome: the raw pointer
  // may not survive setenv.
  const std::optional<std::string> saved_home = home_before ? std::optional<std::string>(home_before) : std::nullopt;
  ::setenv("RUMBLE_KILN_DATA_HOME", "relative/path", 1);
  ::setenv("XDG_DATA_HOME", "/xdg", 1);
  EXPECT_EQ(bank::resolve_data_dir(), fs::path("/xdg/Velmora Software/Rumble Kiln"));
  ::setenv("RUMBLE_KILN_DATA_HOME", "", 1);
  ::setenv("XDG_DATA_HOME", "not-absolute", 1);
  ::setenv("HOME", "/home/bassist", 1);
  // Both earlier candidates are set but unusable, the first empty and the second relative, so the
  // answer has to come from HOME.
  EXPECT_EQ(bank::resolve_data_dir(), fs::path("/home/bassist/.local/share/Velmora Software/Rumble Kiln"));
  ::unsetenv("XDG_DATA_HOME");
  if (saved_home) {
    ::setenv("HOME", saved_home->c_str(), 1);
  } else {
    ::unsetenv("HOME");
  }
}

// Eight files go in and six names come out: the text file and the upper-case suffix are left out.
// The listing goes by file name, so the file with the invalid byte is listed although its content
// is just an empty object.
TEST(ProgramsVoiceBank, lists_voice_files_in_bank_order) {
  DataHome home;
  // "bass" and "Bass" must be two separate files, so the temporary folder has to be on a file
  // system that tells upper from lower case. They tie once lower-cased, and the byte order then
  // puts "Bass" first.
  for (const char* name : {"bass", "Bright", "Bass", "\xC3\x89tude", "ember"}) home.write_voice(name, loud_rack());
  home.write("notes.txt", "x");
  home.write("Caps.RKPRESET.JSON", "{}");
  home.write(std::string("bad\xFF") + ".rkpreset.json", "{}");
  const auto listed = bank::list_voice_bank(home.bank());
  ASSERT_TRUE(listed.has_value());
  std::vector<std::string> names;
  for (const auto& e : *listed) names.push_back(e.name);
  // Lower-cased first ("É" sorts as "é", after "ember"), then by bytes; a
  // name that is not UTF-8 shows U+FFFD.
  EXPECT_EQ(names, (std::vector<std::string>{"bad\xEF\xBF\xBD", "Bass", "bass", "Bright", "ember", "\xC3\x89tude"}));
  // The path keeps the real file name, which is what has to be opened; the lower-cased form serves
  // for sorting.
  EXPECT_EQ((*listed)[1].path, home.bank() / "Bass.rkpreset.json");

  // A folder that does not exist is an error here, not an empty list, so a caller can tell the two
  // apart. The variant used at the end takes no path and finds the same six files through the
  // redirected data folder.
  const auto missing = bank::list_voice_bank(home.root() / "nowhere");
  ASSERT_FALSE(missing.has_value());
  const auto* io = std::get_if<preset::IoFailure>(&missing.error());
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->action, "list");
  EXPECT_TRUE(bank::list_voice_bank_or_empty().size() == 6u);
}

// Two kinds of failure must stay distinct: a file that was read but does not parse gives
// InvalidJson, while one that cannot be opened gives an IoFailure whose action is "read".
TEST(ProgramsVoiceBank, reads_voice_documents_or_says_why_not) {
  DataHome home;
  home.write_voice("Good", loud_rack());
  home.write("Broken.rkpreset.json", "{ not json");
  EXPECT_TRUE(bank::read_voice_file(home.bank() / "Good.rkpreset.json").has_value());
  const auto broken = bank::read_voice_file(home.bank() / "Broken.rkpreset.json");
  ASSERT_FALSE(broken.has_value());
  EXPECT_NE(std::get_if<preset::InvalidJson>(&broken.error()), nullptr);
  const auto gone = bank::read_voice_file(home.bank() / "Gone.rkpreset.json");
  ASSERT_FALSE(gone.has_value());
  const auto* io = std::get_if<preset::IoFailure>(&gone.error());
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->action, "read");
}

TEST(ProgramsUnits, units_group_the_parameters) {
  Component c;
  EXPECT_EQ(c.units()->getUnitCount(), 18);
  struct Case {
    std::int32_t index;
    const char16_t* name;
    std::int32_t parent;
    std::int32_t list;
  };
  // Index and id are the same number. Unit 0 is the root, with parent -1 and the program list 0;
  // the sampled others hang under it and have -1 for no list.
  const Case cases[] = {{0, u"Rumble Kiln", -1, 0}, {1, u"Gate", 0, -1},      {9, u"Reverb", 0, -1},
                        {10, u"Master", 0, -1},     {11, u"Envelope", 0, -1}, {17, u"Stereo Image", 0, -1}};
  for (const Case& k : cases) {
    abi::UnitInfo info{};
    ASSERT_EQ(c.units()->getUnitInfo(k.index, &info), abi::kResultOk);
    EXPECT_EQ(info.id, k.index);
    EXPECT_EQ(text(info.name), k.name);
    EXPECT_EQ(info.parentUnitId, k.parent);
    EXPECT_EQ(info.programListId, k.list);
  }
  abi::UnitInfo info{};
  // There are 18 units, so 17 is the last index and 18 the first one refused.
  EXPECT_EQ(c.units()->getUnitInfo(18, &info), abi::kInvalidArgument);
  EXPECT_EQ(c.units()->getUnitInfo(0, nullptr), abi::kInvalidArgument);
  EXPECT_EQ(c.units()->getSelectedUnit(), 0);
  EXPECT_EQ(c.units()->selectUnit(10), abi::kResultOk);
  EXPECT_EQ(c.units()->selectUnit(18), abi::kInvalidArgument);
  // Still 10: the refused selection of 18 before it must leave the earlier choice alone.
  EXPECT_EQ(c.units()->getSelectedUnit(), 10);
  // Starts at a value other than the expected 0, so the check below proves that the call wrote its
  // result.
  abi::UnitID unit = 5;
  EXPECT_EQ(c.units()->getUnitByBus(0, 0, 0, 0, &unit), abi::kResultOk);
  EXPECT_EQ(unit, 0);
  EXPECT_EQ(c.units()->getUnitByBus(0, 0, 0, 0, nullptr), abi::kInvalidArgument);
  EXPECT_EQ(c.units()->hasProgramPitchNames(0, 0), abi::kResultFalse);
  EXPECT_EQ(c.units()->setUnitProgramData(0, 0, nullptr), abi::kInvalidArgument);
}

TEST(ProgramsVoiceList, lists_factory_then_user_voices) {
  DataHome home;
  for (const char* name : {"Zed", "alpha", "Mid"}) home.write_voice(name, loud_rack());
  Component c;
  abi::ProgramListInfo info{};
  ASSERT_EQ(c.units()->getProgramListInfo(0, &info), abi::kResultOk);
  EXPECT_EQ(info.id, 0);
  EXPECT_EQ(text(info.name), u"Voices");
  // 32 factory voices plus the 3 files written above. The files sort without regard to case, so
  // they take 32 to 34 as alpha, Mid, Zed.
  EXPECT_EQ(info.programCount, 35);
  EXPECT_EQ(c.units()->getProgramListInfo(1, &info), abi::kInvalidArgument);
  EXPECT_EQ(c.units()->getProgramListCount(), 1);

  abi::String128 name{};
  const std::pair<std::int32_t, const char16_t*> names[] = {
      {0, u"Studio DI"}, {31, u"Dub Echo Space"}, {32, u"alpha"}, {33, u"Mid"}, {34, u"Zed"}};
  for (const auto& [index, want] : names) {
    ASSERT_EQ(c.units()->getProgramName(0, index, name), abi::kResultOk) << index;
    EXPECT_EQ(text(name), want);
  }
  // With 35 programs the last index is 34; one past it, a negative index and an unknown list are
  // refused alike.
  EXPECT_EQ(c.units()->getProgramName(0, 35, name), abi::kInvalidArgument);
  EXPECT_EQ(c.units()->getProgramName(0, -1, name), abi::kInvalidArgument);
  EXPECT_EQ(c.units()->getProgramName(1, 0, name), abi::kInvalidArgument);

  // The bank is listed on every call.
  home.write_voice("beta", loud_rack());
  ASSERT_EQ(c.units()->getProgramListInfo(0, &info), abi::kResultOk);
  // The component existed before "beta" was written, so a count cached at creation would still say
  // 35.
  EXPECT_EQ(info.programCount, 36);
}

TEST(ProgramsVoiceList, program_attributes) {
  DataHome home;
  for (int i = 0; i < 5; ++i) home.write_voice("v" + std::to_string(i), loud_rack());
  Component c;
  abi::String128 value{};
  // Gives the label expected for a factory voice by using its group as an index; the labels must
  // therefore stay in the order of the group enumeration.
  const auto group = [](int index) {
    static const char16_t* kNames[] = {u"Studio", u"Vintage", u"Funk", u"Rock", u"Synth", u"Space"};
    return kNames[static_cast<int>(preset::factory_voice_group(preset::factory_voice_names()[index]))];
  };
  for (const char* attribute : {"Style", "Category", "Instrument"}) {
    ASSERT_EQ(c.units()->getProgramInfo(0, 3, attribute, value), abi::kResultOk);
    EXPECT_EQ(text(value), group(3));
  }
  EXPECT_EQ(text(value), u"Studio");  // Broadcast Tight
  // An attribute that is not offered is a plain "no" for a valid program, whereas a bad index,
  // list or null name is an invalid argument.
  EXPECT_EQ(c.units()->getProgramInfo(0, 3, "Genre", value), abi::kResultFalse);
  // Index 40 needs at least 41 programs. With 5 user voices there are 37, so it is refused; with
  // 10 there are 42 and the same call succeeds.
  EXPECT_EQ(c.units()->getProgramInfo(0, 40, "Style", value), abi::kInvalidArgument);  // 5 user voices
  for (int i = 5; i < 10; ++i) home.write_voice("v" + std::to_string(i), loud_rack());
  ASSERT_EQ(c.units()->getProgramInfo(0, 40, "Style", value), abi::kResultOk);  // 10 user voices
  EXPECT_EQ(text(value), u"User");
  EXPECT_EQ(c.units()->getProgramInfo(0, 3, nullptr, value), abi::kInvalidArgument);
  EXPECT_EQ(c.units()->getProgramInfo(1, 3, "Style", value), abi::kInvalidArgument);
}

TEST(ProgramsVoiceList, program_data_is_the_voice_as_a_state_blob) {
  DataHome home;
  home.write_voice("Loud", loud_rack());
  home.write("Broken.rkpreset.json", "{ not json");
  Component c;
  EXPECT_EQ(c.data()->programDataSupported(0), abi::kResultOk);
  EXPECT_EQ(c.data()->programDataSupported(1), abi::kResultFalse);
  EXPECT_EQ(c.data()->setProgramData(0, 0, nullptr), abi::kNotImplemented);

  // Takes the route of a host: fetch the program into a stream, strip the length frame, decode the
  // payload. Failure at one of these stages gives an empty result. The stream needs no rewind,
  // since writes append to its bytes while reads start from a separate position.
  const auto decode = [&](std::int32_t index) -> std::optional<param::RackState> {
    test::MemoryStream out;
    if (c.data()->getProgramData(0, index, &out) != abi::kResultOk) return std::nullopt;
    const auto payload = state::read_state_stream(&out);
    if (!payload) return std::nullopt;
    auto rack = state::state_reader(*payload, param::default_rack_state());
    return rack ? std::optional(*rack) : std::nullopt;
  };
  const auto studio = decode(0);
  ASSERT_TRUE(studio.has_value());
  const auto want = preset::factory_voice_state("Studio DI");
  ASSERT_TRUE(want.has_value());
  // Compares normalized values with a small tolerance, because the values pass through 32-bit
  // floats and a conversion each way.
  for (std::uint32_t id = 0; id < param::kHostParamCount; ++id) {
    EXPECT_NEAR(param::get_param_normalized(id, *studio), param::get_param_normalized(id, *want), 1e-6f) << id;
  }
  // User voices follow the bank order: Broken (32), Loud (33).
  const auto loud = decode(33);
  ASSERT_TRUE(loud.has_value());
  EXPECT_FLOAT_EQ(loud->level_db, 6.0f);
  test::MemoryStream out;
  // Index 32 exists, but its document does not parse, so the answer is false; 34 is past the 32 +
  // 2 programs and is therefore an invalid argument.
  EXPECT_EQ(c.data()->getProgramData(0, 32, &out), abi::kResultFalse);
  EXPECT_EQ(c.data()->getProgramData(0, 34, &out), abi::kInvalidArgument);
  EXPECT_EQ(c.data()->getProgramData(0, 0, nullptr), abi::kInvalidArgument);
  EXPECT_EQ(c.data()->getProgramData(1, 0, &out), abi::kInvalidArgument);
}

// Entries that would block or never end when read must not become programs, since a host may ask
// for the data of each listed one. The list is thus the 32 factory voices, Huge at 32 and Loud at
// 33.
TEST(ProgramsVoiceList, only_regular_bank_entries_are_programs_and_a_huge_one_is_refused_at_once) {
  DataHome home;
  infra_test::plant_hostile_voice_files(home.bank());
  home.write_voice("Loud", loud_rack());
  Component c;
  // The FIFO, the link to /dev/zero and the folder are no programs; the
  // huge file is a regular file and listed.
  std::vector<std::string> names;
  for (const auto& e : bank::list_voice_bank_or_empty()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Huge", "Loud"}));
  abi::ProgramListInfo info{};
  ASSERT_EQ(c.units()->getProgramListInfo(0, &info), abi::kResultOk);
  EXPECT_EQ(info.programCount, 34);
  // Runs the call under a time limit. An empty result means that it did not return in time, so a
  // hang shows up as a failed test and not as a stuck run.
  const auto result = infra_test::finishes_within([&c] {
    test::MemoryStream out;
    return c.data()->getProgramData(0, 32, &out);
  });
  ASSERT_TRUE(result.has_value()) << "getProgramData did not return";
  EXPECT_EQ(*result, abi::kResultFalse);
  test::MemoryStream out;
  // The refused file must not spoil its neighbour: the next index still delivers its voice.
  EXPECT_EQ(c.data()->getProgramData(0, 33, &out), abi::kResultOk);
}

}  // namespace
}  // namespace rumble_kiln::plugin
