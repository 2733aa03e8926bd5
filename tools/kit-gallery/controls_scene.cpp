/*
 * Draws a sheet of toolkit controls in forced states, plus a band of larger pieces, and prints a
 * set of scripted checks once. The caller asks for the size first, which also runs the checks, and
 * then draws the scene frame after frame. Forced states depend on that repetition: a cell stores
 * the id and place its widget reported, and the next frame aims the pointer or the keyboard focus
 * at them. Each cell changes the shared input only for its own draw and then puts it back. Values
 * the controls edit live in function statics, so they last between frames.
 */
#include "tools/kit-gallery/controls_scene.hpp"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/progress_bar.hpp"
#include "orvix-kit/components/rows_and_cards.hpp"
#include "orvix-kit/components/search_field.hpp"
#include "orvix-kit/components/segmented_control.hpp"
#include "orvix-kit/components/select.hpp"
#include "orvix-kit/components/settings_row.hpp"
#include "orvix-kit/components/slider_knob.hpp"
#include "orvix-kit/components/split_pane.hpp"
#include "orvix-kit/components/text_field.hpp"
#include "orvix-kit/components/toggle_switch.hpp"
#include "orvix-kit/components/tone_pieces.hpp"
#include "orvix-kit/runtime/input_focus.hpp"
#include "orvix-kit/tests/kit_fixture.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace kit_gallery {

namespace {

namespace rt = orvix_kit::runtime;
namespace oc = orvix_kit::components;
namespace th = orvix_kit::theme;
using oc::ControlResponse;
using rt::Rect;
using rt::Region;
using rt::Vec2;

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }

enum class State { rest, hover, pressed, focused, selected, disabled };
constexpr std::array<State, 6> kStates{State::rest,    State::hover,    State::pressed,
                                       State::focused, State::selected, State::disabled};
// Kept in the order of State and kStates: cells look a name up by the enum's value, while the
// column headings use the position in kStates.
constexpr const char* kStateNames[] = {"rest", "hover", "pressed", "focused", "selected", "disabled"};

constexpr float kLabelColumn = 120.0f;
constexpr float kColumn = 170.0f;
constexpr float kRow = 46.0f;
constexpr float kPanelTitle = 52.0f;

// A widget of the sheet: draws itself at the cell's top left, selected or not.
struct Widget {
  const char* name;
  // The returned id and rect matter as much as the drawing: draw_cell stores them to find the
  // widget in the next frame.
  std::function<ControlResponse(Region&, bool selected)> draw;
  bool editor = false;  // holds a text editor
};

// Texts the widgets edit, one per sheet cell (kept between frames).
std::string& cell_text(rt::KitId cell, const char* initial) {
  // The search is linear and the initial text counts only on a cell's first call, so later edits
  // survive. Adding a cell can move the stored strings, so use the returned reference before
  // asking for another cell's text.
  static std::vector<std::pair<rt::KitId, std::string>> texts;
  for (auto& [id, text] : texts) {
    if (id == cell) return text;
  }
  texts.emplace_back(cell, initial);
  return texts.back().second;
}

