/*
 * Turns a module's settings into a small screen: a frame, then a picture chosen by kind. The
 * builders work out a style, let build_screen_frame add the frame and hand back the content
 * rectangle, derive a canvas from it and draw on that; painting is a separate step that splits the
 * finished item list at frame_items. The card path feeds live readings and a running cycle into
 * the picture, while the rail path uses fixed poses. Both paint paths build the style a second
 * time, so its insets must agree with those the picture was built with.
 */
#include "rumble-kiln/views/screens/module_screen.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "orvix-kit/animation/cycle.hpp"
#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/theme/tokens.hpp"

namespace rumble_kiln::views::screens {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
using orvix_kit::primitives::rgb;
using K = cat::ModuleKind;

// Several kinds share a colour (compressor, reverb and envelope, for one), so it can't serve to
// tell kinds apart. The return after the switch covers a value outside the enum.
Colour module_kind_colour(K kind) {
  switch (kind) {
    case K::kGate: return rgb(0x7dd3fc);
    case K::kComp: return rgb(0x38bdf8);
    case K::kDrive: return rgb(0xfb7185);
    case K::kEq: return rgb(0x2dd4bf);
    case K::kOctave: return rgb(0xc084fc);
    case K::kChorus: return rgb(0x34d399);
    case K::kCab: return rgb(0xfde047);
    case K::kDelay: return rgb(0xa78bfa);
    case K::kReverb: return rgb(0x38bdf8);
    case K::kEnvelope: return rgb(0x38bdf8);
    case K::kPreamp: return rgb(0xfde047);
    case K::kLimiter: return rgb(0xfb7185);
    case K::kDynamicEq: return rgb(0x60a5fa);
    case K::kExpander: return rgb(0xc4b5fd);
    case K::kAcousticRoom: return rgb(0x67e8f9);
    case K::kStereoImage: return rgb(0xc4b5fd);
  }
  return rgb(0x38bdf8);
}

ScreenFrameStyle card_screen_style(K kind, Colour accent, bool lit, float glow_level, float requested_height) {
  ScreenFrameStyle s;
  s.secondary = module_kind_colour(kind);
  // Infinity is tested first because std::max would let it through as the height. A request of 40
  // gives 58, and 100 stays 100.
  s.height = std::isinf(requested_height) ? 84.0f : std::max(58.0f, requested_height);
  s.primary = accent;
  s.glow_level = glow_level;
  s.lit = lit;
  // The stereo image draws its own frequency and 0 dB lines, so it goes without the frame's grid.
  s.grid = kind != K::kStereoImage;
  return s;
}

// The insets are tighter than the defaults: the content loses 8 points of width and 6 of height.
// The glow level is fixed, as the rail has no input level to follow.
ScreenFrameStyle rail_screen_style(K kind, Colour accent, bool lit) {
  ScreenFrameStyle s;
  s.fixed_size = true;
  s.secondary = module_kind_colour(kind);
  s.height = 84.0f;
  s.inset_x = 4.0f;
  s.inset_y = 3.0f;
  s.primary = accent;
  s.glow_level = 0.32f;
  s.lit = lit;
  s.grid = false;
  return s;
}

// Adds items from back to front: fill, glow discs, outline, sheen, grid. Each reference from
// pic.add is filled in completely before the next add, so nothing relies on it staying valid while
// the item list grows; keep to that when adding items.
std::optional<Rect> build_screen_frame(ScreenPicture& pic, const ScreenFrameStyle& st, Rect r, bool dark) {
  const float radius = std::round(st.corner_radius);
  const Colour secondary = st.secondary.value_or(st.primary);
  ScreenItem& fill = pic.add(ItemKind::rect_fill, ItemRole::frame);
  fill.rect = r;
  fill.radius = radius;
  fill.colour = dark ? rgb(0x090a0e) : rgb(0x101219);
  const float w = r.max.x - r.min.x, h = r.max.y - r.min.y;
  if (st.lit && st.glow_discs) {
    const Rect clip{{r.min.x + 1.0f, r.min.y + 1.0f}, {r.max.x - 1.0f, r.max.y - 1.0f}};
    // Even a silent module glows: level 0 gives 0.24, level 1 gives 0.52, and the rail's 0.32
    // gives about 0.33. The second disc gets 65% of that.
    const float op = st.glow_level * 0.28f + 0.24f;
    ScreenItem& a = pic.add(ItemKind::glow_disc, ItemRole::glow);
    a.points = {{r.min.x + 0.24f * w, r.max.y}};
    a.radius = 0.95f * h;
    a.colour = st.primary;
    a.opacity = op;
    a.clip = clip;
    ScreenItem& b = pic.add(ItemKind::glow_disc, ItemRole::glow);
    b.points = {{r.max.x - 0.22f * w, r.min.y}};
    b.radius = 0.78f * h;
    b.colour = secondary;
    b.opacity = op * 0.65f;
    b.clip = clip;
  }
  ScreenItem& outline = pic.add(ItemKind::rect_stroke, ItemRole::frame);
  outline.rect = r;
  outline.radius = radius;
  outline.width = 1.0f;
  outline.colour = st.lit ? faded(st.primary, dark ? 0.44f : 0.5f) : (dark ? rgb(0x262934) : rgb(0x383c48));
  if (st.edge_sheen) {
    ScreenItem& sheen = pic.add(ItemKind::edge_sheen, ItemRole::frame);
    sheen.rect = r;
    sheen.colour = st.lit ? st.primary : orvix_kit::primitives::kOpaqueWhite;
    sheen.opacity = st.lit ? 0.45f : 0.08f;
  }
  const Rect content{{r.min.x + st.inset_x, r.min.y + st.inset_y}, {r.max.x - st.inset_x, r.max.y - st.inset_y}};
  const float cw = content.max.x - content.min.x, ch = content.max.y - content.min.y;
  // By now the fill, the outline and any glow or sheen are in the picture. Callers return it as it
  // is and draw no content.
  if (cw <= 2.0f || ch <= 2.0f) return std::nullopt;
  if (st.grid) {
    const Colour line = grey(st.lit ? 9 : 5);
    // Starting at 1 and stopping short of the count leaves the content's edges without lines: 4
    // rows make 3 lines, 6 columns make 5.
    for (int i = 1; i < st.grid_rows; ++i) {
      const float y = content.min.y + ch * static_cast<float>(i) / st.grid_rows;
      add_line(pic, {content.min.x, y}, {content.max.x, y}, line, 1.0f, ItemRole::grid);
    }
    for (int i = 1; i < st.grid_columns; ++i) {
      const float x = content.min.x + cw * static_cast<float>(i) / st.grid_columns;
      add_line(pic, {x, content.min.y}, {x, content.max.y}, line, 1.0f, ItemRole::grid);
    }
  }
  // Marks where the frame ends and the content begins. It must be set after the last frame item
  // and before the first content item, since paint_clipped clips only what comes after it.
  pic.frame_items = pic.items.size();
  return content;
}

ScreenCanvas screen_canvas(Rect content, const ScreenFrameStyle& st) {
  ScreenCanvas c;
  c.rect = content;
  c.lit = st.lit;
  c.primary = st.lit ? st.primary : kDisabledPrimary;
  c.secondary = st.lit ? st.secondary.value_or(st.primary) : kDisabledSecondary;
  return c;
}

bool studio_engine(const ScreenValues& v) { return v.get("engine", 0.0f) >= 0.5f; }

// The returned views point at string literals, so they stay valid for good. The text is also what
// draw_module_screen looks up in the catalog, so changing a wording here changes the lookup too.
// For octave and envelope the caption depends on the engine, just as the picture does.
std::optional<std::string_view> screen_caption(K kind, const ScreenValues& v) {
  switch (kind) {
    case K::kOctave:
      if (studio_engine(v)) return "Monophonic pitch and lock confidence";
      return std::nullopt;
    case K::kEnvelope:
      if (studio_engine(v)) return "Configured sweep limits and live cutoff";
      return std::nullopt;
    case K::kDynamicEq: return "Static and maximum dynamic EQ response";
    case K::kExpander: return "Opening and closing attenuation in dB against the sidechain level in dBFS.";
    case K::kAcousticRoom: return "Low, middle and high decay targets";
    case K::kStereoImage: return "Frequency response of the filters on the side signal.";
    default: return std::nullopt;
  }
}

// Octave and envelope get their ordinary pictures here; the builders pick the Studio ones
// beforehand and skip this call. There is no default case, so a new kind needs its own line or its
// screen stays empty inside the frame.
void draw_screen_content(ScreenPicture& pic, K kind, const ScreenCanvas& c, const ScreenValues& v, float fs,
                         const ScreenMotion& m) {
  switch (kind) {
    case K::kGate: draw_gate_screen(pic, c, v, m); break;
    case K::kComp: draw_comp_screen(pic, c, v, m); break;
    case K::kDrive: draw_drive_screen(pic, c, v, m); break;
    case K::kEq: draw_eq_screen(pic, c, v, m); break;
    case K::kOctave: draw_octave_screen(pic, c, v, m); break;
    case K::kChorus: draw_chorus_screen(pic, c, v, m); break;
    case K::kCab: draw_cab_screen(pic, c, v, m); break;
    case K::kDelay: draw_delay_screen(pic, c, v, m); break;
    case K::kReverb: draw_reverb_screen(pic, c, v, m); break;
    case K::kEnvelope: draw_envelope_screen(pic, c, v, m); break;
    case K::kPreamp: draw_preamp_screen(pic, c, v, m); break;
    case K::kLimiter: draw_limiter_screen(pic, c, v); break;
    case K::kDynamicEq: draw_dynamic_eq_screen(pic, c, v, fs, v.get("freq", 20.0f)); break;
    case K::kExpander: draw_expander_screen(pic, c, v, v.get("range", 0.0f)); break;
    case K::kAcousticRoom: {
      // The middle decay scales the other two: a middle of 2.0 with ratios 1.2 and 0.5 gives bars
      // of 2.4, 2.0 and 1.0.
      const float mid = v.get("mid_decay", 1.0f);
      ScreenItem& bars = pic.add(ItemKind::decay_bars, ItemRole::curve);
      bars.rect = c.rect;
      bars.colour = c.primary;
      bars.colour2 = c.secondary;
      bars.lit = c.lit;
      bars.values[0] = mid * v.get("bass_ratio", 1.0f);
      bars.values[1] = mid;
      bars.values[2] = mid * v.get("treble_ratio", 1.0f);
      // The picture now carries this pointer, so the catalog has to live until the picture has
      // been painted.
      bars.catalog = c.catalog;
      break;
    }
    // Reached from the rail, hence no labels; build_card_screen draws the labelled one itself.
    case K::kStereoImage: draw_stereo_image_screen(pic, c, v, fs, false); break;
  }
}

// The Studio pictures and the stereo image take no ScreenMotion, so running the loop for them
// would change nothing on screen. The others move only while the module is enabled and audio runs.
bool card_screen_animates(K kind, const ModuleBlock& block, bool audio_running) {
  const ScreenValues v{kind, block.values};
  const bool studio = (kind == K::kOctave || kind == K::kEnvelope) && studio_engine(v);
  return !studio && kind != K::kStereoImage && block.enabled && audio_running;
}

ScreenPicture build_card_screen(K kind, const ModuleBlock& block, Colour accent, const ScreenReadings& readings,
                                bool audio_running, Rect rect, float requested_height, bool dark, float fs, float cycle,
                                const orvix_studio_kit::i18n::Catalog* catalog) {
  const ScreenValues v{kind, block.values};
  const bool animating = card_screen_animates(kind, block, audio_running);
  ScreenMotion m;
  if (animating) {
    m.cycle = cycle;
    m.phase = cycle * 2.0f * std::numbers::pi_v<float>;
    // Maps -58 dB to 0 and -6 dB to 1, so -32 dB gives 0.5. The default reading of -120 dB clamps
    // to 0.
    m.level = std::clamp((readings.input_db + 58.0f) / 52.0f, 0.0f, 1.0f);
    // 18 dB of reduction or more counts as full and 9 dB as half; negative readings count as none.
    m.gain_reduction = std::clamp(std::max(readings.gain_reduction_db, 0.0f) / 18.0f, 0.0f, 1.0f);
  } else {
    // A still screen gets a fixed phase, and the other motion fields keep their defaults.
    m.phase = 0.85f;
  }
  // The glow follows m.level, so the motion has to be settled before the style is built.
  const ScreenFrameStyle st = card_screen_style(kind, accent, block.enabled, m.level, requested_height);
  ScreenPicture pic;
  const auto content = build_screen_frame(pic, st, rect, dark);
  if (!content) return pic;
  ScreenCanvas c = screen_canvas(*content, st);
  c.catalog = catalog;
  // Live readings count only while the module runs.
  const bool live = block.enabled && audio_running;
  // The Studio pictures show readings rather than motion. Zeros stand for no reading: the envelope
  // screen then draws no cutoff disc and prints a dash.
  if (kind == K::kOctave && studio_engine(v)) {
    draw_octave_studio_screen(pic, c, v, live ? readings.pitch_hz : 0.0f, live ? readings.confidence : 0.0f, true);
  } else if (kind == K::kEnvelope && studio_engine(v)) {
    draw_envelope_screen_detail(pic, c, v, fs, live ? readings.cutoff1_hz : 0.0f, live ? readings.cutoff2_hz : 0.0f,
                                true);
  } else if (kind == K::kStereoImage) {
    draw_stereo_image_screen(pic, c, v, fs, true);
  } else {
    draw_screen_content(pic, kind, c, v, fs, m);
  }
  return pic;
}

ScreenPicture build_rail_screen(K kind, const ModuleBlock& block, Colour accent, Rect rect, bool dark, float fs,
                                const orvix_studio_kit::i18n::Catalog* catalog) {
  // The rail accepts lower rates than it draws with: a rate of 0 is drawn as 8000 Hz, which still
  // leaves the stereo image an axis up to 3840 Hz.
  fs = std::max(fs, 8000.0f);
  const ScreenValues v{kind, block.values};
  const ScreenFrameStyle st = rail_screen_style(kind, accent, block.enabled);
  ScreenPicture pic;
  const auto content = build_screen_frame(pic, st, rect, dark);
  if (!content) return pic;
  ScreenCanvas c = screen_canvas(*content, st);
  c.catalog = catalog;
  if (kind == K::kOctave && studio_engine(v)) {
    draw_octave_studio_screen(pic, c, v, 0.0f, 0.0f, false);
  } else if (kind == K::kEnvelope && studio_engine(v)) {
    draw_envelope_screen_detail(pic, c, v, fs, 0.0f, 0.0f, false);
  } else {
    // A fixed pose instead of a running cycle. Enabled and disabled modules share the first two
    // values; the last two drop to 0 when the module is off.
    const ScreenMotion m =
        block.enabled ? ScreenMotion{0.75f, 0.25f, 0.48f, 0.22f} : ScreenMotion{0.75f, 0.25f, 0.0f, 0.0f};
    draw_screen_content(pic, kind, c, v, fs, m);
  }
  return pic;
}

namespace {

// Paints the frame unclipped and the picture clipped to the content.
void paint_clipped(const KitPainter& painter, const ScreenPicture& pic, Rect rect, const ScreenFrameStyle& st) {
  // Repeats the content rectangle from build_screen_frame. If the inset arithmetic changes in one
  // place and not the other, the clip no longer fits the picture.
  const Rect content{{rect.min.x + st.inset_x, rect.min.y + st.inset_y},
                     {rect.max.x - st.inset_x, rect.max.y - st.inset_y}};
  paint_screen_picture(painter, pic, 0, pic.frame_items);
  // The clip lasts until the end of the function, so the frame has to be painted before it.
  kc::ClipScope clip(painter, content);
  paint_screen_picture(painter, pic, pic.frame_items, pic.items.size());
}

}  // namespace

// Advances the cycle, allocates the space, builds the picture, paints it, then adds hover text and
// an accessibility label if the screen has a caption. The picture is built anew on each call.
Rect draw_module_screen(rt::Region& ui, K kind, const ModuleBlock& block, Colour accent, const ScreenReadings& readings,
                        bool audio_running, float height, bool reduced_motion, float fs) {
  rt::KitContext& ctx = ui.ctx();
  const bool animating = card_screen_animates(kind, block, audio_running);
  // The id depends on the kind alone and not on the region, so two cards of the same kind share
  // one cycle id.
  const rt::KitId cycle_id = rt::kit_id(rt::kit_id("rk-screen-cycle"), cat::module_index(kind));
  const float cycle = orvix_kit::animation::animate_cycle(ctx, cycle_id, 10.0f, animating, reduced_motion);
  // The same height rule as in card_screen_style, needed here before any style exists. Change both
  // together.
  const float h = std::isinf(height) ? 84.0f : std::max(58.0f, height);
  const Rect rect = kc::allocate_in(ui, {std::max(ui.rect().width(), 120.0f), h});
  const bool dark = orvix_kit::theme::current_theme_tokens(ui).dark;
  rt::KitLanguageMemory language(ctx);
  // Declared at function level because the picture keeps a pointer to it through painting.
  const orvix_studio_kit::i18n::Catalog catalog = orvix_studio_kit::i18n::product_catalog(language);
  const ScreenPicture pic =
      build_card_screen(kind, block, accent, readings, audio_running, rect, height, dark, fs, cycle, &catalog);
  // Needed only for its insets. The glow level of 0 has no effect, as the glow discs are already
  // in the picture.
  const ScreenFrameStyle st = card_screen_style(kind, accent, block.enabled, 0.0f, height);
  paint_clipped(ui.painter(), pic, rect, st);
  const ScreenValues v{kind, block.values};
  if (const auto caption = screen_caption(kind, v)) {
    const rt::KitId id = rt::kit_id(ui.id(), "module-screen");
    // The whole screen senses hover and nothing else.
    const kc::ControlResponse r = kc::control_interact(ui, id, rect, kc::kSenseHover);
    const std::string text = orvix_studio_kit::i18n::catalog_text_owned(catalog, *caption);
    kc::attach_hover_text(ui, r, text);
    // The copy gives the label the module's enabled state without altering the response used for
    // the hover text, which is attached for a disabled module too.
    kc::ControlResponse described = r;
    described.enabled = block.enabled;
    kc::describe_control(ctx, described, rt::A11yRole::label, text);
  }
  return rect;
}

// Nothing is allocated and no caption is attached; the caller supplies the rectangle. The style
// comes from the same call as in build_rail_screen, which keeps the clip and the content in step.
void draw_rail_screen(const KitPainter& painter, Rect rect, K kind, const ModuleBlock& block, Colour accent, bool dark,
                      float fs, const orvix_studio_kit::i18n::Catalog* catalog) {
  const ScreenPicture pic = build_rail_screen(kind, block, accent, rect, dark, fs, catalog);
  paint_clipped(painter, pic, rect, rail_screen_style(kind, accent, block.enabled));
}

}  // namespace rumble_kiln::views::screens
