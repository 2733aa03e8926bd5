/*
 * Drives the settings dialog with simulated input and checks two things: which accessibility
 * labels are on show and which actions wait in the queue. SettingsRun owns the state the dialog is
 * drawn from and settles it before a test starts; each test then changes that state or sends
 * events, runs frames and looks. Apart from the language, which lives in the kit's context, a
 * choice comes back as a queued action, and the test must write it into the state itself. Two
 * tests do without SettingsRun: one draws a single row at two widths, the other runs the whole
 * shell.
 */
#include "rumble-kiln/views/dialogs/settings_window.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvix-kit/components/settings_row.hpp"
#include "orvix-kit/runtime/kit_state.hpp"
#include "rumble-kiln/tests/dialogs/dialog_run.hpp"
#include "rumble-kiln/views/dialogs/about_dialog.hpp"
#include "rumble-kiln/views/panels/settings/settings_sections.hpp"

namespace rumble_kiln::views::dialogs {
namespace {

namespace rt = orvix_kit::runtime;
namespace action = application::action;
using orvix_kit::i18n::CatalogLanguage;
using shell::shell_test::kDarkAmber;

// The settings dialog alone on the harness, open, with its inputs in reach.
struct SettingsRun : dialog_test::DialogRun {
  // The draw callback reads these fields again whenever it draws, so a test assigns one and runs a
  // frame to see the effect. The callback holds this, so the object has to stay where it was
  // built.
  bool open = true;
  bool embedded = false;
  application::AudioSettings requested;
  application::audio::AudioDeviceLists devices{{"USB Bass In"}, {"USB Bass Out", "Built-in Analog"}};
  std::optional<application::AppliedAudio> running;
  state::PackedAppearance appearance = kDarkAmber;