std::vector<Widget> widgets() {
  // Static because the draw functions below capture nothing and run after this function has
  // returned, when ordinary locals would be gone.
  static const std::vector<oc::Segment> segments{{"Pre"}, {"Post"}, {"Both"}};
  static const std::vector<oc::SelectOption> options{{.label = "Clean"}, {.label = "Crunch"}, {.label = "Fuzz"}};
  return {
      {"primary",
       [](Region& r, bool s) {
         return oc::button_show({.label = "Save", .variant = oc::ButtonVariant::primary, .selected = s}, r);
       }},
      {"secondary",
       [](Region& r, bool s) { return oc::button_show({.label = "Export", .leading_icon = 27, .selected = s}, r); }},
      {"quiet",
       [](Region& r, bool s) {
         return oc::button_show({.label = "Reset", .variant = oc::ButtonVariant::quiet, .selected = s}, r);
       }},
      {"danger",
       [](Region& r, bool s) {
         return oc::button_show({.label = "Delete", .variant = oc::ButtonVariant::danger_solid, .selected = s}, r);
       }},
      {"icon button",
       [](Region& r, bool s) { return oc::icon_button_show({.tooltip = "Search", .icon = 1, .active = s}, r); }},
      {"chip",
       [](Region& r, bool s) {
         return oc::chip_show({.label = "Drive", .remove_label = "Remove Drive", .selected = s, .removable = true}, r)
             .response;
       }},
      {"toggle",
       [](Region& r, bool s) {
         // The switch needs a flag that outlives the call. One pair serves all panels: on[1] for
         // selected cells and on[0] for the other states.
         static bool on[2] = {false, true};
         return oc::toggle_switch({.label = "Loop", .checked = &on[s ? 1 : 0]}, r);
       }},
      {"segments",
       [](Region& r, bool s) {
         // The choice is rebuilt on each draw, so a forced press cannot change what the sheet
         // shows in the next frame. Index 2 is "Both".
         std::size_t sel = s ? 2 : 0;
         return oc::segmented_control_show({.width = 150.0f, .id_salt = 1}, r, sel, segments);
       }},
      {"select",
       [](Region& r, bool s) {
         std::optional<std::size_t> sel = s ? std::optional<std::size_t>(1) : std::nullopt;
         return oc::select_show({.width = 150.0f, .id_salt = 2}, r, sel, options);
       }},
      {"text field",
       [](Region& r, bool s) {
         std::string& text = cell_text(r.id(), "Walking bass");
         oc::TextField f{.width = 150.0f, .id_salt = 3, .text = &text, .placeholder = "Name"};
         // This field takes no selected flag here, so the selected column shows it with a valid
         // mark instead.
         if (s) f.validation = {oc::ValidationTag::valid, {}};
         return oc::secret_field_show(f, r).response;
       },
       true},
      {"secret field",
       [](Region& r, bool) {
         std::string& text = cell_text(r.id(), "hunter2");
         return oc::secret_field_show(
                    {.width = 150.0f, .id_salt = 4, .text = &text, .placeholder = "Key", .secret = true}, r)
             .response;
       },
       true},
      {"search field",
       [](Region& r, bool s) {
         std::string& text = cell_text(r.id(), "");
         // The selected column shows a field with a query in it, the other columns an empty one.
         // The text is filled in again whenever it is found empty.
         if (s && text.empty()) text = "drive";
         return oc::search_field_show({.width = 150.0f,
                                       .id_salt = 5,
                                       .query = &text,
                                       .placeholder = "Search",
                                       .clear_label = "Clear search",
                                       .badge = std::string("Ctrl+F")},
                                      r)
             .response;
       },
       true},
      {"progress",
       [](Region& r, bool s) {
         Region bar = r.child("bar", {r.rect().min, {r.rect().min.x + 150.0f, r.rect().max.y}});
         return oc::progress_bar_show({.label = "Download",
                                       .id_salt = 6,
                                       .fraction = s ? 0.8f : 0.35f,
                                       .bar_height = 7.0f,
                                       .show_percent = true},
                                      bar);
       }},
      {"slider knob",
       [](Region& r, bool) {
         // The track is 150 wide and 4 high, starting 12 below the cell's top. The interaction
         // area adds 10 above and below, making it 24 high, so the thin line is easier to hit.
         const Rect track{r.rect().min + Vec2{0, 12}, r.rect().min + Vec2{150, 16}};
         ControlResponse resp =
             oc::control_interact(r, rt::kit_id(r.id(), "knob"), {track.min - Vec2{0, 10}, track.max + Vec2{0, 10}},
                                  oc::kSenseDrag | oc::kSenseFocusable);
         const th::ThemeTokens t = th::current_theme_tokens(r);
         r.painter().fill_rect(track, {2, 2, 2, 2}, t.border);
         // Painted after the track so that the knob lies on top of it. It stands 90 along the 150,
         // which is 60 percent.
         oc::slider_knob_paint(r.painter(), t, track, resp, track.min.x + 90.0f, track.centre().y);
         return resp;
       }},
  };
}

