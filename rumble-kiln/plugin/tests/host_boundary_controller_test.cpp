// The controller's parameter surface through the ABI.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "rumble-kiln/plugin/tests/host_fixture.hpp"

namespace host_test {
namespace {

// Widens byte by byte, which is correct for ASCII only. The data() of the result is
// null-terminated, as value_by_string needs to find the end.
std::u16string u16(const char* ascii) {
  std::u16string s;
  while (*ascii) s += static_cast<char16_t>(*ascii++);
  return s;
}

TEST(HostBoundaryController, parameter_infos_match_the_table) {
  Effect effect;
  wire::IController* c = effect.controller();
  ASSERT_EQ(c->parameter_count(), 196);
  // If the file cannot be opened, the loop never runs and the row count at the end fails, so
  // missing data cannot pass unnoticed.
  std::ifstream in(std::string(RK_TEST_DATA_DIR) + "/parameter_info.tsv");
  std::string line;
  std::getline(in, line);  // header
  int rows = 0;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    // An empty field between two tabs is kept, so a parameter without units still yields eight
    // fields. An empty last field would be lost, but the flags column always has to hold a number.
    std::string field;
    while (std::getline(ss, field, '\t')) f.push_back(field);
    ASSERT_EQ(f.size(), 8u) << line;
    wire::ParameterRecord info;
    // Filled with a non-zero pattern so that bytes the call leaves untouched show up, above all in
    // the tail of the title.
    std::memset(&info, 0xAB, sizeof info);
    const int id = std::stoi(f[0]);
    ASSERT_EQ(c->parameter_info(id, &info), wire::kOk);
    EXPECT_EQ(info.id, static_cast<std::uint32_t>(id));
    EXPECT_EQ(utf8_of(info.title, 128), f[1]) << id;
    EXPECT_EQ(utf8_of(info.short_title, 128), f[2]) << id;
    EXPECT_EQ(utf8_of(info.units, 128), f[3]) << id;
    EXPECT_EQ(info.step_count, std::stoi(f[4])) << id;
    EXPECT_NEAR(info.default_normalized, std::stod(f[5]), 1e-6) << id;
    EXPECT_EQ(info.unit_id, std::stoi(f[6])) << id;
    EXPECT_EQ(info.flags, std::stoi(f[7])) << id;
    // String fields are zero-filled past their text.
    const std::size_t len = std::char_traits<char16_t>::length(info.title);
    for (std::size_t i = len; i < 128; ++i) ASSERT_EQ(info.title[i], 0) << id;
    ++rows;
  }
  EXPECT_EQ(rows, 196);
  wire::ParameterRecord info{};
  EXPECT_EQ(c->parameter_info(196, &info), wire::kInvalidArg);
  EXPECT_EQ(c->parameter_info(-1, &info), wire::kInvalidArg);
  EXPECT_EQ(c->parameter_info(0, nullptr), wire::kInvalidArg);
}

TEST(HostBoundaryController, value_texts_both_ways) {
  Effect effect;
  wire::IController* c = effect.controller();
  struct ToText {
    std::uint32_t id;
    double value;
    const char* text;
  };
  // Parameter 56 runs from -24 to +12 dB, so 0.5 gives -24 + 18 = -6. A NaN reads as the bottom of
  // the range, and the switch still shows Off at 0.49.
  const ToText to_text[] = {
      {56, 0.5, "-6.0 dB"},     {56, 1.0, "+12.0 dB"},          {0, 1.0, "On"}, {0, 0.49, "Off"}, {57, 0.0, "Off"},
      {99, 0.4689992, "60 ms"}, {56, std::nan(""), "-24.0 dB"},
  };
  for (const ToText& t : to_text) {
    wire::Unit16 out[128];
    // The filler makes the check of out[127] meaningful: that zero must have been written by the
    // call.
    std::fill(std::begin(out), std::end(out), u'x');
    ASSERT_EQ(c->string_by_value(t.id, t.value, out), wire::kOk) << t.id;
    EXPECT_EQ(utf8_of(out, 128), t.text) << t.id;
    EXPECT_EQ(out[127], 0);
  }
  wire::Unit16 out[128];
  EXPECT_EQ(c->string_by_value(196, 0.5, out), wire::kInvalidArg);
  EXPECT_EQ(c->string_by_value(0, 0.5, nullptr), wire::kInvalidArg);

  struct FromText {
    std::uint32_t id;
    const char* text;
    wire::Result result;
    double value;
  };
  // A refused text must leave the caller's -1 in place. The switch takes "yes" without an error
  // but as off, while the gain accepts a missing unit and surrounding spaces.
  const FromText from_text[] = {
      {0, "ON", wire::kOk, 1.0},    {0, "yes", wire::kOk, 0.0},    {56, "-6 dB", wire::kOk, 0.5},
      {56, "dB", wire::kFalse, -1}, {1, "loud", wire::kFalse, -1}, {56, "  +12 ", wire::kOk, 1.0},
  };
  for (const FromText& t : from_text) {
    std::u16string text = u16(t.text);
    double value = -1.0;
    EXPECT_EQ(c->value_by_string(t.id, text.data(), &value), t.result) << t.text;
    EXPECT_NEAR(value, t.value, 1e-6) << t.text;
  }
  double value = -1.0;
  std::u16string long_text(200, u'1');
  EXPECT_EQ(c->value_by_string(56, long_text.data(), &value), wire::kInvalidArg);
  // A digit followed by 126 spaces: the longest text that fits into 128 units with its terminator.
  std::u16string max_text(127, u' ');
  max_text[0] = u'0';
  EXPECT_EQ(c->value_by_string(56, max_text.data(), &value), wire::kOk) << "127 units are allowed";
  std::u16string unpaired = u"1";
  // A high surrogate with no low one after it is not valid UTF-16, so the text is refused as an
  // argument and not as an unknown value.
  unpaired += static_cast<char16_t>(0xD800);
  EXPECT_EQ(c->value_by_string(56, unpaired.data(), &value), wire::kInvalidArg);
  EXPECT_EQ(c->value_by_string(56, nullptr, &value), wire::kInvalidArg);
  std::u16string one = u"1";
  EXPECT_EQ(c->value_by_string(56, one.data(), nullptr), wire::kInvalidArg);
  EXPECT_EQ(c->value_by_string(196, one.data(), &value), wire::kInvalidArg);
}

TEST(HostBoundaryController, plain_conversions_and_normalized_reads) {
  Effect effect;
  wire::IController* c = effect.controller();
  // Input above 1 is clamped, so 1.5 gives the top of the range and not 30.
  EXPECT_DOUBLE_EQ(c->to_plain(56, 1.5), 12.0);
  EXPECT_DOUBLE_EQ(c->to_plain(56, 0.5), -6.0);
  EXPECT_DOUBLE_EQ(c->to_normalized(56, -6.0), 0.5);
  EXPECT_DOUBLE_EQ(c->to_plain(0, 0.3), 0.3);
  // An unknown id is no error here: the value comes back unchanged, as it does for the switch
  // above.
  EXPECT_DOUBLE_EQ(c->to_plain(500, 0.3), 0.3);
  EXPECT_NEAR(c->to_plain(99, 0.4689992), 60.0, 1e-4);
  EXPECT_EQ(c->get_normalized(196), 0.0);
  // The default is 0 dB: (0 + 24) / 36 = 0.6667.
  EXPECT_NEAR(c->get_normalized(56), 0.6666667, 1e-6);
  ASSERT_EQ(c->set_normalized(56, 0.25), wire::kOk);
  EXPECT_EQ(c->get_normalized(56), 0.25);
  // A switch stores the snapped state, so 0.2 reads back as 0, whereas the continuous parameter
  // above returns its 0.25 exactly.
  ASSERT_EQ(c->set_normalized(4, 0.2), wire::kOk);  // comp Enabled switches at 0.5
  EXPECT_EQ(c->get_normalized(4), 0.0);
}

}  // namespace
}  // namespace host_test
