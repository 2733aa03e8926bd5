#include "rumble-kiln-engine/domain/catalogue/module_catalogue.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace engine::domain::catalogue;

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  std::istringstream in(line);
  while (std::getline(in, cell, '\t')) cells.push_back(cell);
  return cells;
}

float parse_float(const std::string& text) {
  float v = 0.0f;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  EXPECT_TRUE(ec == std::errc() && ptr == text.data() + text.size()) << text;
  return v;
}

bool parse_flag(const std::string& text) {
  EXPECT_TRUE(text == "yes" || text == "no") << text;
  return text == "yes";
}

// The option labels of a cell such as: choice: 0 "Soft", 1 "Hard".
std::vector<std::string> parse_options(const std::string& cell) {
  std::vector<std::string> labels;
  std::size_t pos = cell.find('"');
  while (pos != std::string::npos) {
    const std::size_t end = cell.find('"', pos + 1);
    labels.push_back(cell.substr(pos + 1, end - pos - 1));
    pos = cell.find('"', end + 1);
  }
  return labels;
}

const std::map<std::string, ParamUnit> kUnitNames = {
    {"dB", ParamUnit::kDb},       {"dBFS", ParamUnit::kDbfs},           {"Hz", ParamUnit::kHz},
    {"ms", ParamUnit::kMs},       {"s", ParamUnit::kSeconds},           {"percent", ParamUnit::kPercent},
    {"ratio", ParamUnit::kRatio}, {"semitones", ParamUnit::kSemitones}, {"octaves", ParamUnit::kOctaves},
    {"none", ParamUnit::kNone},   {"degrees", ParamUnit::kDegrees},
};

// Every field of every module and control in the compiled catalogue equals
// the reference table, and the table has nothing the catalogue lacks.
TEST(ModuleCatalogue, every_field_matches_reference_table) {
  std::ifstream file(RK_TEST_DATA_DIR "/module_catalogue.tsv");
  ASSERT_TRUE(file.is_open());
  const auto catalogue = module_catalogue();
  std::size_t modules_seen = 0;
  std::size_t controls_seen = 0;
  std::vector<std::size_t> controls_per_module(kModuleCount, 0);
  std::string line;
  while (std::getline(file, line)) {
    const auto c = split_tabs(line);
    if (c.at(0) == "module") {
      ASSERT_EQ(c.size(), 7u) << line;
      const std::size_t index = std::stoul(c[1]);
      ASSERT_LT(index, kModuleCount);
      const auto& m = catalogue[index];
      EXPECT_EQ(m.id, c[2]);
      EXPECT_EQ(m.display_name, c[3]);
      EXPECT_EQ(m.description, c[4]);
      EXPECT_EQ(m.accent, c[5]);
      EXPECT_EQ(m.enabled_by_default, parse_flag(c[6])) << m.id;
      EXPECT_EQ(m.catalogue_index, index);
      EXPECT_EQ(module_index(m.kind()), index);
      ++modules_seen;
      continue;
    }
    ASSERT_EQ(c.at(0), "control");
    ASSERT_EQ(c.size(), 12u) << line;
    const std::size_t module = std::stoul(c[1]);
    const std::size_t slot = std::stoul(c[2]);
    ASSERT_LT(module, kModuleCount);
    const auto& m = catalogue[module];
    ASSERT_LT(slot, m.controls.size()) << m.id << " " << slot;
    EXPECT_EQ(slot, controls_per_module[module]) << "slots in order";
    ++controls_per_module[module];
    const auto& p = m.controls[slot];
    const std::string where = std::string(m.id) + "." + c[3];
    EXPECT_EQ(p.key, c[3]) << where;
    EXPECT_EQ(p.label, c[4]) << where;
    const std::string& kind = c[5];
    if (kind.starts_with("choice:")) {
      ASSERT_TRUE(p.is_choice()) << where;
      const auto labels = parse_options(kind);
      ASSERT_EQ(p.choice()->options.size(), labels.size()) << where;
      for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(p.choice()->options[i], labels[i]) << where;
      }
      EXPECT_EQ(c[6], "–") << where;
    } else {
      ASSERT_TRUE(kind.starts_with("continuous, ")) << where;
      const auto* cont = p.continuous();
      ASSERT_NE(cont, nullptr) << where;
      EXPECT_EQ(cont->unit, kUnitNames.at(kind.substr(12))) << where;
      ASSERT_TRUE(c[6] == "linear" || c[6] == "log") << where;
      EXPECT_EQ(cont->taper, c[6] == "log" ? ParamTaper::kLogarithmic : ParamTaper::kLinear) << where;
      EXPECT_EQ(cont->centred, parse_flag(c[7])) << where;
    }
    if (p.is_choice()) {
      EXPECT_FALSE(parse_flag(c[7])) << where;
    }
    EXPECT_EQ(p.min_value(), parse_float(c[8])) << where;
    EXPECT_EQ(p.max_value(), parse_float(c[9])) << where;
    EXPECT_EQ(p.default_value, parse_float(c[10])) << where;
    EXPECT_EQ(p.off_at_default, parse_flag(c[11])) << where;
    ++controls_seen;
  }
  EXPECT_EQ(modules_seen, kModuleCount);
  EXPECT_EQ(controls_seen, 174u);
  for (std::size_t i = 0; i < kModuleCount; ++i) {
    EXPECT_EQ(catalogue[i].controls.size(), controls_per_module[i]) << catalogue[i].id;
  }
}

