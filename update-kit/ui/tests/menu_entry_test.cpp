#include <gtest/gtest.h>

#include "orvix-kit/runtime/language_memory.hpp"
#include "update-kit/ui/menu_entry.hpp"
#include "update-kit/ui/tests/ui_fixture.hpp"
#include "update-kit/ui/texts.hpp"

namespace update_kit::test {
namespace {

using namespace update_kit::ui;

struct MenuHarness {
  UiFixture kit;
  bool clicked = false;
  rt::KitContext::BuildFn build = [this](rt::Region& root) {
    rt::Region menu = root.child("help-menu", rt::Rect{{200.0f, 40.0f}, {432.0f, 300.0f}});
    clicked = software_update_menu_item(menu);
  };
};

TEST(SoftwareUpdateEntry, draws_nothing_without_an_updater) {
  MenuHarness h;
  h.kit.frame(h.build);
  EXPECT_TRUE(h.kit.ctx.accessibility_nodes().empty());
  h.kit.click({300.0f, 52.0f}, h.build);
  EXPECT_FALSE(h.clicked);
  EXPECT_EQ(updater_shared_find(h.kit.ctx), nullptr);
}

TEST(SoftwareUpdateEntry, shows_61_while_an_update_waits_for_the_user_and_93_otherwise) {
  const Download d{"0.1.6", "rumble-kiln-0.1.6-linux-x64.AppImage", 1, std::string(64, 'a'), "", "", "", ""};
  const std::vector<std::pair<UpdateState, std::uint8_t>> cases = {
      {state::Idle{}, 93},       {state::Checking{}, 93}, {state::UpToDate{}, 93},
      {state::Available{d}, 61}, {state::Downloading{0, 1}, 93},
      {state::Downloaded{d, "/c/f", std::nullopt}, 61},   {state::Downloaded{d, "/c/f", "error"}, 61},
      {state::Installing{}, 93}, {state::Done{}, 93},     {state::Failed{"x"}, 93},
      {state::Incomplete{}, 93},
  };
  for (const auto& [s, icon] : cases) EXPECT_EQ(software_update_menu_icon(s), icon) << s.index();
}

TEST(SoftwareUpdateEntry, a_click_opens_the_dialog_and_keeps_it_open_in_the_active_language) {
  MenuHarness h;
  auto shared = std::make_shared<UpdaterShared>();
  updater_shared_register(h.kit.ctx, shared);
  rt::KitLanguageMemory language(h.kit.ctx);
  orvix_kit::i18n::active_language_set(language, orvix_kit::i18n::CatalogLanguage::kKo);
  h.kit.frame(h.build);
  ASSERT_NE(h.kit.node(rt::A11yRole::button, "소프트웨어 업데이트"), nullptr);
  EXPECT_FALSE(h.clicked);
  EXPECT_FALSE(shared->dialog_open);
  for (int i = 0; i < 2; ++i) {
    h.kit.click_node(rt::A11yRole::button, "소프트웨어 업데이트", h.build);
    EXPECT_TRUE(h.clicked);
    EXPECT_TRUE(shared->dialog_open);
  }
}

}  // namespace
}  // namespace update_kit::test
