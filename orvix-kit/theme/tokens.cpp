/*
 * Builds the kit's colour tokens, writes them into a KitStyle and reads them back for widgets. A
 * packed appearance word picks a palette and an accent; install_global_theme then rewrites a copy
 * of the current style, hands it to the context and stores the same pointer with the tokens in kit
 * memory. Later lookups compare that stored style with the one in force and move just the tokens
 * whose source colours differ. Shared styles are immutable, so a change means a new object, and
 * pointer equality serves as the test for an untouched theme.
 */
#include "orvix-kit/theme/tokens.hpp"

#include <imgui.h>

#include <cmath>
#include <limits>

#include "orvix-kit/runtime/memory_keys.hpp"

namespace orvix_kit::theme {
namespace {

using primitives::color_tint_blend;
using primitives::colour_over;
using primitives::rgb;
using runtime::CornerRadius;
using runtime::Shadow;
using runtime::Stroke;
using runtime::Visuals;

// Must be built from the same string as the tag scoped_theme_scope adds in the header, or
// current_theme_tokens stops finding scoped themes.
constexpr runtime::KitId kScopedThemeTag = runtime::kit_id("orvix-scoped-theme");

// Share of the accent in accent_tint. Palettes, presets and both read-back functions use it, so a
// tint recomputed later keeps its strength.
float tint_factor(bool dark) { return dark ? 0.14f : 0.08f; }

struct AccentPair {
  Colour accent;
  Colour strong;
};
// [preset][0 dark, 1 light]
constexpr AccentPair kAccents[4][2] = {
    {{rgb(0x4f5df0), rgb(0x94a3ff)}, {rgb(0x4353ff), rgb(0x3442d4)}},
    {{rgb(0x0f847c), rgb(0x5eead4)}, {rgb(0x0b7872), rgb(0x085c58)}},
    {{rgb(0xcc4e12), rgb(0xfdba74)}, {rgb(0xc6480e), rgb(0x9c3608)}},
    {{rgb(0x4c505e), rgb(0xd6dae4)}, {rgb(0x2c2f38), rgb(0x282b34)}},
};

// Each channel scaled and rounded halves up.
Colour scaled_half_up(Colour c, float f) {
  // Alpha is scaled too, which turns an opaque accent into a thin layer for colour_over: at 0.14,
  // alpha 255 gives 35.7 and rounds to 36.
  const auto s = [f](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::min(255.0f, std::floor(static_cast<float>(v) * f + 0.5f)));
  };
  return Colour{s(c.r), s(c.g), s(c.b), s(c.a)};
}

bool differs_or_nan(float a, float b) { return std::isnan(a) || std::isnan(b) || a != b; }

}  // namespace

// Index i here and in token_colours must mean the same token. A list that is too short still
// compiles and leaves empty entries at its end.
const std::array<std::string_view, kTokenColourCount> kTokenColourNames = {
    "background",    "surface",   "raised",      "text",   "muted",  "border",  "accent",
    "accent_strong", "on_accent", "accent_tint", "subtle", "danger", "success", "warning",
};

std::array<Colour, kTokenColourCount> token_colours(const ThemeTokens& t) {
  return {t.background,    t.surface,   t.raised,      t.text,   t.muted,  t.border,  t.accent,
          t.accent_strong, t.on_accent, t.accent_tint, t.subtle, t.danger, t.success, t.warning};
}

Colour tone_colour(const ThemeTokens& tokens, std::uint8_t tone) {
  switch (tone) {
    case 1: return tokens.accent_strong;
    case 2: return tokens.success;
    case 3: return tokens.warning;
    case 4: return tokens.danger;
    default: return tokens.muted;
  }
}

// Automatic is resolved first: comfortable becomes medium, compact becomes small. Their heights,
// 28 and 24, equal the interact_height that apply_tokens_to_visuals sets for the same density.
SizeMetrics size_metrics(SizeVariant variant, const ThemeTokens& tokens) {
  if (variant == SizeVariant::automatic) variant = tokens.comfortable ? SizeVariant::medium : SizeVariant::small;
  switch (variant) {
    case SizeVariant::small: return {12.0f, 24.0f};
    case SizeVariant::large: return {13.5f, 34.0f};
    default: return {13.0f, 28.0f};
  }
}

