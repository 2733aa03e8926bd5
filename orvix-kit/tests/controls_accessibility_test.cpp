/*
 * Draws six kinds of field and row widget in one frame, then compares the accessibility records
 * they leave with a table. Records are matched by position, so the draw order and the table order
 * have to change together. The segments are drawn last and are looked up by label, after the fixed
 * part of the list. A final pass over all the records checks that the secret text is in none of
 * their labels.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "kit_fixture.hpp"
#include "orvix-kit/components/progress_bar.hpp"
#include "orvix-kit/components/rows_and_cards.hpp"
#include "orvix-kit/components/search_field.hpp"
#include "orvix-kit/components/segmented_control.hpp"
#include "orvix-kit/components/select.hpp"
#include "orvix-kit/components/text_field.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;

TEST(ControlsAccessibility, records_per_widget) {
  KitFixture kit;
  theme::install_global_theme(theme::theme_palette_dark(), kit.ctx);
  kit.accessibility = true;
  std::string query = "fuzz";
  std::string secret = "hunter2";
  // Index 1 selects "Crunch", and the combo box record is expected to carry that option's label.
  std::optional<std::size_t> amp = 1;
  const std::vector<SelectOption> amps{{.label = "Clean"}, {.label = "Crunch"}};
  const std::vector<Segment> segs{{.label = "Pre"}, {.label = "Post", .enabled = false}};
  std::size_t seg = 0;
  kit.frame([&](Region& root) {
    float y = 0;
    // Stacks the regions 60 points apart, each under its own salt. The captured y moves on with
    // each call, so the order of calls sets both position and record order.
    const auto next = [&](const char* salt) {
      Region r = root.child(salt, {{0, y}, {400, y + 60}});
      y += 60;
      return r;
    };
    Region a = next("select");
    select_show(KitSelect{.id_salt = 1}, a, amp, amps);
    Region b = next("search");
    // The query is not empty, so the field also offers its clear button. That is why one search
    // field accounts for two rows of the table.
    search_field_show(
        SearchField{.id_salt = 2, .query = &query, .placeholder = "Search", .clear_label = "Clear search"}, b);
    Region c = next("secret");
    secret_field_show(
        TextField{.id_salt = 3, .text = &secret, .placeholder = "Key", .accessible_label = "API key", .secret = true},
        c);
    Region d = next("progress");
    progress_bar_show(ProgressBar{.label = "Download", .id_salt = 4, .fraction = 0.25f}, d);
    Region e = next("row");
    list_row_show(e, {.label = "Sample rate", .value = "48 kHz"});
    Region f = next("segments");
    segmented_control_show(SegmentedControl{.id_salt = 5}, f, seg, segs);
  });
  // An empty optional means that the record has no such state, which differs from false or zero.
  // Progress is reported in percent: a fraction of 0.25 becomes 25.0.
  struct Row {
    runtime::A11yRole role;
    const char* label;
    bool enabled;
    std::optional<bool> selected;
    std::optional<double> value;
  } want[] = {
      {runtime::A11yRole::combo_box, "Crunch", true, std::nullopt, std::nullopt},
      {runtime::A11yRole::text_field, "Search", true, std::nullopt, std::nullopt},
      {runtime::A11yRole::button, "Clear search", true, std::nullopt, std::nullopt},
      {runtime::A11yRole::text_field, "API key", true, std::nullopt, std::nullopt},
      {runtime::A11yRole::button, "Show secret", true, std::nullopt, std::nullopt},
      {runtime::A11yRole::progress_indicator, "Download", true, std::nullopt, 25.0},
      {runtime::A11yRole::label, "Sample rate", true, std::nullopt, std::nullopt},
  };
  const auto& nodes = kit.ctx.accessibility_nodes();
  // A lower bound is enough here because the segment records follow the table. It has to be an
  // assertion that stops the test, since the loop below indexes nodes by table position.
  ASSERT_GE(nodes.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(want[i].label);
    EXPECT_EQ(nodes[i].role, want[i].role);
    EXPECT_EQ(nodes[i].label, want[i].label);
    EXPECT_EQ(nodes[i].enabled, want[i].enabled);
    EXPECT_EQ(nodes[i].selected, want[i].selected);
    EXPECT_EQ(nodes[i].value, want[i].value);
  }
  // The segments: one record per segment, the chosen one selected, the
  // disabled one disabled; no record carries the secret.
  bool post_disabled = false;
  // Starts just past the table. The flag begins false, so a missing "Post" record fails the test
  // as surely as an enabled one.
  for (std::size_t i = std::size(want); i < nodes.size(); ++i) {
    if (nodes[i].label == "Post") post_disabled = !nodes[i].enabled;
    if (nodes[i].label == "Pre") {
      EXPECT_EQ(nodes[i].selected, true);
    }
  }
  EXPECT_TRUE(post_disabled);
  for (const runtime::A11yNode& n : nodes) EXPECT_EQ(n.label.find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace orvix_kit::testing