// What one frame learns about a cell's widget for use in the next: the id to focus and the rect
// whose centre the pointer is aimed at.
struct CellRecord {
  rt::KitId widget = rt::kNoId;
  Rect rect;
  friend constexpr bool operator==(const CellRecord&, const CellRecord&) = default;
};

// Draws one cell with its state forced: the pointer over the widget for
// hover, held down on it for pressed, keyboard focus on it (ids and places
// are learned from the first frame), or a disabled region.
void draw_cell(Region& panel, const Widget& w, State state, Rect cell) {
  rt::KitContext& ctx = panel.ctx();
  // The state is part of the child's name, as in "primaryhover", so the six cells of one widget
  // get separate ids and separate records.
  Region r = panel.child(std::string(w.name) + kStateNames[static_cast<int>(state)], cell);
  const rt::KitId key = rt::kit_id(r.id(), "gallery-cell");
  const std::optional<CellRecord> known = ctx.memory().load<CellRecord>(key);
  rt::InputState& in = ctx.input_mut();
  // A full copy taken before any change. The pointer, buttons and events are put back from it
  // after the draw; otherwise the next cells would see this cell's press.
  const rt::InputState saved_pointer = in;
  // In the first frame nothing is recorded yet, so the pointer goes to a spot 20 right of and 12
  // below the cell's corner.
  const Vec2 target = known ? known->rect.centre() : cell.min + Vec2{20, 12};
  ImGuiIO& io = ImGui::GetIO();
  const ImVec2 saved_mouse = io.MousePos;
  if (state == State::hover || state == State::pressed) {
    in.pointer = target;
    io.MousePos = ImVec2(target.x, target.y);  // hover text is placed by the toolkit's pointer
  }
  if (state == State::pressed) {
    // Both the held button and the press event are set, and no release follows, so the widget is
    // drawn while held down.
    in.buttons_down[static_cast<std::size_t>(rt::PointerButton::primary)] = true;
    in.events.push_back(rt::PointerButtonEvent{target, rt::PointerButton::primary, true, {}});
  }
  // A focused editor becomes the toolkit's active item a frame later, which
  // closes the band's open popup: editors take focus in the third frame only
  // (the one the gallery keeps).
  const bool third_frame = ctx.input().time_s > 2.5 / 60.0;
  // Focus needs the id recorded in an earlier frame, so it is never requested in the first. The
  // time limit of 2.5/60 s lies between two and three 60 Hz steps, which keeps editors out until
  // then.
  if (state == State::focused && known && (!w.editor || third_frame)) ctx.request_focus(known->widget);
  ControlResponse resp;
  if (state == State::disabled) {
    // The extra child region changes the ids below it, and the widget is drawn unselected so that
    // only the disabled look shows.
    Region off = oc::region_disabled_child(r, "off");
    resp = w.draw(off, false);
  } else {
    resp = w.draw(r, state == State::selected);
  }
  io.MousePos = saved_mouse;
  in.pointer = saved_pointer.pointer;
  in.buttons_down = saved_pointer.buttons_down;
  in.events = saved_pointer.events;
  // Focus is handed back straight after the draw, so several cells in the focused column can each
  // show it within one frame.
  if (state == State::focused) ctx.surrender_focus_if(resp.id);
  // Stored for every state after the draw, so the record follows the widget if its place changes.
  ctx.memory().store<CellRecord>(key, CellRecord{resp.id, resp.rect});
}

