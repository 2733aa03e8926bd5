// Keyboard paths through the menu scene, frame by frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvix-kit/tests/menu/menu_driver.hpp"

namespace orvix_kit::testing {
namespace {

// Each test is a script of keys with the status expected after each one, which run_keys plays on a
// new fixture with title One focused. A step starts from where the step before ended, so the order
// matters.
struct Step {
  const char* key;
  const char* expected;
};

void run_keys(const std::vector<Step>& steps) {
  KitFixture fx;
  MenuDriver d(fx);
  d.start_with_one_focused();
  for (const Step& s : steps) {
    const auto key = parse_menu_key(s.key);
    ASSERT_TRUE(key) << s.key;
    EXPECT_EQ(d.press(*key), s.expected) << "after " << s.key;
    // False when 60 frames passed and the scene still asked for a repaint.
    EXPECT_TRUE(d.last_settled) << "after " << s.key;
  }
  EXPECT_FALSE(d.frame().repaint_after_s);
}

TEST(MenuKeys, walk_items_and_move_along_the_bar) {
  // The second Left wraps from One to Two because Three is disabled.
  run_keys({{"Down", "open=One focus=Alpha"},
            {"End", "open=One focus=More"},
            {"Home", "open=One focus=Alpha"},
            {"Down", "open=One focus=Gamma"},
            {"Down", "open=One focus=More"},
            {"Right", "open=One>More focus=Inner 1"},
            {"Right", "open=Two focus=Delta"},
            {"Left", "open=One focus=Alpha"},
            {"Left", "open=Two focus=Delta"},
            {"Up", "open=Two focus=Epsilon"},
            {"Escape", "open=none focus=Two"}});
}

TEST(MenuKeys, ctrl_keys_do_nothing_and_escape_closes_one_level_at_a_time) {
  // Ctrl+Down must leave One closed, so the Up after it still starts from the title.
  run_keys({{"Ctrl+Down", "open=none focus=One"},
            {"Up", "open=One focus=More"},
            {"Right", "open=One>More focus=Inner 1"},
            {"Escape", "open=One focus=More"},
            {"Escape", "open=none focus=One"}});
}

}  // namespace
}  // namespace orvix_kit::testing
