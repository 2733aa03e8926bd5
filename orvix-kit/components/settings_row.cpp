/*
 * Lays out settings sections: a wrapped label block with an optional hint, a control beside or
 * below it, a card framed around its content, and a ready-made row for choosing the interface
 * language. Sizes known only after drawing, namely the control's size and the card's content
 * height, are kept in context memory for the next pass, which is requested when they move by more
 * than half a point. settings_row picks the layout and hands narrow regions to
 * settings_row_stacked; both run the caller's closure through run_control. Measuring and painting
 * use the same font sizes and column width, so these must change together.
 */
#include "orvix-kit/components/settings_row.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui.h>

#include "orvix-kit/components/select.hpp"
#include "orvix-kit/fonts/kit_fonts.hpp"
#include "orvix-kit/i18n/catalog.hpp"
#include "orvix-kit/runtime/language_memory.hpp"

namespace orvix_kit::components {

namespace {

float wrapped_height(std::string_view text, float font_size, float wrap) {
  return text_wrapped_height(text, TextStyle{font_size}, wrap);
}

void paint_wrapped(const runtime::KitPainter& p, Vec2 pos, float font_size, Colour c, std::string_view text,
                   float wrap) {
  paint_text(p, pos, TextStyle{font_size}, c, text, wrap);
}

// An empty hint counts as absent, so it adds neither the 2-point gap nor the wider stacking
// breakpoint.
bool has_text(std::optional<std::string_view> s) { return s && !s->empty(); }

}  // namespace

// The icon takes 26 points off the column, the same amount settings_row_show shifts the text by:
// width 200 gives 174 with an icon. The floor of 40 wins over a narrower width.
float settings_row_label_column(bool icon, float width) {
  return icon ? std::max(width - 26.0f, 40.0f) : std::max(width, 40.0f);
}

float settings_row_height(const ThemeTokens&, IconId icon, std::string_view label, std::optional<std::string_view> hint,
                          float width) {
  const float lw = settings_row_label_column(icon != kNoIcon, width);
  float h = wrapped_height(label, 13.0f, lw);
  if (has_text(hint)) h += wrapped_height(*hint, 11.0f, lw) + 2.0f;
  return icon != kNoIcon ? std::max(h, 24.0f) : h;
}

// Space is allocated and the label described before the visibility test, so a row scrolled out of
// view still takes its place in the layout and returns a usable response.
ControlResponse settings_row_show(Region& region, const ThemeTokens& t, IconId icon, std::string_view label,
                                  std::optional<std::string_view> hint, float width) {
  const float h = settings_row_height(t, icon, label, hint, width);
  const Rect rect = allocate_in(region, {width, h});
  ControlResponse r = control_interact(region, runtime::kit_id(region.id(), "orvix-settings-label"), rect, kSenseHover);
  describe_control(region.ctx(), r, runtime::A11yRole::label, label);
  const runtime::KitPainter p = region.painter();
  if (!rect_visible(p, rect)) return r;
  const float lw = settings_row_label_column(icon != kNoIcon, width);
  float x = rect.min.x;
  if (icon != kNoIcon) {
    const float cy = rect.min.y + 8.0f;
    paint_control_icon(p, icon, {{x + 0.5f, cy - 7.5f}, {x + 15.5f, cy + 7.5f}}, t.accent_strong);
    x += 26.0f;
  }
  paint_wrapped(p, {x, rect.min.y}, 13.0f, t.text, label, lw);
  if (has_text(hint)) {
    // Repeats the label height and 2-point gap of settings_row_height, so the hint ends where the
    // measured block ends.
    const float y = rect.min.y + wrapped_height(label, 13.0f, lw) + 2.0f;
    paint_wrapped(p, {x, y}, 11.0f, t.muted, *hint, lw);
  }
  return r;
}

SettingsRowLayout settings_row_layout(float available, bool has_hint) {
  SettingsRowLayout l;
  // A hint needs more room, so its row stacks sooner: at 400 points a row with a hint stacks and
  // one without stays side by side. A width equal to the breakpoint does not stack.
  const float breakpoint = has_hint ? 440.0f : 300.0f;
  l.stacked = available < breakpoint;
  l.width = std::max(available, 120.0f);
  l.label_column = std::max(0.48f * l.width, 120.0f);
  return l;
}

float settings_row_side_by_side_height(float label_height, float interact_height) {
  return std::max({label_height, interact_height, 28.0f});
}

// The gap tops the item spacing up to 12 points. Row 400, control 100 and spacing 8 give a gap of
// 4 and a label width of 296; spacing of 12 or more adds nothing.
float settings_row_painted_label_width(float row_width, float control_width, float item_spacing_x) {
  const float gap = std::max(12.0f - item_spacing_x, 0.0f);
  return std::max(row_width - control_width - gap, 60.0f);
}

namespace {

struct ControlSize {
  Vec2 size;
  friend constexpr bool operator==(const ControlSize&, const ControlSize&) = default;
};

// Runs the control at the right end of the row (or at the left of a stacked
// control row), centred vertically, with last frame's size; a size that moved
// by more than half a point lays the pass out again.
ControlResponse run_control(Region& region, KitId row, Rect row_rect, bool right_aligned,
                            const SettingsControlFn& control) {
  KitContext& ctx = region.ctx();
  // settings_row reads the same key to size its label, so the two must stay identical.
  const KitId key = runtime::kit_id(row, "control-size");
  const Vec2 last = ctx.memory().load_or<ControlSize>(key, ControlSize{}).size;
  // With nothing stored the size is zero: in a row ending at 400 the cell starts at 400 with no
  // width. A control that then reports 120 is placed at 280 on the next pass.
  const float x = right_aligned ? row_rect.max.x - last.x : row_rect.min.x;
  const float y = row_rect.centre().y - last.y * 0.5f;
  Region cell = region.child("control", {{x, y}, {std::max(x, row_rect.max.x), row_rect.max.y}});
  const ControlResponse r = control(cell);
  const Vec2 now{r.rect.width(), r.rect.height()};
  // The new size is compared with the stored one, not with the previous pass, so small drifts add
  // up until they cross the threshold, while rounding noise does not keep requesting passes.
  if (std::fabs(now.x - last.x) > 0.5f || std::fabs(now.y - last.y) > 0.5f) {
    ctx.memory().store<ControlSize>(key, ControlSize{now});
    ctx.request_discard("settings row control size");
    ctx.request_repaint();
  }
  return r;
}

}  // namespace

ControlResponse settings_row(Region& region, IconId icon, std::string_view label, std::optional<std::string_view> hint,
                             const SettingsControlFn& control) {
  const ThemeTokens t = theme::current_theme_tokens(region);
  const SettingsRowLayout l = settings_row_layout(region.rect().width(), has_text(hint));
  // The stacked row builds its id from the same region and string, so a measured control size
  // carries over when a resize switches the layout.
  if (l.stacked) return settings_row_stacked(region, t, icon, label, hint, control);
  KitContext& ctx = region.ctx();
  const KitId row = runtime::kit_id(region.id(), "orvix-settings-row");
  const float spacing = region.style().spacing.item_spacing.x;
  // Read before run_control can store a new size, so the label height, the row height and the
  // painted label all use one width during this pass.
  const auto known = ctx.memory().load<ControlSize>(runtime::kit_id(row, "control-size"));
  // Before the control has been measured the label column rule stands in.
  const float label_w = known ? settings_row_painted_label_width(l.width, known->size.x, spacing) : l.label_column;
  const float lh = settings_row_height(t, icon, label, hint, label_w);
  const float h = settings_row_side_by_side_height(lh, region.style().spacing.interact_height);
  const Rect rect = allocate_in(region, {l.width, h});
  ControlResponse resp = control_interact(region, row, rect, kSenseHover);
  const ControlResponse c = run_control(region, row, rect, true, control);
  // The label block is centred on the row's middle, as the control is, so the shorter of the two
  // sits midway beside the taller.
  Region label_region = region.child("label", {{rect.min.x, rect.centre().y - lh * 0.5f}, rect.max});
  settings_row_show(label_region, t, icon, label, hint, label_w);
  resp.unite(c);
  return resp;
}

ControlResponse settings_row_stacked(Region& region, const ThemeTokens& t, IconId icon, std::string_view label,
                                     std::optional<std::string_view> hint, const SettingsControlFn& control) {
  const KitId row = runtime::kit_id(region.id(), "orvix-settings-row");
  const float w = std::max(region.rect().width(), 0.0f);
  const float lh = settings_row_height(t, icon, label, hint, w);
  settings_row_show(region, t, icon, label, hint, w);
  const float ch = std::max(region.style().spacing.interact_height, 32.0f);
  // The control row starts 8 points below the label block, counted from the region's top left.
  const Vec2 o{region.rect().min.x, region.rect().min.y + lh + 8.0f};
  const Rect control_row{o, {o.x + w, o.y + ch}};
  ControlResponse resp = control_interact(region, row, {region.rect().min, control_row.max}, kSenseHover);
  // The control is right-aligned here too, at the far end of its own row.
  resp.unite(run_control(region, row, control_row, true, control));
  return resp;
}

ControlResponse panel_card(Region& region, const CardContentFn& content) {
  const ThemeTokens t = theme::current_theme_tokens(region);
  const KitId id = runtime::kit_id(region.id(), "orvix-panel-card");
  KitContext& ctx = region.ctx();
  // The minimum of 28 equals the two side margins of 14, so the inner rectangle never gets a
  // negative width.
  const float w = std::max(region.rect().width(), 28.0f);
  // The content's height from the last frame sizes the frame before it runs.
  const KitId height_key = runtime::kit_id(id, "content-height");
  const float last = ctx.memory().load_or<float>(height_key, 0.0f);
  const Rect rect = allocate_in(region, {w, last + 22.0f});
  ControlResponse r = control_interact(region, id, rect, kSenseHover);
  const runtime::KitPainter p = region.painter();
  // The slot holds a place in the draw list ahead of the content. The frame is filled in
  // afterwards, once its height is known, and still lies behind what the content drew.
  runtime::PaintSlot slot(p.draw_list());
  Region inner =
      region.child("content", {{rect.min.x + 14.0f, rect.min.y + 11.0f}, {rect.max.x - 14.0f, rect.max.y - 11.0f}});
  // A missing closure or a negative result counts as zero height, leaving a card of just its
  // margins.
  const float used = content ? std::max(content(inner), 0.0f) : 0.0f;
  if (std::fabs(used - last) > 0.5f) {
    ctx.memory().store<float>(height_key, used);
    ctx.request_discard("panel card height");
    ctx.request_repaint();
  }
  // The allocation used the remembered height, but the response and the painted frame follow the
  // one just measured: content of 100 gives a card of 122.
  r.rect = {rect.min, {rect.max.x, rect.min.y + used + 22.0f}};
  slot.fill([&] {
    const Colour fill = t.dark ? primitives::colour_lerp(t.surface, t.background, 0.28f) : t.surface;
    const runtime::CornerRadiusF r10{10, 10, 10, 10};
    p.fill_rect(r.rect, r10, fill);
    p.stroke_rect(r.rect, r10, runtime::Stroke{1.0f, colour_linear_scaled(t.border, t.dark ? 0.8f : 0.92f)},
                  runtime::StrokeKind::inside);
  });
  slot.close();
  return r;
}

// The table is indexed by the enum's value, so its order must match the catalog's. A value past
// the end falls back to English.
std::string_view language_self_name(i18n::CatalogLanguage language) {
  static constexpr std::string_view kNames[] = {"English", "简体中文", "繁體中文", "日本語",    "한국어",
                                                "Deutsch", "Français", "Español",  "Português", "Русский"};
  const auto i = static_cast<std::size_t>(language);
  return i < std::size(kNames) ? kNames[i] : kNames[0];
}

namespace {

// The self-names must have glyphs in every language's atlas.
struct LanguageNamesSource {
  bool registered = false;
};

// The flag lives in a context extension, so each context registers the source once although this
// runs on every draw of the row. The callback captures nothing and can outlive the call.
void register_language_names(KitContext& ctx) {
  LanguageNamesSource& s = ctx.extension<LanguageNamesSource>();
  if (s.registered) return;
  s.registered = true;
  fonts::kit_fonts_register_text_source(ctx, [](std::uint8_t, const std::function<void(std::string_view)>& visit) {
    for (std::size_t i = 0; i < i18n::kCatalogLanguageCount; ++i) {
      visit(language_self_name(static_cast<i18n::CatalogLanguage>(i)));
    }
  });
}

}  // namespace

ControlResponse language_select_row(Region& region, std::string_view key) {
  KitContext& ctx = region.ctx();
  register_language_names(ctx);
  runtime::KitLanguageMemory memory(ctx);
  i18n::CatalogLanguage active = i18n::active_language_get(memory);
  // With no language set, English stands in, so the label lookup and the initial selection have a
  // real entry to use.
  if (active == i18n::CatalogLanguage::kNone) active = i18n::CatalogLanguage::kEn;
  std::vector<SelectOption> options;
  options.reserve(i18n::kCatalogLanguageCount);
  for (std::size_t i = 0; i < i18n::kCatalogLanguageCount; ++i) {
    // Option i is the language with enum value i, which lets the selection be cast straight back
    // to a language.
    options.push_back(SelectOption{.label = std::string(language_self_name(static_cast<i18n::CatalogLanguage>(i)))});
  }
  const std::string label(i18n::kit_catalog_lookup(active, "language.label"));
  return settings_row(region, 196, label, std::nullopt, [&](Region& cell) {
    // The selection is rebuilt from the active language on each run; the language memory holds the
    // lasting choice.
    std::optional<std::size_t> selection = static_cast<std::size_t>(active);
    KitSelect select;
    select.id_salt = runtime::kit_id(key);
    // The control's room is the row's: the cell only spans last frame's control.
    select.width = std::max(std::min(region.rect().width(), 300.0f), 72.0f);
    Region room = cell.child("select", {cell.rect().min, {cell.rect().min.x + *select.width, cell.rect().max.y}});
    const ControlResponse r = select_show(select, room, selection, options);
    // Picking the language already in use stores nothing and requests no extra pass.
    if (r.changed && selection && *selection != static_cast<std::size_t>(active)) {
      i18n::language_selection_set(memory, static_cast<i18n::CatalogLanguage>(*selection));
      // The pass is drawn again in the new language, with its glyphs built
      // between the passes.
      ctx.request_discard("language");
      ctx.request_repaint();
    }
    return r;
  });
}

}  // namespace orvix_kit::components