void draw_panel(Region& root, Vec2 origin, bool dark, bool comfortable) {
  th::ThemeTokens t = dark ? th::theme_palette_dark() : th::theme_palette_light();
  t.comfortable = comfortable;
  t.reduced_motion = true;  // every state shows at once
  const std::vector<Widget> list = widgets();
  // This must stay equal to panel_size(), which places the neighbouring panels and the band; a
  // difference would make them overlap or leave a gap.
  const Vec2 size{kLabelColumn + kColumn * 6.0f + 20.0f, kPanelTitle + kRow * static_cast<float>(list.size()) + 16.0f};
  Region panel_region = root.child(std::string(dark ? "dark" : "light") + (comfortable ? "-comfortable" : "-compact"),
                                   {origin, origin + size});
  th::scoped_theme_from_tokens(panel_region, t, [&](Region& panel) {
    const rt::KitPainter p = panel.painter();
    // The background goes first, since later painting lies over it.
    p.fill_rect(panel.rect(), {0, 0, 0, 0}, t.background);
    const std::string title = std::string(dark ? "dark" : "light") + ", " + (comfortable ? "comfortable" : "compact");
    oc::paint_text(p, origin + Vec2{16, 12}, oc::TextStyle{16.0f, rt::FontFamily::emphasis}, t.text, title);
    for (std::size_t s = 0; s < kStates.size(); ++s) {
      oc::paint_text(p, origin + Vec2{kLabelColumn + kColumn * static_cast<float>(s), 34}, 12.0f, t.muted,
                     kStateNames[s]);
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const float y = origin.y + kPanelTitle + kRow * static_cast<float>(i);
      oc::paint_text(p, {origin.x + 16, y + 8}, 12.5f, t.muted, list[i].name);
      for (std::size_t s = 0; s < kStates.size(); ++s) {
        const float x = origin.x + kLabelColumn + kColumn * static_cast<float>(s);
        // The cell is smaller than its grid slot: 170 - 14 gives 156 wide and 46 - 4 gives 42
        // high, leaving a gap to the next column and row.
        draw_cell(panel, list[i], kStates[s], {{x, y}, {x + kColumn - 14.0f, y + kRow - 4.0f}});
      }
    }
    return 0;
  });
}

Vec2 panel_size() {
  // Counts the rows from the widget list, so a new widget makes the panels taller and moves the
  // band down. With 14 widgets this is 1160 by 712.
  return {kLabelColumn + kColumn * 6.0f + 20.0f, kPanelTitle + kRow * static_cast<float>(widgets().size()) + 16.0f};
}

constexpr float kBandHeight = 430.0f;

