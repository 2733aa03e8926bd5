// The Peak Guard control and its popover on the headless harness: the
// readouts and the latency line, the edit gestures of the sliders (also when
// the popover closes in the middle of one), the limiter switch and the mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>

#include "orvix-kit/i18n/catalog_language.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/tests/rack/controls_fixture.hpp"
#include "rumble-kiln/views/panels/master/peak_guard.hpp"
#include "rumble-kiln/views/panels/master/peak_guard_popover.hpp"
#include "rumble-kiln/views/shell/deck/deck.hpp"

namespace {

namespace master = rumble_kiln::views::panels::master;
namespace rt = orvix_kit::runtime;
namespace act = rumble_kiln::application::action;
namespace pi = orvix_studio_kit::i18n;
using engine::domain::parameter::ParamOp;
using orvix_kit::i18n::CatalogLanguage;
using rumble_kiln::application::Action;
using rumble_kiln::application::ActionQueue;
using rumble_kiln::views::rack::rack_test::ControlsHarness;

TEST(GuardValueText, shows_each_control_in_its_unit_and_the_language_decimal_comma) {
  struct Case {
    // Numbered in slider order: 0 ceiling, 1 release, 2 hold, 3 auto release.
    std::uint8_t control;
    // The slider's position, with 1.0 as its upper end. The ceiling rows fit a straight line from
    // -18 to 0: 0.5 gives -9.00, and 0.97524846 gives -18 + 17.554, shown as -0.45.
    double position;
    // Decides the ceiling's unit: dBFS for 0, dBTP for 1.
    std::uint8_t mode;
    CatalogLanguage language;
    std::string_view expected;
  } cases[] = {
      {0, 0.5, 0, CatalogLanguage::kEn, "-9.00 dBFS"},
      {0, 0.5, 1, CatalogLanguage::kEn, "-9.00 dBTP"},
      {0, 0.97524846, 0, CatalogLanguage::kEn, "-0.45 dBFS"},  // the default ceiling
      {0, 0.5, 0, CatalogLanguage::kDe, "-9,00 dBFS"},
      {0, 1.0, 1, CatalogLanguage::kDe, "0,00 dBTP"},
      {1, 0.4689992, 0, CatalogLanguage::kEn, "60 ms"},  // the default release
      {1, 1.0, 0, CatalogLanguage::kEn, "1000 ms"},
      {2, 0.25, 1, CatalogLanguage::kEn, "25 ms"},
      {2, 0.25, 1, CatalogLanguage::kDe, "25 ms"},
      {3, 0.35, 0, CatalogLanguage::kEn, "35%"},
      {3, 0.35, 0, CatalogLanguage::kDe, "35 %"},
      {3, 2.0, 0, CatalogLanguage::kEn, "100%"},  // positions past the end are clamped
  };
  for (const Case& c : cases) {
    const std::string got = master::guard_value_text(pi::product_catalog(c.language), c.control, c.position, c.mode);
    // The German percent template may use a no-break space.
    std::string plain = got;
    // The no-break space takes two bytes in UTF-8, and each pass turns one into a plain space, so
    // the loop ends when none is left. The expected "35 %" then matches either form.
    for (std::size_t at; (at = plain.find("\xC2\xA0")) != std::string::npos;) plain.replace(at, 2, " ");
    EXPECT_EQ(plain, c.expected) << int(c.control) << " at " << c.position;
  }
}

// The lookahead rows all correspond to 384 samples divided by the rate in effect: 384 / 48000 is
// 8.00 ms, 384 / 96000 is 4.00 ms, and a configured 4000 is raised to 8000, which gives 48.00 ms.
TEST(GuardLatency, the_line_follows_the_mode_the_rate_and_the_host) {
  struct Case {
    fx_core::output::PeakGuardMode mode;
    std::uint32_t configured_rate;
    // When all three rates are present in the embedded row, the host's wins: 384 / 192000 gives
    // 2.00 ms, although the session runs at 96000 and 48000 is configured.
    std::optional<std::uint32_t> running_rate, host_rate, host_latency;
    // When embedded, the latency known to the host has to fit the mode: 0 for live, 384 for true
    // peak. A mismatch in either direction shows the waiting text.
    bool embedded;
    std::string_view expected;
  } cases[] = {
      {fx_core::output::PeakGuardMode::kTruePeak, 48000, std::nullopt, std::nullopt, std::nullopt, false,
       "Lookahead 8.00 ms"},
      {fx_core::output::PeakGuardMode::kTruePeak, 48000, 96000, std::nullopt, std::nullopt, false,
       "Lookahead 4.00 ms"},  // the running session's rate beats the configured one
      {fx_core::output::PeakGuardMode::kTruePeak, 48000, 96000, 192000, 384, true, "Lookahead 2.00 ms"},
      {fx_core::output::PeakGuardMode::kTruePeak, 4000, std::nullopt, std::nullopt, std::nullopt, false,
       "Lookahead 48.00 ms"},  // never below 8000 Hz
      {fx_core::output::PeakGuardMode::kLive, 48000, std::nullopt, std::nullopt, std::nullopt, false,
       "Zero-latency sample-peak protection"},
      {fx_core::output::PeakGuardMode::kLive, 48000, std::nullopt, 48000, 0, true,
       "Zero-latency sample-peak protection"},
      {fx_core::output::PeakGuardMode::kLive, 48000, std::nullopt, 48000, 384, true, "Awaiting host latency update"},
      {fx_core::output::PeakGuardMode::kTruePeak, 48000, std::nullopt, 48000, 0, true, "Awaiting host latency update"},
      // The standalone program never waits for a host.
      {fx_core::output::PeakGuardMode::kTruePeak, 48000, std::nullopt, std::nullopt, 0, false, "Lookahead 8.00 ms"},
  };
  for (const Case& c : cases) {
    rumble_kiln::application::ShellViewModel vm;
    vm.current_rack.guard.mode = c.mode;
    vm.requested_audio_settings.sample_rate = c.configured_rate;
    // The applied settings stay empty unless a case has a running session. They start as a copy of
    // the requested ones, so the two differ in the rate alone.
    if (c.running_rate) {
      vm.applied_audio_settings = vm.requested_audio_settings;
      vm.applied_audio_settings->sample_rate = *c.running_rate;
    }
    vm.embedded = c.embedded;
    rumble_kiln::application::UiState ui;
    ui.sample_rate_hz = c.host_rate;
    ui.lookahead_latency_samples = c.host_latency;
    // Checks the two steps together: guard_latency_info gathers mode, rates and host values from
    // both states, and guard_latency_text words the result.
    EXPECT_EQ(master::guard_latency_text(pi::product_catalog(CatalogLanguage::kEn), master::guard_latency_info(vm, ui)),
              c.expected);
  }
}

// The deck with its Peak Guard popover open.
struct GuardScene {
  // Declared before ui because its draw callback reads both states, and members are initialised in
  // declaration order.
  rumble_kiln::application::ShellViewModel vm;
  rumble_kiln::application::UiState ui_state;
  // The callback captures this, so a GuardScene has to stay where it was constructed. It reads the
  // current state on each draw, which lets tests change vm between frames.
  ControlsHarness ui{[this](rt::Region& area, ActionQueue& actions) {
                       rumble_kiln::views::shell::deck::draw_deck(area, vm, ui_state, actions);
                     },
                     rt::Rect{{0.0f, 0.0f}, {1180.0f, 760.0f}}};
  explicit GuardScene(std::optional<CatalogLanguage> language = std::nullopt) {
    // The language is set before the click, because the button is then looked up by its translated
    // label.
    if (language) ui.h.set_language(*language);
    vm.current_rack = engine::domain::rack::default_rack_state();
    vm.voice_name = "Studio DI";
    // This frame records the deck's widgets, which centre_of needs to find the button.
    ui.frame({});
    ui.click(ui.centre_of(pi::product_catalog_lookup(language.value_or(CatalogLanguage::kEn), "Peak Guard")));
    for (int i = 0; i < 3; ++i) ui.frame({});  // the popover measures itself
    // Drops the actions of opening, so the log's first entry belongs to the test's own gesture.
    ui.log.clear();
  }
  std::size_t count_of(auto pred) const { return std::count_if(ui.log.begin(), ui.log.end(), pred); }
  std::size_t begins() const {
    return count_of([](const Action& a) { return std::holds_alternative<act::BeginEdit>(a); });
  }
  std::size_t ends() const {
    return count_of([](const Action& a) { return std::holds_alternative<act::EndEdit>(a); });
  }
  // Turns a fraction of the track into a point to press. The track leaves 6 points free at both
  // ends: in a rectangle 112 wide, 0.25 lies 6 + 100 * 0.25 = 31 points from the left. The label
  // must be drawn, as the node is dereferenced unchecked.
  rt::Vec2 on_slider(std::string_view label, float fraction) const {
    const rt::Rect r = ui.node(label)->rect;
    return {r.min.x + 6.0f + (r.width() - 12.0f) * fraction, r.max.y - 10.5f};
  }
};

// The middle number picks the slider, here 2 for Hold; the edit actions carry this address.
const rumble_kiln::application::ParamAddress kHold{ParamOp::kPeakGuard, 2, 0};

TEST(PeakGuardPopover, opens_with_the_switch_the_mode_the_line_and_four_sliders) {
  GuardScene s;
  for (std::string_view label : {"Limiter", "Live monitoring", "True peak", "Zero-latency sample-peak protection",
                                 "Ceiling", "Release", "Hold", "Auto Release"}) {
    EXPECT_TRUE(s.ui.node(label).has_value()) << label;
  }
  // Two by two: Ceiling beside Release, Hold beside Auto Release below them.
  const rt::Rect ceiling = s.ui.node("Ceiling")->rect, release = s.ui.node("Release")->rect;
  const rt::Rect hold = s.ui.node("Hold")->rect, autorelease = s.ui.node("Auto Release")->rect;
  EXPECT_FLOAT_EQ(ceiling.min.y, release.min.y);
  EXPECT_LT(ceiling.max.x, release.min.x);
  EXPECT_FLOAT_EQ(hold.min.x, ceiling.min.x);
  EXPECT_GT(hold.min.y, ceiling.max.y);
  EXPECT_FLOAT_EQ(autorelease.min.x, release.min.x);
  // From the left edge of Hold to the right edge of Auto Release, both columns and their gap span
  // 278 points.
  EXPECT_FLOAT_EQ(autorelease.max.x - hold.min.x, 302.0f - 24.0f);
  // A second click on the button closes it.
  s.ui.click(s.ui.centre_of("Peak Guard"));
  s.ui.frame({});
  EXPECT_FALSE(s.ui.node("Hold").has_value());
}

TEST(PeakGuardPopover, every_text_of_the_deck_and_the_popover_is_translated) {
  for (CatalogLanguage language : {CatalogLanguage::kDe, CatalogLanguage::kZhCn, CatalogLanguage::kJa}) {
    GuardScene s(language);
    // Open, in the language.
    EXPECT_TRUE(s.ui.node(pi::product_catalog_lookup(language, "Auto Release")).has_value());
    // With the English label gone, the translated one is shown in its place and not beside it.
    EXPECT_FALSE(s.ui.node("Auto Release").has_value());
    // Counts over everything drawn so far, the deck included, so one missing translation in either
    // place fails the test.
    EXPECT_EQ(s.ui.h.fallback_lookups(), 0u) << orvix_kit::i18n::language_code(language);
  }
}

TEST(PeakGuardPopover, a_slider_drag_is_one_edit_gesture) {
  GuardScene s;
  // Presses a quarter of the way along the track, then moves right twice by 20 points.
  s.ui.drag(s.on_slider("Hold", 0.25f), {{20.0f, 0.0f}, {20.0f, 0.0f}});
  // The least a full gesture queues: the begin, one value for the press, one for each of the two
  // moves, and the end.
  ASSERT_GE(s.ui.log.size(), 5u);
  ASSERT_TRUE(std::holds_alternative<act::BeginEdit>(s.ui.log.front()));
  EXPECT_TRUE(std::get<act::BeginEdit>(s.ui.log.front()).address == kHold);
  // The press itself moves the value; every move sends the new position.
  ASSERT_TRUE(std::holds_alternative<act::SetGuardParam>(s.ui.log[1]));
  EXPECT_EQ(std::get<act::SetGuardParam>(s.ui.log[1]).control, 2);
  // The tolerance of 0.01 leaves room for small rounding between the pointer's position and the
  // value.
  EXPECT_NEAR(std::get<act::SetGuardParam>(s.ui.log[1]).position, 0.25f, 0.01f);
  ASSERT_TRUE(std::holds_alternative<act::EndEdit>(s.ui.log.back()));
  EXPECT_TRUE(std::get<act::EndEdit>(s.ui.log.back()).address == kHold);
  EXPECT_EQ(s.begins(), 1u);
  EXPECT_EQ(s.ends(), 1u);
  // Everything between the first and the last entry is a value, so no other action breaks into the
  // gesture.
  EXPECT_EQ(s.count_of([](const Action& a) { return std::holds_alternative<act::SetGuardParam>(a); }),
            s.ui.log.size() - 2);
}

TEST(PeakGuardPopover, closing_in_the_middle_of_a_drag_ends_the_edit_once) {
  GuardScene s;
  const rt::Vec2 p = s.on_slider("Ceiling", 0.5f);
  // The events are sent one by one and not through drag(), because the button has to be still down
  // when Escape arrives.
  s.ui.frame({rt::PointerMovedEvent{p}});
  s.ui.frame({rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}}});
  s.ui.frame({rt::PointerMovedEvent{{p.x + 15.0f, p.y}}});
  ASSERT_EQ(s.begins(), 1u);
  // The edit is open at this point, so the end counted after Escape comes from the closing.
  ASSERT_EQ(s.ends(), 0u);
  s.ui.frame({rt::KeyEvent{rt::Key::Escape, true, false, {}}});
  s.ui.frame({rt::KeyEvent{rt::Key::Escape, false, false, {}}});
  EXPECT_FALSE(s.ui.node("Ceiling").has_value());
  // An edit left open would have no widget to end it once the slider is gone, so closing has to
  // queue the end itself.
  EXPECT_EQ(s.ends(), 1u);
  // The release after the popover went ends nothing more, nor do later frames.
  s.ui.frame({rt::PointerMovedEvent{{p.x + 30.0f, p.y}}});
  s.ui.frame({rt::PointerButtonEvent{{p.x + 30.0f, p.y}, rt::PointerButton::primary, false, {}}});
  s.ui.frame({});
  EXPECT_EQ(s.begins(), 1u);
  EXPECT_EQ(s.ends(), 1u);
  const auto end = std::find_if(s.ui.log.begin(), s.ui.log.end(),
                                [](const Action& a) { return std::holds_alternative<act::EndEdit>(a); });
  // The end must name the slider that was being dragged, the ceiling with index 0.
  EXPECT_TRUE(std::get<act::EndEdit>(*end).address ==
              (rumble_kiln::application::ParamAddress{ParamOp::kPeakGuard, 0, 0}));
  // Opened again, a new drag is a gesture of its own.
  s.ui.click(s.ui.centre_of("Peak Guard"));
  for (int i = 0; i < 3; ++i) s.ui.frame({});
  s.ui.drag(s.on_slider("Release", 0.5f), {{10.0f, 0.0f}});
  // The log was not cleared, so two means one gesture for each drag; a leftover from the
  // interrupted one would show up here.
  EXPECT_EQ(s.begins(), 2u);
  EXPECT_EQ(s.ends(), 2u);
}

