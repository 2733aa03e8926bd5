/*
 * Builds the default dark and light looks and translates a KitStyle into the flat colour and size
 * tables that Dear ImGui draws from. default_style takes its visuals from default_visuals and
 * leaves spacing, text styles and animation at their member defaults. project_to_imgui reads such
 * a style, or a themed copy, and resolves the optional text colours through the two text helpers.
 * Kit colours are premultiplied, so they pass through im_colour on the way out. Nothing here keeps
 * state: a changed style shows in ImGui only after it is projected again.
 */
#include "orvix-kit/runtime/style.hpp"

#include <imgui.h>

namespace orvix_kit::runtime {
namespace {

constexpr Colour grey(std::uint8_t v) { return Colour{v, v, v, 255}; }
constexpr Colour black_at(std::uint8_t a) { return Colour{0, 0, 0, a}; }

// ImGui blends with straight alpha, so the premultiplied channels are divided by alpha first;
// passed on unchanged, translucent colours would be darkened twice. Half-transparent white, held
// as (128, 128, 128, 128), becomes (1, 1, 1, about 0.5).
ImVec4 im_colour(Colour c) {
  const Colour s = primitives::unpremultiply(c);
  return ImVec4(s.r / 255.0f, s.g / 255.0f, s.b / 255.0f, s.a / 255.0f);
}

}  // namespace

// The kit's defaults, recorded here as the values a fresh context starts
// with; the theme overwrites most of them.
//
// dark: panel and window fill #1b1b1b, window stroke 1 pt #3c3c3c, extreme
// background #0a0a0a, faint background (5, 5, 5, 0) (lightens what it is
// composited over), selection #005c80 with a 1 pt #c0deff stroke, links
// #5aaaff, warnings #ff8f00, errors #ff0000; corner radii 6 (windows, menus)
// and 2 (widgets); shadows black at 96.
// light: panel and window fill #f8f8f8, window stroke #bebebe, extreme
// background #ffffff, selection #90d1ff with a #00537d stroke, links #009bff,
// warnings #ff6400, errors #ff0000; shadows black at 25.
Visuals default_visuals(bool dark) {
  Visuals v;
  v.dark = dark;
  // Alpha 0 with non-zero channels is deliberate in premultiplied form: the backdrop is kept whole
  // and 5 is added to each channel. Straight alpha cannot express this, and project_to_imgui does
  // not pass this colour on.
  v.faint_bg = Colour{5, 5, 5, 0};
  v.window_corner_radius = CornerRadius::same(6);
  v.menu_corner_radius = CornerRadius::same(6);
  v.handle_shape = HandleShape::rect;
  v.slider_trailing_fill = false;
  v.emphasis_flag = false;
  if (dark) {
    // These initialisers are positional, in WidgetVisuals order: fill, weak fill, background
    // stroke, foreground stroke, corner radius, expansion. Reordering the struct's fields would
    // swap the two fills or the two strokes without a compile error.
    v.widgets.noninteractive = {grey(27), grey(27), {1.0f, grey(60)}, {1.0f, grey(140)}, CornerRadius::same(2), 0.0f};
    v.widgets.inactive = {
        grey(60), grey(60), {0.0f, primitives::kTransparent}, {1.0f, grey(180)}, CornerRadius::same(2), 0.0f};
    v.widgets.hovered = {grey(70), grey(70), {1.0f, grey(150)}, {1.5f, grey(240)}, CornerRadius::same(3), 1.0f};
    v.widgets.active = {grey(55), grey(55), {1.0f, grey(255)}, {2.0f, grey(255)}, CornerRadius::same(2), 1.0f};
    // The one state whose two fills differ: the weak fill equals the dark panel fill, 27, and it
    // is the weak one that ImGui's headers receive.
    v.widgets.open = {grey(45), grey(27), {1.0f, grey(60)}, {1.0f, grey(210)}, CornerRadius::same(2), 0.0f};
    v.selection_fill = Colour{0, 92, 128, 255};
    v.selection_stroke = {1.0f, Colour{192, 222, 255, 255}};
    v.hyperlink = Colour{90, 170, 255, 255};
    v.warn_fg = Colour{255, 143, 0, 255};
    v.error_fg = Colour{255, 0, 0, 255};
    v.panel_fill = grey(27);
    v.window_fill = grey(27);
    v.window_stroke = {1.0f, grey(60)};
    v.extreme_bg = grey(10);
    v.window_shadow = {0, 6, 16, 0, black_at(96)};
    v.popup_shadow = {0, 6, 8, 0, black_at(96)};
  } else {
    v.widgets.noninteractive = {grey(248), grey(248), {1.0f, grey(190)}, {1.0f, grey(80)}, CornerRadius::same(2), 0.0f};
    v.widgets.inactive = {
        grey(230), grey(230), {0.0f, primitives::kTransparent}, {1.0f, grey(60)}, CornerRadius::same(2), 0.0f};
    v.widgets.hovered = {grey(220), grey(220), {1.0f, grey(105)}, {1.5f, grey(0)}, CornerRadius::same(3), 1.0f};
    v.widgets.active = {grey(165), grey(165), {1.0f, grey(0)}, {2.0f, grey(0)}, CornerRadius::same(2), 1.0f};
    v.widgets.open = {grey(220), grey(220), {1.0f, grey(160)}, {1.0f, grey(0)}, CornerRadius::same(2), 0.0f};
    v.selection_fill = Colour{144, 209, 255, 255};
    v.selection_stroke = {1.0f, Colour{0, 83, 125, 255}};
    v.hyperlink = Colour{0, 155, 255, 255};
    v.warn_fg = Colour{255, 100, 0, 255};
    v.error_fg = Colour{255, 0, 0, 255};
    v.panel_fill = grey(248);
    v.window_fill = grey(248);
    v.window_stroke = {1.0f, grey(190)};
    v.extreme_bg = grey(255);
    v.window_shadow = {0, 6, 16, 0, black_at(25)};
    v.popup_shadow = {0, 6, 8, 0, black_at(25)};
  }
  // Set after the branches because these strokes borrow the selection stroke's colour, which
  // differs between dark and light. A theme that later changes selection_stroke must update them
  // too, since they hold copies.
  v.text_cursor = {2.0f, v.selection_stroke.colour};
  v.emphasis_stroke = {2.0f, v.selection_stroke.colour};
  const Colour sel = v.selection_stroke.colour;
  v.emphasis_stroke_soft = {2.0f, primitives::colour_scaled(sel, 0.5f)};
  return v;
}

KitStyle default_style(bool dark) {
  KitStyle s;
  s.visuals = default_visuals(dark);
  return s;
}

Colour style_text_colour(const Visuals& v) {
  // With no override, the dark defaults give grey 140 and the light ones grey 80.
  return v.text_override.value_or(v.widgets.noninteractive.fg_stroke.colour);
}

Colour style_weak_text_colour(const Visuals& v) {
  // An explicit weak colour is used as it stands; weak_text_alpha applies only to the derived one
  // below.
  if (v.weak_text) return *v.weak_text;
  // Starts from the resolved text colour, so a text override also tints weak text. With the dark
  // defaults this is grey 140 at 0.6 of full opacity, an alpha of about 153.
  return primitives::colour_scaled(style_text_colour(v), v.weak_text_alpha);
}

// Overwrites only the colours and sizes assigned below; every other field of out keeps the value
// it came with. Sizes are copied unscaled, so any display scaling has to be applied separately.
void project_to_imgui(const KitStyle& style, ImGuiStyle& out) {
  const Visuals& v = style.visuals;
  const WidgetStates& w = v.widgets;
  ImVec4* c = out.Colors;
  const ImVec4 clear(0, 0, 0, 0);
  c[ImGuiCol_Text] = im_colour(style_text_colour(v));
  c[ImGuiCol_TextDisabled] = im_colour(style_weak_text_colour(v));
  // Ordinary windows take the panel fill, while popups take window_fill. The two are equal by
  // default, but a theme can set them apart.
  c[ImGuiCol_WindowBg] = im_colour(v.panel_fill);
  c[ImGuiCol_ChildBg] = clear;
  c[ImGuiCol_PopupBg] = im_colour(v.window_fill);
  c[ImGuiCol_Border] = im_colour(v.window_stroke.colour);
  c[ImGuiCol_BorderShadow] = clear;
  // Text entry falls back to the extreme background when no fill of its own is set, so at rest it
  // stands out from the panel: 10 against 27 in the dark defaults.
  c[ImGuiCol_FrameBg] = im_colour(v.text_edit_bg.value_or(v.extreme_bg));
  c[ImGuiCol_FrameBgHovered] = im_colour(w.hovered.bg_fill);
  c[ImGuiCol_FrameBgActive] = im_colour(w.active.bg_fill);
  c[ImGuiCol_TitleBg] = im_colour(w.noninteractive.bg_fill);
  c[ImGuiCol_TitleBgActive] = im_colour(w.noninteractive.bg_fill);
  c[ImGuiCol_TitleBgCollapsed] = im_colour(w.noninteractive.bg_fill);
  c[ImGuiCol_MenuBarBg] = im_colour(v.panel_fill);
  c[ImGuiCol_ScrollbarBg] = clear;
  c[ImGuiCol_ScrollbarGrab] = im_colour(w.inactive.bg_fill);
  c[ImGuiCol_ScrollbarGrabHovered] = im_colour(w.hovered.bg_fill);
  c[ImGuiCol_ScrollbarGrabActive] = im_colour(w.active.bg_fill);
  c[ImGuiCol_CheckMark] = im_colour(w.inactive.fg_stroke.colour);
  c[ImGuiCol_SliderGrab] = im_colour(v.selection_fill);
  c[ImGuiCol_SliderGrabActive] = im_colour(w.active.fg_stroke.colour);
  c[ImGuiCol_Button] = im_colour(w.inactive.weak_bg_fill);
  c[ImGuiCol_ButtonHovered] = im_colour(w.hovered.weak_bg_fill);
  c[ImGuiCol_ButtonActive] = im_colour(w.active.weak_bg_fill);
  c[ImGuiCol_Header] = im_colour(w.open.weak_bg_fill);
  c[ImGuiCol_HeaderHovered] = im_colour(w.hovered.weak_bg_fill);
  c[ImGuiCol_HeaderActive] = im_colour(w.active.weak_bg_fill);
  c[ImGuiCol_Separator] = im_colour(w.noninteractive.bg_stroke.colour);
  c[ImGuiCol_SeparatorHovered] = im_colour(w.hovered.bg_stroke.colour);
  c[ImGuiCol_SeparatorActive] = im_colour(w.active.bg_stroke.colour);
  c[ImGuiCol_ResizeGrip] = clear;
  c[ImGuiCol_ResizeGripHovered] = im_colour(w.hovered.bg_stroke.colour);
  c[ImGuiCol_ResizeGripActive] = im_colour(w.active.bg_stroke.colour);
  c[ImGuiCol_Tab] = im_colour(w.inactive.weak_bg_fill);
  c[ImGuiCol_TabHovered] = im_colour(w.hovered.weak_bg_fill);
  c[ImGuiCol_TabActive] = im_colour(w.active.weak_bg_fill);
  c[ImGuiCol_TabUnfocused] = im_colour(w.inactive.weak_bg_fill);
  c[ImGuiCol_TabUnfocusedActive] = im_colour(w.open.weak_bg_fill);
  c[ImGuiCol_TextSelectedBg] = im_colour(v.selection_fill);
  c[ImGuiCol_DragDropTarget] = im_colour(v.selection_stroke.colour);
  c[ImGuiCol_NavHighlight] = im_colour(v.selection_stroke.colour);
  // The kit paints its own scrim; ImGui's modal dimming stays off.
  c[ImGuiCol_ModalWindowDimBg] = clear;

  out.Alpha = 1.0f;
  // ImGui takes a single radius per element, so the north-west corner stands for all four; corners
  // that differ are lost here.
  out.WindowRounding = v.window_corner_radius.nw;
  out.ChildRounding = 0.0f;
  out.PopupRounding = v.menu_corner_radius.nw;
  // ImGui has no rounding per interaction state, so the inactive radius serves all of them and the
  // hovered state's 3 never reaches ImGui.
  out.FrameRounding = w.inactive.corner_radius.nw;
  out.TabRounding = w.inactive.corner_radius.nw;
  // ImGui limits rounding to what the rectangle can hold, so 64 gives a grab of ordinary size
  // fully round ends.
  out.GrabRounding = v.handle_shape == HandleShape::circle ? 64.0f : w.inactive.corner_radius.nw;
  // Half the width makes the bar's ends semicircles: 5 for the default width of 10.
  out.ScrollbarRounding = style.spacing.scroll.bar_width * 0.5f;
  out.WindowBorderSize = v.window_stroke.width;
  out.PopupBorderSize = v.window_stroke.width;
  out.ChildBorderSize = 0.0f;
  out.FrameBorderSize = 0.0f;
  out.ItemSpacing = ImVec2(style.spacing.item_spacing.x, style.spacing.item_spacing.y);
  out.ItemInnerSpacing = ImVec2(style.spacing.icon_spacing, style.spacing.item_spacing.y);
  out.FramePadding = ImVec2(style.spacing.button_padding.x, style.spacing.button_padding.y);
  out.ScrollbarSize = style.spacing.scroll.bar_width;
  out.GrabMinSize = style.spacing.scroll.handle_min_length;
}

}  // namespace orvix_kit::runtime