// The lower band: an open select, settings and list rows, panel rows, card,
// empty state, progress bars and a split pane (dark, comfortable).
void draw_band(Region& root, Vec2 origin, float width) {
  th::ThemeTokens t = th::theme_palette_dark();
  t.reduced_motion = true;
  Region band_region = root.child("band", {origin, origin + Vec2{width, kBandHeight}});
  th::scoped_theme_from_tokens(band_region, t, [&](Region& band) {
    rt::KitContext& ctx = band.ctx();
    band.painter().fill_rect(band.rect(), {0, 0, 0, 0}, t.background);
    // Column 1: the select, opened by a click in the first frame.
    const Vec2 trigger = origin + Vec2{40, 40};
    Region sel = band.child("select", {origin + Vec2{20, 26}, origin + Vec2{260, 60}});
    // The click is queued only while the popup is closed; repeating it in each frame would click
    // the open select again. Salt 9 has to match the one passed to select_show, and the events
    // must be queued before that call reads them.
    if (!oc::select_popup_open(oc::select_id(sel, 9))) {
      ctx.input_mut().events.push_back(rt::PointerButtonEvent{trigger, rt::PointerButton::primary, true, {}});
      ctx.input_mut().events.push_back(rt::PointerButtonEvent{trigger, rt::PointerButton::primary, false, {}});
    }
    // Choice and filter text are static so that they persist while the popup stays open over
    // several frames.
    static std::optional<std::size_t> amp = 1;
    static std::string filter;
    static const std::vector<oc::SelectOption> amps{{.label = "Clean"},
                                                    {.detail = "Warm valve grit", .label = "Crunch", .icon = 40},
                                                    {.label = "Fuzz", .enabled = false},
                                                    {.label = "Octave"},
                                                    {.label = "Sub"}};
    oc::select_show({.width = 200.0f, .id_salt = 9, .filter = oc::SelectFilter{&filter, "Filter"}}, sel, amp, amps);

    // Column 2: settings rows, list rows, language row.
    const float x2 = origin.x + 300.0f;
    float y = origin.y + 20.0f;
    Region rows = band.child("rows", {{x2, y}, {x2 + 460.0f, origin.y + kBandHeight}});
    const ControlResponse card = oc::panel_card(rows, [&](Region& in) {
      // cy is the bottom of the content so far. Each row gets a region from there down to the
      // card's end and reports the height it really used, so rows stack without fixed heights.
      float cy = in.rect().min.y;
      static bool loop = true;
      Region a = in.child("loop", {{in.rect().min.x, cy}, in.rect().max});
      cy = oc::settings_row(a, 112, "Loop playback", std::string_view("Repeat the demo riff"),
                            [&](Region& c) { return oc::toggle_switch({.checked = &loop, .show_label = false}, c); })
               .rect.max.y +
           8.0f;
      Region sep = in.child("sep", {{in.rect().min.x, cy}, in.rect().max});
      cy = oc::separator_line_paint(sep).rect.max.y + 8.0f;
      Region lang = in.child("lang", {{in.rect().min.x, cy}, in.rect().max});
      cy = oc::language_select_row(lang, "gallery-language").rect.max.y + 8.0f;
      Region l1 = in.child("l1", {{in.rect().min.x, cy}, in.rect().max});
      cy = oc::list_row_show(l1, {.label = "Sample rate", .value = "48 kHz", .separator = true}).rect.max.y;
      Region l2 = in.child("l2", {{in.rect().min.x, cy}, in.rect().max});
      cy = oc::list_row_show(l2, {.label = "Buffer", .value = "128 frames"}).rect.max.y;
      // The card is told its content height, measured from the inner top, and the panel row below
      // is placed from the bottom the card then reports.
      return cy - in.rect().min.y;
    });
    y = card.rect.max.y + 12.0f;
    Region pr = band.child("panel-row", {{x2, y}, {x2 + 460.0f, y + 60.0f}});
    oc::panel_row_show(
        pr,
        {.kicker = "voices", .description = "Stored in the bank folder", .title = "Bank", .icon = 50, .divider = true});

    // Column 3: card, empty state.
    const float x3 = origin.x + 800.0f;
    static bool dismissed = false;
    Region cr = band.child("card", {{x3, origin.y + 20.0f}, {x3 + 420.0f, origin.y + 200.0f}});
    const ControlResponse c = oc::card_frame_show(cr, t,
                                                  {.title = "Audio settings",
                                                   .dismiss_label = "Close",
                                                   .body = std::string("Input, output and engine"),
                                                   .icon = 116,
                                                   .tone = 1,
                                                   .dismissible = true},
                                                  dismissed, 420.0f);
    // Starts 12 below the bottom the card reports, not below the region the card was offered, so a
    // shorter card leaves no hole.
    Region er = band.child("empty", {{x3, c.rect.max.y + 12.0f}, {x3 + 420.0f, origin.y + kBandHeight}});
    oc::empty_state_show(er,
                         {.title = "No modules yet", .body = "Add a module from the rack menu to start.", .icon = 193});

    // Column 4: progress bars and a split pane.
    const float x4 = origin.x + 1260.0f;
    y = origin.y + 20.0f;
    // The four bars share the child name "bar", so each has its own salt. The first fraction
    // agrees with its text, as 12.3 / 45.6 is about 0.27; the last, 0.004, shows a bar that has
    // barely begun.
    const oc::ProgressBar bars[] = {
        {.label = "Downloading",
         .value_text = std::string("12.3 / 45.6 MB"),
         .id_salt = 20,
         .fraction = 0.27f,
         .bar_height = 7.0f},
        {.label = "Checking", .id_salt = 21, .bar_height = 6.0f, .busy = true},
        {.label = "Level", .id_salt = 22, .fraction = 0.9f, .tone = 3, .show_percent = true},
        {.id_salt = 23, .fraction = 0.004f, .tone = 2},
    };
    for (const oc::ProgressBar& b : bars) {
      Region br = band.child("bar", {{x4, y}, {x4 + 360.0f, y + 40.0f}});
      y = oc::progress_bar_show(b, br).rect.max.y + 14.0f;
    }
    // The divider position lives across frames and starts at the pane's default size of 150.
    static float split = 150.0f;
    Region sr = band.child("split", {{x4, y}, {x4 + 360.0f, y + 160.0f}});
    oc::split_pane_show(
        oc::SplitPane{.id = rt::kit_id("gallery-split"),
                      .fixed_side = 0,
                      .default_size = 150.0f,
                      .min_primary = 80.0f,
                      .min_secondary = 80.0f},
        sr, split,
        [&](Region& a) {
          a.painter().fill_rect(a.rect(), {6, 6, 6, 6}, t.surface);
        },
        [&](Region& b) {
          b.painter().fill_rect(b.rect(), {6, 6, 6, 6}, t.raised);
        });
    return 0;
  });
}

