/*
 * Draws single settings rows, clicks their segments and compares the actions they queue. RowsRun
 * passes a row's draw call to DialogRun and holds the settings that the row reads. The queued
 * actions are not applied to those settings, so each click in a test starts from the values the
 * test set itself.
 */
#include "rumble-kiln/views/panels/settings/settings_sections.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "rumble-kiln/tests/dialogs/dialog_run.hpp"

namespace rumble_kiln::views::panels::settings {
namespace {

namespace rt = orvix_kit::runtime;
namespace action = application::action;
using dialogs::dialog_test::DialogRun;

// The rows drawn into the root region, wide enough for the adaptive form.
struct RowsRun : DialogRun {
  application::AudioSettings requested;
  state::PackedAppearance appearance = state::pack_appearance(1, 0, 2, 2);
  // The base receives the draw closure before requested and appearance are built, so the first run
  // has to wait for this body. Actions queued by those opening frames are dropped.
  explicit RowsRun(std::function<void(rt::Region&, RowsRun&)> draw)
      : DialogRun([this, draw](rt::Region& root) { draw(root, *this); }, orvix_kit::i18n::CatalogLanguage::kEn, 0) {
    h.screen = {520.0f, 400.0f};
    run({}, 4);
    h.actions.clear();
  }
  // False also covers a missing node and a node without a selected state, so only a true result
  // says something about the row.
  bool selected(const char* label) const {
    const auto n = h.node(label);
    return n && n->selected.value_or(false);
  }
};

TEST(SettingsSegmentRows, AnOffListRateShows48000AndTheSelectedSegmentQueuesNothing) {
  RowsRun rate([](rt::Region& r, RowsRun& s) { draw_sample_rate_row(r, s.requested, s.h.actions); });
  rate.requested.sample_rate = 22050;
  rate.run({});
  EXPECT_TRUE(rate.selected("48000 Hz"));
  EXPECT_TRUE(rate.h.actions.empty());
  // 48000 only stands in for the stored 22050, yet clicking it queues nothing because it already
  // shows as selected.
  ASSERT_TRUE(rate.click("48000 Hz"));
  EXPECT_TRUE(rate.h.actions.empty());
  ASSERT_TRUE(rate.click("96000 Hz"));
  ASSERT_EQ(rate.h.actions.size(), 1u);
  EXPECT_TRUE(application::actions_equal(rate.h.actions[0], action::SetSampleRate{96000}));

  RowsRun buffer([](rt::Region& r, RowsRun& s) { draw_buffer_latency_row(r, s.requested, s.h.actions); });
  EXPECT_TRUE(buffer.selected("256"));
  ASSERT_TRUE(buffer.click("1024"));
  ASSERT_EQ(buffer.h.actions.size(), 1u);
  EXPECT_TRUE(application::actions_equal(buffer.h.actions[0], action::SetBufferFrames{1024}));
}

TEST(SettingsSegmentRows, ThemeAndAccentQueueOneWordWithTheOtherBytesKept) {
  RowsRun rows([](rt::Region& r, RowsRun& s) { draw_appearance_section(r, s.appearance, s.h.actions); });
  EXPECT_TRUE(rows.selected("Dark"));
  EXPECT_TRUE(rows.selected("Amber"));
  ASSERT_TRUE(rows.click("Dark"));
  EXPECT_TRUE(rows.h.actions.empty());
  ASSERT_TRUE(rows.click("Graphite"));
  ASSERT_EQ(rows.h.actions.size(), 1u);
  EXPECT_TRUE(application::actions_equal(rows.h.actions[0], action::SetAppearance{state::pack_appearance(1, 0, 2, 3)}));
  ASSERT_TRUE(rows.click("Light"));
  ASSERT_EQ(rows.h.actions.size(), 1u);
  // The accent byte is 2 again, not 3, because the Graphite click was queued but never written to
  // appearance.
  EXPECT_TRUE(application::actions_equal(rows.h.actions[0], action::SetAppearance{state::pack_appearance(1, 0, 1, 2)}));
}

}  // namespace
}  // namespace rumble_kiln::views::panels::settings
