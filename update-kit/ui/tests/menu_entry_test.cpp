#include <gtest/gtest.h>

#include "orvix-kit/menu/menu_button.hpp"
#include "orvix-kit/menu/navigation.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "update-kit/ui/menu_entry.hpp"
#include "update-kit/ui/tests/ui_fixture.hpp"
#include "update-kit/ui/texts.hpp"

namespace update_kit::test {
namespace {

using namespace update_kit::ui;

// A menu bar with one Help menu that holds the entry.
struct MenuHarness {
  UiFixture kit;
  bool clicked = false;
  rt::KitId help_menu = rt::kNoId;
  rt::KitContext::BuildFn build = [this](rt::Region& root) {
    namespace om = orvix_kit::menu;
    clicked = false;
    rt::Region bar = root.child("bar", rt::Rect{{16.0f, 12.0f}, {400.0f, 40.0f}});
    om::menu_bar_keyboard_navigation(bar, [&](rt::Region& titles) {
      const auto r = om::menu_button_show(titles, "Help", [&](rt::Region& popup, const om::MenuIds& ids) {
        om::menu_navigation_scope(popup, ids, [&](rt::Region& rows) { clicked = software_update_menu_item(rows); });
      });
      help_menu = rt::kit_id(r.response.id, om::kPopupSalt);
    });
  };
  bool menu_open() const { return orvix_kit::menu::menu_popup_is_open(kit.ctx, help_menu); }
  void open_menu() {
    kit.frame(build);
    kit.click_node(rt::A11yRole::button, "Help", build);
    kit.frame(build);
  }
};

TEST(SoftwareUpdateEntry, draws_nothing_without_an_updater) {
  MenuHarness h;
  h.open_menu();
  ASSERT_TRUE(h.menu_open());
  EXPECT_EQ(h.kit.labels(rt::A11yRole::button), std::vector<std::string>{"Help"});
  EXPECT_FALSE(h.clicked);
  EXPECT_EQ(updater_shared_find(h.kit.ctx), nullptr);
}

TEST(SoftwareUpdateEntry, shows_61_while_an_update_waits_for_the_user_and_93_otherwise) {
  const Download d{"0.1.6", "rumble-kiln-0.1.6-linux-x64.AppImage", 1, std::string(64, 'a'), "", "", "", ""};
  const std::vector<std::pair<UpdateState, std::uint8_t>> cases = {
      {state::Idle{}, 93},
      {state::Checking{}, 93},
      {state::UpToDate{}, 93},
      {state::Available{d}, 61},
      {state::Downloading{0, 1}, 93},
      {state::Downloaded{d, "/c/f", std::nullopt}, 61},
      {state::Downloaded{d, "/c/f", "error"}, 61},
      {state::Installing{}, 93},
      {state::Done{}, 93},
      {state::Failed{"x"}, 93},
      {state::Incomplete{}, 93},
  };
  for (const auto& [s, icon] : cases) EXPECT_EQ(software_update_menu_icon(s), icon) << s.index();
}

TEST(SoftwareUpdateEntry, a_click_opens_the_dialog_keeps_it_open_and_closes_the_menu) {
  MenuHarness h;
  auto shared = std::make_shared<UpdaterShared>();
  updater_shared_register(h.kit.ctx, shared);
  rt::KitLanguageMemory language(h.kit.ctx);
  orvix_kit::i18n::active_language_set(language, orvix_kit::i18n::CatalogLanguage::kKo);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    h.open_menu();
    ASSERT_TRUE(h.menu_open());
    ASSERT_NE(h.kit.node(rt::A11yRole::button, "소프트웨어 업데이트"), nullptr);
    EXPECT_EQ(shared->dialog_open, round == 1);
    h.kit.click_node(rt::A11yRole::button, "소프트웨어 업데이트", h.build);
    EXPECT_TRUE(h.clicked);
    EXPECT_TRUE(shared->dialog_open);
    h.kit.frame(h.build);
    EXPECT_FALSE(h.menu_open());
  }
}

}  // namespace
}  // namespace update_kit::test