ThemeTokens theme_palette_dark() {
  ThemeTokens t;
  t.background = rgb(0x0e0f14);
  t.surface = rgb(0x15171e);
  t.raised = rgb(0x1d202a);
  t.text = rgb(0xf4f5fa);
  t.muted = rgb(0x9ca2b2);
  t.border = rgb(0x2d313f);
  t.accent = rgb(0x4f5df0);
  t.accent_strong = rgb(0x94a3ff);
  t.on_accent = rgb(0xffffff);
  t.subtle = rgb(0x262a36);
  t.danger = rgb(0xfa786c);
  t.success = rgb(0x34d399);
  t.warning = rgb(0xfbbf24);
  t.reduced_motion = false;
  t.dark = true;
  t.comfortable = true;
  // Computed after surface and accent because it blends the two.
  t.accent_tint = color_tint_blend(t.surface, t.accent, tint_factor(true));
  return t;
}

ThemeTokens theme_palette_light() {
  ThemeTokens t;
  t.background = rgb(0xf8f9fc);
  t.surface = rgb(0xf0f2f7);
  t.raised = rgb(0xffffff);
  t.text = rgb(0x17191f);
  t.muted = rgb(0x5c616e);
  t.border = rgb(0xdfe3ec);
  t.accent = rgb(0x4353ff);
  t.accent_strong = rgb(0x3442d4);
  t.on_accent = rgb(0xffffff);
  t.subtle = rgb(0xe8ebf3);
  t.danger = rgb(0xb91c1c);
  t.success = rgb(0x0a7248);
  t.warning = rgb(0xa44800);
  t.reduced_motion = false;
  t.dark = false;
  t.comfortable = true;
  t.accent_tint = color_tint_blend(t.surface, t.accent, tint_factor(false));
  return t;
}

// Needs dark and surface already set: dark picks the column, surface is the base of the new tint.
// Presets above 3 use row 0, which keeps the index inside the table.
ThemeTokens apply_accent_preset(ThemeTokens tokens, AccentPreset preset) {
  const AccentPair& pair = kAccents[preset < 4 ? preset : 0][tokens.dark ? 0 : 1];
  tokens.accent = pair.accent;
  tokens.accent_strong = pair.strong;
  tokens.on_accent = rgb(0xffffff);
  tokens.accent_tint = color_tint_blend(tokens.surface, tokens.accent, tint_factor(tokens.dark));
  return tokens;
}

// Example: 0x02010101 is preset 2, mode 1, reduced motion and comfortable, so the light palette is
// taken and its accent becomes 0xc6480e.
ThemeTokens theme_tokens_from_appearance(PackedAppearance appearance, bool system_dark) {
  const std::uint8_t mode = static_cast<std::uint8_t>(appearance >> 16);
  const bool dark = mode == 0 ? system_dark : mode != 1;
  ThemeTokens t = dark ? theme_palette_dark() : theme_palette_light();
  t.comfortable = (appearance & 1u) != 0;
  t.reduced_motion = ((appearance >> 8) & 1u) != 0;
  return apply_accent_preset(t, static_cast<AccentPreset>(appearance >> 24));
}

ThemeTokens theme_tokens_from_appearance(PackedAppearance appearance, const KitContext& ctx) {
  return theme_tokens_from_appearance(appearance, ctx.system_dark());
}