TEST(PeakGuardPopover, each_flip_of_the_limiter_queues_one_set_limiter) {
  GuardScene s;
  s.ui.click(s.ui.centre_of("Limiter"));
  s.vm.current_rack.limiter = false;  // as the dispatcher applies it
  s.ui.frame({});
  // The second click expects true, so the rack has to hold the first flip and be drawn with it
  // before this point.
  s.ui.click(s.ui.centre_of("Limiter"));
  ASSERT_EQ(s.ui.log.size(), 2u);
  EXPECT_TRUE(rumble_kiln::application::actions_equal(s.ui.log[0], act::SetLimiter{false}));
  EXPECT_TRUE(rumble_kiln::application::actions_equal(s.ui.log[1], act::SetLimiter{true}));
}

TEST(PeakGuardPopover, choosing_true_peak_shows_the_lookahead_in_the_same_frame) {
  GuardScene s;
  // No further frame is requested between this click and the check of the line below, which is
  // what makes it a same-frame test.
  s.ui.click(s.ui.centre_of("True peak"));
  ASSERT_EQ(s.ui.log.size(), 1u);
  EXPECT_TRUE(rumble_kiln::application::actions_equal(s.ui.log[0], act::SetGuardMode{1}));
  // The rack has not changed yet: the line follows the choice itself.
  EXPECT_TRUE(s.ui.node("Lookahead 8.00 ms").has_value());
  // The scene does not carry out actions, so the test enters the new mode itself before choosing
  // the other one.
  s.vm.current_rack.guard.mode = fx_core::output::PeakGuardMode::kTruePeak;
  s.ui.click(s.ui.centre_of("Live monitoring"));
  ASSERT_EQ(s.ui.log.size(), 2u);
  EXPECT_TRUE(rumble_kiln::application::actions_equal(s.ui.log[1], act::SetGuardMode{0}));
  EXPECT_TRUE(s.ui.node("Zero-latency sample-peak protection").has_value());
}

