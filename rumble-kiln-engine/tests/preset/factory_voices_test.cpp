/*
 * Compares the built-in voices with a tab-separated table from the test data. Each row becomes a
 * rack built through the catalogue, which must equal the factory state of the same name exactly.
 * Rows and factory names are matched by position, so a voice that is added or moved has to change
 * in both places, along with the group sizes and the split between the two builders. The remaining
 * tests cover exact-name lookup, a few chosen voices and the fatal check on undeclared keys.
 */
#include "rumble-kiln-engine/domain/preset/factory_voices.hpp"

#include <charconv>
#include <sstream>

#include <gtest/gtest.h>

#include "rumble-kiln-engine/tests/preset/temp_folder.hpp"

namespace {

using namespace engine::domain;
using namespace engine::domain::preset;
using catalogue::ModuleKind;
using rack::RackState;

// One row of the voice table: name, group, modules switched on ("-id" for one
// switched off), module.key=value settings (choices by label), master level.
struct TableVoice {
  std::string name;
  std::string group;
  std::vector<std::string> switches;
  std::vector<std::string> settings;
  float level_db = 0.0f;
};

// Empty parts are dropped, so an empty cell gives an empty list and "a,,b" gives two parts. Code
// that looks at the first character of a part relies on this.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, sep)) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

std::vector<TableVoice> voice_table() {
  std::stringstream in(preset_test::read_file(std::string(RK_TEST_DATA_DIR) + "/factory_voices.tsv"));
  std::vector<TableVoice> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::size_t start = 0;
    // Cells are cut by hand and not with split, because an empty cell must keep its place.
    // Dropping it would shift the later columns and leave four cells instead of five.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      cells.push_back(line.substr(start, tab - start));
    }
    cells.push_back(line.substr(start));
    EXPECT_EQ(cells.size(), 5u) << line;
    if (cells.size() != 5) continue;
    TableVoice row{cells[0], cells[1], split(cells[2], ','), split(cells[3], ';'), 0.0f};
    // from_chars ignores the locale and leaves the level at 0 when it can't parse. It accepts no
    // leading plus, so positive levels have to be written without one.
    std::from_chars(cells[4].data(), cells[4].data() + cells[4].size(), row.level_db);
    rows.push_back(std::move(row));
  }
  return rows;
}

// An unknown id fails the test, but the Gate fallback lets the rest of the row be built and
// reported.
ModuleKind kind_of(const std::string& id) {
  const auto* module = catalogue::module_descriptor_by_id(id);
  EXPECT_NE(module, nullptr) << id;
  return module ? module->kind() : ModuleKind::kGate;
}

// The rack the table row describes, built straight from the catalogue.
RackState table_rack(const TableVoice& row) {
  // A row lists only what differs from the default rack.
  RackState rack = rack::default_rack_state();
  for (const auto& s : row.switches) {
    const bool off = s[0] == '-';
    rack::rack_module(rack, kind_of(off ? s.substr(1) : s)).enabled = !off;
  }
  for (const auto& setting : row.settings) {
    // In "comp.key=4" the dot is at 4 and the equals sign at 8, so the key has 8 - 4 - 1 = 3
    // characters. Searching for the first dot keeps a decimal point in the value out of the way.
    const auto dot = setting.find('.');
    const auto eq = setting.find('=');
    const ModuleKind kind = kind_of(setting.substr(0, dot));
    const std::string key = setting.substr(dot + 1, eq - dot - 1);
    const std::string text = setting.substr(eq + 1);
    const auto& module = catalogue::module_descriptor(kind);
    const auto* param = catalogue::find_module_param(module, key);
    EXPECT_NE(param, nullptr) << setting;
    if (param == nullptr) continue;
    float value = 0.0f;
    if (const auto* choice = param->choice()) {
      const auto it = std::find(choice->options.begin(), choice->options.end(), text);
      EXPECT_NE(it, choice->options.end()) << setting;
      // A choice is stored as the position of its label: the third option becomes 2.0.
      value = static_cast<float>(it - choice->options.begin());
    } else {
      std::from_chars(text.data(), text.data() + text.size(), value);
      EXPECT_GE(value, param->min_value()) << setting;
      EXPECT_LE(value, param->max_value()) << setting;
    }
    EXPECT_TRUE(rack::set_module_control(rack::rack_module(rack, kind).values, module, key, value));
  }
  rack.level_db = row.level_db;
  // The later comparison has no tolerance, so the rack is brought into its sanitized form first.
  rack::sanitize_rack_state(rack);
  return rack;
}