// --- Scripted checks ---------------------------------------------------

using orvix_kit::testing::KitFixture;
using orvix_kit::testing::press;

std::string num(float v) {
  // The %g format drops trailing zeros, so 28.0 prints as "28" and 12.5 as "12.5", which keeps the
  // printed lines short and steady.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

void print_metrics() {
  const th::ThemeTokens t = th::theme_palette_dark();
  // An empty label with an icon gives the icon-only form. The metrics here are computed straight
  // from the theme, without drawing a frame.
  const oc::ButtonMetrics b =
      oc::button_metrics({.label = "", .leading_icon = 3, .size = th::SizeVariant::small}, t, 0, 0, 500);
  std::printf("button small icon-only %sx%s\n", num(b.width).c_str(), num(b.height).c_str());
  const struct {
    const char* name;
    oc::IconButtonSize size;
  } icons[] = {{"small", oc::IconButtonSize::small},
               {"toolbar", oc::IconButtonSize::toolbar},
               {"large", oc::IconButtonSize::large}};
  for (const auto& i : icons) {
    const oc::IconButtonMetrics m = oc::icon_button_metrics(i.size, t);
    std::printf("icon-button %s %sx%s r%d\n", i.name, num(m.width).c_str(), num(m.height).c_str(), m.radius);
  }
  const oc::KitToggle toggle{.size = th::SizeVariant::medium, .show_label = false};
  std::printf("toggle medium no-label %sx%s\n", num(oc::toggle_width(toggle, 0)).c_str(),
              num(oc::toggle_size(th::SizeVariant::medium, t).height).c_str());
}

void print_enter_checks() {
  for (bool icon : {false, true}) {
    // A new fixture per control keeps the focus and key state of the first run out of the second.
    KitFixture k;
    th::install_global_theme(th::theme_palette_dark(), k.ctx);
    bool clicked = false, later = false;
    const auto build = [&](Region& root) {
      Region r = root.child("b", {{20, 20}, {320, 80}});
      // Focus is requested by id before the control is drawn, so the name must be the one the
      // control derives its own id from.
      k.ctx.request_focus(rt::kit_id(r.id(), icon ? "orvix-icon-button" : "orvix-button"));
      const ControlResponse resp =
          icon ? oc::icon_button_show({.tooltip = "Add", .icon = 1}, r) : oc::button_show({.label = "Save"}, r);
      clicked = resp.clicked;
      // Asked after the control has run: later=1 means the Enter key was still there for other
      // code, later=0 that it had been used up.
      later = rt::consume_enter_key(k.ctx);
    };
    // The first frame lets the control appear and take focus without input; the second brings
    // Enter, and its results are the ones printed.
    k.frame(build);
    k.frame({press(rt::Key::Enter)}, build);
    std::printf("enter focused-%s clicked=%d later=%d\n", icon ? "icon-button" : "button", clicked, later);
  }
}

void print_chip_check() {
  KitFixture k;
  th::install_global_theme(th::theme_palette_dark(), k.ctx);
  oc::ChipResponse out;
  const auto build = [&](Region& root) {
    Region r = root.child("c", {{20, 20}, {320, 80}});
    out = oc::chip_show({.label = "Drive", .remove_label = "Remove Drive", .removable = true}, r);
  };
  k.frame(build);
  // The chip's size is known only after a frame, so the point is taken from the reported rect: 12
  // in from the right edge at mid height. A right edge at 120 would give x = 108.
  const Vec2 remove{out.response.rect.max.x - 12.0f, out.response.rect.centre().y};
  k.frame({rt::PointerMovedEvent{remove}, orvix_kit::testing::pointer_press(remove),
           orvix_kit::testing::pointer_release(remove)},
          build);
  // Both flags are printed to show whether pressing the remove part also counts as a click on the
  // chip.
  std::printf("chip remove removed=%d clicked=%d\n", out.removed, out.response.clicked);
}

void print_layout_checks() {
  const th::ThemeTokens t = th::theme_palette_dark();
  // The natural widths add up to 150, half of the 300 requested, so the segments must be stretched
  // for the fills test to hold.
  const float natural[] = {40, 60, 50};
  const oc::SegmentLayout l = oc::segment_layout({.width = 300.0f}, natural, 500, {0, 0}, 28);
  // The segments fill the track to its 2-point inner edge.
  const bool fills = !l.segments.empty() && std::fabs(l.segments.front().min.x - (l.track.min.x + 2.0f)) < 1e-3f &&
                     std::fabs(l.segments.back().max.x - (l.track.max.x - 2.0f)) < 1e-3f;
  std::printf("segments track=%s fills=%d\n", num(l.track.width()).c_str(), fills);
  std::printf("select popup screen=160 width=%s\n", num(oc::select_popup_width(std::nullopt, 180, 160)).c_str());
  // The two minimums need 600 but the room is 500, so they cannot both be met; the printed size
  // shows how the split settles that. The handle's thickness is added so that 500 remains for the
  // panes.
  const oc::SplitPane split{.default_size = 240, .min_primary = 180, .min_secondary = 420};
  const float total = 500 + oc::split_handle_thickness(508);
  const oc::SplitRange range = oc::split_pane_range(split, total);
  std::printf("split room=500 min=180/420 size=%s\n", num(oc::split_pane_current_size(split, 300, range)).c_str());
  std::printf("knob track=0..12 x=%s\n", num(oc::slider_knob_centre_x(0, 12, 3)).c_str());
  (void)t;
}

int glyph_quads(const ImDrawData& data, ImWchar ch) {
  // The lookup without fallback keeps a replacement glyph from being counted; a character the font
  // lacks gives -1, which differs from a count of 0.
  const ImFontGlyph* g = ImGui::GetFont()->FindGlyphNoFallback(ch);
  if (g == nullptr) return -1;
  int n = 0;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    // Only the corner that carries the glyph's U0 and V0 is counted, so the four vertices of a
    // quad add one and the sum is the number of times the character was drawn.
    for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) n += v.uv.x == g->U0 && v.uv.y == g->V0;
  }
  return n;
}

