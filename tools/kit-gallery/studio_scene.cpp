/*
 * Paints one sheet of audio widgets twice, side by side, under the dark and the light palette.
 * studio_scene registers the product fonts once per context and calls panel for each half; panel
 * scopes the palette, builds the translator and runs five painters. Each painter takes a top-left
 * corner, and three of them return the y where they ended, which places what comes below. The
 * widget values are fixed samples, and from the widgets' results the code uses just sizes and
 * positions.
 */
#include "tools/kit-gallery/studio_scene.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvix-kit/icons/icon.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/knob.hpp"
#include "orvix-studio-kit/components/meters.hpp"
#include "orvix-studio-kit/components/module_tile.hpp"
#include "orvix-studio-kit/components/oled_screen/paint.hpp"
#include "orvix-studio-kit/components/product_text_fonts.hpp"
#include "orvix-studio-kit/components/rack_card/section.hpp"
#include "orvix-studio-kit/components/signal_chain/widget.hpp"
#include "orvix-studio-kit/components/stomp_switch.hpp"
#include "orvix-studio-kit/components/tuner_button.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "orvix-studio-kit/i18n/value_format.hpp"

namespace kit_gallery {
namespace {

namespace sc = orvix_studio_kit::components;
namespace si = orvix_studio_kit::i18n;
namespace rt = orvix_kit::runtime;
using orvix_kit::primitives::rgb;
using rt::Rect;
using rt::Region;
using rt::Vec2;

// Both are fixed, not measured: the second panel starts at kPanelWidth, and rows added to a column
// must still end above kPanelHeight.
constexpr float kPanelWidth = 700.0f;
constexpr float kPanelHeight = 800.0f;

// Walks the glyph ids from 0 and compares names exactly, so a misspelt name gives kNoIcon and not
// an error.
orvix_kit::icons::IconId icon_named(std::string_view name) {
  for (int i = 0; i < orvix_kit::icons::kGlyphCount; ++i) {
    if (orvix_kit::icons::icon_name(static_cast<orvix_kit::icons::IconId>(i)) == name) {
      return static_cast<orvix_kit::icons::IconId>(i);
    }
  }
  return orvix_kit::icons::kNoIcon;
}

// The English text is what the catalog is asked for, and the answer is an owned string, so it can
// be stored in a view or node without regard to the catalog's lifetime.
struct Texts {
  explicit Texts(Region& root) : language(root.ctx()), catalog(si::product_catalog(language)) {}
  std::string operator()(std::string_view english) const { return si::catalog_text_owned(catalog, english); }
  std::string value(std::string_view readout) const {
    return si::format_value_with_unit(catalog, std::string(readout));
  }
  // Declared before catalog because members are initialised in this order and the catalog is made
  // from language.
  rt::KitLanguageMemory language;
  si::Catalog catalog;
};

struct Module {
  std::string_view name;
  std::string_view summary;
  std::uint64_t id;
  std::uint32_t accent;
};
constexpr Module kModules[] = {
    {"Gate", "Finger noise and hum", 0, 0x38bdf8}, {"Comp", "Parallel bass compression", 1, 0x2dd4bf},
    {"Drive", "Bass saturation", 2, 0xf59e0b},     {"Octave", "Monophonic octave and sub voices", 4, 0xf472b6},
    {"Reverb", "Plate ambience", 8, 0x818cf8},
};

// Stacks three strips, placing each by the bottom that the one above reports and not by the height
// of its region, so a longer chain pushes the others down.
void strips(Region& panel, const Texts& tr, Vec2 o) {
  std::vector<sc::SignalChainNode> nodes;
  for (const Module& m : kModules) {
    // The two closing flags differ for one node each: the first is false just for id 2 (Drive),
    // the second is true just for id 1 (Comp).
    nodes.push_back({tr(m.name), tr(m.summary), m.id, rgb(m.accent), m.id != 2, m.id == 1});
  }
  sc::SignalChainView view;
  view.input_accent = rgb(0x2dd4bf);
  view.output_accent = rgb(0xf59e0b);
  view.input_label = tr("BASS IN");
  view.output_label = tr("MASTER OUT");
  view.pulse_running = true;
  view.draggable = true;
  view.double_pulse = true;
  view.show_selection_details = true;
  Region full = panel.child("strip", {o, {o.x + 200.0f, o.y + 330.0f}});
  const float bottom = sc::signal_chain(full, view, nodes).rect.max.y;

  // The empty chain with the default texts, and a narrow strip whose long
  // module name is cut.
  sc::SignalChainView plain;
  // This view serves both remaining strips; a changed salt, 2 and then 3, tells them apart.
  plain.id_salt = 2;
  Region empty = panel.child("empty", {{o.x, bottom + 18.0f}, {o.x + 200.0f, bottom + 120.0f}});
  const float bottom2 = sc::signal_chain(empty, plain, {}).rect.max.y;
  const std::array<sc::SignalChainNode, 1> narrow_nodes{sc::SignalChainNode{
      tr("Acoustic Room"), tr("Stereo room with three-band decay and input ducking"), 14, rgb(0x38bdf8), true, true}};
  plain.id_salt = 3;
  // 100 points wide and inset by 50, so it sits centred under the 200-point strips.
  Region narrow = panel.child("narrow", {{o.x + 50.0f, bottom2 + 18.0f}, {o.x + 150.0f, bottom2 + 140.0f}});
  sc::signal_chain(narrow, plain, narrow_nodes);
}

// Lays the rows out downwards with one running y and returns the y below the last badge, gap
// included. From o.y = 16 the first two headers take it to 44 and then 72.
float sections(Region& panel, const Texts& tr, const orvix_kit::theme::ThemeTokens& t, Vec2 o) {
  float y = o.y;
  const auto header = [&](std::uint64_t index, std::string_view title, bool open, float width) {
    Region row = panel.child("section-" + std::to_string(index), {{o.x, y}, {o.x + width, y + 22.0f}});
    // A local copy for the header to work on; it is dropped after the call, so the next frame
    // starts from the given state again.
    bool flag = open;
    sc::rack_card_section_header(row, sc::rack_card_section_id(panel, index), tr(title), flag);
    y += 22.0f + 6.0f;
  };
  header(0, "Dynamic Response", false, 340.0f);
  header(1, "Decay by Band", true, 340.0f);
  // Takes back one of the header's six points of gap, so the divider starts 5 points below the
  // header row, at 71 in the example above.
  y -= 1.0f;
  Region divider = panel.child("divider", {{o.x, y}, {o.x + 340.0f, y + 1.0f}});
  // y follows the height the divider returns, not the height of the region it was given.
  y += sc::rack_card_section_divider(divider, t, std::nullopt).height() + 4.0f;
  const Rect bars{{o.x, y}, {o.x + 340.0f, y + 64.0f}};
  sc::paint_band_decay_bars(panel.painter(), tr.catalog, bars, rgb(0x818cf8), rgb(0x38bdf8), true, {3.6, 2.2, 0.9});
  y += 64.0f + 8.0f;
  Region captioned = panel.child("captioned", {{o.x, y}, {o.x + 340.0f, y + 14.0f}});
  y += sc::rack_card_section_divider(captioned, t, tr("Sidechain")).height() + 8.0f;
  header(2, "Reflections & Tail", true, 110.0f);
  header(3, "Stereo room with three-band decay and input ducking", false, 150.0f);

  // The two widths go under different child names, so each badge has a region of its own.
  for (const float width : {200.0f, 80.0f}) {
    Region badge = panel.child(width > 100.0f ? "badge-full" : "badge-brief", {{o.x, y}, {o.x + width, y + 16.0f}});
    sc::active_count_badge(badge, 3, 5);
    y += 18.0f;
  }
  return y;
}

// Tiles are 26 points tall with 2 between them, so four tiles and the 6-point break put the first
// tuner button at o.y + 118. Returns the y below the last button's gap.
float tiles_and_buttons(Region& panel, const Texts& tr, Vec2 o) {
  float y = o.y;
  const struct {
    std::string_view name;
    std::string_view icon;
    std::uint32_t accent;
    bool enabled;
  } tiles[] = {{"Drive", "Flame", 0xf59e0b, true},
               {"Reverb", "Waveform", 0x818cf8, true},
               {"Stereo Image", "Speaker", 0x38bdf8, false},
               {"Stereo room with three-band decay and input ducking", "Layers", 0x38bdf8, true}};
  for (std::size_t i = 0; i < std::size(tiles); ++i) {
    Region row = panel.child("tile-" + std::to_string(i), {{o.x, y}, {o.x + 170.0f, y + 26.0f}});
    sc::module_tile(row, icon_named(tiles[i].icon), rgb(tiles[i].accent), tr(tiles[i].name), tiles[i].enabled,
                    std::nullopt);
    y += 28.0f;
  }
  y += 6.0f;
  const orvix_kit::icons::IconId fork = icon_named("TuningFork");
  // Four readings: no note at all, 2.4 cents within the tolerance of 3 set below, -14 well outside
  // it, and 3.6 just outside it in a narrower button. Just the second one is active.
  const struct {
    std::optional<std::string_view> note;
    float cents;
    bool active;
    std::uint8_t size;
    float width;
  } readings[] = {{std::nullopt, 0.0f, false, 1, 170.0f},
                  {"A", 2.4f, true, 2, 170.0f},
                  {"E", -14.0f, false, 3, 170.0f},
                  {"D#", 3.6f, false, 1, 110.0f}};
  for (std::size_t i = 0; i < std::size(readings); ++i) {
    const auto& r = readings[i];
    Region row = panel.child("tuner-" + std::to_string(i));
    sc::TunerButtonView view;
    view.reading.label = tr("Tuner");
    if (r.note) view.reading.note = std::string(*r.note);
    // Without a note there are no cents either, so the 0.0 of the first reading is not taken for
    // perfect pitch.
    view.reading.has_cents = r.note.has_value();
    view.reading.cents = r.cents;
    view.reading.tolerance = 3.0f;
    view.active = r.active;
    view.size = r.size;
    view.width = r.width;
    view.icon = fork;
    sc::tuner_button(row, {o.x, y}, view);
    // The button is given a corner and no rectangle, so the step down comes from the metrics for
    // the same size; a fixed step would not follow sizes 1 to 3.
    y += sc::tuner_button_metrics(r.size, true).height + 6.0f;
  }
  return y;
}

// Fills the right-hand column: a row of switches and icon buttons, then the meters, then the
// readout tiles. Returns the y below the tiles, for which it counts 44 points.
float switches_and_meters(Region& panel, const Texts& tr, Vec2 o) {
  float x = o.x;
  // States 0, 1 and 2 are off, engaged, and engaged with a pulse. The switches share the panel's
  // region and the same label, so the salts 1 to 3 tell them apart.
  for (int state = 0; state < 3; ++state) {
    sc::StompSwitchView view;
    view.id_salt = static_cast<std::uint64_t>(state) + 1;
    view.label = tr("Drive");
    view.accent = rgb(0xf59e0b);
    view.engaged = state > 0;
    view.pulsing = state == 2;
    sc::stomp_switch(panel, {x, o.y}, view);
    x += 44.0f;
  }
  const orvix_kit::icons::IconId undo = icon_named("Undo");
  const orvix_kit::icons::IconId redo = icon_named("Redo");
  // The switches have moved x by 3 * 44 = 132, so the two buttons cover o.x + 132 to o.x + 194
  // with a 6-point gap.
  Region first = panel.child("undo", {{x, o.y - 3.0f}, {x + 28.0f, o.y + 25.0f}});
  sc::conditional_icon_button(first, false, {.tooltip = "Undo", .icon = undo});
  Region second = panel.child("redo", {{x + 34.0f, o.y - 3.0f}, {x + 62.0f, o.y + 25.0f}});
  sc::conditional_icon_button(second, true, {.tooltip = "Redo", .icon = redo});

  float y = o.y + 36.0f;
  // RMS and peak in dB: both at -60, then 8 dB apart, then a peak at 0.
  const std::pair<float, float> levels[] = {{-60.0f, -60.0f}, {-14.0f, -6.0f}, {-3.0f, 0.0f}};
  for (const auto& [rms, peak] : levels) {
    sc::MeterLevels m = sc::meter_levels_from_db(rms, peak);
    m.length = 170.0f;
    m.caption = tr("Level");
    m.marker = 0.95f;
    // The caption column is measured first because the meter's size is worked out from it.
    const float column = sc::level_meter_caption_column(m);
    const Vec2 size = sc::level_meter_size(m, column);
    sc::level_meter_bar(panel, {{o.x, y}, {o.x + size.x, y + size.y}}, m);
    y += size.y + 6.0f;
  }
  sc::master_readout_tiles(panel, {o.x, y}, 200.0f, tr("Peak"), tr.value("-3.0 dBFS"), tr("Input"), tr.value("12.5 dB"),
                           true);
  return y + 44.0f;
}

void knobs_and_screen(Region& panel, const Texts& tr, const orvix_kit::theme::ThemeTokens& t, Vec2 o) {
  float y = o.y;
  const struct {
    float value;
    float origin;
    bool has_origin;
    std::string_view caption;
    std::string_view readout;
  } knobs[] = {{0.0f, 0.0f, false, "Threshold", "-60.0 dB"},
               {0.5f, 0.0f, false, "Ratio", "4.0:1"},
               {0.25f, 0.5f, true, "Stereo Width", "50%"},
               {0.9f, 0.0f, false, "Auto Release", "2.5 s"},
               {0.7f, 0.5f, true, "Side Shelf Frequency", "440 Hz"}};
  float kx = o.x;
  for (const auto& k : knobs) {
    sc::KnobInputs in;
    // Cells are 56 points wide and 62 apart, so the five knobs span 4 * 62 + 56 = 304 points.
    in.cell = {{kx, y}, {kx + 56.0f, y + 84.0f}};
    in.tokens = &t;
    // Named locals keep both strings alive until paint_knob returns.
    const std::string caption = tr(k.caption);
    const std::string readout = tr.value(k.readout);
    in.caption = caption;
    in.caption_colour = t.text;
    in.caption_band = 14.0f;
    in.diameter = 40.0f;
    in.value = k.value;
    in.origin = k.origin;
    in.has_origin = k.has_origin;
    in.caption_width_limit = 54.0f;
    in.value_text = readout;
    sc::paint_knob(panel.painter(), in);
    kx += 62.0f;
  }
  y += 92.0f;

  // A small screen: two glowing lines, a dot and a lamp.
  const Rect screen_rect{{o.x, y}, {o.x + 300.0f, y + 90.0f}};
  panel.painter().fill_rect(screen_rect, {6, 6, 6, 6}, rgb(0x05070b));
  std::array<std::vector<Vec2>, 2> lines;
  // Both lines are damped sines around the screen's middle, 45 of its 90 points. fx runs from 0 to
  // exactly 1, so x goes from 10 to 250 and leaves the right edge to the lamp. The swing of 22
  // points shrinks by exp(-1.5) to about 4.9 at the end, and a phase of 1.4 radians sets the
  // second line apart from the first.
  for (std::size_t l = 0; l < lines.size(); ++l) {
    for (int i = 0; i < 96; ++i) {
      const float fx = static_cast<float>(i) / 95.0f;
      lines[l].push_back({screen_rect.min.x + 10.0f + fx * 240.0f,
                          screen_rect.min.y + 45.0f +
                              22.0f * std::sin(6.0f * fx + static_cast<float>(l) * 1.4f) * std::exp(-1.5f * fx)});
    }
  }
  const sc::ScreenContext screen{panel.painter(), screen_rect, rgb(0x2dd4bf), rgb(0xf59e0b), true};
  sc::oled_glow_polyline(screen, lines[0], screen.primary, screen.secondary, 1.6f, 0.9f);
  sc::oled_glow_polyline(screen, lines[1], screen.secondary, screen.primary, 1.2f, 0.6f);
  // Point 30 of the first line, at fx = 30 / 95, lies about 86 points from the screen's left edge.
  // The index must stay below the 96 points made above.
  sc::oled_glow_dot(screen, screen.primary, lines[0][30], 3.0f);
  sc::oled_glowing_lamp(panel.painter(), true, screen_rect.max.x - 22.0f, screen_rect.max.y - 12.0f, 12.0f, 24.0f,
                        1.0f);
}

// The strips have a left column to themselves; the rest starts at x = 240. The tiles and the
// switches both start from the y that sections returns, 10 and 14 points below it, and the knobs
// go under the longer of the two. The salt names the outer region, so both panels can use the same
// child names inside.
void panel(Region& root, const orvix_kit::theme::ThemeTokens& tokens, Vec2 origin, std::string_view salt) {
  Region area = root.child(salt, {origin, {origin.x + kPanelWidth, origin.y + kPanelHeight}});
  orvix_kit::theme::scoped_theme_from_tokens(area, tokens, [&](Region& p) {
    p.painter().fill_rect(p.rect(), {}, tokens.surface);
    const Texts tr(p);
    strips(p, tr, {origin.x + 16.0f, origin.y + 16.0f});
    const float y = sections(p, tr, tokens, {origin.x + 240.0f, origin.y + 16.0f});
    const float left = tiles_and_buttons(p, tr, {origin.x + 240.0f, y + 10.0f});
    const float right = switches_and_meters(p, tr, {origin.x + 430.0f, y + 14.0f});
    knobs_and_screen(p, tr, tokens, {origin.x + 240.0f, std::max(left, right) + 10.0f});
  });
}

}  // namespace

// Two panels side by side: 1400 by 800 points.
Vec2 studio_scene_size() { return {2.0f * kPanelWidth, kPanelHeight}; }

void studio_scene(Region& root) {
  // The product texts join the atlas on the first frame; it is rebuilt
  // before the next one.
  struct ProductFonts {
    bool registered = false;
  };
  // The flag is kept in the context, so it lasts from frame to frame, and a second context would
  // register the fonts for itself.
  ProductFonts& fonts = root.ctx().extension<ProductFonts>();
  if (!fonts.registered) {
    fonts.registered = true;
    sc::register_product_text_fonts(root.ctx());
  }
  panel(root, orvix_kit::theme::theme_palette_dark(), root.rect().min, "dark");
  panel(root, orvix_kit::theme::theme_palette_light(), {root.rect().min.x + kPanelWidth, root.rect().min.y}, "light");
}

}  // namespace kit_gallery
