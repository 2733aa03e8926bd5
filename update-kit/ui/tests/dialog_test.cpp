/*
 * Tests the dialog by drawing it in a fixture and reading the accessibility nodes it leaves, so
 * labels, values and positions are checked as a user would meet them. DialogHarness draws the
 * whole modal, BodyHarness just its body at a fixed place. Both draw from their state and
 * automatic members, which a test changes between frames, and keep what the last frame returned.
 * No driver runs here: actions are compared, not carried out.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "update-kit/ui/dialog.hpp"
#include "update-kit/ui/progress.hpp"
#include "update-kit/ui/tests/ui_fixture.hpp"

namespace update_kit::test {
namespace {

using namespace update_kit::ui;
using orvix_kit::i18n::CatalogLanguage;
using rt::A11yRole;

const UpdaterTexts& english() { return updater_texts(CatalogLanguage::kEn); }

// The default size reads as 123.5 MB.
Download release_016(std::uint64_t size = 123'456'789) {
  return Download{"0.1.6",
                  "rumble-kiln-0.1.6-linux-x64.AppImage",
                  size,
                  std::string(64, 'a'),
                  "https://downloads.example.invalid/x",
                  "linux-x64",
                  "x86_64",
                  "appimage"};
}

constexpr const char* kCachedPath = "/cache/rumble-kiln-0.1.6-linux-x64.AppImage";

// One state of each kind, in index order.
std::vector<UpdateState> every_state() {
  // The expected tables below are matched to this list by index, so a new state or a changed order
  // must be followed in them.
  return {state::Idle{},
          state::Checking{},
          state::UpToDate{},
          state::Available{release_016()},
          state::Downloading{1'000'000, 4'000'000},
          state::Downloaded{release_016(), kCachedPath, std::nullopt},
          state::Installing{},
          state::Done{},
          state::Failed{"error sending request for url (https://updates.example.invalid/)"},
          state::Incomplete{}};
}

// The whole dialog, as the driver shows it.
struct DialogHarness {
  UiFixture kit;
  UpdateState state = state::Idle{};
  bool automatic = true;
  UpdateDialogResult last;
  // Captures this, so a harness must stay where it was made. The result is replaced on each build,
  // so last holds the newest frame alone.
  rt::KitContext::BuildFn build = [this](rt::Region& root) {
    last = update_dialog_show(root, kUpdateDialogId, "0.1.5", automatic, state, english());
  };
  void show(UpdateState s) {
    state = std::move(s);
    kit.settle(build);
  }
};

TEST(UpdateDialog, each_state_shows_its_bar_and_its_main_button_beside_close) {
  struct Row {
    // Labels in drawing order; a missing, doubled or swapped button fails the comparison.
    std::vector<std::string> buttons;
    std::vector<std::string> bars;
    // Empty for a bar without a known fraction, as while checking or installing. For the download
    // it is 1,000,000 of 4,000,000, so 25.
    std::optional<double> percent;
  };
  // The header's close button comes first; callouts bring their Dismiss.
  const std::vector<Row> rows = {
      {{"Close", "Check for updates", "Close"}, {}, {}},
      {{"Close", "Close"}, {"Checking\u2026"}, std::nullopt},
      {{"Close", "Check for updates", "Close"}, {}, {}},
      {{"Close", "Download update", "Close"}, {}, {}},
      {{"Close", "Close"}, {"Downloading"}, 25.0},
      {{"Close", "Show downloaded installer", "Install update", "Close"}, {}, {}},
      {{"Close", "Close"}, {"Preparing installation\u2026"}, std::nullopt},
      {{"Close", "Dismiss", "Close"}, {}, {}},
      {{"Close", "Dismiss", "Check for updates", "Close"}, {}, {}},
      {{"Close", "Dismiss", "Check for updates", "Close"}, {}, {}},
  };
  DialogHarness h;
  const auto states = every_state();
  for (std::size_t i = 0; i < states.size(); ++i) {
    h.show(states[i]);
    SCOPED_TRACE(i);
    EXPECT_EQ(h.kit.labels(A11yRole::button), rows[i].buttons);
    EXPECT_EQ(h.kit.labels(A11yRole::progress_indicator), rows[i].bars);
    // States without a bar have no node to read a value from.
    if (!rows[i].bars.empty()) {
      EXPECT_EQ(h.kit.node(A11yRole::progress_indicator, rows[i].bars[0])->value, rows[i].percent);
    }
    // The automatic row is always there.
    EXPECT_EQ(h.kit.labels(A11yRole::checkbox), std::vector<std::string>{"Automatically check for updates"});
    // Nothing was clicked, so drawing alone must neither close the dialog nor ask for anything.
    EXPECT_FALSE(h.last.closed);
    EXPECT_TRUE(h.last.actions.empty());
  }
}

TEST(UpdateDialog, the_main_buttons_and_the_installer_button_ask_for_their_actions) {
  DialogHarness h;
  const Download d = release_016();
  // A downloaded state offers two actions, so it appears twice; its earlier error must not keep
  // Install from working.
  const std::vector<std::tuple<UpdateState, std::string, UpdateAction>> cases = {
      {state::Idle{}, "Check for updates", action::CheckNow{}},
      {state::Failed{"x"}, "Check for updates", action::CheckNow{}},
      {state::Incomplete{}, "Check for updates", action::CheckNow{}},
      {state::Available{d}, "Download update", action::StartDownload{d}},
      {state::Downloaded{d, kCachedPath, "earlier"}, "Install update", action::Install{d, kCachedPath}},
      {state::Downloaded{d, kCachedPath, std::nullopt}, "Show downloaded installer",
       action::ShowInstaller{kCachedPath}},
  };
  for (const auto& [s, label, wanted] : cases) {
    SCOPED_TRACE(label);
    h.show(s);
    h.kit.click_node(A11yRole::button, label, h.build);
    // Exactly one action is expected, carrying the same download and path as the state.
    EXPECT_EQ(h.last.actions, std::vector<UpdateAction>{wanted});
    EXPECT_FALSE(h.last.closed);
  }
}

TEST(UpdateDialog, close_and_escape_in_one_frame_close_it_once_and_the_header_follows_the_state) {
  DialogHarness h;
  h.show(state::Available{release_016()});
  // The header has a Close button too, so a search by label could find the wrong one; the last
  // node drawn is the footer's. The pointer is used before the next frame rebuilds the nodes.
  const rt::A11yNode* close = &h.kit.ctx.accessibility_nodes().back();  // the footer's
  ASSERT_EQ(close->label, "Close");
  // The click and the Escape key arrive in the same frame; both ask to close, and the result is
  // still one flag.
  h.kit.click(close->rect.centre(), h.build, {rt::KeyEvent{rt::Key::Escape, true, false, {}}});
  EXPECT_TRUE(h.last.closed);
  EXPECT_TRUE(h.last.actions.empty());
  // The harness ignores the flag and draws again: closed must be false once the input is gone.
  h.kit.frame(h.build);
  EXPECT_FALSE(h.last.closed);

  // Icon and tone by state index: success tone for up to date and done, danger for failed, warning
  // for incomplete, accent for the rest.
  const std::vector<HeaderLook> looks = {{209, 1}, {209, 1}, {139, 2}, {61, 1},  {61, 1},
                                         {61, 1},  {61, 1},  {139, 2}, {134, 4}, {134, 3}};
  const auto states = every_state();
  const std::string subtitle = version_label("0.1.5");
  for (std::size_t i = 0; i < states.size(); ++i) {
    const auto modal = update_dialog_modal(h.kit.ctx, kUpdateDialogId, subtitle, states[i], english());
    EXPECT_EQ(modal.header.icon, looks[i].icon) << i;
    EXPECT_EQ(modal.header.tone, looks[i].tone) << i;
    EXPECT_EQ(modal.header.title, "Software Update");
    EXPECT_EQ(modal.header.body, std::optional<std::string_view>("v0.1.5"));
    EXPECT_EQ(modal.header.close_label, "Close");
    EXPECT_EQ(modal.width, 420.0f);
    EXPECT_TRUE(modal.header.dismissible && modal.dismiss_on_scrim && modal.close_on_escape);
    EXPECT_FALSE(modal.height.has_value() || modal.skip_entrance);
  }
  EXPECT_NE(kUpdateDialogId, rt::kNoId);
}

TEST(UpdateDialog, sizes_and_progress_read_in_megabytes_with_one_decimal) {
  // 123.456789 rounds up to 123.5.
  EXPECT_EQ(megabytes_text(123'456'789), "123.5 MB");
  EXPECT_EQ(megabytes_text(0), "0.0 MB");
  // 0.049999 lies just under the half step, so it rounds down.
  EXPECT_EQ(megabytes_text(49'999), "0.0 MB");
  // The largest 64-bit count must neither overflow nor lose its decimal: 18446744073709.55 rounds
  // to .6.
  EXPECT_EQ(megabytes_text(18'446'744'073'709'551'615ull), "18446744073709.6 MB");
  EXPECT_EQ(download_progress_text(12'300'000, 45'600'000), "12.3 / 45.6 MB");
  EXPECT_EQ(download_progress_text(0, 0), "0.0 / 0.0 MB");
  EXPECT_EQ(version_label("0.1.5"), "v0.1.5");
  // A total of 0 must not divide.
  EXPECT_EQ(download_fraction(0, 0), 0.0f);
  EXPECT_EQ(download_fraction(5, 10), 0.5f);
  // More bytes than announced give 1.1, which is held at 1.
  EXPECT_EQ(download_fraction(11, 10), 1.0f);

  // Downloading with a total of 0 draws an empty bar.
  DialogHarness h;
  h.show(state::Downloading{0, 0});
  const rt::A11yNode* bar = h.kit.node(A11yRole::progress_indicator, "Downloading");
  ASSERT_NE(bar, nullptr);
  // A value of 0 rather than none: the bar is empty, but still has a known fraction.
  EXPECT_EQ(bar->value, std::optional<double>(0.0));
}

// The body alone, drawn at a known place.
struct BodyHarness {
  UiFixture kit;
  UpdateState state = state::Idle{};
  bool automatic = true;
  std::vector<UpdateAction> actions;
  // 380 wide and 600 high, at a fixed place, so positions from different frames can be compared.
  static constexpr rt::Rect kArea{{100.0f, 100.0f}, {480.0f, 700.0f}};
  rt::KitContext::BuildFn build = [this](rt::Region& root) {
    // update_dialog_body adds to the list, so clicks of an earlier frame would otherwise remain.
    actions.clear();
    rt::Region body = root.child("body", kArea);
    update_dialog_body(body, kUpdateDialogId, "0.1.5", automatic, state, english(), actions);
  };
  // Call it after a frame that drew the row; the node is used without a null test.
  float toggle_top() const { return kit.node(A11yRole::checkbox, "Automatically check for updates")->rect.min.y; }
  float installer_button_top() const { return kit.node(A11yRole::button, "Show downloaded installer")->rect.min.y; }
};

TEST(UpdateDialog, an_install_error_stands_above_the_card_and_dismiss_hides_it_until_the_state_changes) {
  BodyHarness h;
  h.state = state::Downloaded{release_016(), kCachedPath, std::nullopt};
  h.kit.frame(h.build);
  // The button's place without a callout is the baseline for the comparisons below.
  const float without_error = h.installer_button_top();
  h.state = state::Downloaded{release_016(), kCachedPath, "Run the installed AppImage to update it in place."};
  h.kit.frame(h.build);
  const float with_error = h.installer_button_top();
  // A callout above pushes the button down; the margin of 30 points proves real height without
  // fixing the exact layout.
  EXPECT_GT(with_error, without_error + 30.0f);

  h.kit.click_node(A11yRole::button, "Dismiss", h.build);
  // One more frame after the click, so the layout is measured without the dismissed callout.
  h.kit.frame(h.build);
  EXPECT_FLOAT_EQ(h.installer_button_top(), without_error);
  EXPECT_EQ(h.kit.node(A11yRole::button, "Dismiss"), nullptr);
  // Dismissing stays inside the dialog and asks the driver for nothing.
  EXPECT_TRUE(h.actions.empty());
  // Another error brings it back.
  h.state = state::Downloaded{release_016(), kCachedPath, "The saved installer failed verification."};
  h.kit.frame(h.build);
  EXPECT_GT(h.installer_button_top(), without_error + 30.0f);

  // A failure callout alike.
  h.state = state::Failed{"HTTP status server error (503 Service Unavailable) for url (https://x.invalid/)"};
  h.kit.frame(h.build);
  const float below_callout = h.toggle_top();
  // Here the automatic row is measured, as a failed state has no installer button; it must move up
  // once the callout goes.
  h.kit.click_node(A11yRole::button, "Dismiss", h.build);
  h.kit.frame(h.build);
  EXPECT_LT(h.toggle_top(), below_callout - 20.0f);
}

TEST(UpdateDialog, flipping_the_switch_while_checking_asks_to_set_automatic) {
  BodyHarness h;
  h.state = state::Checking{};
  h.kit.frame(h.build);
  h.kit.click_node(A11yRole::checkbox, "Automatically check for updates", h.build);
  // The action carries the wanted value, the opposite of the one drawn.
  EXPECT_EQ(h.actions, std::vector<UpdateAction>{action::SetAutomatic{false}});
  // The body does not change the preference itself, so the test sets it as the driver would, and
  // the next click asks for true.
  h.automatic = false;
  h.kit.click_node(A11yRole::checkbox, "Automatically check for updates", h.build);
  EXPECT_EQ(h.actions, std::vector<UpdateAction>{action::SetAutomatic{true}});
}

TEST(UpdateDialog, progress_bar_descriptions_clamp_their_fraction) {
  EXPECT_EQ(progress_bar_spec_new("uk-download-bar", 1.5f).fraction, 1.0f);
  EXPECT_EQ(progress_bar_spec_new("uk-download-bar", -0.2f).fraction, 0.0f);
  // NaN compares false with everything, so it needs its own case beside the two range ends.
  EXPECT_EQ(progress_bar_spec_new("uk-download-bar", std::nanf("")).fraction, 0.0f);
  const ProgressBarSpec s = progress_bar_spec_new("uk-download-bar", 0.25f);
  EXPECT_EQ(s.id_salt, rt::kit_id("uk-download-bar"));
  EXPECT_EQ(s.fraction, 0.25f);
  EXPECT_EQ(s.bar_height, 6.0f);
  EXPECT_EQ(s.tone, 1);
  // Fields the function leaves alone must keep defaults that show no percentage, label or value
  // text.
  EXPECT_FALSE(s.busy || s.show_percent || s.label || s.value_text);
}

}  // namespace
}  // namespace update_kit::test