void print_field_checks() {
  {
    KitFixture k;
    th::install_global_theme(th::theme_palette_dark(), k.ctx);
    // The guitar sign lies above U+FFFF, outside the basic plane, so this text tests how the field
    // treats characters beyond 16 bits.
    std::string value = "Bass 🎸";
    const std::string before = value;
    oc::FieldResponse out;
    const auto show = [&](std::vector<rt::InputEvent> ev) {
      k.frame(std::move(ev), [&](Region& root) {
        Region r = root.child("f", {{10, 10}, {310, 60}});
        // Repeated in every frame, with the same salt 5 as the field, so that the typed text and
        // Backspace are aimed at this editor.
        k.ctx.request_focus(oc::text_field_editor_id(oc::text_field_id(r, 5)));
        out = oc::secret_field_show({.id_salt = 5, .text = &value, .placeholder = "Name"}, r);
      });
    };
    // Two frames without input let the focus take hold before any typing. Text and Backspace then
    // go in separate frames, and the value must equal the copy taken before them.
    show({});
    show({});
    show({rt::TextEvent{"x"}});
    show({press(rt::Key::Backspace)});
    show({orvix_kit::testing::release(rt::Key::Backspace)});
    std::printf("field non-bmp read-only=%d unchanged=%d\n", out.read_only, value == before);
  }
  {
    KitFixture k;
    th::install_global_theme(th::theme_palette_dark(), k.ctx);
    std::string value = "WWW";
    // -2 means the draw callback never ran, apart from the -1 and counts that glyph_quads returns.
    // Drawn openly, "WWW" would give 3; the placeholder has no W that could add to it.
    int quads = -2;
    for (int i = 0; i < 2; ++i) {
      k.frame(
          {},
          [&](Region& root) {
            Region r = root.child("f", {{10, 10}, {310, 60}});
            oc::secret_field_show({.id_salt = 5, .text = &value, .placeholder = "Key", .secret = true}, r);
          },
          [&](const ImDrawData& d) { quads = glyph_quads(d, 'W'); });
    }
    std::printf("field secret value-glyphs=%d\n", quads);
  }
}

