// The deck on the headless harness: its compact forms by width, the voice
// stepper's choice, and what each control queues.
#include <gtest/gtest.h>
#include <imgui.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orvix-kit/theme/tokens.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/tests/rack/controls_fixture.hpp"
#include "rumble-kiln/views/shell/deck/deck.hpp"
#include "rumble-kiln/views/shell/deck/voice_stepper.hpp"

namespace {

namespace deck = rumble_kiln::views::shell::deck;
namespace rt = orvix_kit::runtime;
namespace act = rumble_kiln::application::action;
using deck::StepDirection;
using rumble_kiln::application::Action;
using rumble_kiln::application::ActionQueue;
using rumble_kiln::application::VoiceRequest;
using rumble_kiln::state::VoiceEntry;
using rumble_kiln::views::rack::rack_test::ControlsHarness;

// The flag marks a user voice. The order matters: the scene starts on "Studio DI" at index 1, with
// "Mine" before it and "Finger Warmth" after it.
const std::vector<VoiceEntry> kVoices{
    {"Mine", true}, {"Studio DI", false}, {"Finger Warmth", false}, {"Velvet Slap", false}};

// Draws the deck from its own view model and UI state and logs the actions it queues. The draw
// callback holds this, so a scene must not be copied or moved. Nothing applies the logged actions,
// so the state stays as setup left it, however many clicks follow.
struct DeckScene {
  rumble_kiln::application::ShellViewModel vm;
  rumble_kiln::application::UiState ui_state;
  float width;
  ControlsHarness ui;

