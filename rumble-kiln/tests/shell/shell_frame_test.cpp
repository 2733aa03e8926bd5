// The shell's frame on the headless kit context: columns, title bar, window
// drag and hit zones, the tuner modal and the modal frame's closing rules.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "orvix-kit/components/window_chrome.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "rumble-kiln/views/shell/frames.hpp"
#include "rumble-kiln/views/shell/modal_frame.hpp"
#include "rumble-kiln/views/shell/title_bar.hpp"
#include "rumble-kiln/views/shell/window_hit_zones.hpp"

namespace {

using namespace rumble_kiln::views::shell;
using rumble_kiln::views::shell::shell_test::ShellHarness;
namespace act = rumble_kiln::application::action;
namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;

// Each pair of neighbouring widths sits on a threshold: the rail appears at 900 standalone and at
// 1020 embedded, and the embedded side panel at 760. In all cases the strips show exactly when the
// rail is missing, so one of the two is present at each width.
TEST(ShellColumns, thresholds_follow_the_deliverable) {
  struct Case {
    bool embedded;
    float width;
    bool side, rail, strips;
  } cases[] = {
      {false, 899, true, false, true}, {false, 900, true, true, false}, {false, 1180, true, true, false},
      {true, 759, false, false, true}, {true, 760, true, false, true},  {true, 1019, true, false, true},
      {true, 1020, true, true, false},
  };
  for (const Case& c : cases) {
    // A new harness per case keeps column state from one width out of the next.
    ShellHarness h;
    h.vm.embedded = c.embedded;
    h.screen = {c.width, 620.0f};
    h.frame();
    const ShellColumns cols = shell_columns_get(h.ctx);
    SCOPED_TRACE(::testing::Message() << (c.embedded ? "embedded " : "standalone ") << c.width);
    EXPECT_EQ(cols.side_panel.has_value(), c.side);
    EXPECT_EQ(cols.studio_rail.has_value(), c.rail);
    // The rack column is asserted because the checks below dereference it; the other two may be
    // absent.
    ASSERT_TRUE(cols.rack_column.has_value());
    EXPECT_EQ(cols.show_strips, c.strips);
    // The columns fill the window's width below the deck.
    const float right = cols.studio_rail ? cols.studio_rail->max.x : cols.rack_column->max.x;
    // Without a rail the rack column is the last one and must reach the window's edge itself.
    EXPECT_FLOAT_EQ(right, c.width);
    EXPECT_FLOAT_EQ(cols.rack_column->min.y, kTitleBarHeight + kDeckHeight);
  }
}

TEST(ShellColumns, split_widths_start_at_their_defaults_and_drag_writes_them_back) {
  ShellHarness h;
  h.frame();
  const ShellColumns cols = shell_columns_get(h.ctx);
  ASSERT_TRUE(cols.side_panel && cols.studio_rail);
  EXPECT_FLOAT_EQ(cols.side_panel->width(), 232.0f);
  EXPECT_FLOAT_EQ(cols.studio_rail->width(), 236.0f);
  // Drag the left handle 40 points to the right.
  const float y = cols.side_panel->centre().y;
  // The handle lies in the gap beside the panel, so the press lands 4 points past the panel's
  // right edge. The default of 232 plus a drag of 40 gives the 272 expected at the end.
  const rt::Vec2 handle{cols.side_panel->max.x + 4.0f, y};
  h.frame({rt::PointerMovedEvent{handle}, rt::PointerButtonEvent{handle, rt::PointerButton::primary, true, {}}});
  h.frame({rt::PointerMovedEvent{{handle.x + 40.0f, y}}});
  h.frame({rt::PointerButtonEvent{{handle.x + 40.0f, y}, rt::PointerButton::primary, false, {}}});
  EXPECT_NEAR(h.ui.shell_left_split_width, 272.0f, 0.01f);
}

// The inner width is the card's width less 40. For 450 in a window of 150, the margins take 12 a
// side, leaving 126 and an inner width of 86. A NaN preference fills the room available: 800 - 24
// = 776. At 32 wide the subtraction would go negative, so the inner width is held at 40.
TEST(ModalFrame, card_size_follows_the_window) {
  struct Case {
    float preferred, screen_w, width, inner;
  } cases[] = {
      {560, 300, 276, 236},                        // 10 % of 300 is 30, held to 12 a side
      {360, 1180, 360, 320}, {450, 150, 126, 86},  // narrower than 180: the whole placement
      {NAN, 800, 776, 736},  {560, 40, 32, 40},    // never below 32 wide; inner at least 40
  };
  for (const Case& c : cases) {
    ModalSpec desc;
    desc.preferred_width = c.preferred;
    const ModalCardSize s = modal_card_size(desc, {c.screen_w, 600.0f});
    EXPECT_FLOAT_EQ(s.width, c.width) << c.preferred << " in " << c.screen_w;
    EXPECT_FLOAT_EQ(s.inner_width, c.inner) << c.preferred << " in " << c.screen_w;
  }
  ModalSpec tall;
  tall.max_height = 50.0f;
  // A limit of 50 is raised to the minimum of 120.
  EXPECT_FLOAT_EQ(modal_card_size(tall, {600, 600}).height_limit, 120.0f);
  tall.max_height = NAN;
  // NaN means no limit of the modal's own; the window's height less 16 remains, 600 - 16 = 584.
  EXPECT_FLOAT_EQ(modal_card_size(tall, {600, 600}).height_limit, 584.0f);
}

// Two modals, the second above the first; the content opens a popup while
// `popup` is set.
struct TwoModals {
  ShellHarness h;
  ModalSpec lower, upper;
  bool show_upper = true;
  bool popup = false;
  ModalFrameResult lower_result, upper_result;

