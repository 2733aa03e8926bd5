#pragma once
// Theme tokens: the kit's design tokens, the dark and light palettes, the
// accent presets, the packed appearance word, the install of the
// application-wide token set (kept in kit memory under "orvix-theme"),
// scoped themes for a region, and the lookups widgets call at the start of
// each paint.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "orvix-kit/primitives/colour.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/region.hpp"
#include "orvix-kit/runtime/style.hpp"

struct ImGuiStyle;

namespace orvix_kit::theme {

using primitives::Colour;
using runtime::KitContext;
using runtime::KitStyle;
using runtime::Region;
using runtime::SharedStyle;

struct ThemeTokens {
  Colour background;
  Colour surface;
  Colour raised;
  Colour text;
  Colour muted;
  Colour border;
  Colour accent;
  Colour accent_strong;
  Colour on_accent;
  Colour accent_tint;
  Colour subtle;
  Colour danger;
  Colour success;
  Colour warning;
  bool reduced_motion = false;
  bool dark = true;
  bool comfortable = true;
  friend constexpr bool operator==(const ThemeTokens&, const ThemeTokens&) = default;
};

inline constexpr std::size_t kTokenColourCount = 14;
// The colour names in token order, and the colours of a set in that order.
extern const std::array<std::string_view, kTokenColourCount> kTokenColourNames;
std::array<Colour, kTokenColourCount> token_colours(const ThemeTokens& t);

// 0 indigo, 1 teal, 2 orange, 3 graphite; any other value is indigo.
using AccentPreset = std::uint8_t;
// Byte 0 bit 0 comfortable, byte 1 bit 0 reduced motion, byte 2 mode (0
// follows the system, 1 light, other values dark), byte 3 accent preset.
using PackedAppearance = std::uint32_t;

// A stored theme: the style the tokens were captured with or written into
// (immutable once shared) and the tokens.
struct ThemeEntry {
  SharedStyle style;
  ThemeTokens tokens;
};

// The payload of a region's "orvix-scoped-theme" tag.
struct ScopedTheme {
  SharedStyle style;
  ThemeTokens tokens;
};

enum class Tone : std::uint8_t { neutral = 0, accent = 1, success = 2, warning = 3, danger = 4 };
// The token a tone paints with (values above 4 are neutral).
Colour tone_colour(const ThemeTokens& tokens, std::uint8_t tone);

enum class SizeVariant : std::uint8_t { automatic = 0, small = 1, medium = 2, large = 3 };
struct SizeMetrics {
  float font_size;
  float control_height;
};
SizeMetrics size_metrics(SizeVariant variant, const ThemeTokens& tokens);

ThemeTokens theme_palette_dark();
ThemeTokens theme_palette_light();
ThemeTokens apply_accent_preset(ThemeTokens tokens, AccentPreset preset);
// Mode 0 reads the window layer's system theme (dark when unknown).
ThemeTokens theme_tokens_from_appearance(PackedAppearance appearance, const KitContext& ctx);
// The same with the system theme given (for tools without a context).
ThemeTokens theme_tokens_from_appearance(PackedAppearance appearance, bool system_dark);

// Rewrites a style with the tokens (see theme.cpp for the table).
void apply_tokens_to_visuals(const ThemeTokens& tokens, KitStyle& style);

// Makes the tokens the application theme. Installing the same tokens again
// changes nothing and keeps the very same style object.
void install_global_theme(const ThemeTokens& tokens, KitContext& ctx);
// Per-frame entry: builds, installs, and gives the region the new style.
ThemeTokens apply_appearance_theme(PackedAppearance appearance, Region& region);
void pin_theme_preference(KitContext& ctx, bool light);

ThemeTokens current_theme_tokens(const Region& region);
ThemeTokens theme_tokens_for(const KitContext& ctx);

ThemeTokens theme_tokens_from_visuals(const KitStyle& style);
ThemeTokens theme_tokens_rebase_on_visuals(const ThemeTokens& tokens, const KitStyle& captured,
                                           const KitStyle& current);

// Runs contents in a child region tagged with {style, tokens}; the child
// paints with the style. with_scoped_theme keeps the parent's style (its base
// is the parent's current style); scoped_theme_from_tokens builds the style
// from the tokens first.
// While alive, Dear ImGui's own elements (text editors, popups, stock
// widgets) draw with the style; the ImGui style in force before comes back
// when it ends. A null style changes nothing.
class ImGuiStyleScope {
 public:
  explicit ImGuiStyleScope(const KitStyle* style);
  ~ImGuiStyleScope();
  ImGuiStyleScope(const ImGuiStyleScope&) = delete;
  ImGuiStyleScope& operator=(const ImGuiStyleScope&) = delete;

 private:
  std::unique_ptr<ImGuiStyle> saved_;
};

template <class F>
decltype(auto) scoped_theme_scope(Region& region, const ThemeTokens& tokens, SharedStyle style, F&& contents) {
  // A scope that restyles also restyles ImGui's own elements inside it.
  const ImGuiStyleScope imgui_style(style.get() != region.style_ptr().get() ? style.get() : nullptr);
  Region child = region.child("orvix-scoped-theme");
  child.set_style(style);
  child.add_tag<ScopedTheme>(runtime::kit_id("orvix-scoped-theme"),
                             std::make_shared<const ScopedTheme>(ScopedTheme{std::move(style), tokens}));
  return std::forward<F>(contents)(child);
}

template <class F>
decltype(auto) with_scoped_theme(Region& region, const ThemeTokens& tokens, F&& contents) {
  return scoped_theme_scope(region, tokens, region.style_ptr(), std::forward<F>(contents));
}

SharedStyle style_from_tokens(const KitStyle& base, const ThemeTokens& tokens);

template <class F>
decltype(auto) scoped_theme_from_tokens(Region& region, const ThemeTokens& tokens, F&& contents) {
  return scoped_theme_scope(region, tokens, style_from_tokens(region.style(), tokens), std::forward<F>(contents));
}

}  // namespace orvix_kit::theme
