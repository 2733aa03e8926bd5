/*
 * Samples the dialog animations at chosen moments and compares them with values worked out from
 * their curves. An effect keeps its state in the context's memory under an id, and the first call
 * for an id sets its starting point, so most tests spend one frame on that before they measure.
 * Besides the values, the tests look at the repaint request: it must be there while something
 * still moves and gone afterwards, or an idle window would keep drawing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "kit_fixture.hpp"
#include "orvix-kit/components/copy_feedback.hpp"
#include "orvix-kit/dialogs/motion/effects.hpp"
#include "orvix-kit/dialogs/motion/timeline.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace orvix_kit::testing {
namespace {

using namespace orvix_kit::dialogs::motion;

// Shared by the tests without clashes, since a test's fixture has its own memory.
constexpr KitId kDialog = kit_id("test-dialog");

// Runs one frame at exactly time t.
FrameResult frame_at(KitFixture& fx, double t, const KitContext::BuildFn& build) {
  // The fixture adds 1/60 s when it runs a frame, so the clock is set back by that much first.
  // Times may jump ahead or go back between calls.
  fx.time_s = t - 1.0 / 60.0;
  return fx.frame(build);
}

TEST(ModalEnterMotion, StartsDimAndLowThenSettlesWithoutRepaints) {
  KitFixture fx;
  ModalMotion m;
  // The first call starts the clock at 5.0. Everything is transparent and the surface sits 12
  // below its place.
  auto r = frame_at(fx, 5.0, [&](Region& root) { m = modal_enter_motion(root.ctx(), kDialog, false); });
  EXPECT_FLOAT_EQ(m.scrim_opacity, 0.0f);
  EXPECT_FLOAT_EQ(m.surface_opacity, 0.0f);
  EXPECT_FLOAT_EQ(m.spring, 0.0f);
  EXPECT_FLOAT_EQ(m.slide, 12.0f);
  EXPECT_TRUE(r.repaint_after_s.has_value());

  frame_at(fx, 5.17, [&](Region& root) { m = modal_enter_motion(root.ctx(), kDialog, false); });
  EXPECT_NEAR(m.scrim_opacity, 1.0f, 1e-4f);

  // At 0.2201 s all values are final, a hair past 0.22 so that rounding of the clock can't leave a
  // last step. The repaint request must have ended too.
  r = frame_at(fx, 5.2201, [&](Region& root) { m = modal_enter_motion(root.ctx(), kDialog, false); });
  EXPECT_FLOAT_EQ(m.scrim_opacity, 1.0f);
  EXPECT_FLOAT_EQ(m.surface_opacity, 1.0f);
  EXPECT_NEAR(m.spring, 1.0f, 1e-6f);
  EXPECT_NEAR(m.slide, 0.0f, 1e-5f);
  EXPECT_FALSE(r.repaint_after_s.has_value());
}

TEST(SheetEntranceMotion, SpringAtHalfTimeAndRepaintsUntilItsEnd) {
  KitFixture fx;
  EntranceMotion m;
  frame_at(fx, 2.0, [&](Region& root) { m = dialog_entrance_motion(root.ctx(), kDialog, false); });
  // 0.115 s is half of the 0.23 s run. Slide is the rest of the spring times 12: a spring of about
  // 0.8925 leaves 12 * 0.1075 = 1.29.
  frame_at(fx, 2.115, [&](Region& root) { m = dialog_entrance_motion(root.ctx(), kDialog, false); });
  EXPECT_NEAR(m.spring, 0.892f, 5e-4f);
  EXPECT_NEAR(m.slide, 1.29f, 5e-3f);
  EXPECT_FALSE(m.settled);

  // Values are final at 0.23 s, repaints go on until 0.348 s.
  auto r = frame_at(fx, 2.3, [&](Region& root) { m = dialog_entrance_motion(root.ctx(), kDialog, false); });
  EXPECT_FLOAT_EQ(m.spring, 1.0f);
  EXPECT_TRUE(r.repaint_after_s.has_value());
  // 0.35 s is just past the 0.348 s up to which repaints continue.
  r = frame_at(fx, 2.35, [&](Region& root) { m = dialog_entrance_motion(root.ctx(), kDialog, false); });
  EXPECT_FALSE(r.repaint_after_s.has_value());
}

TEST(SheetEntranceMotion, OneHiddenFrameRestartsTheEntrance) {
  KitFixture fx;
  EntranceMotion m;
  const auto show = [&](Region& root) { m = dialog_entrance_motion(root.ctx(), kDialog, false); };
  frame_at(fx, 1.0, show);
  frame_at(fx, 1.5, show);
  // Half a second passes between two frames that both show the dialog, and the entrance runs on.
  // What restarts it is a frame without the call, like the one at 1.6, and not the length of a
  // gap.
  EXPECT_NEAR(m.elapsed, 0.5f, 1e-5f);
  frame_at(fx, 1.6, [](Region&) {});
  frame_at(fx, 1.7, show);
  EXPECT_FLOAT_EQ(m.elapsed, 0.0f);
}

TEST(DialogSmoothValue, LongPauseStepsWithATenthOfASecondAndLowRatesCountAsOne) {
  KitFixture fx;
  float v = -1.0f;
  // The first call takes the target as it is, with no movement from some default.
  frame_at(fx, 1.0, [&](Region& root) { v = dialog_smooth_value(root.ctx(), kDialog, 0.0f, 0.5f); });
  EXPECT_FLOAT_EQ(v, 0.0f);
  // Two seconds have passed, but the step is cut to 0.1 s and the rate 0.5 is raised to 1. That
  // gives 1 - exp(-0.1), about 0.095. Without the two limits it would be 1 - exp(-1), about 0.63,
  // a visible jump after a pause.
  frame_at(fx, 3.0, [&](Region& root) { v = dialog_smooth_value(root.ctx(), kDialog, 1.0f, 0.5f); });
  EXPECT_NEAR(v, 1.0f - std::exp(-0.1f), 1e-5f);
  // NaN rate and a non-finite target.
  frame_at(fx, 3.05, [&](Region& root) { v = dialog_smooth_value(root.ctx(), kit_id("other"), NAN, NAN); });
  // A fresh id is used, so the 0 comes from the handling of NaN and not from a stored value.
  EXPECT_FLOAT_EQ(v, 0.0f);
}

TEST(DialogHoverValue, RisesFasterThanItFalls) {
  KitFixture fx;
  const KitId a = kit_id("a");
  const KitId b = kit_id("b");
  float up = 0.0f;
  float down = 0.0f;
  // Puts the two values at opposite ends: a starts at 0 and b at 1. They need separate ids because
  // the value is stored per id.
  frame_at(fx, 1.0, [&](Region& root) {
    dialog_hover_value(root.ctx(), a, false);
    dialog_hover_value(root.ctx(), b, true);
  });
  frame_at(fx, 1.05, [&](Region& root) {
    up = dialog_hover_value(root.ctx(), a, true);
    down = dialog_hover_value(root.ctx(), b, false);
  });
  // Over 0.05 s the rise covers 1 - exp(-0.9), about 0.59, and the fall 1 - exp(-0.65), about
  // 0.48.
  EXPECT_NEAR(up, 1.0f - std::exp(-18.0f * 0.05f), 1e-5f);
  EXPECT_NEAR(1.0f - down, 1.0f - std::exp(-13.0f * 0.05f), 1e-5f);
  EXPECT_GT(up, 1.0f - down);
}

TEST(DialogShake, QuarterPeriodPeakAndSilenceAfterItsEnd) {
  KitFixture fx;
  float x = -1.0f;
  frame_at(fx, 4.0, [&](Region& root) { dialog_shake_start(root.ctx(), kDialog); });
  frame_at(fx, 4.0, [&](Region& root) { x = dialog_shake_offset(root.ctx(), kDialog); });
  EXPECT_NEAR(x, 0.0f, 1e-5f);
  // 1/18 s is a quarter of a period of 4/18 s, where the sine peaks. The 4.68 already includes the
  // fading at that moment.
  frame_at(fx, 4.0 + 1.0 / 18.0, [&](Region& root) { x = dialog_shake_offset(root.ctx(), kDialog); });
  EXPECT_NEAR(x, 4.68f, 0.01f);
  // At 0.32 s the shake is over: exactly zero and no further repaint.
  const auto r = frame_at(fx, 4.32, [&](Region& root) { x = dialog_shake_offset(root.ctx(), kDialog); });
  EXPECT_FLOAT_EQ(x, 0.0f);
  EXPECT_FALSE(r.repaint_after_s.has_value());
}

TEST(ReducedMotion, FinalValuesNoMemoryNoRepaint) {
  KitFixture fx;
  ModalMotion mm;
  EntranceMotion em;
  float smooth = 0.0f;
  float shake = 1.0f;
  std::size_t entries_before = 0;
  const auto r = frame_at(fx, 1.0, [&](Region& root) {
    // The theme is installed inside the build, ahead of the motion calls, so that they see
    // reduced_motion in this same frame.
    theme::ThemeTokens t = theme::theme_palette_dark();
    t.reduced_motion = true;
    theme::install_global_theme(t, root.ctx());
    // Counted after the theme is installed, so that an entry made by the install is not taken for
    // one made by an effect.
    entries_before = root.ctx().memory().size();
    mm = modal_enter_motion(root.ctx(), kDialog, false);
    em = dialog_entrance_motion(root.ctx(), kDialog, false);
    smooth = dialog_smooth_value(root.ctx(), kDialog, 0.7f, 20.0f);
    dialog_hover_value(root.ctx(), kDialog, true);
    shake = dialog_shake_offset(root.ctx(), kDialog);
    EXPECT_EQ(root.ctx().memory().size(), entries_before);
  });
  EXPECT_FLOAT_EQ(mm.scrim_opacity, 1.0f);
  EXPECT_FLOAT_EQ(mm.slide, 0.0f);
  EXPECT_TRUE(em.settled);
  EXPECT_FLOAT_EQ(em.scrim_opacity, 1.0f);
  // The smoothed value is its target of 0.7 straight away.
  EXPECT_FLOAT_EQ(smooth, 0.7f);
  EXPECT_FLOAT_EQ(shake, 0.0f);
  EXPECT_FALSE(r.repaint_after_s.has_value());
}

TEST(CopyFeedback, ActiveJustUnderItsDurationIdleAtItAndWhenTheClockGoesBack) {
  KitFixture fx;
  const KitId button = kit_id("copy");
  const KitId other = kit_id("copy-other");
  bool active = false;
  // Starts as true so that the false expected below has to come from the call. The two buttons
  // also show that feedback is kept per id.
  bool other_active = true;
  frame_at(fx, 10.0, [&](Region& root) { components::copy_feedback_start(root.ctx(), button); });
  auto r = frame_at(fx, 11.79, [&](Region& root) {
    active = components::copy_feedback_active(root.ctx(), button);
    other_active = components::copy_feedback_active(root.ctx(), other);
  });
  EXPECT_TRUE(active);
  EXPECT_FALSE(other_active);
  ASSERT_TRUE(r.repaint_after_s.has_value());  // the label's return is scheduled
  // Feedback started at 10.0 lasts 1.8 s, so at 11.79 there is 0.01 s left. The repaint is due
  // exactly then, and without it the label would stay changed until some other input.
  EXPECT_NEAR(*r.repaint_after_s, 0.01, 1e-6);
  r = frame_at(fx, 11.8, [&](Region& root) { active = components::copy_feedback_active(root.ctx(), button); });
  EXPECT_FALSE(active);
  EXPECT_FALSE(r.repaint_after_s.has_value());
  // The clock now stands before the start. A negative age counts as inactive, not as feedback that
  // has just begun.
  frame_at(fx, 9.0, [&](Region& root) {
    active = components::copy_feedback_active(root.ctx(), button);
    EXPECT_FALSE(components::copy_feedback_progress(root.ctx(), button).has_value());
  });
  EXPECT_FALSE(active);
}

}  // namespace
}  // namespace orvix_kit::testing