// Visuals are rebuilt from the defaults, so apart from text_options nothing of an earlier theme
// stays there; spacing is edited in place and keeps whatever is not set below.
// theme_tokens_from_visuals and the rebase read many of these slots back, so a token moved to
// another slot must move there too.
void apply_tokens_to_visuals(const ThemeTokens& t, KitStyle& style) {
  const bool dark = t.dark;
  Visuals v = runtime::default_visuals(dark);
  v.text_options = style.visuals.text_options;
  v.text_override = t.text;
  v.weak_text = t.muted;
  v.text_edit_bg = t.raised;
  v.panel_fill = t.background;
  v.window_fill = t.raised;
  v.extreme_bg = t.raised;
  v.faint_bg = t.surface;
  v.selection_fill = t.accent;
  v.selection_stroke = Stroke{1.0f, t.on_accent};
  v.hyperlink = t.accent_strong;
  v.warn_fg = t.warning;
  v.error_fg = t.danger;
  v.window_stroke = Stroke{1.0f, t.border};
  v.window_corner_radius = CornerRadius::same(10);
  v.menu_corner_radius = CornerRadius::same(10);
  const Colour shadow{0, 0, 0, static_cast<std::uint8_t>(dark ? 150 : 38)};
  const auto blur = static_cast<std::uint8_t>(dark ? 36 : 30);
  v.window_shadow = Shadow{0, 10, blur, 0, shadow};
  v.popup_shadow = Shadow{0, static_cast<std::int8_t>(dark ? 14 : 10), blur, 0, shadow};
  v.text_cursor = Stroke{1.5f, t.accent_strong};
  v.slider_trailing_fill = true;
  v.handle_shape = runtime::HandleShape::circle;
  v.emphasis_stroke = Stroke{1.5f, t.accent_strong};
  v.emphasis_stroke_soft = Stroke{1.0f, t.muted};

  auto& w = v.widgets;
  w.noninteractive.bg_stroke = Stroke{1.0f, t.border};
  w.noninteractive.fg_stroke = Stroke{1.0f, t.text};
  w.inactive.bg_fill = t.surface;
  w.inactive.weak_bg_fill = color_tint_blend(t.surface, t.subtle, 0.35f);
  w.inactive.bg_stroke = Stroke{1.0f, color_tint_blend(t.surface, t.border, 0.55f)};
  w.inactive.fg_stroke = Stroke{1.25f, t.text};
  w.inactive.corner_radius = CornerRadius::same(6);
  w.hovered.bg_fill = color_tint_blend(t.surface, t.accent, dark ? 0.14f : 0.06f);
  w.hovered.weak_bg_fill = color_tint_blend(t.raised, t.accent, dark ? 0.14f : 0.07f);
  w.hovered.bg_stroke = Stroke{1.0f, color_tint_blend(t.border, t.accent, 0.55f)};
  w.hovered.fg_stroke = Stroke{1.5f, t.accent_strong};
  w.hovered.corner_radius = CornerRadius::same(6);
  w.hovered.expansion = 0.0f;
  for (runtime::WidgetVisuals* s : {&w.active, &w.open}) {
    s->bg_fill = t.accent_tint;
    s->weak_bg_fill = t.accent_tint;
    s->bg_stroke = Stroke{1.0f, t.accent};
    s->fg_stroke = Stroke{1.5f, t.accent_strong};
    s->corner_radius = CornerRadius::same(6);
    s->expansion = 0.0f;
  }
  style.visuals = v;

  runtime::Spacing& sp = style.spacing;
  const bool c = t.comfortable;
  sp.item_spacing = c ? runtime::Vec2{8.0f, 8.0f} : runtime::Vec2{6.0f, 4.0f};
  sp.button_padding = c ? runtime::Vec2{10.0f, 5.0f} : runtime::Vec2{8.0f, 3.0f};
  // theme_tokens_from_visuals takes 28 or more as comfortable, so the two values must stay on
  // either side of that limit.
  sp.interact_height = c ? 28.0f : 24.0f;
  sp.icon_width = c ? 16.0f : 14.0f;
  sp.icon_width_inner = c ? 10.0f : 8.0f;
  sp.icon_spacing = c ? 8.0f : 6.0f;
  sp.menu_margin = runtime::Margin{5.0f, 5.0f, 5.0f, 5.0f};
  sp.slider_rail_height = 3.0f;
  sp.tooltip_delay_s = 0.45f;
  runtime::ScrollStyle& sc = sp.scroll;
  sc.floating = true;
  sc.bar_width = 10.0f;
  sc.handle_min_length = 12.0f;
  sc.bar_inner_margin = 4.0f;
  sc.bar_outer_margin = 0.0f;
  sc.floating_width = 2.0f;
  sc.floating_allocated_width = 6.0f;
  sc.foreground_colour = false;
  sc.dormant_background_opacity = 1.0f;
  sc.active_background_opacity = 1.0f;
  sc.interact_background_opacity = 0.6f;
  sc.dormant_handle_opacity = 1.0f;
  sc.active_handle_opacity = 1.0f;
  sc.interact_handle_opacity = 0.6f;

  // Zero animation time is also how the read-back functions recognise reduced motion, so the
  // normal value must stay above zero.
  if (t.reduced_motion) {
    style.animation_time_s = 0.0f;
    style.scroll_animation = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
  } else {
    style.animation_time_s = 0.14f;
    style.scroll_animation = {1000.0f, 0.1f, 0.3f};
  }
}

