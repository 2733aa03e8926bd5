// The static descriptor table against its transcription, against each node
// kind's role listing, and against its own invariants.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fx-core/graph/descriptors.hpp"
#include "fx-core/graph/node_kinds.hpp"

namespace fx_core::graph {
namespace {

// Compares the static descriptor table with two tab-separated data files and with counts and rows
// written out below. The table is one array cut into a slice per node code, so the tests check
// where a row sits as well as what it holds. Data files are read into cells of text, converted by
// number and integer, and matched against the slice that rows_of returns for a code. Blank lines
// and lines starting with # are dropped, so a row's position counts data rows only, and the
// transcription must list them in table order.
std::vector<std::vector<std::string>> read_tsv(const std::string& file) {
  std::ifstream in(std::string(RK_TEST_DATA_DIR) + "/" + file);
  // A fatal assertion cannot be used in a function that returns a value, so a file that fails to
  // open is recorded here and yields no rows. Both callers then fail on their own counts.
  EXPECT_TRUE(in.good()) << file;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::size_t start = 0;
    // The text after the last tab is pushed too, so n tabs give n + 1 cells and empty cells are
    // kept: a row with an empty unit still has all its columns, and the later ones do not shift.
    for (;;) {
      const auto tab = line.find('\t', start);
      cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    rows.push_back(std::move(cells));
  }
  return rows;
}

double number(const std::string& text) {
  // from_chars leaves v alone when it fails, so a bad cell stays NaN. NaN equals nothing, so the
  // comparison with the table fails as well.
  double v = std::nan("");
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars succeeds as soon as it has read a number and stops at the first character it cannot
  // use. Without the pointer check, "12ms" would pass as 12.
  EXPECT_TRUE(r.ec == std::errc{} && r.ptr == text.data() + text.size()) << text;
  return v;
}

int integer(const std::string& text) { return static_cast<int>(number(text)); }

std::span<const GraphParamDescriptor> rows_of(int code, std::uint8_t flag = 0) {
  return static_param_descriptors(GraphNodeKind::of(NodeCode{static_cast<std::uint8_t>(code)}, flag));
}

TEST(GraphDescriptorTable, every_field_of_every_row_matches_the_transcription) {
  const auto expected = read_tsv("graph_param_descriptors.tsv");
  const auto table = graph_param_descriptor_table();
  // Fatal, because the loop uses the same index for the file and the table.
  ASSERT_EQ(expected.size(), kGraphParamDescriptorCount);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& e = expected[i];
    ASSERT_EQ(e.size(), 10u) << "data row " << i;
    const auto& d = table[i];
    const int code = integer(e[0]);
    const std::size_t index = static_cast<std::size_t>(integer(e[1]));
    SCOPED_TRACE("row " + std::to_string(i) + " code " + e[0] + " " + e[2]);
    const auto slice = rows_of(code);
    ASSERT_LT(index, slice.size());
    // Addresses are compared, not contents, so a row with the right values in another code's slice
    // still fails. This ties the order of the file, the table and the slices together.
    EXPECT_EQ(&slice[index], &d) << "row sits in its code's slice at its index";
    EXPECT_EQ(d.name, e[2]);
    EXPECT_EQ(d.unit, e[3]);
    // The numbers are compared exactly. from_chars gives the double nearest to the decimal text,
    // so even a table value that is one bit away fails.
    EXPECT_EQ(d.min, number(e[4]));
    EXPECT_EQ(d.max, number(e[5]));
    EXPECT_EQ(d.default_value, number(e[6]));
    EXPECT_EQ(d.smoothing_ms, number(e[7]));
    EXPECT_EQ(d.id, integer(e[8]));
    EXPECT_EQ(d.stepped, integer(e[9]));
  }
}

TEST(GraphDescriptorTable, names_and_ids_follow_each_kinds_role_listing) {
  const auto roles = read_tsv("graph_param_roles.tsv");
  std::set<int> codes;
  for (const auto& r : roles) {
    ASSERT_EQ(r.size(), 4u);
    const int code = integer(r[0]);
    codes.insert(code);
    const auto slice = rows_of(code);
    const auto index = static_cast<std::size_t>(integer(r[1]));
    ASSERT_LT(index, slice.size()) << "code " << code;
    EXPECT_EQ(slice[index].name, r[2]) << "code " << code << " index " << index;
    EXPECT_EQ(slice[index].id, integer(r[3])) << "code " << code << " index " << index;
  }
  EXPECT_EQ(codes.size(), 34u) << "every code but the input is listed";
  for (int code : codes) {
    std::size_t listed = 0;
    for (const auto& r : roles) listed += integer(r[0]) == code ? 1 : 0;
    // The first loop shows that each listed role is in the table; this count works the other way
    // and catches a table row that the listing lacks. Three listed roles against a slice of four
    // rows fail here.
    EXPECT_EQ(rows_of(code).size(), listed) << "code " << code;
  }
}

TEST(GraphDescriptorTable, slices_are_contiguous_in_code_order) {
  const auto slices = graph_param_slices();
  std::size_t next = 0;
  std::uint8_t expected_code = 1;
  for (const auto& s : slices) {
    EXPECT_EQ(code_value(s.code), expected_code);
    // Each slice has to start where the one before ended, which rules out gaps and overlaps. Codes
    // 1, 3 and 4 have 2, 3 and 10 rows, so they start at 0, 2 and 5, and the next slice starts at
    // 15.
    EXPECT_EQ(s.first, next);
    next += s.count;
    // Code 2 has no entry of its own in the slice list, although rows_of returns one row for it,
    // so the sequence runs 1, 3, 4 and onwards.
    expected_code = expected_code == 1 ? 3 : expected_code + 1;
  }
  // Without these two closing checks, a list that ended early would pass the loop.
  EXPECT_EQ(next, kGraphParamDescriptorCount);
  EXPECT_EQ(expected_code, kLastNodeCode + 1);
}

TEST(GraphDescriptorTable, row_counts_per_node_type_and_studio_kind) {
  // Codes 0..11: the plain node types.
  const int plain_counts[] = {0, 2, 1, 3, 10, 9, 8, 9, 16, 2, 7, 4};
  for (int code = 0; code < 12; ++code) EXPECT_EQ(rows_of(code).size(), plain_counts[code]) << "code " << code;
  // Studio kinds 0..21 by kind number.
  const int studio_counts[] = {15, 38, 13, 18, 13, 8, 7, 8, 15, 8, 21, 11, 15, 17, 17, 18, 8, 13, 32, 16, 18, 16};
  std::set<int> kinds_seen;
  for (int code = kFirstStudioCode; code <= kLastNodeCode; ++code) {
    const auto kind = studio_kind_for_code(NodeCode{static_cast<std::uint8_t>(code)});
    const auto k = static_cast<int>(kind);
    // Fatal, because k indexes studio_counts on the next lines. The counts are kept by kind rather
    // than by code, since two codes can share a kind, as tremolo and auto-pan do.
    ASSERT_LT(k, kStudioKindCount) << "code " << code;
    kinds_seen.insert(k);
    EXPECT_EQ(rows_of(code).size(), studio_counts[k]) << "code " << code << " kind " << k;
  }
  // The set drops repeats, so this shows that each studio kind is reached by at least one code.
  EXPECT_EQ(kinds_seen.size(), kStudioKindCount);
  std::size_t total = 0;
  // Code 2 is left out because it has no slice entry; adding its one row would make the sum one
  // larger than the table.
  for (int code = 0; code <= kLastNodeCode; ++code) total += code == 2 ? 0 : rows_of(code).size();
  EXPECT_EQ(total, kGraphParamDescriptorCount);
}

TEST(GraphDescriptorTable, every_row_is_self_consistent) {
  // The units form a closed list compared as text, so "oct" and "octaves" are separate entries. A
  // table row with a new unit needs an entry here.
  const std::set<std::string_view> units = {"linear", "Hz",      "dB",     "dBFS",   "dBTP",    "Q",       "ms",
                                            "s",      "boolean", "ratio",  "voices", "°",       "degrees", "beats",
                                            "band",   "mode",    "m",      "count",  "octaves", "oct",     "semitones",
                                            "cent",   "×",       "choice", "index",  ""};
  for (const auto& s : graph_param_slices()) {
    const auto rows = graph_param_descriptor_table().subspan(s.first, s.count);
    // A fresh set for each slice, because ids may repeat between codes: id 48 is "Listen to
    // sidechain" under both code 8 and code 22.
    std::set<ParamId> ids;
    for (const auto& d : rows) {
      SCOPED_TRACE("code " + std::to_string(code_value(s.code)) + " " + std::string(d.name));
      EXPECT_TRUE(ids.insert(d.id).second) << "id unique within its slice";
      EXPECT_LE(d.id, kMaxParamIdInUse);
      // Equality is allowed at both ends, so a default may sit on a limit. A NaN in any of the
      // three fields fails too, since comparisons with it are false.
      EXPECT_LE(d.min, d.default_value);
      EXPECT_LE(d.default_value, d.max);
      EXPECT_TRUE(std::isfinite(d.smoothing_ms) && d.smoothing_ms >= 0.0);
      EXPECT_TRUE(units.contains(d.unit)) << d.unit;
      EXPECT_LE(d.stepped, 1);
      if (d.stepped != 0) {
        // Only a whole number equals its own rounding, so a stepped parameter with a default of
        // 0.5 fails: it rounds to 1.
        EXPECT_EQ(d.default_value, std::round(d.default_value));
        EXPECT_EQ(d.min, std::round(d.min));
        EXPECT_EQ(d.max, std::round(d.max));
      }
    }
  }
}

// A few rows per kind, read independently from each effect's own parameter
// table, so that a row filed under the wrong kind or with a slipped column
// fails.
TEST(GraphDescriptorTable, sample_rows_agree_with_each_effects_own_table) {
  struct Row {
    int code;
    std::size_t index;
    std::string_view name, unit;
    double min, max, def, smoothing;
    int id;
    int stepped;
  };
  // Index and id are separate numbers: under code 28, index 37 carries id 149. Rows from deep
  // inside a slice therefore show a shift that index 0 alone could hide.
  const Row rows[] = {
      {1, 1, "Stereo balance", "linear", -1, 1, 0, 10, 1, 0},
      {2, 0, "Level", "linear", 0, 4, 1, 10, 0, 0},
      {3, 2, "Q", "Q", 0.1, 24, 0.707, 5, 4, 0},
      {4, 1, "Feedback", "linear", 0, 0.98, 0.35, 15, 6, 0},
      {4, 5, "Ping pong", "boolean", 0, 1, 0, 0, 10, 1},
      {4, 6, "L/R offset", "ms", -100, 100, 0, 0, 61, 0},
      {5, 0, "Feedback decay", "linear", 0, 0.999, 0.8, 10, 11, 0},
      {6, 1, "Bass mono cutoff", "Hz", 0, 600, 0, 14, 210, 0},
      {6, 6, "Image monitor", "", 0, 2, 0, 0, 215, 1},
      {7, 7, "Sample ceiling", "linear", 0.01, 1, 0.95, 0, 22, 0},
      {8, 6, "Parallel dry/wet", "linear", 0, 1, 1, 10, 7, 0},
      {8, 15, "Listen to sidechain", "boolean", 0, 1, 0, 0, 48, 1},
      {9, 0, "Drive", "dB", -24, 60, 0, 0, 24, 0},
      {10, 0, "Voices", "voices", 1, 4, 3, 0, 28, 1},
      {11, 2, "Feedback", "linear", -0.95, 0.95, 0.5, 0, 6, 0},
      {12, 5, "Feedback high cut", "Hz", 200, 172800, 6500, 15, 35, 0},
      {12, 14, "Right time in beats (0 = ms)", "beats", 0, 4, 0, 0, 59, 0},
      {13, 2, "Decay time (RT60)", "s", 0.15, 20, 2.1, 45, 40, 0},
      {14, 0, "Sibilance frequency", "Hz", 650, 172800, 7000, 18, 2, 0},
      {15, 2, "Fast detector time", "ms", 0.15, 15, 1.8, 15, 18, 0},
      {16, 4, "Right modulation phase", "°", 0, 180, 0, 20, 37, 0},
      {17, 4, "Stereo balance", "linear", -1, 1, 0, 10, 1, 0},
      {18, 6, "Invert wet signal", "boolean", 0, 1, 0, 15, 54, 1},
      {19, 4, "Wet high cut", "Hz", 1000, 172800, 18000, 20, 35, 0},
      {20, 12, "Wet gain", "dB", -18, 12, 0, 0, 3, 0},
      {21, 1, "True-peak ceiling", "dBTP", -24, 0, -1, 0, 69, 0},
      {22, 0, "Frequency", "Hz", 20, 20000, 2800, 12, 2, 0},
      {22, 12, "Listen to sidechain", "boolean", 0, 1, 0, 5, 48, 1},
      {23, 4, "Solo band", "band", 0, 3, 0, 0, 74, 1},
      {23, 31, "High RMS time", "ms", 0.5, 100, 6, 12, 101, 0},
      {24, 5, "Attack time", "ms", 0, 120, 0.8, 12, 18, 0},
      {24, 6, "Hold", "ms", 0, 1000, 25, 0, 64, 0},
      {25, 0, "Rotor speed", "mode", 0, 2, 0, 0, 103, 1},
      {25, 13, "Mic distance", "m", 0.28, 2.4, 0.62, 38, 114, 0},
      {26, 4, "Stages", "count", 0, 3, 1, 0, 117, 1},
      {26, 6, "Sine–triangle", "linear", 0, 1, 0.18, 22, 52, 0},
      {27, 7, "Tail width", "linear", 0, 2, 1.18, 22, 14, 0},
      {28, 4, "Feedback tap", "count", 0, 7, 2, 0, 124, 1},
      {28, 37, "H pan", "linear", -1, 1, 0.35, 18, 149, 0},
      {29, 12, "Mid drive curve", "choice", 0, 2, 1, 0, 157, 1},
      {30, 1, "Detection high", "Hz", 300, 12500, 5800, 24, 167, 0},
      {31, 10, "Lock confidence", "linear", 0.6, 0.98, 0.88, 14, 181, 0},
      {32, 2, "Voice A detune", "cent", -50, 50, -9, 16, 186, 0},
      {33, 4, "Timing division", "index", 0, 7, 0, 0, 199, 1},
      {33, 8, "Band phase", "°", 0, 360, 180, 18, 201, 0},
      {34, 1, "Sweep span", "oct", 0, 5, 3.75, 14, 205, 0},
      {34, 4, "Filter morph", "linear", -1, 1, -0.3, 12, 206, 0},
  };
  for (const auto& r : rows) {
    const auto slice = rows_of(r.code);
    // Fatal, so that the element access below stays inside the slice; the rows after a failing one
    // are then not checked.
    ASSERT_LT(r.index, slice.size()) << "code " << r.code;
    const auto& d = slice[r.index];
    SCOPED_TRACE("code " + std::to_string(r.code) + " " + std::string(r.name));
    EXPECT_EQ(d.name, r.name);
    EXPECT_EQ(d.unit, r.unit);
    EXPECT_EQ(d.min, r.min);
    EXPECT_EQ(d.max, r.max);
    // Exact again: the Q default has to be the double written as 0.707, and 1 / sqrt(2), about
    // 0.70711, would fail.
    EXPECT_EQ(d.default_value, r.def);
    EXPECT_EQ(d.smoothing_ms, r.smoothing);
    EXPECT_EQ(d.id, r.id);
    EXPECT_EQ(d.stepped, r.stepped);
  }
}

}  // namespace
}  // namespace fx_core::graph
