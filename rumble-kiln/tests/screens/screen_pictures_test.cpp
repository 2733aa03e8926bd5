// The module screens as data: frames, colours, motion and the pictures'
// points for a small canvas.
#include <gtest/gtest.h>

#include <cmath>

#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/tests/shell/shell_harness.hpp"
#include "rumble-kiln/views/screens/module_screen.hpp"

namespace rumble_kiln::views::screens {
namespace {

using K = cat::ModuleKind;
using orvix_kit::primitives::rgb;

constexpr Colour kAccent = rgb(0xf59e0b);
// 240 by 74, the same height that card() passes as the wanted screen height.
const Rect kCard{{10.0f, 10.0f}, {250.0f, 84.0f}};
const Rect kRail{{0.0f, 0.0f}, {100.0f, 33.0f}};

// Sets the flag explicitly, so no test depends on whether a kind is enabled by default.
ModuleBlock block_of(K kind, bool enabled) {
  ModuleBlock b = engine::domain::rack::default_module_block(kind);
  b.enabled = enabled;
  return b;
}
// The key has to name a parameter of this kind, and the block has to be of the same kind, because
// the index found is used directly on the block's values.
void set(ModuleBlock& b, K kind, std::string_view key, float value) {
  b.values[*cat::module_param_index(cat::module_descriptor(kind), key)] = value;
}
// A canvas of the given content size at the origin.
ScreenCanvas canvas(float w, float h, bool lit = true) {
  // The second colour is the one the tests look for as the far end of a lit trace, so the two
  // literals must stay equal.
  return ScreenCanvas{Rect{{0.0f, 0.0f}, {w, h}}, kAccent, rgb(0x38bdf8), lit};
}
// Holds accent, frame and the remaining arguments fixed, so two pictures differ only by kind,
// block, audio state and readings.
ScreenPicture card(K kind, const ModuleBlock& b, bool audio = true, ScreenReadings readings = {}) {
  return build_card_screen(kind, b, kAccent, readings, audio, kCard, 74.0f, true, 48000.0f, 0.3f);
}

// Covers 16 kinds, enabled or not, as card and as rail: 64 pictures. The rail ones get 0 where
// other tests pass 48000, so a division by that value would surface as a point that is not finite.
TEST(ModuleScreens, every_kind_builds_finite_points_in_both_forms_lit_and_unlit) {
  for (std::uint8_t k = 0; k < 16; ++k) {
    const K kind = static_cast<K>(k);
    for (bool enabled : {true, false}) {
      for (const ScreenPicture& pic : {card(kind, block_of(kind, enabled)),
                                       build_rail_screen(kind, block_of(kind, enabled), kAccent, kRail, false, 0.0f)}) {
        // The frame's own items are counted in frame_items, so only a larger total proves that the
        // module drew content of its own.
        EXPECT_GT(pic.items.size(), pic.frame_items) << int(k) << " draws something";
        for (const ScreenItem& it : pic.items) {
          for (const Vec2 p : it.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << int(k);
        }
      }
    }
  }
}

TEST(ModuleScreens, a_disabled_module_is_grey_without_glow_particles_or_motion) {
  for (std::uint8_t k = 0; k < 16; ++k) {
    const K kind = static_cast<K>(k);
    const ModuleBlock off = block_of(kind, false);
    // Audio is passed as running, so it is the disabled state alone that stops the motion.
    EXPECT_FALSE(card_screen_animates(kind, off, true));
    const ScreenPicture pic = card(kind, off);
    EXPECT_EQ(pic.count(ItemKind::glow_disc), 0u) << int(k);
    EXPECT_EQ(pic.count(ItemRole::particle), 0u) << int(k);
    EXPECT_EQ(pic.count(ItemRole::spark), 0u) << int(k);
    EXPECT_EQ(pic.count(ItemRole::moving_input), 0u) << int(k);
    for (const ScreenItem& it : pic.items) {
      if (it.kind == ItemKind::glow_trace && it.role == ItemRole::curve) {
        EXPECT_TRUE(it.colour == kDisabledPrimary || it.colour != kAccent) << int(k);
        // The far end of the trace must not fall back to the lit secondary colour, even where the
        // near end is already grey.
        EXPECT_NE(it.colour2, rgb(0x38bdf8)) << int(k);
      }
    }
  }
  // The greys are checked on the path the card takes: the style is made for a disabled module and
  // the canvas takes its colours from that style.
  const ScreenFrameStyle st = card_screen_style(K::kComp, kAccent, false, 0.0f, 74.0f);
  const ScreenCanvas c = screen_canvas(kCard, st);
  EXPECT_EQ(c.primary, rgb(0x6c7280));
  EXPECT_EQ(c.secondary, rgb(0x5a606e));
  // Lit, the compressor shows its moving input and two glow discs.
  const ScreenPicture lit = card(K::kComp, block_of(K::kComp, true));
  // These counts show that the zeros above come from the disabled state and not from item kinds
  // that the compressor never draws.
  EXPECT_EQ(lit.count(ItemKind::glow_disc), 2u);
  EXPECT_EQ(lit.count(ItemRole::moving_input), 2u);
}

TEST(ModuleScreens, frame_styles_and_grids) {
  // The wanted height is held between 58 and 84: 40 is raised to 58, infinity comes down to 84,
  // and 74 lies inside and is kept.
  EXPECT_EQ(card_screen_style(K::kGate, kAccent, true, 0, 40.0f).height, 58.0f);
  EXPECT_EQ(card_screen_style(K::kGate, kAccent, true, 0, INFINITY).height, 84.0f);
  EXPECT_EQ(card_screen_style(K::kGate, kAccent, true, 0, 74.0f).height, 74.0f);
  // 3 + 5 frame grid lines on a card; none on the stereo image card or any rail screen.
  EXPECT_EQ(card(K::kGate, block_of(K::kGate, true)).count(ItemRole::grid), 8u);
  EXPECT_EQ(card(K::kStereoImage, block_of(K::kStereoImage, true)).count(ItemRole::grid), 0u);
  EXPECT_EQ(build_rail_screen(K::kGate, block_of(K::kGate, true), kAccent, kRail, true, 48000.0f).count(ItemRole::grid),
            0u);
  // The stereo image card has its labels, the rail screen none.
  const ScreenPicture image_card = card(K::kStereoImage, block_of(K::kStereoImage, true));
  EXPECT_TRUE(image_card.has_text("Side Filter"));
  const Rect wide_rail{{0, 0}, {200, 84}};
  EXPECT_EQ(build_rail_screen(K::kStereoImage, block_of(K::kStereoImage, true), kAccent, wide_rail, true, 48000.0f)
                .count(ItemKind::text),
            0u);
  // A frame too small for content stops after the frame.
  ScreenPicture tiny;
  // The result tells the caller whether there is room for content, so false means that only the
  // frame was drawn.
  EXPECT_FALSE(build_screen_frame(tiny, rail_screen_style(K::kGate, kAccent, true), Rect{{0, 0}, {10, 8}}, true));
}

TEST(ModuleScreens, captions_follow_kind_and_engine) {
  ModuleBlock octave = block_of(K::kOctave, true);
  // An empty optional means the screen has no caption. For the octave this depends on the block's
  // values: none with the defaults, a text once engine is 1.
  EXPECT_FALSE(screen_caption(K::kOctave, {K::kOctave, octave.values}));
  set(octave, K::kOctave, "engine", 1.0f);
  EXPECT_EQ(screen_caption(K::kOctave, {K::kOctave, octave.values}), "Monophonic pitch and lock confidence");
  // Enabled and with audio running, yet still: with engine at 1 the octave card does not ask for
  // animation.
  EXPECT_FALSE(card_screen_animates(K::kOctave, octave, true));
  EXPECT_EQ(screen_caption(K::kDynamicEq, {K::kDynamicEq, block_of(K::kDynamicEq, true).values}),
            "Static and maximum dynamic EQ response");
  EXPECT_FALSE(screen_caption(K::kDrive, {K::kDrive, block_of(K::kDrive, true).values}));
}

TEST(ModuleScreens, octave_studio_texts) {
  ModuleBlock octave = block_of(K::kOctave, true);
  set(octave, K::kOctave, "engine", 1.0f);
  // Pitch decides, not confidence: at 0 Hz the screen waits for a note, and the 0.9 must not
  // appear as a percentage.
  const ScreenPicture waiting = card(K::kOctave, octave, true, ScreenReadings{.pitch_hz = 0.0f, .confidence = 0.9f});
  EXPECT_TRUE(waiting.has_text("Waiting for note"));
  for (const ScreenItem& it : waiting.items) EXPECT_EQ(it.text.find('%'), std::string::npos);
  const ScreenPicture tracking =
      card(K::kOctave, octave, true, ScreenReadings{.pitch_hz = 41.2f, .confidence = 0.934f});
  // The pitch keeps one decimal and the confidence becomes a whole percentage: 0.934 is 93.4 and
  // shows as 93%.
  EXPECT_TRUE(tracking.has_text("41.2 Hz"));
  EXPECT_TRUE(tracking.has_text("93%"));
  // Readings count only while audio runs.
  EXPECT_TRUE(card(K::kOctave, octave, false, ScreenReadings{.pitch_hz = 41.2f}).has_text("Waiting for note"));
}

TEST(ModuleScreens, expander_scale_and_dynamic_eq_frequency) {
  struct Case {
    float range;
    float scale;
  };
  // Ranges 0 and 5 share the smallest scale of 12, so a range of zero still has a usable axis. 30
  // gets headroom with 36, while 96 is its own scale.
  for (const Case c : {Case{0, 12}, Case{5, 12}, Case{30, 36}, Case{96, 96}})
    EXPECT_EQ(expander_scale_db(c.range), c.scale) << c.range;
  ModuleBlock ex = block_of(K::kExpander, true);
  set(ex, K::kExpander, "range", 96.0f);
  ScreenPicture pic;
  draw_expander_screen(pic, canvas(200, 70), {K::kExpander, ex.values}, 96.0f);
  EXPECT_TRUE(pic.has_text("96"));

  // The drawn frequency is capped at 0.45 of the sample rate, just below half of it: 0.45 * 48000
  // = 21600, so 30000 is cut down.
  EXPECT_FLOAT_EQ(dynamic_eq_draw_freq(30000.0f, 48000.0f), 21600.0f);
  ModuleBlock deq = block_of(K::kDynamicEq, true);
  ScreenPicture d;
  draw_dynamic_eq_screen(d, canvas(200, 60), {K::kDynamicEq, deq.values}, 48000.0f, 30000.0f);
  ASSERT_NE(d.first(ItemRole::marker), nullptr);
  // The marker carries the capped frequency, not the 30000 that was passed in.
  EXPECT_FLOAT_EQ(d.first(ItemRole::marker)->values[0], 21600.0f);
  EXPECT_EQ(d.first(ItemRole::curve)->points.size(), 50u);
}

TEST(ModuleScreens, drive_sparks_delay_taps_and_preamp_lamp) {
  const ScreenMotion m{1.0f, 0.3f, 0.5f, 0.2f};
  struct Drive {
    float db;
    std::size_t sparks;
  };
  // Sparks start above 1 dB, with 1 itself still giving none, and their number does not grow with
  // the drive: 1.5 and 28 both give 8.
  for (const Drive c : {Drive{0, 0}, Drive{1, 0}, Drive{1.5f, 8}, Drive{28, 8}}) {
    ModuleBlock b = block_of(K::kDrive, true);
    set(b, K::kDrive, "drive", c.db);
    ScreenPicture pic;
    draw_drive_screen(pic, canvas(200, 60), {K::kDrive, b.values}, m);
    EXPECT_EQ(pic.count(ItemRole::spark), c.sparks) << c.db;
    EXPECT_EQ(pic.count(ItemKind::glow_trace), 1u) << "the driven wave is always drawn";
  }
  struct Delay {
    float ms;
    std::size_t taps;
  };
  // Longer times give fewer taps, with a ceiling of 10: 20 ms draws no more than 40 ms does, 700
  // ms gives 3 and 1200 ms gives 2.
  for (const Delay c : {Delay{40, 10}, Delay{20, 10}, Delay{700, 3}, Delay{1200, 2}}) {
    ModuleBlock b = block_of(K::kDelay, true);
    set(b, K::kDelay, "time", c.ms);
    ScreenPicture pic;
    draw_delay_screen(pic, canvas(200, 60), {K::kDelay, b.values}, m);
    EXPECT_EQ(pic.count(ItemRole::tap), c.taps) << c.ms;
  }
  struct Lamp {
    float height;
    std::size_t lamps;
  };
  // The lamp needs a canvas at least 48 high; the limit itself is included, and 47.5 is already
  // too low.
  for (const Lamp c : {Lamp{47.5f, 0}, Lamp{48, 1}, Lamp{70, 1}}) {
    ScreenPicture pic;
    draw_preamp_screen(pic, canvas(200, c.height), {K::kPreamp, block_of(K::kPreamp, true).values}, m);
    EXPECT_EQ(pic.count(ItemRole::lamp), c.lamps) << c.height;
  }
}

TEST(ModuleScreens, flat_eq_lies_on_the_centre_line_but_for_its_first_point) {
  ModuleBlock b = block_of(K::kEq, true);
  // With all four bands at 0 dB only the high-pass filter can bend the curve, and at 24 it does so
  // at the first point alone.
  for (auto key : {"low", "low_mid", "high_mid", "high"}) set(b, K::kEq, key, 0.0f);
  set(b, K::kEq, "hpf", 24.0f);
  const ScreenValues v{K::kEq, b.values};
  EXPECT_FLOAT_EQ(eq_response_db(v, 0.0f), -16.0f);
  ScreenPicture pic;
  draw_eq_screen(pic, canvas(200, 60), v, {});
  const ScreenItem* curve = pic.first(ItemRole::curve);
  ASSERT_NE(curve, nullptr);
  // The size is asserted before the loop below indexes up to point 55.
  ASSERT_EQ(curve->points.size(), 56u);
  // The canvas is 60 high, so its centre is y = 30. Since y grows downwards, the cut at the first
  // point lies below it, at 30 + 26.4 = 56.4.
  EXPECT_FLOAT_EQ(curve->points[0].y, 30.0f + 0.44f * 60.0f);
  for (std::size_t i = 1; i < 56; ++i) EXPECT_FLOAT_EQ(curve->points[i].y, 30.0f) << i;
}

TEST(ModuleScreens, glow_trace_runs_to_the_secondary_colour_only_from_the_primary_when_lit) {
  ScreenPicture pic;
  // Four calls, one rule each: a lit trace in the primary colour runs to the secondary; unlit, it
  // keeps its own colour; another colour keeps itself even when lit; a single point makes no line
  // and adds no item. That leaves three items, in call order.
  screen_glow_trace(pic, canvas(10, 10, true), {{0, 0}, {1, 1}}, kAccent, 1, 1);
  screen_glow_trace(pic, canvas(10, 10, false), {{0, 0}, {1, 1}}, kAccent, 1, 1);
  screen_glow_trace(pic, canvas(10, 10, true), {{0, 0}, {1, 1}}, grey(0xbe), 1, 1);
  screen_glow_trace(pic, canvas(10, 10, true), {{0, 0}}, kAccent, 1, 1);
  ASSERT_EQ(pic.items.size(), 3u);
  EXPECT_EQ(pic.items[0].colour2, rgb(0x38bdf8));
  EXPECT_EQ(pic.items[1].colour2, kAccent);
  EXPECT_EQ(pic.items[2].colour2, grey(0xbe));
}

TEST(ModuleScreens, the_card_loop_asks_for_frames_only_while_animating) {
  shell::shell_test::ShellHarness h;
  const ModuleBlock comp = block_of(K::kComp, true);
  bool audio = false;
  // audio is captured by reference, so changing it later switches the same scene from still to
  // animated.
  const auto build = [&](orvix_kit::runtime::Region& root) {
    orvix_kit::runtime::Region r = root.child("screen", Rect{{20, 20}, {300, 120}});
    draw_module_screen(r, K::kComp, comp, kAccent, {}, audio, 74.0f, false, 48000.0f);
    // The rail screen is part of every frame, so the silent loop also shows that it asks for no
    // repaint of its own.
    draw_rail_screen(root.painter(), Rect{{20, 200}, {120, 240}}, K::kComp, comp, kAccent, true, 48000.0f);
  };
  h.frame({}, build);
  // The answer of the first frame is left unchecked; after it, a hundred silent frames in a row
  // must not ask for another one.
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(h.frame({}, build).repaint_after_s.has_value()) << i;
  audio = true;
  const auto r = h.frame({}, build);
  ASSERT_TRUE(r.repaint_after_s.has_value());
  // The animated card asks for its next frame after a thirtieth of a second, about 0.0333 s, and
  // not at once.
  EXPECT_NEAR(*r.repaint_after_s, 1.0 / 30.0, 1e-6);
  EXPECT_EQ(h.fallback_lookups(), 0u);
}

TEST(ModuleScreens, the_caption_is_the_hover_text_and_accessibility_label) {
  shell::shell_test::ShellHarness h;
  // Without this the harness would have no node to find by its label.
  h.accessibility = true;
  const ModuleBlock room = block_of(K::kAcousticRoom, true);
  h.frame({}, [&](orvix_kit::runtime::Region& root) {
    orvix_kit::runtime::Region r = root.child("screen", Rect{{20, 20}, {300, 120}});
    draw_module_screen(r, K::kAcousticRoom, room, kAccent, {}, false, 74.0f, false, 48000.0f);
  });
  // The caption is looked up as a literal node label, with audio off, so it has to be there for a
  // still screen too.
  const auto node = h.node("Low, middle and high decay targets");
  ASSERT_TRUE(node.has_value());
  EXPECT_TRUE(node->enabled);
  EXPECT_EQ(h.fallback_lookups(), 0u);
}

}  // namespace
}  // namespace rumble_kiln::views::screens