TEST(ModuleCatalogue, structural_invariants) {
  for (const auto& m : module_catalogue()) {
    EXPECT_LE(m.controls.size(), kModuleValueSlots) << m.id;
    ASSERT_EQ(m.accent.size(), 7u);
    EXPECT_EQ(m.accent.find_first_not_of("#0123456789abcdef"), std::string_view::npos) << m.id;
    for (std::size_t i = 0; i < m.controls.size(); ++i) {
      const auto& p = m.controls[i];
      EXPECT_EQ(module_param_index(m, p.key), i) << m.id << "." << p.key << " key not unique";
      EXPECT_LE(p.min_value(), p.default_value) << m.id << "." << p.key;
      EXPECT_LE(p.default_value, p.max_value()) << m.id << "." << p.key;
    }
  }
  EXPECT_EQ(module_descriptor(ModuleKind::kEnvelope).controls.size(), 25u);
  EXPECT_EQ(module_descriptor(ModuleKind::kCab).controls.size(), 2u);
}

TEST(ModuleCatalogue, lookups_are_exact_and_per_module) {
  EXPECT_EQ(module_descriptor_by_id("comp"), &module_descriptor(ModuleKind::kComp));
  EXPECT_EQ(module_descriptor_by_id("stereo-image"), &module_descriptor(ModuleKind::kStereoImage));
  for (const char* bad : {"Comp", "EQ", "comp ", "", "stereo_image", "co"}) {
    EXPECT_EQ(module_descriptor_by_id(bad), nullptr) << bad;
  }

  const auto& gate = module_descriptor(ModuleKind::kGate);
  EXPECT_EQ(module_param_index(gate, "Threshold"), std::nullopt);
  EXPECT_EQ(find_module_param(gate, "release"), &gate.controls[1]);
  EXPECT_EQ(find_module_param(gate, "ratio"), nullptr);

  // One key, five ranges: a lookup is always made within one module.
  const struct {
    ModuleKind kind;
    float min, max;
  } thresholds[] = {
      {ModuleKind::kGate, -80, -20},    {ModuleKind::kComp, -40, 0},     {ModuleKind::kLimiter, -30, 0},
      {ModuleKind::kDynamicEq, -84, 0}, {ModuleKind::kExpander, -96, 0},
  };
  for (const auto& t : thresholds) {
    const auto* p = find_module_param(module_descriptor(t.kind), "threshold");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->min_value(), t.min);
    EXPECT_EQ(p->max_value(), t.max);
  }

  EXPECT_EQ(module_kind_from_index(15), ModuleKind::kStereoImage);
  EXPECT_EQ(module_kind_from_index(16), std::nullopt);
}

}  // namespace