  explicit SettingsRun(CatalogLanguage language = CatalogLanguage::kEn)
      : DialogRun(
            [this](rt::Region& root) {
              draw_settings_window(root, open, embedded, requested, devices, running, appearance, h.actions);
            },
            language, 0) {
    // These frames run in the body because the fields above get their initial values after the
    // base constructor returns. Clearing the queue afterwards leaves a test with just the actions
    // its own input caused.
    run({}, 30);
    h.actions.clear();
  }
  // A label that is absent, or a node without a selected state, counts as not selected.
  bool selected(const std::string& label) const {
    const auto n = h.node(label);
    return n && n->selected.value_or(false);
  }
  bool shown(const std::string& label) const { return h.node(label).has_value(); }
};

TEST(SettingsWindow, OffListRequestsShowTheDefaultsAndQueueNothing) {
  SettingsRun s;
  s.requested.sample_rate = 22050;
  s.requested.buffer_frames = 300;
  s.requested.output_device = "Gone Interface";
  s.run({}, 10);
  // Falling back is a matter of display: 22050 shows as 48000 and 300 as 256, yet no action goes
  // out to overwrite the request.
  EXPECT_TRUE(s.h.actions.empty());
  EXPECT_TRUE(s.selected("48000 Hz"));
  EXPECT_TRUE(s.selected("256"));
  // The select triggers show the chosen option: the system default for the
  // unlisted output and for the unset input.
  EXPECT_TRUE(s.shown("System default output"));
  EXPECT_TRUE(s.shown("System default input"));
  // With the list closed, a device name can show up only as the trigger's text, so its absence
  // means this device was not picked as the fallback.
  EXPECT_FALSE(s.shown("USB Bass Out"));

  s.requested.output_device = "Built-in Analog";
  s.run({});
  EXPECT_TRUE(s.shown("Built-in Analog"));
  EXPECT_FALSE(s.shown("System default output"));
}

TEST(SettingsWindow, ChoosingDevicesQueuesTheNameOrTheSystemDefault) {
  SettingsRun s;
  ASSERT_TRUE(s.click("System default output"));  // opens the list
  ASSERT_TRUE(s.click("Built-in Analog"));
  ASSERT_EQ(s.h.actions.size(), 1u);
  EXPECT_TRUE(application::actions_equal(s.h.actions[0], action::SetOutputDevice{std::string("Built-in Analog")}));

  // Nothing carries queued actions back into the request, so the test sets the input by hand. The
  // trigger then reads "USB Bass In", which is the label the next click looks for.
  s.requested.input_device = "USB Bass In";
  s.run({});
  ASSERT_TRUE(s.click("USB Bass In"));
  ASSERT_TRUE(s.click("System default input"));
  ASSERT_EQ(s.h.actions.size(), 1u);
  // The default travels as an empty optional and not as its label, so it cannot be mistaken for a
  // device of that name.
  EXPECT_TRUE(application::actions_equal(s.h.actions[0], action::SetInputDevice{std::nullopt}));
}

TEST(SettingsWindow, TheRunningAudioChip) {
  SettingsRun s;
  // The time is the buffer's length at the running rate: 256 / 48000 s = 5.33 ms, shown with one
  // decimal.
  const std::string running = "D \u00b7 48000 Hz \u00b7 256 frames (5.3 ms)";
  const std::string applying = "Applying device settings\u2026";
  EXPECT_FALSE(s.shown(running));
  EXPECT_FALSE(s.shown(applying));

  // The session carries a copy of the settings it was started for. While that copy equals the
  // current request, the chip describes the running audio.
  s.running = application::AppliedAudio{"D", s.requested, 48000, 256};
  s.run({});
  ASSERT_TRUE(s.shown(running));
  EXPECT_FALSE(s.shown(applying));
  // It stands under the buffer row, inside the card.
  EXPECT_GT(s.h.node(running)->rect.min.y, s.h.node("1024")->rect.max.y);

  // Now the request says 512 and the session's copy does not, so the chip changes to the applying
  // text until a session for the new request arrives.
  s.requested.buffer_frames = 512;
  s.run({});
  EXPECT_TRUE(s.shown(applying));
  EXPECT_FALSE(s.shown(running));
  EXPECT_TRUE(s.h.actions.empty());
}

TEST(SettingsWindow, ThemeAndAccentChangedInOneFrameQueueOneAppearance) {
  SettingsRun s;
  // A click on the chosen Dark segment queues nothing and focuses the row.
  ASSERT_TRUE(s.click("Dark"));
  EXPECT_TRUE(s.h.actions.empty());
  // In one frame: the arrow key moves Theme to Light and a click picks
  // Graphite.
  const rt::Vec2 p = s.h.node("Graphite")->rect.centre();
  // All four events share one frame, and the appearance is one packed value. Two actions, each
  // built from the value at the start of the frame, would undo each other: the later one would
  // bring back the old theme or the old accent. Hence a single action has to carry both changes.
  s.run({{rt::PointerMovedEvent{p}, rt::KeyEvent{rt::Key::ArrowLeft, true, false, {}},
          rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}},
          rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}}},
        0);
  ASSERT_EQ(s.h.actions.size(), 1u);
  const auto* set = std::get_if<action::SetAppearance>(&s.h.actions[0]);
  ASSERT_NE(set, nullptr);
  // The third argument is the theme, here 1 for Light, and the fourth is the accent, here 3 for
  // Graphite.
  EXPECT_EQ(set->appearance, state::pack_appearance(1, 0, 1, 3)) << std::hex << set->appearance;
}

TEST(SettingsWindow, GraphiteInDarkKeepsTheModeAndEscapeCloses) {
  SettingsRun s;
  ASSERT_TRUE(s.click("Graphite"));
  ASSERT_EQ(s.h.actions.size(), 1u);
  const auto* set = std::get_if<action::SetAppearance>(&s.h.actions[0]);
  ASSERT_NE(set, nullptr);
  // Bits 16 to 23 hold the theme, 2 for Dark, and the top byte holds the accent. Picking an accent
  // must carry the theme over unchanged, because the action replaces the whole value.
  EXPECT_EQ((set->appearance >> 16) & 0xffu, 2u);
  EXPECT_EQ(set->appearance >> 24, 3u);

  s.key(rt::Key::Escape);
  EXPECT_TRUE(s.h.has_action(action::SetSettingsOpen{false}));
  // Escape merely asks for closing. The dialog goes away once its owner clears the flag, and with
  // nothing else on the harness no node is left.
  s.open = false;
  s.run({});
  EXPECT_TRUE(s.h.ctx.accessibility_nodes().empty());
}

