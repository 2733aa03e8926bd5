// The text form of a frame's accessibility records, which window tests read
// from a running program: every record comes back as written, and a file
// caught half written gives only its whole lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvix-kit/runtime/a11y_text.hpp"

namespace orvix_kit::testing {
namespace {

using runtime::A11yList;
using runtime::A11yNode;
using runtime::A11yRole;

// Five records chosen for their edges: the largest 64-bit id, non-ASCII and empty labels, negative
// coordinates, a visible part smaller than the rectangle or empty, and selected and value both set
// and unset. The fractions, such as 90.25 and 0.125, are exact in binary, so they can be compared
// for equality. The torn-text test counts on there being exactly five.
A11yList sample() {
  A11yList list;
  list.frame = 4711;
  list.nodes = {
      {0xffffffffffffffffull,
       A11yRole::button,
       "Settings\u2026",
       true,
       std::nullopt,
       std::nullopt,
       {{12.5f, 20.0f}, {90.25f, 44.0f}},
       {{12.5f, 20.0f}, {90.25f, 30.0f}}},
      {1, A11yRole::radio_button, "Light", true, true, std::nullopt, {{-3.0f, 0.0f}, {0.0f, 1.0f}}, {}},
      {2,
       A11yRole::slider,
       "Level",
       false,
       false,
       -24.5,
       {{900.0f, 110.0f}, {1170.0f, 130.0f}},
       {{900.0f, 110.0f}, {1170.0f, 130.0f}}},
      {3,
       A11yRole::selectable_label,
       "\u7e41\u9ad4\u4e2d\u6587",
       true,
       false,
       0.125,
       {{1.0f, 2.0f}, {3.0f, 4.0f}},
       {{1.0f, 4.0f}, {3.0f, 4.0f}}},
      {4, A11yRole::link, "", true, std::nullopt, std::nullopt, {}, {}},
  };
  return list;
}

// Compares field by field, so a failure names the field that differs; a field added to A11yNode
// needs a line here to be covered.
void expect_same(const A11yNode& a, const A11yNode& b) {
  EXPECT_EQ(a.id, b.id);
  EXPECT_EQ(a.role, b.role);
  EXPECT_EQ(a.label, b.label);
  EXPECT_EQ(a.enabled, b.enabled);
  EXPECT_EQ(a.selected, b.selected);
  EXPECT_EQ(a.value, b.value);
  EXPECT_EQ(a.rect, b.rect);
  EXPECT_EQ(a.visible, b.visible);
}

TEST(A11yText, every_role_state_and_rectangle_comes_back_as_written) {
  const A11yList list = sample();
  const std::optional<A11yList> back = runtime::a11y_list_parse(runtime::a11y_list_text(list));
  // Stops the test here on a failed parse, since the lines below dereference the optional.
  ASSERT_TRUE(back);
  EXPECT_EQ(back->frame, 4711u);
  ASSERT_EQ(back->nodes.size(), list.nodes.size());
  for (std::size_t i = 0; i < list.nodes.size(); ++i) expect_same(back->nodes[i], list.nodes[i]);

  // Casts table indices to roles, so role values must count up from 0 alongside the names. This
  // covers roles that the sample does not use.
  for (std::size_t r = 0; r < std::size(runtime::kA11yRoleNames); ++r) {
    const auto role = static_cast<A11yRole>(r);
    EXPECT_EQ(runtime::a11y_role_from_name(runtime::a11y_role_name(role)), role);
  }
}

// Each tab, line feed and carriage return in a label is expected back as one space, so this round
// trip is lossy by design. The second record shows that the label's line break did not split the
// first record or swallow the next.
TEST(A11yText, tabs_and_line_breaks_in_a_label_keep_the_records_apart) {
  A11yList list;
  list.nodes = {{7, A11yRole::label, "one\ttwo\nthree\rfour", true, std::nullopt, std::nullopt, {}, {}},
                {8, A11yRole::button, "after", true, std::nullopt, std::nullopt, {}, {}}};
  const std::optional<A11yList> back = runtime::a11y_list_parse(runtime::a11y_list_text(list));
  ASSERT_TRUE(back);
  ASSERT_EQ(back->nodes.size(), 2u);
  EXPECT_EQ(back->nodes[0].label, "one two three four");
  EXPECT_EQ(back->nodes[1].label, "after");
}

TEST(A11yText, a_torn_or_foreign_text_gives_its_whole_records_or_nothing) {
  const std::string text = runtime::a11y_list_text(sample());
  // Cut inside the last record: the four before it stay.
  const std::optional<A11yList> torn = runtime::a11y_list_parse(text.substr(0, text.size() - 3));
  ASSERT_TRUE(torn);
  EXPECT_EQ(torn->nodes.size(), 4u);
  // In turn: no text, the keyword without a number, a number that is not one, the wrong letter
  // case, and another format. Each must give no list at all, unlike a valid first line without
  // records, which gives an empty one.
  for (const std::string foreign : {"", "frame", "frame x\n", "Frame 1\n", "{\"frame\": 1}\n"}) {
    EXPECT_FALSE(runtime::a11y_list_parse(foreign)) << foreign;
  }
  // A first line alone is a frame without records.
  const std::optional<A11yList> empty = runtime::a11y_list_parse("frame 3\n");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->frame, 3u);
  EXPECT_TRUE(empty->nodes.empty());
}

}  // namespace
}  // namespace orvix_kit::testing
