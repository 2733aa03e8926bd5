#include "rumble-kiln/views/dialogs/about_dialog.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rumble-kiln/tests/dialogs/dialog_run.hpp"

namespace rumble_kiln::views::dialogs {
namespace {

namespace rt = orvix_kit::runtime;
using orvix_kit::i18n::CatalogLanguage;
namespace action = application::action;

TEST(AboutSheetSpec, TheProductFactsTheFolderRowAndThePlatformLine) {
  const auto standalone = about_sheet_spec(CatalogLanguage::kEn, "", false);
  EXPECT_FALSE(standalone.info.folder.has_value());
  EXPECT_EQ(standalone.platform_line, "Standalone + VST3");
  EXPECT_EQ(standalone.info.description, "16 reorderable effects.");
  EXPECT_EQ(standalone.info.summary, "Split-band bass effects rack");
  EXPECT_EQ(standalone.info.product_name, "Rumble Kiln");
  EXPECT_EQ(standalone.info.version, "0.1.5");
  EXPECT_EQ(standalone.product_key, "rumble-kiln");
  EXPECT_EQ(standalone.badge_icon, 102);
  EXPECT_EQ(standalone.width, 424.0f);
  EXPECT_EQ(standalone.options, 0);
  EXPECT_NE(standalone.id, rt::kNoId);
  EXPECT_TRUE(standalone.info.build_details.empty());

  const auto embedded = about_sheet_spec(CatalogLanguage::kEn, "/home/b/presets", true);
  EXPECT_EQ(embedded.platform_line, "VST3 / AU");
  ASSERT_TRUE(embedded.info.folder.has_value());
  EXPECT_EQ(embedded.info.folder->first, "Preset folder");
  EXPECT_EQ(embedded.info.folder->second, "/home/b/presets");

  const auto german = about_sheet_spec(CatalogLanguage::kDe, "x", false);
  EXPECT_EQ(german.info.description, "16 umsortierbare Effekte.");
  EXPECT_EQ(german.info.folder->first, "Preset-Ordner");
}

TEST(AboutSheetCodes, OnlyACloseClosesAndTheFolderRequestOpensTheFolder) {
  struct Case {
    std::uint8_t code;
    std::vector<application::Action> expected;
  };
  const std::vector<Case> cases = {{0, {}}, {1, {action::SetAboutOpen{false}}}, {2, {}},
                                   {3, {}}, {4, {action::OpenPresetsFolder{}}}, {5, {}}};
  for (const Case& c : cases) {
    application::ActionQueue q;
    queue_about_answer(c.code, q);
    ASSERT_EQ(q.size(), c.expected.size()) << int(c.code);
    for (std::size_t i = 0; i < q.size(); ++i) EXPECT_TRUE(application::actions_equal(q[i], c.expected[i]));
  }
}

TEST(AboutVersionRow, TheLabelWithTheLanguageUnsetAndInGerman) {
  EXPECT_EQ(about_version_label(CatalogLanguage::kEn), "Version 0.1.5");
  EXPECT_EQ(about_version_label(CatalogLanguage::kDe), "Version 0.1.5");
}

// The about dialog of the standalone program, open, with a folder.
struct AboutRun : dialog_test::DialogRun {
  bool open = true;
  std::string folder = "/home/b/presets";
  AboutRun()
      : DialogRun([this](rt::Region& root) { draw_about_dialog(root, open, folder, false, h.actions); },
                  CatalogLanguage::kEn, 0) {
    run({}, 30);
    h.actions.clear();
  }
};

TEST(AboutDialog, TheFolderRequestLeavesItOpenAndEscapeClosesIt) {
  AboutRun about;
  EXPECT_TRUE(about.h.actions.empty());
  ASSERT_TRUE(about.click("Open Folder"));
  EXPECT_TRUE(about.h.has_action(action::OpenPresetsFolder{}));
  EXPECT_FALSE(about.h.has_action(action::SetAboutOpen{false}));

  about.key(rt::Key::Escape);
  EXPECT_TRUE(about.h.has_action(action::SetAboutOpen{false}));
  EXPECT_FALSE(about.h.has_action(action::OpenPresetsFolder{}));
}

TEST(AboutDialog, WithoutAFolderThereIsNoFolderRowAndClosedItDrawsNothing) {
  AboutRun about;
  ASSERT_TRUE(about.h.node("Open Folder"));
  about.folder.clear();
  about.run({});
  EXPECT_FALSE(about.h.node("Open Folder"));
  about.open = false;
  about.run({});
  EXPECT_TRUE(about.h.ctx.accessibility_nodes().empty());
  EXPECT_TRUE(about.h.actions.empty());
}

TEST(AboutVersionRow, AboutThisBuildClosesSettingsThenOpensAbout) {
  application::ActionQueue* queue = nullptr;
  dialog_test::DialogRun row([&](rt::Region& root) { draw_about_version_row(root, *queue); }, CatalogLanguage::kEn, 0);
  queue = &row.h.actions;
  row.run({});
  ASSERT_TRUE(row.click("About this build"));
  ASSERT_EQ(row.h.actions.size(), 2u);
  EXPECT_TRUE(application::actions_equal(row.h.actions[0], action::SetSettingsOpen{false}));
  EXPECT_TRUE(application::actions_equal(row.h.actions[1], action::SetAboutOpen{true}));
}

}  // namespace
}  // namespace rumble_kiln::views::dialogs