TEST(SettingsWindow, EmbeddedTheAudioCardHoldsOnlyTheEngineRow) {
  SettingsRun s;
  s.embedded = true;
  // A session is set on purpose: the chip that would otherwise describe it must stay away when the
  // host runs the audio.
  s.running = application::AppliedAudio{"D", s.requested, 48000, 256};
  s.run({}, 10);
  EXPECT_TRUE(s.shown("Audio engine"));
  EXPECT_TRUE(s.shown("Host-managed"));
  for (const char* absent : {"Input", "Output", "Sample rate", "Buffer", "System default input", "48000 Hz", "256",
                             "D \u00b7 48000 Hz \u00b7 256 frames (5.3 ms)"}) {
    EXPECT_FALSE(s.shown(absent)) << absent;
  }
  EXPECT_TRUE(s.shown("Theme"));
  EXPECT_TRUE(s.shown("English"));  // the language chooser while the host leaves it
  EXPECT_TRUE(s.shown("About this build"));
  EXPECT_TRUE(s.h.actions.empty());
  EXPECT_EQ(settings_modal_spec(CatalogLanguage::kEn, true).subtitle, "Window appearance, accent and build info");
  EXPECT_EQ(settings_modal_spec(CatalogLanguage::kEn, false).subtitle,
            "Audio interface, clock, buffer latency and appearance");

  // The lock is kept in the context and not among the dialog's arguments. It swaps the chooser for
  // a fixed text, while the row's own label stays.
  rt::host_language_locked_store(s.h.ctx, true);
  s.run({});
  EXPECT_TRUE(s.shown("Follows host app"));
  EXPECT_FALSE(s.shown("English"));
  EXPECT_TRUE(s.shown("Language"));
}

TEST(SettingsWindow, ChoosingALanguageSwitchesTheDialogAtOnce) {
  SettingsRun s;
  ASSERT_TRUE(s.click("English"));
  ASSERT_TRUE(s.click("Deutsch"));
  // The new language takes effect without any change to the fixture's fields, so a few more frames
  // are enough for the labels to be looked up in German.
  s.run({}, 3);
  EXPECT_TRUE(s.shown("Abtastrate"));
  EXPECT_TRUE(s.shown("Deutsch"));
  EXPECT_TRUE(s.h.actions.empty()) << "the kit switches the language, nothing is queued";
  EXPECT_EQ(interface_language(s.h.ctx), CatalogLanguage::kDe);
}

// The language list opens over its trigger (up, near the window's foot): a
// click whose press and release arrive in one frame only opens it.
TEST(SettingsWindow, AQuickClickOnTheLanguageSelectOnlyOpensIt) {
  SettingsRun s;
  s.running = application::AppliedAudio{"D", s.requested, 48000, 256};
  s.run({}, 10);
  const rt::Vec2 p = s.h.node("English")->rect.centre();
  s.run({{rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}},
          rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}}});
  // The trigger reads "English", so the Russian name can come only from an open list.
  EXPECT_TRUE(s.shown("\u0420\u0443\u0441\u0441\u043a\u0438\u0439")) << "the list is open";
  // The list covers the point of the click. If the release also counted for the row that appeared
  // there, the language would change here.
  EXPECT_EQ(interface_language(s.h.ctx), CatalogLanguage::kEn);
}