  // The ids must differ, since both modals live in one context. The upper card is made narrower,
  // which leaves plenty of scrim around it.
  TwoModals() {
    lower.id = rt::kit_id("test-lower");
    lower.title = "Lower";
    upper.id = rt::kit_id("test-upper");
    upper.title = "Upper";
    upper.preferred_width = 300.0f;
  }
  // Runs one frame with both modals drawn in it, the lower first so that the upper ends up above.
  // The results are overwritten with each frame drawn, so the close flags must be read right after
  // the frame that matters. While `show_upper` is off, `upper_result` keeps its last value.
  void frame(std::vector<rt::InputEvent> events = {}) {
    h.frame(std::move(events), [&](rt::Region& root) {
      if (popup) {
        // The popup is opened again on each frame, so it is still there after an Escape or an
        // outside press that closes it. `EndPopup` may be called only when `BeginPopup` returned
        // true.
        ImGui::OpenPopup("test-popup");
        if (ImGui::BeginPopup("test-popup")) ImGui::EndPopup();
      }
      lower_result = shell_modal_layer_body(lower, root, [](rt::Region&) { return 40.0f; });
      if (show_upper) upper_result = shell_modal_layer_body(upper, root, [](rt::Region&) { return 40.0f; });
    });
  }
  bool lower_closed() const { return lower_result.close_requested; }
  bool upper_closed() const { return upper_result.close_requested; }
};

// A close request is only reported; the modal stays until the caller stops drawing it. That is why
// the upper modal can be asked to close twice here, first by Escape and then by the scrim.
TEST(ModalFrame, escape_and_scrim_close_only_the_modal_holding_focus) {
  TwoModals m;
  // Lets the entrance and the focus settle before any input is sent.
  for (int i = 0; i < 30; ++i) m.frame();
  m.frame({rt::KeyEvent{rt::Key::Escape, true, false, {}}});
  EXPECT_TRUE(m.upper_closed());
  EXPECT_FALSE(m.lower_closed());
  // The key is released before the pointer gesture starts, so the next result comes from the scrim
  // alone.
  m.frame({rt::KeyEvent{rt::Key::Escape, false, false, {}}});
  // Near the left edge of the window, outside both cards.
  const rt::Vec2 scrim{5.0f, 300.0f};
  m.frame({rt::PointerMovedEvent{scrim}, rt::PointerButtonEvent{scrim, rt::PointerButton::primary, true, {}}});
  m.frame({rt::PointerButtonEvent{scrim, rt::PointerButton::primary, false, {}}});
  EXPECT_TRUE(m.upper_closed());
  EXPECT_FALSE(m.lower_closed());
  // With the upper one gone, the lower one holds the focus.
  m.show_upper = false;
  // One frame without the upper modal comes first, so the lower one can take over the focus before
  // Escape arrives.
  m.frame();
  m.frame({rt::KeyEvent{rt::Key::Escape, true, false, {}}});
  EXPECT_TRUE(m.lower_closed());
}

// Covers the exception to the rule above: the same Escape and scrim click on the focused modal
// must leave it open while a popup is up.
TEST(ModalFrame, an_open_popup_keeps_escape_and_the_scrim_from_closing) {
  TwoModals m;
  m.show_upper = false;
  m.popup = true;
  for (int i = 0; i < 30; ++i) m.frame();
  m.frame({rt::KeyEvent{rt::Key::Escape, true, false, {}}});
  EXPECT_FALSE(m.lower_closed());
  const rt::Vec2 scrim{5.0f, 300.0f};
  m.frame({rt::PointerMovedEvent{scrim}, rt::PointerButtonEvent{scrim, rt::PointerButton::primary, true, {}}});
  m.frame({rt::PointerButtonEvent{scrim, rt::PointerButton::primary, false, {}}});
  EXPECT_FALSE(m.lower_closed());
}

TEST(ModalFrame, a_press_and_release_on_different_sides_of_the_card_does_not_close) {
  TwoModals m;
  m.show_upper = false;
  for (int i = 0; i < 30; ++i) m.frame();
  // The card's place is taken from the last frame's result, so the test does not depend on how the
  // modal is laid out.
  const rt::Vec2 inside = m.lower_result.card.centre();
  const rt::Vec2 scrim{5.0f, 300.0f};
  const std::pair<rt::Vec2, rt::Vec2> gestures[] = {{inside, scrim}, {scrim, inside}};
  for (const auto& [from, to] : gestures) {
    m.frame({rt::PointerMovedEvent{from}, rt::PointerButtonEvent{from, rt::PointerButton::primary, true, {}}});
    // A press alone must not close either; the decision falls on the release, and both ends have
    // to be on the scrim.
    EXPECT_FALSE(m.lower_closed());
    m.frame({rt::PointerMovedEvent{to}, rt::PointerButtonEvent{to, rt::PointerButton::primary, false, {}}});
    EXPECT_FALSE(m.lower_closed());
  }
  // The same modal closes on a complete scrim click, which shows that the refusals above came from
  // the mixed gestures and not from a modal that cannot close.
  m.frame({rt::PointerMovedEvent{scrim}, rt::PointerButtonEvent{scrim, rt::PointerButton::primary, true, {}}});
  m.frame({rt::PointerButtonEvent{scrim, rt::PointerButton::primary, false, {}}});
  EXPECT_TRUE(m.lower_closed());
}

// The most opaque vertex of what the modal's body painted in the frame.
struct BodyPaint {
  // A range of vertices in a draw list that belongs to ImGui. Indices are kept instead of pointers
  // because the vertex buffer may move when it grows, and the range holds only until the list is
  // rebuilt for another frame.
  ImDrawList* list = nullptr;
  int begin = 0, end = 0;
  // Takes the maximum because edge vertices may be fainter than the fill. An empty range gives 0.
  unsigned max_alpha() const {
    unsigned a = 0;
    for (int i = begin; i < end; ++i) a = std::max(a, (list->VtxBuffer[i].col >> IM_COL32_A_SHIFT) & 0xffu);
    return a;
  }
};

TEST(ModalFrame, each_layer_fades_its_contents_in_with_the_card) {
  using Layer = ModalFrameResult (*)(const ModalSpec&, rt::Region&, const ModalBody&);
  // The three layers share one signature, so one body serves them all. Naming `Layer` for each
  // element gives the list a single type.
  for (const Layer layer : {Layer{settings_layer_body}, Layer{save_voice_layer_body}, Layer{shell_modal_layer_body}}) {
    ShellHarness h;
    ModalSpec desc;
    desc.id = rt::kit_id("test-fading-modal");
    desc.title = "Fading";
    BodyPaint paint;
    const auto frame = [&] {
      h.frame({}, [&](rt::Region& root) {
        layer(desc, root, [&](rt::Region& body) {
          paint.list = body.painter().draw_list();
          // The buffer's size before and after the fill brackets the vertices of this one
          // rectangle, leaving out what the card itself painted.
          paint.begin = paint.list->VtxBuffer.Size;
          body.painter().fill_rect(rt::rect_from_size(body.rect().min, {80.0f, 30.0f}), {},
                                   orvix_kit::primitives::premultiply(40, 200, 90, 255));
          paint.end = paint.list->VtxBuffer.Size;
          return 30.0f;
        });
      });
    };
    frame();
    // Still null if the layer never called its body, and `max_alpha` would then have no list to
    // read.
    ASSERT_NE(paint.list, nullptr);
    EXPECT_LT(paint.max_alpha(), 128u) << "the first frame of the entrance";
    for (int i = 0; i < 60; ++i) frame();
    // The fill is fully opaque, so any fade still running would keep the maximum below 255.
    EXPECT_EQ(paint.max_alpha(), 255u) << "settled";
  }
}

// Reads the dialog's rectangle from the context's memory, under an id nested in the modal's own.
// No record means the tuner was not laid out, which the embedded case relies on.
std::optional<rt::Rect> tuner_card(const ShellHarness& h) {
  const auto rec = h.ctx.memory().load<orvix_kit::dialogs::surface::SurfaceAreaRecord>(
      rt::kit_id(rt::kit_id("rumble-kiln-tuner-modal"), "dialog"));
  if (!rec) return std::nullopt;
  return rec->rect;
}

// Each way of closing gets its own harness and must queue `SetTunerOpen{false}`. The dialog is
// given 30 frames to settle so that the card's rectangle is final when it is used to aim.
TEST(ShellTuner, closes_by_escape_scrim_or_close_button_and_never_shows_embedded) {
  enum class Way { escape, scrim, button };
  for (const Way way : {Way::escape, Way::scrim, Way::button}) {
    ShellHarness h;
    h.ui.tuner_open = true;
    for (int i = 0; i < 30; ++i) h.frame();
    const std::optional<rt::Rect> card = tuner_card(h);
    ASSERT_TRUE(card.has_value());
    EXPECT_FLOAT_EQ(card->width(), 360.0f);
    bool closed = false;
    if (way == Way::escape) {
      h.frame({rt::KeyEvent{rt::Key::Escape, true, false, {}}});
      closed = h.has_action(act::SetTunerOpen{false});
    } else if (way == Way::scrim) {
      // 40 points to the left of the card is on the scrim.
      h.click({card->min.x - 40.0f, card->centre().y});
      closed = h.has_action(act::SetTunerOpen{false});
    } else {
      // The close button is the header's last 30 points; find its row.
      for (float y = card->min.y + 15.0f; y < card->min.y + 80.0f && !closed; y += 3.0f) {
        // Walks down the header in steps of 3 points, 31 points in from the card's right edge,
        // until a click queues the action; the loop then stops.
        h.click({card->max.x - 31.0f, y});
        closed = h.has_action(act::SetTunerOpen{false});
      }
    }
    EXPECT_TRUE(closed) << static_cast<int>(way);
  }
  ShellHarness embedded;
  embedded.vm.embedded = true;
  embedded.ui.tuner_open = true;
  // The view state asks for the tuner here too, yet no card is recorded when embedded.
  for (int i = 0; i < 5; ++i) embedded.frame();
  EXPECT_FALSE(tuner_card(embedded).has_value());
}

TEST(TitleBar, highlight_and_corners_follow_fill_and_window_state) {
  // The highlight switches between a red of 127 and 128 with the other channels at zero. Its four
  // bytes are equal, which is white in premultiplied form: 0x0e is faint, 0x6e much stronger.
  EXPECT_EQ(title_bar_highlight_colour({127, 0, 0, 255}), (Colour{0x0e, 0x0e, 0x0e, 0x0e}));
  EXPECT_EQ(title_bar_highlight_colour({128, 0, 0, 255}), (Colour{0x6e, 0x6e, 0x6e, 0x6e}));
  struct Case {
    bool controls, maximized, fullscreen;
    int radius;
  } cases[] = {{true, false, false, 10}, {true, true, false, 0}, {true, false, true, 0}, {false, false, false, 0}};
  // Corners are rounded only for a window that draws its own controls and is neither maximized nor
  // fullscreen.
  for (const Case& c : cases) {
    EXPECT_EQ(title_bar_corner_radius(c.controls, c.maximized, c.fullscreen), c.radius);
  }
}

// The menus take 200 and the gap 8, so the label's room is what `available` has beyond 208.
// `Studio DI` is 9 bytes, 45 points: it fits in 60 and is cut in 32. Modified, 28 points are
// reserved first, so 60 leaves 32 and the label is cut, while 84 leaves 56 and it fits.
TEST(TitleBar, voice_label_plan_keeps_the_room_the_menus_need) {
  // Each byte is 5 points wide.
  const TextWidthFn width = [](std::string_view s) { return 5.0f * static_cast<float>(s.size()); };
  struct Case {
    const char* label;
    bool modified;
    float available;
    bool separator;
    const char* shown;
    bool cut;
  } cases[] = {
      {"", false, 500, false, "", false},
      {"Studio DI", false, 200 + 8 + 31.9f, false, "", false},  // room under 32
      {"Studio DI", false, 200 + 8 + 32, true, "Studio DI", true},
      {"Studio DI", false, 200 + 8 + 60, true, "Studio DI", false},
      {"Studio DI", true, 200 + 8 + 60, true, "Studio D\xE2\x80\xA6", true},
      {"Studio DI", true, 200 + 8 + 84, true, "Studio DI", false},
  };
  for (const Case& c : cases) {
    const TitleAreaPlan plan = title_area_plan(c.label, c.modified, c.available, 200.0f, 8.0f, width);
    SCOPED_TRACE(::testing::Message() << c.label << " " << c.available);
    EXPECT_EQ(plan.separator, c.separator);
    // Without a separator no label is drawn, so the rest of the plan is not checked.
    if (!c.separator) continue;
    EXPECT_EQ(plan.cut, c.cut);
    if (!c.cut) {
      EXPECT_EQ(plan.label, c.shown);
    }
    // Four bytes at 5 points, the length of the bullet and space that mark a change, plus the gap
    // of 8.
    EXPECT_FLOAT_EQ(plan.reserved, c.modified ? 5.0f * 4 + 8.0f : 0.0f);
  }
  EXPECT_EQ(engine::infra::audio::voice_label_with_change_mark("Studio DI", true), "\xE2\x80\xA2 Studio DI");
}

TEST(TitleBar, brand_mark_paint_scales_the_accent_and_the_design_grid) {
  // The accent is scaled by each part's alpha: 160 × 46 / 255 rounds to 29 for the plate, and 160
  // × 140 / 255 to 88 for the rim. The widths are 2.2, 1 and 1.6 units at a scale of 0.8125.
  const BrandMarkPaint p = brand_mark_paint({0, 160, 160, 255}, orvix_kit::primitives::rgb(0x13171e), 26.0f);
  EXPECT_EQ(p.plate, (Colour{0, 29, 29, 46}));
  EXPECT_EQ(p.rim, (Colour{0, 88, 88, 140}));
  EXPECT_NEAR(p.lower_width, 1.7875f, 1e-5f);
  EXPECT_NEAR(p.upper_width, 0.8125f, 1e-5f);
  EXPECT_NEAR(p.dot_radius, 1.3f, 1e-5f);
  // On white the teal line is darkened until it reads.
  EXPECT_EQ(brand_mark_paint(orvix_kit::primitives::rgb(0x2dd4bf), orvix_kit::primitives::rgb(0xffffff), 26.0f).line,
            orvix_kit::primitives::rgb(0x1b8275));
}

TEST(TitleBar, a_cut_voice_label_shows_the_whole_label_as_hover_text) {
  for (const bool long_label : {false, true}) {
    ShellHarness h;
    h.screen = {940.0f, 620.0f};
    h.vm.voice_name =
        long_label
            ? "Midnight Fretless Chorus Through The Vintage Tube Preamp, Doubled An Octave Down For The Last Chorus"
            : "Studio DI";
    h.vm.modified = true;
    h.frame();
    // A point over the voice label in the title bar, right of the menus.
    const rt::Vec2 over{200.0f, 22.0f};
    for (int i = 0; i < 40; ++i)
      h.frame(i == 0 ? std::vector<rt::InputEvent>{rt::PointerMovedEvent{over}} : std::vector<rt::InputEvent>{});
    // Finding a window by name searches ImGui's current context, so the harness's own has to be
    // made current first.
    ImGui::SetCurrentContext(h.ctx.imgui());
    // ImGui numbers its tooltip windows, and this is the first one's name. Such a window can
    // outlive its tooltip, so `Active` is checked as well as existence.
    ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    const bool shown = tip != nullptr && tip->Active;
    EXPECT_EQ(shown, long_label);
  }
}

// The window control strip of a frame drawn at 1180 points.
std::array<kc::WindowButtonGeometry, 3> control_buttons(float width) {
  // The strip ends 12 points from the window's right edge and spans 9 to 35, which centres it on
  // 22, the height the other title bar clicks use.
  const float right = width - 12.0f;
  return kc::window_button_layout(rt::Rect{{right - kWindowControlsWidth, 9.0f}, {right, 35.0f}});
}

TEST(TitleBar, standalone_bar_drags_maximizes_and_closes) {
  ShellHarness h;
  h.frame();
  const rt::Vec2 empty{700.0f, 22.0f};
  h.click(empty);
  // The second press of a double-click. The command is expected at this press, before the button
  // is released.
  h.frame({rt::PointerButtonEvent{empty, rt::PointerButton::primary, true, {}}});
  EXPECT_TRUE(h.has_command(rt::WindowCommand::maximize));
  h.frame({rt::PointerButtonEvent{empty, rt::PointerButton::primary, false, {}}});
  // Maximized, the same double-click restores.
  h.window.maximized = true;
  // A frame lasting a whole second separates this gesture from the clicks before it; otherwise
  // they could run together into one multiple click. The normal step is restored before the next
  // input.
  h.step_s = 1.0;
  h.frame();
  h.step_s = 1.0 / 60.0;
  h.click(empty);
  h.frame({rt::PointerButtonEvent{empty, rt::PointerButton::primary, true, {}}});
  EXPECT_TRUE(h.has_command(rt::WindowCommand::restore));
  h.frame({rt::PointerButtonEvent{empty, rt::PointerButton::primary, false, {}}});
  h.window.maximized = false;
  // A press and a move past the slop hands the move to the window manager.
  h.step_s = 1.0;
  h.frame();
  h.step_s = 1.0 / 60.0;
  // The press alone must not start a drag, or a plain click would move the window. The 10 points
  // of the next frame are enough to pass the slop.
  h.frame({rt::PointerButtonEvent{empty, rt::PointerButton::primary, true, {}}});
  EXPECT_FALSE(h.has_command(rt::WindowCommand::start_drag));
  h.frame({rt::PointerMovedEvent{{empty.x + 10.0f, empty.y}}});
  EXPECT_TRUE(h.has_command(rt::WindowCommand::start_drag));
  h.frame({rt::PointerButtonEvent{empty, rt::PointerButton::primary, false, {}}});
  // A double-click on the brand mark opens the about dialog but leaves the window.
  h.step_s = 1.0;
  h.frame();
  h.step_s = 1.0 / 60.0;
  h.click({28.0f, 22.0f});
  EXPECT_TRUE(h.has_action(act::SetAboutOpen{true}));
  // Completes a double-click on the mark, which must not be taken for one on the empty bar.
  h.frame({rt::PointerButtonEvent{{28.0f, 22.0f}, rt::PointerButton::primary, true, {}}});
  EXPECT_FALSE(h.has_command(rt::WindowCommand::maximize));
  h.frame({rt::PointerButtonEvent{{28.0f, 22.0f}, rt::PointerButton::primary, false, {}}});
  // The close control asks to quit.
  for (const kc::WindowButtonGeometry& b : control_buttons(1180.0f)) {
    // The button is found by its kind, so the test does not assume an order within the strip.
    if (b.kind != kc::WindowButton::close) continue;
    h.click(b.centre);
    EXPECT_TRUE(h.has_action(act::RequestQuit{}));
  }
}

// Repeats the double-click and drag of the standalone bar, where both gave window commands, and
// expects none of either here.
TEST(TitleBar, embedded_bar_has_no_controls_and_never_moves_its_host) {
  ShellHarness h;
  h.vm.embedded = true;
  h.frame();
  const rt::Vec2 empty{600.0f, 22.0f};
  h.click(empty);
  h.frame({rt::PointerButtonEvent{empty, rt::PointerButton::primary, true, {}}});
  h.frame({rt::PointerMovedEvent{{empty.x + 20.0f, empty.y}}});
  h.frame({rt::PointerButtonEvent{empty, rt::PointerButton::primary, false, {}}});
  // Clicks the places where a standalone window of this width has its controls.
  for (const kc::WindowButtonGeometry& b : control_buttons(1180.0f)) h.click(b.centre);
  for (const rt::OutputCommand& c : h.commands) EXPECT_FALSE(std::holds_alternative<rt::WindowCommand>(c));
  EXPECT_FALSE(h.has_action(act::RequestQuit{}));
  EXPECT_FALSE(kc::window_controls_rect_get(h.ctx).has_value());
  // 55 points stay empty at the right: nothing there takes presses.
  const auto zones = shell_hit_zones_load(h.ctx);
  ASSERT_TRUE(zones.has_value());
  EXPECT_FALSE(zones->drag.has_value());
  EXPECT_FALSE(zones->resizable);
  EXPECT_EQ(shell_window_hit_test(*zones, 1140.0f, 22.0f), WindowHit::none);
  // The mark keeps its action when embedded; only what concerns the window is gone.
  h.click({28.0f, 22.0f});
  EXPECT_TRUE(h.has_action(act::SetAboutOpen{true}));
}

// The zones describe the last drawn frame, so they are loaded again after the window state
// changes. The resize edge wins over the drag area: 2 points from the top gives `resize_n`
// although the bar lies there.
TEST(TitleBar, records_the_hit_zones_of_the_frame) {
  ShellHarness h;
  h.frame();
  auto zones = shell_hit_zones_load(h.ctx);
  ASSERT_TRUE(zones.has_value());
  EXPECT_EQ(shell_window_hit_test(*zones, 700.0f, 22.0f), WindowHit::drag);
  EXPECT_EQ(shell_window_hit_test(*zones, 28.0f, 22.0f), WindowHit::none);    // brand mark
  EXPECT_EQ(shell_window_hit_test(*zones, 1155.0f, 22.0f), WindowHit::none);  // window controls
  EXPECT_EQ(shell_window_hit_test(*zones, 600.0f, 2.0f), WindowHit::resize_n);
  EXPECT_EQ(shell_window_hit_test(*zones, 1178.0f, 758.0f), WindowHit::resize_se);
  h.window.maximized = true;
  h.frame();
  zones = shell_hit_zones_load(h.ctx);
  // A maximized window has no resize edge, so the point that gave `resize_n` before now gives
  // nothing.
  EXPECT_EQ(shell_window_hit_test(*zones, 600.0f, 2.0f), WindowHit::none);
}

TEST(ShellToasts, an_audio_error_offers_restart_and_settings) {
  ShellHarness h;
  h.accessibility = true;
  h.frame();
  EXPECT_FALSE(h.node("Restart audio").has_value());
  h.vm.audio_error_text = "";
  h.frame();
  EXPECT_FALSE(h.node("Restart audio").has_value()) << "an empty error shows no toast";
  h.vm.audio_error_text = "the device is gone";
  // The toast is given a few frames to appear and settle before its buttons are aimed at.
  for (int i = 0; i < 3; ++i) h.frame();
  ASSERT_TRUE(h.node("Restart audio").has_value());
  h.click(h.node("Restart audio")->rect.centre());
  EXPECT_TRUE(h.has_action(act::RestartAudio{}));
  // The error text is still set, so the toast is still up after the restart was requested.
  h.click(h.node("Open settings")->rect.centre());
  EXPECT_TRUE(h.has_action(act::SetSettingsOpen{true}));
  h.ui.settings_open = true;
  h.frame();
  // With the settings already open, the toast leaves out the button leading there and keeps the
  // restart.
  EXPECT_TRUE(h.node("Restart audio").has_value());
  EXPECT_FALSE(h.node("Open settings").has_value());
}

TEST(Shell, draws_every_language_without_catalog_fallbacks) {
  using orvix_kit::i18n::CatalogLanguage;
  for (const CatalogLanguage lang : {CatalogLanguage::kEn, CatalogLanguage::kZhHant, CatalogLanguage::kDe}) {
    ShellHarness h;
    h.set_language(lang);
    // The tuner and an audio error are switched on so that their texts are looked up as well.
    h.ui.tuner_open = true;
    h.vm.audio_error_text = "the device is gone";
    for (int i = 0; i < 3; ++i) h.frame();
    // The counter is static, so it is read through the class and not through one harness.
    EXPECT_EQ(ShellHarness::fallback_lookups(), 0u);
  }
}

}  // namespace