TEST(PeakGuardPopover, a_narrow_popover_lays_out_at_80_points) {
  // 104 less the 24 points used in the width check above is exactly 80. 50 would leave 26 and 10
  // less than nothing, so both are raised to 80.
  for (float available : {10.0f, 50.0f, 104.0f}) {
    // These objects live outside the callback because the popover data holds pointers to them;
    // held in particular has to outlast a single frame.
    std::array<float, 4> values{0.5f, 0.5f, 0.5f, 0.5f};
    master::HeldGuardRow held;
    const pi::Catalog catalog = pi::product_catalog(CatalogLanguage::kEn);
    ControlsHarness ui([&](rt::Region& area, ActionQueue& actions) {
      // Built anew on each draw, as the action queue is handed in by the harness each time.
      master::PeakGuardPopoverData data;
      data.available_width = available;
      data.switch_label = "Limiter";
      data.catalog = &catalog;
      data.labels = {"Ceiling", "Release", "Hold", "Auto Release"};
      data.values = &values;
      data.held = &held;
      data.ids = &master::kGuardIds;
      data.actions = &actions;
      master::draw_peak_guard_popover(area, data);
    });
    SCOPED_TRACE(available);
    // The grid spans the 80 points; the mode's segments sit inside them.
    const float left = ui.node("Ceiling")->rect.min.x;
    EXPECT_FLOAT_EQ(ui.node("Release")->rect.max.x - left, 80.0f);
    EXPECT_FLOAT_EQ(ui.node("Auto Release")->rect.max.x - left, 80.0f);
    EXPECT_GE(ui.node("Live monitoring")->rect.min.x, left);
    EXPECT_LE(ui.node("True peak")->rect.max.x, left + 80.0f);
    // A lower bound as well, since a mode row that had collapsed would still pass the check above.
    EXPECT_GT(ui.node("True peak")->rect.max.x, left + 70.0f);
  }
}

}  // namespace