  explicit DeckScene(float deck_width = 1180.0f, std::optional<std::function<void(DeckScene&)>> setup = {})
      : width(deck_width),
        ui([this](rt::Region& area, ActionQueue& actions) { deck::draw_deck(area, vm, ui_state, actions); },
           rt::Rect{{0.0f, 0.0f}, {deck_width, 120.0f}}) {
    vm.current_rack = engine::domain::rack::default_rack_state();
    vm.voice_name = "Studio DI";
    vm.voice_listing = kVoices;
    vm.audio_running = true;
    // Setup runs after the defaults and before the first frame, so it can override any of them and
    // the deck is never drawn in the default state first.
    if (setup) (*setup)(*this);
    ui.h.screen = {std::max(deck_width, 400.0f), 760.0f};
    ui.frame({});
    ui.frame({});
    // Whatever the two opening frames queued is dropped, so a test counts just the actions of its
    // own clicks.
    ui.log.clear();
  }
  // A missing label fails the test but returns an empty rectangle, so the remaining checks still
  // run and report.
  rt::Rect rect_of(std::string_view label) const {
    const std::optional<rt::A11yNode> n = ui.node(label);
    EXPECT_TRUE(n.has_value()) << label;
    return n ? n->rect : rt::Rect{};
  }
  // Serves labels with a changing tail, such as the tuner button's, which ends in the current
  // reading.
  bool has_node_starting(std::string_view prefix) const {
    for (const rt::A11yNode& n : ui.h.ctx.accessibility_nodes()) {
      if (n.label.starts_with(prefix)) return true;
    }
    return false;
  }
};

// Each limit is tried one point below and exactly on it: at 639 both buttons are icons, at 640
// Save has its label, at 719 Peak Guard still has none and at 720 it does. Embedding the deck must
// not move either limit.
TEST(DeckForms, save_and_peak_guard_lose_their_labels_below_640_and_720_points) {
  struct Case {
    float width;
    bool save_labelled, guard_labelled;
  } cases[] = {{639.0f, false, false}, {640.0f, true, false}, {700.0f, true, false},
               {719.0f, true, false},  {720.0f, true, true},  {1180.0f, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    for (bool embedded : {false, true}) {
      DeckScene s(c.width, [&](DeckScene& d) { d.vm.embedded = embedded; });
      // The icon-only forms are the kit's 24-point square icon buttons.
      EXPECT_EQ(s.rect_of("Save").width() > 24.0f, c.save_labelled);
      EXPECT_EQ(s.rect_of("Peak Guard").width() > 24.0f, c.guard_labelled);
      // Everything stays inside the deck band.
      EXPECT_LE(s.rect_of("Peak Guard").max.x, c.width - 12.0f + 0.01f);
      // The slot switch must end before Peak Guard begins, or the two would overlap on a narrow
      // deck.
      EXPECT_LT(s.rect_of("Switch to Slot B").max.x, s.rect_of("Peak Guard").min.x);
    }
  }
}

// One scene turns the limiter off, the other marks the rack as modified. Comparing both edges of
// each control catches a shift as well as a change of width, either of which would move buttons
// under the pointer while the user edits.
TEST(DeckForms, the_controls_keep_their_places_when_the_dots_come_and_go) {
  DeckScene plain(1180.0f, [](DeckScene& d) { d.vm.current_rack.limiter = false; });
  DeckScene dotted(1180.0f, [](DeckScene& d) { d.vm.modified = true; });
  for (std::string_view label : {"Save", "Switch to Slot B", "Demo", "Tuner \u00b7 --", "Peak Guard"}) {
    SCOPED_TRACE(label);
    EXPECT_FLOAT_EQ(plain.rect_of(label).min.x, dotted.rect_of(label).min.x);
    EXPECT_FLOAT_EQ(plain.rect_of(label).max.x, dotted.rect_of(label).max.x);
  }
}

// With four voices, next from index 3 gives 0 and previous from 0 gives 3. Without a valid current
// index, next starts at the first voice and previous at the last. A single voice is its own
// neighbour, and an empty list gives nothing even when an index is passed.
TEST(VoiceStepping, wraps_both_ways_and_falls_back_to_the_ends) {
  const std::vector<VoiceEntry> one{{"Only", true}};
  const std::vector<VoiceEntry> none;
  struct Case {
    const std::vector<VoiceEntry>* list;
    std::optional<std::size_t> current;
    StepDirection direction;
    std::optional<std::string> expected;
  } cases[] = {
      {&kVoices, 1, StepDirection::next, "Finger Warmth"},
      {&kVoices, 1, StepDirection::previous, "Mine"},
      {&kVoices, 3, StepDirection::next, "Mine"},             // last to first
      {&kVoices, 0, StepDirection::previous, "Velvet Slap"},  // first to last
      {&one, 0, StepDirection::next, "Only"},
      {&one, 0, StepDirection::previous, "Only"},
      {&kVoices, std::nullopt, StepDirection::next, "Mine"},
      {&kVoices, std::nullopt, StepDirection::previous, "Velvet Slap"},
      {&kVoices, 9, StepDirection::next, "Mine"},  // a stale index counts as not found
      {&none, std::nullopt, StepDirection::next, std::nullopt},
      {&none, 0, StepDirection::previous, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<VoiceEntry> got = deck::find_adjacent_voice(*c.list, c.current, c.direction);
    // The trace prints -1 for a case without a current index.
    SCOPED_TRACE(::testing::Message() << (c.current ? static_cast<int>(*c.current) : -1));
    // This has to stop the test on a mismatch, because the expected name is dereferenced below
    // whenever a voice came back.
    ASSERT_EQ(got.has_value(), c.expected.has_value());
    if (got) {
      EXPECT_EQ(got->name, *c.expected);
    }
  }
  // The current voice is found by name and bank together.
  EXPECT_EQ(deck::current_voice_index(kVoices, "Mine", true), 0u);
  // A factory voice called "Mine" is not in the list, so the user voice of that name must not be
  // taken for it.
  EXPECT_EQ(deck::current_voice_index(kVoices, "Mine", false), std::nullopt);
}

TEST(VoiceStepping, the_buttons_load_the_neighbour_and_an_empty_list_disables_them) {
  // The current voice is the last one, index 3, so next wraps to "Mine". The first click does not
  // change the current voice, so previous still counts from 3 and gives index 2, "Finger Warmth".
  // Had the voice not been found, previous would have given "Velvet Slap" itself.
  DeckScene s(1180.0f, [](DeckScene& d) { d.vm.voice_name = "Velvet Slap"; });
  s.ui.click(s.ui.centre_of("Next voice"));
  s.ui.click(s.ui.centre_of("Previous voice"));
  ASSERT_EQ(s.ui.log.size(), 2u);
  EXPECT_TRUE(rumble_kiln::application::actions_equal(s.ui.log[0], act::LoadVoice{VoiceRequest{"Mine", true}}));
  EXPECT_TRUE(
      rumble_kiln::application::actions_equal(s.ui.log[1], act::LoadVoice{VoiceRequest{"Finger Warmth", false}}));

  DeckScene empty(1180.0f, [](DeckScene& d) { d.vm.voice_listing.clear(); });
  EXPECT_FALSE(empty.ui.node("Next voice")->enabled);
  EXPECT_FALSE(empty.ui.node("Previous voice")->enabled);
  // Clicking as well as reading the enabled state shows that a disabled button really ignores the
  // pointer.
  empty.ui.click(empty.ui.centre_of("Next voice"));
  empty.ui.click(empty.ui.centre_of("Previous voice"));
  EXPECT_TRUE(empty.ui.log.empty());
}

TEST(DeckControls, each_control_queues_its_action) {
  struct Case {
    std::string_view label;
    Action expected;
  } cases[] = {
      {"Save", act::OpenSaveVoice{}},
      {"Demo", act::ToggleDemoRiff{}},
      {"A\u2192B", act::CopySlot{}},
      {"Switch to Slot B", act::SwapAB{}},
      {"Tuner \u00b7 --", act::SetTunerOpen{true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh scene for each control keeps the log at one action and starts with slot A active and
    // the tuner closed, which the copy label and the expected tuner action depend on.
    DeckScene s;
    s.ui.click(s.ui.centre_of(c.label));
    ASSERT_EQ(s.ui.log.size(), 1u);
    EXPECT_TRUE(rumble_kiln::application::actions_equal(s.ui.log[0], c.expected));
  }
  // With the tuner open its button closes it.
  DeckScene open(1180.0f, [](DeckScene& d) { d.ui_state.tuner_open = true; });
  open.ui.click(open.ui.centre_of("Tuner \u00b7 --"));
  ASSERT_EQ(open.ui.log.size(), 1u);
  // The action names the wanted state and does not toggle, so the button has to send the opposite
  // of what is open now.
  EXPECT_TRUE(rumble_kiln::application::actions_equal(open.ui.log[0], act::SetTunerOpen{false}));
}

TEST(DeckControls, slot_b_copies_b_into_a_and_a_click_on_the_active_slot_queues_nothing) {
  DeckScene s(1180.0f, [](DeckScene& d) { d.vm.active_slot = 1; });
  // The copy button is labelled from the active slot to the other, so with B active the A-to-B
  // label is gone.
  EXPECT_FALSE(s.ui.node("A\u2192B").has_value());
  EXPECT_EQ(s.ui.node("Switch to Slot B")->selected, true);
  EXPECT_EQ(s.ui.node("Switch to Slot A")->selected, false);
  // SwapAB names no target slot. If the active slot's button queued it, clicking B while on B
  // would switch to A.
  s.ui.click(s.ui.centre_of("Switch to Slot B"));
  EXPECT_TRUE(s.ui.log.empty());
  s.ui.click(s.ui.centre_of("B\u2192A"));
  s.ui.click(s.ui.centre_of("Switch to Slot A"));
  ASSERT_EQ(s.ui.log.size(), 2u);
  // CopySlot is the same action in both directions; what differs with B active is the label. The
  // log keeps the order of the clicks, copy first and swap second.
  EXPECT_TRUE(std::holds_alternative<act::CopySlot>(s.ui.log[0]));
  EXPECT_TRUE(std::holds_alternative<act::SwapAB>(s.ui.log[1]));
}

// An error disables the button even while audio is reported as running, so both conditions have to
// be met.
TEST(DeckControls, demo_is_disabled_without_running_audio_or_with_an_audio_error) {
  struct Case {
    bool running;
    std::optional<std::string> error;
    bool enabled;
  } cases[] = {
      {true, std::nullopt, true}, {true, "could not open the output device", false}, {false, std::nullopt, false}};
  for (const Case& c : cases) {
    DeckScene s(1180.0f, [&](DeckScene& d) {
      d.vm.audio_running = c.running;
      d.vm.audio_error_text = c.error;
    });
    ASSERT_TRUE(s.ui.node("Demo").has_value());
    EXPECT_EQ(s.ui.node("Demo")->enabled, c.enabled);
    s.ui.click(s.ui.centre_of("Demo"));
    EXPECT_EQ(s.ui.log.size(), c.enabled ? 1u : 0u);
  }
  // While the riff plays the button reads Stop.
  DeckScene playing(1180.0f, [](DeckScene& d) { d.vm.demo_riff_on = true; });
  EXPECT_TRUE(playing.ui.node("Stop").has_value());
}

TEST(DeckControls, embedded_the_right_group_holds_only_peak_guard) {
  DeckScene s(1180.0f, [](DeckScene& d) { d.vm.embedded = true; });
  EXPECT_FALSE(s.ui.node("Demo").has_value());
  EXPECT_FALSE(s.has_node_starting("Tuner"));
  EXPECT_TRUE(s.ui.node("Peak Guard").has_value());
  // The standalone scene is the counter-check: it proves that the prefix search does find the
  // tuner button when there is one.
  DeckScene standalone;
  EXPECT_TRUE(standalone.has_node_starting("Tuner"));
}

TEST(DeckControls, the_tuner_button_shows_the_note_when_there_is_one) {
  DeckScene s(1180.0f, [](DeckScene& d) {
    pitch_core::tuner::TunerNote note;
    note.freq_hz = 41.2f;
    note.cents = 2.0f;
    // MIDI 28 is E1: 28 mod 12 = 4 is E, and 28 / 12 - 1 = 1 is the octave. Its pitch is about
    // 41.2 Hz.
    note.midi = 28;
    d.vm.tuner_reading = pitch_core::tuner::TunerReading::of(note);
  });
  EXPECT_TRUE(s.ui.node("Tuner \u00b7 E1").has_value());
}

// Whether any vertex of the colour lies inside the rectangle.
bool colour_drawn_in(const ImDrawData& data, rt::Rect rect, orvix_kit::primitives::Colour colour) {
  // The colour is packed the way vertices store it and compared exactly, alpha included, so a
  // faded or blended shade does not count as a match.
  const ImU32 want = IM_COL32(colour.r, colour.g, colour.b, colour.a);
  for (int l = 0; l < data.CmdListsCount; ++l) {
    for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
      if (v.col == want && rect.contains({v.pos.x, v.pos.y})) return true;
    }
  }
  return false;
}

TEST(DeckControls, save_shows_its_dot_while_the_rack_is_modified) {
  // The two widths cover both forms of the button, the bare icon at 639 and the labelled one at
  // 1180.
  for (float width : {639.0f, 1180.0f}) {
    for (bool modified : {false, true}) {
      SCOPED_TRACE(::testing::Message() << width << (modified ? " modified" : " saved"));
      DeckScene s(width, [&](DeckScene& d) { d.vm.modified = modified; });
      bool dot = false;
      const rt::Rect save = s.rect_of("Save");
      const orvix_kit::primitives::Colour warning = orvix_kit::theme::theme_tokens_for(s.ui.h.ctx).warning;
      // The meshes are searched inside the frame's callback, using the rectangle taken from the
      // frame before. The button does not move between the two, since the state is unchanged.
      s.ui.frame({}, [&](const ImDrawData& data) { dot = colour_drawn_in(data, save, warning); });
      // The saved case matters too: it shows that nothing else within the button uses the warning
      // colour, so a match in the modified case can be put down to the dot.
      EXPECT_EQ(dot, modified);
    }
  }
}

}  // namespace