// Without a style or an ImGui context saved_ stays empty and the destructor restores nothing.
// Otherwise the whole style is copied before the projection overwrites it.
ImGuiStyleScope::ImGuiStyleScope(const KitStyle* style) {
  if (style == nullptr || ImGui::GetCurrentContext() == nullptr) return;
  saved_ = std::make_unique<ImGuiStyle>(ImGui::GetStyle());
  runtime::project_to_imgui(*style, ImGui::GetStyle());
}

// The context is checked again because it may have gone while the scope lived. The whole style
// comes back, so nested scopes must end in reverse order, as local variables do.
ImGuiStyleScope::~ImGuiStyleScope() {
  if (saved_ && ImGui::GetCurrentContext() != nullptr) ImGui::GetStyle() = *saved_;
}

// base stays untouched and supplies the text options and the spacing that tokens do not set. The
// result is a new object, so scoped_theme_scope restyles ImGui as well.
SharedStyle style_from_tokens(const KitStyle& base, const ThemeTokens& tokens) {
  KitStyle copy = base;
  apply_tokens_to_visuals(tokens, copy);
  return std::make_shared<const KitStyle>(std::move(copy));
}

// Gives the dark and the light style the current text options before fixing the preference, so
// both modes render text alike. The options are copied first because the loop may replace the
// style they come from.
void pin_theme_preference(KitContext& ctx, bool light) {
  const runtime::TextRenderOptions options = ctx.current_style()->visuals.text_options;
  for (bool dark : {true, false}) {
    const SharedStyle& held = ctx.style_for(dark);
    if (held->visuals.text_options == options) continue;
    KitStyle copy = *held;
    copy.visuals.text_options = options;
    ctx.set_style_for(dark, std::make_shared<const KitStyle>(std::move(copy)));
  }
  ctx.set_theme_preference(light ? runtime::ThemePreference::light : runtime::ThemePreference::dark);
}

void install_global_theme(const ThemeTokens& tokens, KitContext& ctx) {
  const std::optional<ThemeEntry> stored = ctx.memory().load<ThemeEntry>(runtime::keys::kTheme);
  // The pointer test notices a style replaced by other code, in which case the tokens are written
  // again. Keeping the object also lets the rebase return at once.
  if (stored && ctx.effective_dark() == tokens.dark && stored->tokens == tokens &&
      stored->style.get() == ctx.current_style().get()) {
    return;
  }
  // Copied before the pin, which may switch the current style to the other mode; spacing and text
  // options thus carry over from the style in force.
  KitStyle rewritten = *ctx.current_style();
  apply_tokens_to_visuals(tokens, rewritten);
  pin_theme_preference(ctx, !tokens.dark);
  auto shared = std::make_shared<const KitStyle>(std::move(rewritten));
  ctx.set_style_for(tokens.dark, shared);
  // Memory must hold the very pointer given to the context; a separate copy would fail the test
  // above and cause a reinstall on the next call.
  ctx.memory().store(runtime::keys::kTheme, ThemeEntry{std::move(shared), tokens});
}

ThemeTokens apply_appearance_theme(PackedAppearance appearance, Region& region) {
  KitContext& ctx = region.ctx();
  const ThemeTokens tokens = theme_tokens_from_appearance(appearance, ctx);
  install_global_theme(tokens, ctx);
  // The region may still hold the style from before the install.
  if (region.style_ptr().get() != ctx.current_style().get()) region.set_style(ctx.current_style());
  return tokens;
}

// Used when no theme is stored or the mode differs from the captured one. The palette supplies
// dark and success, which nothing below overwrites.
ThemeTokens theme_tokens_from_visuals(const KitStyle& style) {
  const Visuals& v = style.visuals;
  ThemeTokens t = v.dark ? theme_palette_dark() : theme_palette_light();
  t.background = v.panel_fill;
  t.surface = colour_over(v.faint_bg, v.panel_fill);
  t.raised = v.window_fill;
  t.text = runtime::style_text_colour(v);
  t.muted = runtime::style_weak_text_colour(v);
  t.border = v.widgets.noninteractive.bg_stroke.colour;
  t.accent = v.selection_fill;
  t.accent_strong = v.hyperlink;
  t.on_accent = v.selection_stroke.colour;
  t.accent_tint = colour_over(scaled_half_up(t.accent, tint_factor(v.dark)), t.surface);
  t.subtle = v.widgets.hovered.weak_bg_fill;
  t.danger = v.error_fg;
  t.warning = v.warn_fg;
  t.reduced_motion = style.animation_time_s <= 0.0f;
  t.comfortable = style.spacing.interact_height >= 28.0f;
  return t;
}

