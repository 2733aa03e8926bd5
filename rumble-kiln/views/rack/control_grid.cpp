/*
 * Draws a range of a module's controls as knobs and option chips and turns the user's input into
 * queued actions. The two grid entry points pick the controls, check their indices and enter the
 * module's theme; draw_grid then asks the control rules for widths and packing and hands each
 * control to the knob or choice drawer. Nothing here writes the module's values: a knob works on a
 * local copy, and the new value goes out through the action queue in plain units. The layout is
 * worked out again on each call from the region's width.
 */
#include "rumble-kiln/views/rack/control_grid.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/fatal.hpp"
#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/rect_ops.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "orvix-studio-kit/i18n/value_format.hpp"
#include "rumble-kiln-engine/domain/catalogue/param_values.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/views/rack/value_knob.hpp"

namespace rumble_kiln::views::rack {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sc = orvix_studio_kit::components;
namespace pi = orvix_studio_kit::i18n;
namespace cat = engine::domain::catalogue;
namespace act = application::action;
using engine::domain::parameter::ParamOp;
using rt::Rect;
using rt::Vec2;

namespace {

// pack_control_rows and control_grid_width count the same gap with numbers of their own, so a
// change here must be made there too, or packed rows no longer fit the width they were measured
// for.
constexpr float kCellGap = 4.0f;
constexpr float kChipHeight = 20.0f;
constexpr float kChipGap = 3.0f;
constexpr float kChoiceCaptionSize = 10.0f;

pi::Catalog region_catalog(const Region& region) {
  rt::KitLanguageMemory memory(region.ctx());
  return pi::product_catalog(memory);
}

std::string translate(const pi::Catalog& catalog, std::string_view english) {
  return pi::catalog_text_owned(catalog, english);
}

// BeginEdit and EndEdit both carry this address, so it is built in one place from the module's
// index and the control's position in the catalogue, which is also its value slot.
application::ParamAddress control_address(ModuleKind module, std::size_t index) {
  return application::ParamAddress{ParamOp::kModuleControl, cat::module_index(module), index};
}

// Adds 8 points of room on each side of the text and keeps the chip between 48 and 172 points: a
// 60 point text gives 76, a 20 point text is raised to 48.
float chip_width(std::string_view text) {
  return std::clamp(sc::text_width(text, sc::TextStyle{kChoiceCaptionSize}) + 16.0f, 48.0f, 172.0f);
}

void paint_chip(const rt::KitPainter& painter, const ThemeTokens& t, Rect r, std::string_view text, bool selected,
                bool hovered) {
  const Colour fill = selected ? sc::fade(t.accent, t.dark ? 0.24f : 0.16f) : (hovered ? t.subtle : t.raised);
  const Colour outline =
      selected ? sc::fade(t.accent, 0.92f) : (hovered ? sc::fade(t.accent, 0.48f) : sc::fade(t.border, 0.85f));
  const Colour ink =
      selected ? (t.dark ? orvix_kit::primitives::rgb(0xffffff) : t.accent_strong) : sc::fade(t.text, 0.84f);
  painter.fill_rect(r, sc::corners(5.0f), fill);
  painter.stroke_rect(r, sc::corners(5.0f), rt::Stroke{1.0f, outline}, rt::StrokeKind::inside);
  sc::draw_text_fitted(painter, r.centre(), 0.5f, 0.5f, text, std::max(r.width() - 8.0f, 20.0f),
                       sc::TextStyle{kChoiceCaptionSize}, ink);
}

// The value text of a knob: the knob's value back in plain units for a
// logarithmic control, the catalogue's text, localized.
std::string knob_value_text(const pi::Catalog& catalog, const ParamDescriptor& control, bool normalized, float v) {
  const float plain = normalized ? cat::param_plain_from_normalized(control, v) : v;
  return pi::format_value_with_unit(catalog, cat::param_value_text(control, plain));
}

// Activity and the upper bound are read from the stored values on each draw, so moving one control
// can disable or limit another. The height a choice returns is dropped, because draw_grid advances
// packed rows by the fixed cell height.
void draw_cell(Region& cell, ModuleKind module, const ModuleDescriptor& descriptor, const ModuleBlock& values,
               const ControlRef& c, float available_width, ActionQueue& actions) {
  const float value = values.values[c.index];
  const bool active = control_is_active(descriptor, values, c.descriptor->key);
  if (c.descriptor->is_choice()) {
    const float gap = choice_top_gap(module, c.descriptor->key);
    const Rect r = cell.rect();
    Region inner = cell.child("choice", Rect{{r.min.x, r.min.y + gap}, r.max});
    draw_choice_cell(inner, module, c.index, *c.descriptor, active, value, actions);
    return;
  }
  const std::optional<float> bound = knob_upper_bound(descriptor, values, c.descriptor->key);
  draw_knob_cell(cell, module, c.index, *c.descriptor, bound, active, value, available_width, actions);
}

float draw_grid(Region& region, ModuleKind module, const ModuleDescriptor& descriptor, const ModuleBlock& values,
                std::span<const ControlRef> controls, ActionQueue& actions) {
  if (controls.empty()) return 0.0f;
  const Rect area = region.rect();
  const float w = area.width();
  // The first control's key chooses the width for the whole range, so the order of the controls
  // matters, not just which ones are in it.
  const float g = control_grid_width(module, controls.front().descriptor->key, w);
  std::vector<ControlRef> selects;
  std::vector<ControlRef> cells;
  for (const ControlRef& c : controls) (is_select_control(module, *c.descriptor) ? selects : cells).push_back(c);

  // A NaN width would make the packer's comparison false and put all cells on one row, so the grid
  // width stands in and gives each cell its own row. Otherwise the row is at least one grid cell
  // wide.
  const float row_width = std::isnan(w) ? g : std::max(w, g);
  const std::vector<ControlRow> rows = pack_control_rows(cells, row_width, g);
  const float row_h = kControlCellHeight;
  float y = area.min.y;
  for (std::size_t ri = 0; ri < rows.size(); ++ri) {
    if (ri > 0) y += kCellGap;
    float x = area.min.x;
    for (const ControlRef& c : rows[ri]) {
      const float cw = control_cell_width(*c.descriptor, g);
      if (cells_wrap(module) && x > area.min.x && x + cw > area.max.x) {
        x = area.min.x;
        y += row_h + kCellGap;
      }
      Region cell = region.child("cell", Rect{{x, y}, {x + cw, y + row_h}});
      draw_cell(cell, module, descriptor, values, c, w, actions);
      x += cw + kCellGap;
    }
    y += row_h;
  }
  for (const ControlRef& c : selects) {
    y += 3.0f;
    // A select gets the full width and the height left, because its chips may wrap; the height it
    // returns, not a fixed one, places the next select.
    Region row = region.child("select", Rect{{area.min.x, y}, {area.max.x, area.max.y}});
    const bool active = control_is_active(descriptor, values, c.descriptor->key);
    y += draw_choice_cell(row, module, c.index, *c.descriptor, active, values.values[c.index], actions);
  }
  return y - area.min.y;
}

template <class F>
float in_control_theme(Region& region, const ThemeTokens& tokens, Colour module_colour, bool enabled, F&& draw) {
  if (!enabled) return draw(region);
  return orvix_kit::theme::scoped_theme_from_tokens(region, control_grid_tokens(tokens, module_colour, true),
                                                    std::forward<F>(draw));
}

}  // namespace

ThemeTokens control_grid_tokens(const ThemeTokens& tokens, Colour module_colour, bool enabled) {
  if (!enabled) return tokens;
  namespace theme = rumble_kiln::components::theme;
  ThemeTokens t = tokens;
  t.accent = tokens.dark ? module_colour : theme::readable_accent_pair(module_colour, tokens.raised);
  t.accent_strong = theme::readable_accent_pair(module_colour, tokens.surface);
  // This reads the accent_strong just written above, so it must stay after that line.
  t.on_accent = t.accent_strong;
  return t;
}

float draw_card_controls(Region& region, ModuleKind module, const ModuleDescriptor& descriptor,
                         const ModuleBlock& values, Colour module_colour, const ThemeTokens& tokens, std::size_t first,
                         std::size_t end, ActionQueue& actions) {
  // Lets a caller pass an end past the last control: with 7 controls, 4 to 99 draws 4, 5 and 6. A
  // range that is empty after this uses no height and opens no theme scope.
  end = std::min(end, descriptor.controls.size());
  if (first >= end) return 0.0f;
  // Each control's index is also its slot in values.values, so an end past the slots would read
  // outside the block.
  if (first >= descriptor.controls.size() || end > cat::kModuleValueSlots) rk::fatal("control grid: control index");
  std::vector<ControlRef> controls;
  for (std::size_t i = first; i < end; ++i) controls.push_back({i, &descriptor.controls[i]});
  return in_control_theme(region, tokens, module_colour, values.enabled,
                          [&](Region& r) { return draw_grid(r, module, descriptor, values, controls, actions); });
}

float draw_detail_controls(Region& region, ModuleKind module, const ModuleDescriptor& descriptor,
                           const ModuleBlock& values, Colour module_colour, const ThemeTokens& tokens,
                           std::pair<std::size_t, std::size_t> indices, ActionQueue& actions) {
  if (indices.first >= descriptor.controls.size()) rk::fatal("control grid: first detail control");
  if (indices.second >= descriptor.controls.size()) rk::fatal("control grid: second detail control");
  const ControlRef controls[] = {{indices.first, &descriptor.controls[indices.first]},
                                 {indices.second, &descriptor.controls[indices.second]}};
  return in_control_theme(region, tokens, module_colour, values.enabled,
                          [&](Region& r) { return draw_grid(r, module, descriptor, values, controls, actions); });
}

void draw_knob_cell(Region& region, ModuleKind module, std::size_t index, const ParamDescriptor& control,
                    std::optional<float> upper_bound, bool active, float value, float available_width,
                    ActionQueue& actions) {
  const cat::ContinuousParam* p = control.continuous();
  if (p == nullptr) return;
  if (index >= cat::kModuleValueSlots) rk::fatal("control grid: control index");
  float max = p->max;
  if (upper_bound) max = std::min(max, *upper_bound);
  // A NaN is shown as the upper limit. A stored value above the limit is only shown lower; drawing
  // does not change the stored one.
  float v = std::isnan(value) ? max : std::min(value, max);
  float def = std::min(control.default_value, max);
  float min = p->min;
  const bool normalized = p->taper == cat::ParamTaper::kLogarithmic;
  // Value, limit and default move to the normalized scale together, and only after capping,
  // because the bound is a plain value and mixing the scales would compare unlike numbers.
  if (normalized) {
    v = cat::param_normalized_from_plain(control, v);
    max = cat::param_normalized_from_plain(control, max);
    def = cat::param_normalized_from_plain(control, def);
    min = 0.0f;
  }
  const pi::Catalog catalog = region_catalog(region);
  const std::string caption = translate(catalog, knob_caption_english(module, control));
  const float cell_width = region.rect().width();
  const bool compact = knob_cell_compact(module, available_width);
  KnobConfig config;
  config.default_value = def;
  config.caption_width = cell_width;
  // The knob edits this local through the pointer, and the formatter captures locals by reference,
  // so all of them must outlive the draw_value_knob call.
  config.value = &v;
  config.caption = caption;
  config.format = [&](float x) { return knob_value_text(catalog, control, normalized, x); };
  config.id_salt =
      rt::kit_id(rt::kit_id("rk-control-knob"), static_cast<std::uint64_t>(index + cat::module_index(module) * 64u));
  config.min = min;
  config.max = max;
  config.diameter = kKnobCellDiameter;
  config.has_origin = p->centred;
  config.compact = compact;

  const Rect cell = region.rect();
  const float knob_w = value_knob_size(config).x;
  const float left = cell.min.x + std::max((cell.width() - knob_w) * 0.5f, 0.0f);
  const Region knob = region.child("knob", Rect{{left, cell.min.y}, cell.max});
  Region body = active ? knob : kc::region_disabled_child(knob, "off");
  const KnobResponse r = draw_value_knob(body, config);

  // The hint of an inactive room or stereo-image control explains why it is
  // off while the disabled knob is hovered; every other hint is plain hover
  // text, which a disabled knob does not show.
  const std::string_view hint = control_hint_english(module, control.key, active);
  if (!hint.empty() && (r.enabled || hint_shows_when_disabled(module, active))) {
    kc::attach_hover_text(body, r, translate(catalog, hint));
  }

  const application::ParamAddress address = control_address(module, index);
  // The three tests run in this order so that a frame in which a drag starts, changes and stops
  // still queues its value between the begin and the end of the edit.
  if (r.drag_started) application::queue_action(actions, act::BeginEdit{address});
  if (r.changed) {
    const float plain = normalized ? cat::param_plain_from_normalized(control, v) : v;
    application::queue_action(actions, act::SetControl{cat::module_index(module), index, plain});
  }
  if (r.drag_stopped) application::queue_action(actions, act::EndEdit{address});
}

float draw_choice_cell(Region& region, ModuleKind module, std::size_t index, const ParamDescriptor& control,
                       bool active, float value, ActionQueue& actions) {
  const cat::ChoiceParam* choice = control.choice();
  if (choice == nullptr) return 0.0f;
  if (index >= cat::kModuleValueSlots) rk::fatal("control grid: control index");
  const std::size_t count = choice->options.size();
  // lround gives no usable result for NaN or infinity, so those pick option 0. The clamp then
  // covers values outside the list: with three options, 7.6 rounds to 8 and shows the last. An
  // empty list must not reach the clamp, whose upper limit would be -1, below the lower.
  const long rounded = std::isfinite(value) ? std::lround(value) : 0;
  const std::size_t selected =
      count == 0 ? 0 : static_cast<std::size_t>(std::clamp<long>(rounded, 0, static_cast<long>(count) - 1));

  Region area = active ? region.child("choice") : kc::region_disabled_child(region, "choice-off");
  rt::KitContext& ctx = area.ctx();
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(area);
  const rt::KitPainter base = area.painter();
  const rt::KitPainter painter = active ? base : base.with_opacity(kc::kDisabledOpacity);
  const pi::Catalog catalog = region_catalog(area);
  const Rect r = area.rect();

  const std::string caption = translate(catalog, control.label);
  sc::draw_text_fitted(painter, r.min, 0.0f, 0.0f, caption, r.width(), sc::TextStyle{kChoiceCaptionSize},
                       active ? t.accent : t.muted);
  float y = r.min.y + kChoiceCaptionSize + kChipGap;
  float x = r.min.x;
  const std::string_view hint = choice_hint_english(module, control.key, active);
  const std::string hint_text = hint.empty() ? std::string() : translate(catalog, hint);
  const rt::KitId base_id = rt::kit_id(area.id(), static_cast<std::uint64_t>(index));
  for (std::size_t i = 0; i < count; ++i) {
    const std::string text = translate(catalog, chip_english(module, control.key, choice->options[i]));
    const float w = chip_width(text);
    if (x > r.min.x && x + w > r.max.x) {
      x = r.min.x;
      y += kChipHeight + kChipGap;
    }
    const Rect chip{{x, y}, {x + w, y + kChipHeight}};
    const ControlResponse cr =
        kc::control_interact(area, rt::kit_id(base_id, static_cast<std::uint64_t>(i)), chip, kc::kSenseClick);
    kc::describe_control(ctx, cr, rt::A11yRole::button, text, i == selected);
    // Only painting is skipped outside the clip; the chip still takes part in interaction and is
    // described for accessibility, and its width still counts in the layout.
    if (sc::rects_overlap(chip, base.clip_rect())) paint_chip(painter, t, chip, text, i == selected, cr.hovered);
    if (!hint_text.empty()) kc::attach_hover_text(area, cr, hint_text);
    // A click is a complete change, so it queues SetControl with no begin or end around it, and
    // clicking the option already selected queues nothing.
    if (cr.clicked && cr.enabled && i != selected) {
      application::queue_action(actions, act::SetControl{cat::module_index(module), index, static_cast<float>(i)});
    }
    x += w + kChipGap;
  }
  // One line of chips gives 10 + 3 + 20 = 33 points, two give 56; a choice without options still
  // reports 33.
  return y + kChipHeight - r.min.y;
}

}  // namespace rumble_kiln::views::rack
