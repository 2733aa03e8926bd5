/*
 * Checks a progress bar in two layers: pure functions that turn a fraction into text, a span and a
 * fill rectangle, and whole frames drawn through a fixture. In the frame tests one helper draws
 * the bar and keeps the id it was given, and a second helper uses that id to read the eased fill
 * back from the context's memory. A draw therefore has to come before a read. Theme, clock and bar
 * settings live in the fixture and carry over from frame to frame within a test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit_fixture.hpp"
#include "orvix-kit/animation/transition.hpp"
#include "orvix-kit/components/progress_bar.hpp"
#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::components;
using i18n::CatalogLanguage;

// The table fixes the precedence of the right-hand text: a busy bar shows nothing, a value text
// replaces the percentage, and otherwise the percentage is rounded, so 0.456 gives 46. German and
// Russian put a no-break space before the sign. Not a number counts as zero.
TEST(ProgressBarHeader, right_text_percent_value_text_and_busy) {
  struct Case {
    ProgressBar bar;
    CatalogLanguage language;
    const char* text;
  } cases[] = {
      {{.fraction = 0.456f, .show_percent = true}, CatalogLanguage::kEn, "46%"},
      {{.fraction = 0.456f, .show_percent = true}, CatalogLanguage::kDe, "46\u00A0%"},
      {{.fraction = 0.456f, .show_percent = true}, CatalogLanguage::kRu, "46\u00A0%"},
      {{.fraction = 0.456f, .show_percent = false}, CatalogLanguage::kEn, ""},
      {{.value_text = "12.3 / 45.6 MB", .fraction = 0.3f, .show_percent = true},
       CatalogLanguage::kEn,
       "12.3 / 45.6 MB"},
      {{.fraction = 0.5f, .busy = true, .show_percent = true}, CatalogLanguage::kEn, ""},
      {{.fraction = std::numeric_limits<float>::quiet_NaN(), .show_percent = true}, CatalogLanguage::kEn, "0%"},
  };
  for (const Case& c : cases) EXPECT_EQ(progress_right_text(c.bar, c.language), c.text);
  EXPECT_EQ(progress_percent(-0.2f), 0u);
  // A percentage too large for 32 bits saturates at the maximum; converting such a float directly
  // to an unsigned integer would be undefined behaviour.
  EXPECT_EQ(progress_percent(std::numeric_limits<float>::infinity()), UINT32_MAX);
  EXPECT_EQ(progress_percent(1e30f), UINT32_MAX);
}

TEST(ProgressBarFill, spans_and_fill_rectangles) {
  const Rect bar{{10, 0}, {310, 6}};
  // Nothing at zero; a tiny fill is a round dot as wide as the bar is tall.
  EXPECT_FALSE(progress_fill_rect(bar, progress_determinate_span(0.0f), true));
  // One percent of the 300-wide bar is 3 points, less than its height of 6, so the true flag
  // widens the fill to 6. Half the bar ends at 10 + 150 = 160.
  const auto dot = progress_fill_rect(bar, progress_determinate_span(0.01f), true);
  ASSERT_TRUE(dot);
  EXPECT_FLOAT_EQ(dot->width(), 6.0f);
  const auto half = progress_fill_rect(bar, progress_determinate_span(0.5f), true);
  EXPECT_FLOAT_EQ(half->max.x, 160.0f);
  EXPECT_FLOAT_EQ(progress_determinate_span(7.0f).end, 1.0f);
  EXPECT_FLOAT_EQ(progress_determinate_span(std::nanf("")).end, 0.0f);
  // Busy: still band 35%..65%; the sweep starts left of the track and ends at
  // its right end.
  const ProgressSpan still = progress_busy_span(0.8f, true);
  EXPECT_FLOAT_EQ(still.start, 0.35f);
  EXPECT_FLOAT_EQ(still.end, 0.65f);
  // At phase 0 the sweeping band still lies wholly outside the track, so there is no rectangle to
  // paint. Near phase 1 its end is clipped to 1 while its start has almost reached the right end.
  EXPECT_FALSE(progress_fill_rect(bar, progress_busy_span(0.0f, false), false));
  const ProgressSpan last = progress_busy_span(0.999f, false);
  EXPECT_FLOAT_EQ(last.end, 1.0f);
  EXPECT_NEAR(last.start, 0.9987f, 1e-4);
  // A busy band is not widened to the bar height.
  const auto sliver = progress_fill_rect(bar, {0.0f, 0.01f}, false);
  ASSERT_TRUE(sliver);
  EXPECT_FLOAT_EQ(sliver->width(), 3.0f);
}

class ProgressBarFrames : public ::testing::Test {
 protected:
  void SetUp() override { theme::install_global_theme(theme::theme_palette_dark(), kit.ctx); }

  // Draws one frame with the given fraction. The id from the response is stored because drawn()
  // builds its memory key from it; the caller receives the whole response only when it passes a
  // pointer.
  FrameResult show(float fraction, ControlResponse* out = nullptr) {
    return kit.frame([&](Region& root) {
      Region r = root.child("bar", {{20, 20}, {320, 60}});
      bar.fraction = fraction;
      const ControlResponse resp = progress_bar_show(bar, r);
      id = resp.id;
      if (out != nullptr) *out = resp;
    });
  }
  // Evaluates the stored fill transition at the fixture's current time, which gives the eased
  // value rather than the target. With no record it returns -1, which no valid fraction can equal.
  float drawn() {
    const auto state =
        kit.ctx.memory().load<animation::TransitionState>(runtime::keys::transition(runtime::kit_id(id, "fill")));
    return state ? animation::transition_evaluate(*state, kit.time_s).value : -1.0f;
  }

  KitFixture kit;
  ProgressBar bar{
      .label = "Downloading", .id_salt = runtime::kit_id("download"), .bar_height = 7.0f, .show_percent = true};
  KitId id = runtime::kNoId;
};

TEST_F(ProgressBarFrames, fill_eases_linearly_then_settles) {
  show(0.2f);
  // Settles the bar at 0.2 first, so that the coming change has a known starting value.
  for (int i = 0; i < 30; ++i) show(0.2f);
  EXPECT_FLOAT_EQ(drawn(), 0.2f);
  show(0.8f);  // starts moving at this frame's time
  const double start = kit.time_s;
  show(0.8f);
  show(0.8f);
  show(0.8f);
  // The expected value is a straight line from 0.2 to 0.8 over 0.14 s: after 0.07 s it would be
  // 0.5. The ratio is not clamped, so the three frames must fit within that time.
  const double t = (kit.time_s - start) / 0.14;
  EXPECT_NEAR(drawn(), 0.2f + 0.6f * static_cast<float>(t), 1e-4);
  FrameResult f;
  // Only the result of the last frame is kept, by which time the transition has ended.
  for (int i = 0; i < 30; ++i) f = show(0.8f);
  EXPECT_FLOAT_EQ(drawn(), 0.8f);
  EXPECT_FALSE(f.repaint_after_s) << "a settled bar requests no repaint";
}

TEST_F(ProgressBarFrames, reduced_motion_jumps) {
  ThemeTokens t = theme::theme_palette_dark();
  t.reduced_motion = true;
  theme::install_global_theme(t, kit.ctx);
  // The first frame records 0.1, so the second has a real change to make. Without easing, the new
  // value must be there in that same frame.
  show(0.1f);
  show(0.9f);
  EXPECT_FLOAT_EQ(drawn(), 0.9f);
}

TEST_F(ProgressBarFrames, header_row_layout_and_accessibility) {
  kit.accessibility = true;
  ControlResponse r;
  show(0.456f, &r);
  EXPECT_FLOAT_EQ(r.rect.min.y, 20.0f);
  // The header row takes 16 points and the gap below it 5, followed by the fixture's bar height of
  // 7.
  EXPECT_FLOAT_EQ(r.rect.max.y, 20.0f + 16.0f + 5.0f + 7.0f);
  const auto& nodes = kit.ctx.accessibility_nodes();
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.back().role, runtime::A11yRole::progress_indicator);
  EXPECT_EQ(nodes.back().label, "Downloading");
  EXPECT_EQ(nodes.back().value, 46.0);
  // Without a label or a right-hand text there is no header row; busy has no value.
  bar.label.reset();
  bar.show_percent = false;
  bar.busy = true;
  // Drops all that could fill the header, leaving the bare 7-point bar. Its fraction is still
  // 0.456, so the missing accessibility value is due to the busy state.
  show(0.456f, &r);
  EXPECT_FLOAT_EQ(r.rect.max.y - r.rect.min.y, 7.0f);
  EXPECT_FALSE(kit.ctx.accessibility_nodes().back().value);
}

TEST_F(ProgressBarFrames, busy_bar_keeps_repainting_while_it_sweeps) {
  bar.busy = true;
  FrameResult f;
  // The fraction stays at 0 throughout, so the repaint request comes from the sweep and not from a
  // moving fill.
  for (int i = 0; i < 5; ++i) f = show(0.0f);
  EXPECT_TRUE(f.repaint_after_s);
}

}  // namespace
}  // namespace orvix_kit::testing