// Every control of the sheet at rest, with motion on: once it settles, a
// frame without input asks for no repaint.
void print_idle_check() {
  KitFixture k;
  th::install_global_theme(th::theme_palette_dark(), k.ctx);
  const std::vector<Widget> list = widgets();
  const auto build = [&](Region& root) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      const float y = 10.0f + kRow * static_cast<float>(i);
      Region r = root.child(list[i].name, {{10, y}, {300, y + kRow}});
      list[i].draw(r, false);
    }
  };
  rt::FrameResult f;
  // 120 frames give the animations time to finish. The one after them, also without input, is the
  // frame whose repaint request is judged.
  for (int i = 0; i < 120; ++i) f = k.frame(build);
  f = k.frame(build);
  std::printf("idle repaint=%s\n", f.repaint_after_s ? "requested" : "none");
}

}  // namespace

Vec2 controls_scene_size() {
  static bool checked = false;
  if (!checked) {
    // Set before the checks run, so they print once per process however often the size is asked
    // for.
    checked = true;
    // The fixtures work in ImGui contexts of their own, so the caller's is remembered and made
    // current again before its drawing goes on.
    ImGuiContext* previous = ImGui::GetCurrentContext();
    print_metrics();
    print_enter_checks();
    print_chip_check();
    print_layout_checks();
    print_field_checks();
    print_idle_check();
    std::fflush(stdout);
    ImGui::SetCurrentContext(previous);
  }
  const Vec2 p = panel_size();
  // Two panels side by side give 2320, and two rows plus the band give 1424 + 430 = 1854. The
  // minimum of 1640 leaves room for the band's last column, which ends at 1260 + 360 = 1620.
  return {std::max(p.x * 2.0f, 1640.0f), p.y * 2.0f + kBandHeight};
}

void controls_scene(Region& root) {
  const Vec2 p = panel_size();
  draw_panel(root, {0, 0}, true, true);
  draw_panel(root, {p.x, 0}, true, false);
  draw_panel(root, {0, p.y}, false, true);
  draw_panel(root, {p.x, p.y}, false, false);
  // The band comes last because it adds a click to the shared events and does not take it back;
  // drawn earlier, the panel cells would see that click.
  draw_band(root, {0, p.y * 2.0f}, p.x * 2.0f);
}

}  // namespace kit_gallery
