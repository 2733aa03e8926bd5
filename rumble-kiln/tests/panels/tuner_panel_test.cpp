// The tuner panel: what a reading shows (texts, colour state, needle), the
// gauge's painting, the string chips and the status line's fallback.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/runtime/shape_recorder.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "rumble-kiln/views/panels/tuner/tuner_panel.hpp"

namespace rumble_kiln::views::panels::tuner {
namespace {

namespace rt = orvix_kit::runtime;
using orvix_kit::primitives::colour_scaled;
using orvix_kit::primitives::rgb;
using pitch_core::tuner::TunerNote;
using shell::shell_test::ShellHarness;

// Follows a tuner reading from note to screen. tuner_display() turns a reading and an input flag
// into texts, a colour state and a needle target, and later tests pass that display to the gauge
// painter and the status line, or draw the whole panel and the modal. Gauge tests inspect recorded
// shapes or the final vertices, while panel tests read accessibility nodes. The note() helper
// takes MIDI number, frequency and cents as independent values, so nothing checks that they agree,
// and it reorders them for TunerNote.
std::optional<TunerReading> note(std::uint8_t midi, float freq_hz, float cents) {
  return TunerReading::of(TunerNote{freq_hz, cents, 0.9f, midi});
}

// Shared by the tests that spell out English texts; it is const, so no test can change it for
// another.
const orvix_kit::i18n::Catalog kEnglish =
    orvix_studio_kit::i18n::product_catalog(orvix_kit::i18n::CatalogLanguage::kEn);

// Three cents either way still counts as in tune. -3.0 passes and -3.01 does not, although both
// print as -3, so the decision uses the unrounded value. The needle also keeps the unrounded cents
// but stops at 50: a reading of +80 prints +80 and targets 50.
TEST(TunerDisplay, readings_give_texts_state_and_needle) {
  struct Case {
    const char* name;
    std::optional<TunerReading> reading;
    bool has_input;
    std::string note_text, detail;
    // Empty unless the note is in tune; otherwise it is the detail text with the verdict appended.
    std::optional<std::string> in_tune;
    std::uint8_t state;
    float needle;
  } cases[] = {
      {"-3.0 is in tune", note(28, 41.2f, -3.0f), true, "E1", "-3\xC2\xA2 \xC2\xB7 41.2 Hz",
       "-3\xC2\xA2 \xC2\xB7 41.2 Hz \xC2\xB7 in tune", kInTune, -3.0f},
      {"-3.01 is not", note(28, 41.2f, -3.01f), true, "E1", "-3\xC2\xA2 \xC2\xB7 41.2 Hz", std::nullopt, kAttention,
       -3.01f},
      {"+80 pins the needle", note(33, 57.7f, 80.0f), true, "A1", "+80\xC2\xA2 \xC2\xB7 57.7 Hz", std::nullopt,
       kAttention, 50.0f},
      {"-0.4 has no minus zero", note(38, 73.4f, -0.4f), true, "D2", "+0\xC2\xA2 \xC2\xB7 73.4 Hz",
       "+0\xC2\xA2 \xC2\xB7 73.4 Hz \xC2\xB7 in tune", kInTune, -0.4f},
      {"no note, no input", std::nullopt, false, "--", "no input device", std::nullopt, kAttention, 0.0f},
      {"no note, listening", TunerReading::none(), true, "--", "listening for a bass note", std::nullopt, kListening,
       0.0f},
  };
  for (const Case& c : cases) {
    const TunerDisplay d = tuner_display(c.reading, c.has_input, kEnglish);
    EXPECT_EQ(d.note_text, c.note_text) << c.name;
    EXPECT_EQ(d.detail_text, c.detail) << c.name;
    EXPECT_EQ(d.in_tune_text, c.in_tune) << c.name;
    EXPECT_EQ(d.colour_state, c.state) << c.name;
    EXPECT_FLOAT_EQ(d.needle_target, c.needle) << c.name;
  }
}

TEST(TunerDisplay, texts_are_translated) {
  const auto german = orvix_studio_kit::i18n::product_catalog(orvix_kit::i18n::CatalogLanguage::kDe);
  // The counter is shared between tests, so it is reset here to make the final check cover only
  // the lookups below.
  orvix_studio_kit::i18n::test_hooks::reset_fallback_lookup_count();
  EXPECT_NE(tuner_display(std::nullopt, false, german).detail_text, "no input device");
  EXPECT_NE(tuner_display(std::nullopt, true, german).detail_text, "listening for a bass note");
  // One cent is inside the in-tune range, so the optional holds a value and may be dereferenced.
  EXPECT_EQ(tuner_display(note(28, 41.2f, 1.0f), true, german).in_tune_text->find(" in tune"), std::string::npos);
  EXPECT_EQ(orvix_studio_kit::i18n::test_hooks::fallback_lookup_count(), 0u);
}

// The five open strings lie five semitones apart from MIDI 23 to 43, so note 28 gives index (28 -
// 23) / 5 = 1 and 43 gives 4. Note 30 falls between strings and lights nothing.
TEST(TunerStrings, only_an_open_string_note_lights_a_chip) {
  EXPECT_EQ(highlighted_string(note(23, 30.9f, 0.0f)), std::optional<std::size_t>(0));
  EXPECT_EQ(highlighted_string(note(28, 41.2f, 0.0f)), std::optional<std::size_t>(1));
  EXPECT_EQ(highlighted_string(note(43, 98.0f, 0.0f)), std::optional<std::size_t>(4));
  EXPECT_EQ(highlighted_string(note(30, 46.2f, 0.0f)), std::nullopt);
  // Built directly instead of through note(): with 0 in its first field the reading lights no
  // chip, even though it carries the open string's note 28.
  EXPECT_EQ(highlighted_string(TunerReading{0, TunerNote{41.2f, 0.0f, 0.0f, 28}}), std::nullopt);
  EXPECT_EQ(highlighted_string(std::nullopt), std::nullopt);
}

TEST(TunerHasInput, needs_an_input_and_no_audio_error) {
  application::ShellViewModel vm;
  EXPECT_FALSE(tuner_has_input(vm));
  vm.input_present = true;
  EXPECT_TRUE(tuner_has_input(vm));
  // An empty error text counts as no error; only a text with content takes the input away.
  vm.audio_error_text = "";
  EXPECT_TRUE(tuner_has_input(vm));
  vm.audio_error_text = "could not open the capture device";
  EXPECT_FALSE(tuner_has_input(vm));
}

// The gauge's two-point lines that start at the pivot: the glow, then the
// needle.
struct Needle {
  rt::Vec2 pivot, tip;
  orvix_kit::primitives::Colour colour;
  bool glow = false;
};
Needle painted_needle(const TunerDisplay& d, float cents, rt::Rect rect) {
  rt::ShapeRecorder rec;
  paint_tuner_gauge(rec.painter(), rect, d, true, cents);
  const rt::Vec2 pivot{(rect.min.x + rect.max.x) / 2, rect.max.y - 8};
  Needle n;
  for (const rt::RecordedShape& s : rec.shapes()) {
    if (s.kind != rt::ShapeKind::path || s.points.size() != 2 || s.points[0].x != pivot.x || s.points[0].y != pivot.y) {
      continue;
    }
    if (s.stroke.width == 4.5f) n.glow = true;
    // The assignment replaces the whole struct, so the glow seen earlier is passed along or it
    // would be lost.
    if (s.stroke.width == 2.0f) n = Needle{s.points[0], s.points[1], s.stroke.colour, n.glow};
  }
  return n;
}

TEST(TunerGauge, the_needle_without_a_note_rests_grey_at_the_centre) {
  const rt::Rect rect{{0, 0}, {300, 48}};
  const TunerDisplay idle = tuner_display(std::nullopt, false, kEnglish);
  const Needle n = painted_needle(idle, idle.needle_target, rect);
  EXPECT_EQ(n.colour, rgb(0x828a9a));
  EXPECT_FALSE(n.glow);
  EXPECT_FLOAT_EQ(n.tip.x, n.pivot.x);
  EXPECT_FLOAT_EQ(n.pivot.y - n.tip.y, 32.0f);  // radius 34, tip 2 inside

  // No input lights the inner zones: the centre zone at 0.85, the outer left one stays at 0.28.
  rt::ShapeRecorder rec;
  paint_tuner_gauge(rec.painter(), rect, idle, true, 0.0f);
  std::vector<orvix_kit::primitives::Colour> zones;
  for (const rt::RecordedShape& s : rec.shapes()) {
    // Eight points identify a zone's arc, as two identify the needle. The count is asserted before
    // zones 0 and 2 are indexed.
    if (s.kind == rt::ShapeKind::path && s.points.size() == 8) zones.push_back(s.stroke.colour);
  }
  ASSERT_EQ(zones.size(), 5u);
  EXPECT_EQ(zones[0], colour_scaled(rgb(0xe85c6c), 0.28f));
  EXPECT_EQ(zones[2], colour_scaled(rgb(0x52d498), 0.85f));
}

TEST(TunerGauge, the_needle_shows_the_pinned_value_with_its_glow) {
  const rt::Rect rect{{0, 0}, {300, 48}};
  const TunerDisplay far_sharp = tuner_display(note(33, 57.7f, 80.0f), true, kEnglish);
  const Needle n = painted_needle(far_sharp, far_sharp.needle_target, rect);
  EXPECT_TRUE(n.glow);
  EXPECT_EQ(n.colour, rgb(0xe2a33c));
  // The angle is measured from the vertical. 1.3823 radians is about 79.2 degrees, which puts the
  // tip roughly 31.4 to the right of the pivot and 6.0 above it.
  EXPECT_NEAR(n.tip.x - n.pivot.x, 32.0f * std::sin(1.3823009f), 1e-3f);
  EXPECT_NEAR(n.pivot.y - n.tip.y, 32.0f * std::cos(1.3823009f), 1e-3f);
  const TunerDisplay in_tune = tuner_display(note(28, 41.2f, 1.0f), true, kEnglish);
  EXPECT_EQ(painted_needle(in_tune, in_tune.needle_target, rect).colour, rgb(0x52d498));
}

// The centre tick reaches 1.5 points above the gauge. A clip that ends at
// the gauge's top (the tuner modal's scroll view) lets it through, as does
// one above; a clip that cuts into the gauge still holds.
TEST(TunerGauge, a_clip_at_the_gauge_top_lets_the_centre_tick_through) {
  const TunerDisplay idle = tuner_display(std::nullopt, false, kEnglish);
  const rt::Rect area{{20, 100}, {320, 400}};
  const float centre_x = (area.min.x + area.max.x) / 2;
  // Each pair is a clip top and the highest point expected. The gauge starts at 100 and its tick
  // at 98.5, so clips at 100 and 90 must show something at 99 or above. The 1000 marks the case
  // where the clip at 110 cuts in and nothing may show above it.
  for (const auto& [clip_top, highest] : {std::pair{100.0f, 99.0f}, {90.0f, 99.0f}, {110.0f, 1000.0f}}) {
    ShellHarness h;
    // The topmost point near the gauge's centre line that its clip shows.
    float shown = 1.0e9f;
    h.frame(
        {},
        [&](rt::Region& root) {
          rt::Region panel = root.child("tuner", area);
          const orvix_kit::components::ClipScope clip(panel.painter(), rt::Rect{{0, clip_top}, {1180, 760}});
          draw_tuner_gauge(panel, idle, true, 0.0f);
        },
        [&](const ImDrawData& data) {
          for (int l = 0; l < data.CmdListsCount; ++l) {
            const ImDrawList& list = *data.CmdLists[l];
            // The clip rectangle belongs to the draw command, so vertices are reached through each
            // command's indices instead of by walking the vertex buffer.
            for (const ImDrawCmd& cmd : list.CmdBuffer) {
              for (unsigned k = 0; k < cmd.ElemCount; ++k) {
                const ImDrawIdx index = list.IdxBuffer[static_cast<int>(cmd.IdxOffset + k)];
                const ImDrawVert& v = list.VtxBuffer[static_cast<int>(cmd.VtxOffset + index)];
                // Clipping happens when the commands are rendered, so cut-off vertices are still
                // in the buffer and have to be skipped by hand. Three points either side of the
                // centre line is enough to catch the tick.
                if (std::fabs(v.pos.x - centre_x) < 3.0f && v.pos.y >= cmd.ClipRect.y) {
                  shown = std::min(shown, v.pos.y);
                }
              }
            }
          }
        });
    if (highest < 1000.0f) {
      EXPECT_LE(shown, highest) << "clip at " << clip_top;
    } else {
      EXPECT_GE(shown, clip_top) << "clip at " << clip_top;
    }
  }
}

// The panel in a region of the given width, drawn until it settles.
struct TunerPanelHarness {
  explicit TunerPanelHarness(float width) : width(width) { h.accessibility = true; }
  // The used height and the status are overwritten in each pass, so they describe the last frame
  // drawn.
  void frames(const std::optional<TunerReading>& reading, bool has_input, int count = 3) {
    for (int i = 0; i < count; ++i) {
      h.frame({}, [&](rt::Region& root) {
        rt::Region panel = root.child("tuner", rt::Rect{{20, 20}, {20 + width, 400}});
        used = draw_tuner_panel(panel, reading, has_input);
        status = tuner_status_line(tuner_display(reading, has_input, kEnglish), width);
      });
    }
  }
  // Reads the nodes of the last frame, so frames() must run first. A chip without a node fails the
  // test instead of passing as unlit.
  std::vector<std::string> lit_chips() const {
    std::vector<std::string> lit;
    for (const std::string_view letter : kOpenStringLetters) {
      const auto n = h.node(letter);
      EXPECT_TRUE(n.has_value()) << letter;
      if (n && n->selected == std::optional<bool>(true)) lit.emplace_back(letter);
    }
    return lit;
  }
  ShellHarness h;
  float width;
  float used = 0.0f;
  std::string status;
};

TEST(TunerPanel, chips_light_the_string_played) {
  TunerPanelHarness p(320.0f);
  p.frames(note(28, 41.2f, 1.0f), true);
  EXPECT_EQ(p.lit_chips(), std::vector<std::string>{"E"});
  // The same harness is reused, so this also shows that the E chip lit before goes out again.
  p.frames(note(30, 46.2f, 1.0f), true);
  EXPECT_TRUE(p.lit_chips().empty());
  p.frames(std::nullopt, false);
  EXPECT_TRUE(p.lit_chips().empty());
  // Gauge, 4, note, 6, status, 4, chips.
  EXPECT_GT(p.used, 48.0f + 4.0f + 22.0f + 6.0f + 11.0f + 4.0f + 20.0f);
  EXPECT_EQ(ShellHarness::fallback_lookups(), 0u);
}

TEST(TunerPanel, a_narrow_panel_falls_back_to_the_detail_text) {
  const auto reading = note(28, 41.2f, -2.0f);
  TunerPanelHarness wide(320.0f);
  wide.frames(reading, true, 1);
  EXPECT_EQ(wide.status, "-2\xC2\xA2 \xC2\xB7 41.2 Hz \xC2\xB7 in tune");
  // At 90 points the full line no longer fits, so the in-tune suffix is dropped although the note,
  // at -2 cents, is still in tune.
  TunerPanelHarness narrow(90.0f);
  narrow.frames(reading, true, 1);
  EXPECT_EQ(narrow.status, "-2\xC2\xA2 \xC2\xB7 41.2 Hz");
}

TEST(TunerPanel, the_tuner_modal_shows_the_panel_with_the_view_models_reading) {
  ShellHarness h;
  h.accessibility = true;
  h.ui.tuner_open = true;
  h.vm.input_present = true;
  // Here the reading travels through the view model and the whole shell is drawn, unlike the tests
  // above, which hand it to the panel directly.
  h.vm.tuner_reading = note(43, 98.0f, 0.5f);
  // Several frames are drawn so the modal has opened and settled before its chips are looked up.
  for (int i = 0; i < 20; ++i) h.frame();
  ASSERT_TRUE(h.node("G").has_value());
  EXPECT_EQ(h.node("G")->selected, std::optional<bool>(true));
  // (The deck's A/B strip has buttons "A" and "B" too.)
  EXPECT_EQ(h.node("D")->selected, std::optional<bool>(false));
}

}  // namespace
}  // namespace rumble_kiln::views::panels::tuner