TEST(FactoryVoices, names_groups_and_racks_match_the_voice_table) {
  const auto rows = voice_table();
  // Stops here on a mismatch, since the loop uses the row number as an index into the factory
  // names.
  ASSERT_EQ(rows.size(), kFactoryVoiceCount);
  // Indexed by the numeric value of the voice group, so the order must follow that enum.
  const char* group_names[] = {"Studio", "Vintage", "Funk", "Rock", "Synth", "Space"};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    EXPECT_EQ(factory_voice_names()[i], row.name) << i;
    EXPECT_EQ(group_names[static_cast<int>(factory_voice_group(row.name))], row.group) << row.name;
    const auto voice = factory_voice_state(row.name);
    ASSERT_TRUE(voice.has_value()) << row.name;
    EXPECT_EQ(*voice, table_rack(row)) << row.name;
    // The first 18 belong to one builder, the last 14 to the other.
    RackState scratch = rack::default_rack_state();
    EXPECT_EQ(build_studio_vintage_voice(row.name, scratch), i < 18) << row.name;
    EXPECT_EQ(build_rock_synth_voice(row.name, scratch), i >= 18) << row.name;
  }
}

TEST(FactoryVoices, named_cases) {
  RackState defaults = rack::default_rack_state();
  rack::sanitize_rack_state(defaults);
  EXPECT_EQ(factory_voice_state("Studio DI"), defaults);

  // Exact names only.
  for (const char* other : {"studio di", "Studio DI ", "Studio", ""}) {
    EXPECT_EQ(factory_voice_state(other), std::nullopt) << other;
    // An unknown name still reports the Space group. The group therefore can't tell whether a
    // voice exists; the empty state above does.
    EXPECT_EQ(factory_voice_group(other), VoiceGroup::kSpace) << other;
  }

  const auto slap = factory_voice_state("Slap Bright");
  ASSERT_TRUE(slap.has_value());
  EXPECT_FALSE(rack::rack_module_enabled(*slap, ModuleKind::kCab));

  const auto metal = factory_voice_state("Modern Metal");
  ASSERT_TRUE(metal.has_value());
  EXPECT_EQ(rack::module_param_value(rack::rack_module(*metal, ModuleKind::kGate).values,
                                     catalogue::module_descriptor(ModuleKind::kGate), "mode"),
            1.0f);
  EXPECT_EQ(metal->level_db, -2.5f);

  int group_sizes[6] = {};
  for (std::string_view name : factory_voice_names()) {
    ++group_sizes[static_cast<int>(factory_voice_group(name))];
    // Voices may change switches and values but must leave the module order as in the default
    // rack.
    EXPECT_EQ(factory_voice_state(name)->chain, defaults.chain) << name;
  }
  // The sizes add up to 32, the same total as the 18 and 14 voices of the two builders.
  EXPECT_EQ(std::vector<int>(group_sizes, group_sizes + 6), (std::vector<int>{6, 6, 6, 6, 5, 3}));
}

TEST(FactoryVoicesDeathTest, undeclared_factory_key_is_fatal) {
  RackState rack = rack::default_rack_state();
  // The statement runs in a child process, so its abort doesn't end the test run, and the text is
  // matched against what the child printed to stderr.
  EXPECT_DEATH(set_voice_control(rack, ModuleKind::kComp, "tone", 1.0f), "module `comp` declares no control `tone`");
}

}  // namespace