// captured is the style that belongs to tokens, current the one in force. A token follows its slot
// when the two styles differ there and otherwise keeps its value, which preserves what no slot can
// give back, such as success. comfortable is kept too, unless a differing dark flag discards the
// tokens altogether.
ThemeTokens theme_tokens_rebase_on_visuals(const ThemeTokens& tokens, const KitStyle& captured,
                                           const KitStyle& current) {
  if (&captured == &current) return tokens;
  const Visuals& a = captured.visuals;
  const Visuals& b = current.visuals;
  if (a.dark != b.dark) return theme_tokens_from_visuals(current);
  ThemeTokens t = tokens;
  const bool panel_changed = a.panel_fill != b.panel_fill;
  const bool faint_changed = a.faint_bg != b.faint_bg;
  const bool faint_translucent = b.faint_bg.a != 255;
  if (panel_changed) t.background = b.panel_fill;
  // A translucent faint_bg lets the panel show through, so a new panel colour alone changes the
  // surface; with alpha 255 it does not.
  if (faint_changed || (panel_changed && faint_translucent)) t.surface = colour_over(b.faint_bg, b.panel_fill);
  // Compares the two styles, not the token, because a token can differ from its slot: subtle is
  // read from hovered.weak_bg_fill, which apply_tokens_to_visuals fills with a blend of raised and
  // accent.
  const auto take = [](Colour& token, Colour was, Colour now) {
    if (was != now) token = now;
  };
  take(t.raised, a.window_fill, b.window_fill);
  take(t.text, runtime::style_text_colour(a), runtime::style_text_colour(b));
  take(t.muted, runtime::style_weak_text_colour(a), runtime::style_weak_text_colour(b));
  take(t.border, a.widgets.noninteractive.bg_stroke.colour, b.widgets.noninteractive.bg_stroke.colour);
  take(t.accent_strong, a.hyperlink, b.hyperlink);
  take(t.on_accent, a.selection_stroke.colour, b.selection_stroke.colour);
  take(t.subtle, a.widgets.hovered.weak_bg_fill, b.widgets.hovered.weak_bg_fill);
  take(t.danger, a.error_fg, b.error_fg);
  take(t.warning, a.warn_fg, b.warn_fg);
  // The tint depends on accent and surface, so it is rebuilt when either moves, after surface has
  // been settled above.
  if (a.selection_fill != b.selection_fill || faint_changed || (panel_changed && faint_translucent)) {
    t.accent = b.selection_fill;
    t.accent_tint = color_tint_blend(t.surface, t.accent, tint_factor(t.dark));
  }
  if (differs_or_nan(captured.animation_time_s, current.animation_time_s)) {
    t.reduced_motion = current.animation_time_s <= 0.0f;
  }
  return t;
}

// A scope tag wins over the stored application theme; without either, the tokens are read from the
// style. The rebase picks up style edits made since the capture.
ThemeTokens current_theme_tokens(const Region& region) {
  if (const ScopedTheme* scope = region.find_tag<ScopedTheme>(kScopedThemeTag)) {
    return theme_tokens_rebase_on_visuals(scope->tokens, *scope->style, region.style());
  }
  if (const auto entry = region.ctx().memory().load<ThemeEntry>(runtime::keys::kTheme)) {
    return theme_tokens_rebase_on_visuals(entry->tokens, *entry->style, region.style());
  }
  return theme_tokens_from_visuals(region.style());
}

ThemeTokens theme_tokens_for(const KitContext& ctx) {
  const KitStyle& style = *ctx.current_style();
  if (const auto entry = ctx.memory().load<ThemeEntry>(runtime::keys::kTheme)) {
    return theme_tokens_rebase_on_visuals(entry->tokens, *entry->style, style);
  }
  return theme_tokens_from_visuals(style);
}

}  // namespace orvix_kit::theme