// The language list lies over the Theme, Accent and Buffer rows: picking
// any language, from any other, changes the language and nothing beneath the
// row that was clicked.
TEST(SettingsWindow, PickingEachLanguageActsOnlyOnTheLanguage) {
  // Every language is picked from each of the first two, with a fresh dialog per pair so that no
  // scroll offset or open list carries over. Picking the current language is skipped, as it would
  // change nothing.
  for (std::size_t from = 0; from < 2; ++from) {
    for (std::size_t i = 0; i < orvix_kit::i18n::kCatalogLanguageCount; ++i) {
      const auto start = static_cast<CatalogLanguage>(from);
      const auto pick = static_cast<CatalogLanguage>(i);
      if (pick == start) continue;
      SCOPED_TRACE(std::string(orvix_kit::components::language_self_name(pick)));
      SettingsRun s(start);
      s.running = application::AppliedAudio{"D", s.requested, 48000, 256};
      s.run({}, 10);
      ASSERT_TRUE(s.click(std::string(orvix_kit::components::language_self_name(start))));
      // With ten languages this holds for i = 8 and i = 9.
      if (i + 2 >= orvix_kit::i18n::kCatalogLanguageCount) {
        // The last rows lie below the list's visible height: scroll to its end.
        const rt::Vec2 p =
            s.h.node(std::string(orvix_kit::components::language_self_name(CatalogLanguage::kDe)))->rect.centre();
        // The wheel acts on what lies under the pointer, so the pointer first moves onto a row
        // that is in view before scrolling.
        s.run({{rt::PointerMovedEvent{p}, rt::WheelEvent{{0.0f, -10.0f}, rt::WheelUnit::lines, {}}}});
      }
      // A quick click, as a mouse gives it: press and release in one frame.
      const auto row = s.h.node(std::string(orvix_kit::components::language_self_name(pick)));
      ASSERT_TRUE(row.has_value());
      const rt::Vec2 p = row->rect.centre();
      s.run({{rt::PointerMovedEvent{p}, rt::PointerButtonEvent{p, rt::PointerButton::primary, true, {}},
              rt::PointerButtonEvent{p, rt::PointerButton::primary, false, {}}}},
            5);
      EXPECT_EQ(interface_language(s.h.ctx), pick);
      EXPECT_TRUE(s.h.actions.empty()) << s.h.actions.size() << " actions queued";
    }
  }
}

// A row with a hint is side by side from 440 points, stacked below.
TEST(SettingsRows, TheHostAudioRowStacksBelow440Points) {
  for (const float width : {439.0f, 440.0f}) {
    SCOPED_TRACE(width);
    dialog_test::DialogRun row(
        [width](rt::Region& root) {
          // The right edge lies at 459 or 460, one point to either side of the change in layout.
          rt::Region r = root.child("row", rt::Rect{{20.0f, 20.0f}, {20.0f + width, 400.0f}});
          panels::settings::draw_host_audio_row(r);
        },
        CatalogLanguage::kEn, 4);
    const auto label = row.h.node("Audio engine");
    const auto badge = row.h.node("Host-managed");
    ASSERT_TRUE(label && badge);
    if (width < 440.0f) {
      EXPECT_GE(badge->rect.min.y, label->rect.max.y);
    } else {
      // Side by side means that the badge begins right of the label, shares some of its height and
      // ends flush with the row's right edge at 460.
      EXPECT_GE(badge->rect.min.x, label->rect.max.x);
      EXPECT_LT(badge->rect.min.y, label->rect.max.y);
      EXPECT_FLOAT_EQ(badge->rect.max.x, 20.0f + width);
    }
  }
}

TEST(SettingsWindow, AboutThisBuildLeavesSettingsClosedAndAboutOpen) {
  shell::shell_test::ShellHarness h;
  h.accessibility = true;
  h.ui.settings_open = true;
  h.vm.presets_folder = "/home/b/presets";
  for (int i = 0; i < 30; ++i) h.frame();
  const auto button = h.node("About this build");
  ASSERT_TRUE(button);
  h.click(button->rect.centre());
  // One click queues both the closing and the opening. The loop below accepts them in either
  // order.
  ASSERT_EQ(h.actions.size(), 2u);
  // The dispatcher's part for these two.
  for (const application::Action& a : h.actions) {
    if (const auto* s = std::get_if<action::SetSettingsOpen>(&a)) h.ui.settings_open = s->open;
    if (const auto* o = std::get_if<action::SetAboutOpen>(&a)) h.ui.about_open = o->open;
  }
  EXPECT_FALSE(h.ui.settings_open);
  EXPECT_TRUE(h.ui.about_open);
  // Over the following frames neither dialog may queue anything, or one could reopen or close the
  // other.
  for (int i = 0; i < 30; ++i) {
    h.frame();
    EXPECT_TRUE(h.actions.empty());
  }
  EXPECT_FALSE(h.node("About this build"));
  EXPECT_TRUE(h.node("Open Folder"));
}

}  // namespace
}  // namespace rumble_kiln::views::dialogs
