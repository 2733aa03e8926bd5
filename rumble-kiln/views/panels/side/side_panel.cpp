#include "rumble-kiln/views/panels/side/side_panel.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include <imgui.h>

#include "orvix-kit/components/control_response.hpp"
#include "orvix-kit/components/segmented_control.hpp"
#include "orvix-kit/i18n/catalog_language.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "orvix-kit/components/scroll_area.hpp"
#include "rumble-kiln/views/panels/side/side_texts.hpp"
#include "rumble-kiln/views/screens/module_screen.hpp"

namespace rumble_kiln::views::panels::side {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sk = orvix_studio_kit::components;
namespace cat = engine::domain::catalogue;
using components::theme::blend_colours;
using orvix_kit::primitives::Colour;
using orvix_kit::primitives::colour_scaled;
using orvix_kit::primitives::rgb;

TileState module_tile_state(bool in_chain, bool enabled, bool selected, bool hovered) {
  if (in_chain && selected) return TileState::selected_in_chain;
  if (in_chain && enabled) return TileState::enabled;
  if (in_chain) return hovered ? TileState::bypassed_hovered : TileState::bypassed;
  return hovered ? TileState::absent_hovered : TileState::absent;
}

TileColours module_tile_colours(TileState state, const ThemeTokens& t, Colour accent) {
  switch (state) {
    case TileState::selected_in_chain: return {blend_colours(accent, t.raised, t.dark ? 0.16f : 0.1f), accent, 1.35f};
    case TileState::enabled: return {t.raised, colour_scaled(accent, 0.55f), 1.0f};
    case TileState::bypassed_hovered:
      return {colour_scaled(t.subtle, 0.75f), blend_colours(accent, t.border, 0.42f), 1.0f};
    case TileState::bypassed:
      return {blend_colours(t.surface, t.background, 0.55f), colour_scaled(t.border, 0.8f), 1.0f};
    case TileState::absent_hovered: return {colour_scaled(t.subtle, 0.55f), colour_scaled(rgb(0x2dd4bf), 0.7f), 1.0f};
    case TileState::absent: return {colour_scaled(t.background, 0.85f), colour_scaled(t.border, 0.55f), 1.0f};
  }
  return {t.raised, t.border, 1.0f};
}

std::string module_tile_hover_text(std::string_view summary, bool in_chain, bool enabled) {
  std::string s(summary);
  if (!in_chain) return s + " \xE2\x80\x94 Click to insert into chain";
  if (enabled) return s + " \xE2\x80\x94 Click to focus \xC2\xB7 Double-click to bypass";
  return s + " \xE2\x80\x94 Click to focus \xC2\xB7 Double-click to enable";
}

namespace {

bool chinese(rt::KitContext& ctx) {
  rt::KitLanguageMemory memory(ctx);
  return orvix_kit::i18n::ui_language_is_chinese(memory);
}

float sample_rate_of(const ShellViewModel& vm) {
  return static_cast<float>(vm.applied_audio_settings ? vm.applied_audio_settings->sample_rate
                                                      : vm.requested_audio_settings.sample_rate);
}

std::string fill_summary(std::string_view tmpl, std::string_view summary) {
  std::string s(tmpl);
  if (const auto at = s.find("{summary}"); at != std::string::npos) s.replace(at, 9, summary);
  return s;
}

}  // namespace

void draw_module_tile(Region& region, ModuleKind kind, const engine::domain::rack::RackState& rack, UiState& ui,
                      const ThemeTokens& t, bool dark, float width, float height, float sample_rate_hz,
                      ActionQueue& actions) {
  rt::KitContext& ctx = region.ctx();
  rt::KitLanguageMemory language(ctx);
  const orvix_studio_kit::i18n::Catalog catalog = orvix_studio_kit::i18n::product_catalog(language);
  const cat::ModuleDescriptor& d = cat::module_descriptor(kind);
  const std::string name = orvix_studio_kit::i18n::catalog_text_owned(catalog, d.display_name);
  const std::string summary = orvix_studio_kit::i18n::catalog_text_owned(catalog, d.description);
  const std::size_t length = std::min<std::size_t>(rack.chain.length, 16);
  const bool in_chain =
      std::find(rack.chain.kinds.begin(), rack.chain.kinds.begin() + length, kind) != rack.chain.kinds.begin() + length;
  const auto& block = rack.modules[cat::module_index(kind)];
  const bool enabled = block.enabled;
  const std::uint8_t selected_kind =
      ui.selected_module >= 16 ? cat::module_index(ModuleKind::kComp) : ui.selected_module;
  const bool selected = selected_kind == cat::module_index(kind);
  const Colour accent = components::theme::parse_hex_colour(d.accent);

  const rt::Rect r = kc::allocate_in(region, {width, height});
  const rt::KitId id = rt::kit_id(region.id(), cat::module_index(kind));
  const kc::ControlResponse resp = kc::control_interact(region, id, r, kc::kSenseClick);
  kc::describe_control(ctx, resp, rt::A11yRole::selectable_label, name, selected);

  const rt::KitPainter p = region.painter();
  const TileColours colours =
      module_tile_colours(module_tile_state(in_chain, enabled, selected, resp.hovered), t, accent);
  const rt::CornerRadiusF radius{8.0f, 8.0f, 8.0f, 8.0f};
  p.fill_rect(r, radius, colours.fill);
  p.stroke_rect(r, radius, rt::Stroke{colours.outline_width, colours.outline}, rt::StrokeKind::inside);

  const rt::Vec2 mark{r.max.x - 10.0f, r.min.y + 10.0f};
  if (in_chain && enabled) {
    p.fill_circle(mark, 4.6f, colour_scaled(accent, 0.28f));
    p.fill_circle(mark, 2.4f, accent);
  } else if (in_chain) {
    p.fill_circle(mark, 2.1f, colour_scaled(t.muted, 0.45f));
  } else {
    kc::paint_control_icon(p, 74, rt::Rect{{mark.x - 4.5f, mark.y - 4.5f}, {mark.x + 4.5f, mark.y + 4.5f}},
                           resp.hovered ? rgb(0x2dd4bf) : t.muted);
  }
  Colour title = t.muted;
  if (selected || enabled) {
    title = t.text;
  } else if (in_chain) {
    title = blend_colours(t.muted, t.text, 0.58f);
  }
  const float room = std::max(r.max.x - 18.0f - (r.min.x + 7.0f), 24.0f);
  sk::draw_text_fitted(p, {r.min.x + 7.0f, r.min.y + 10.0f}, 0.0f, 0.5f, name, room, sk::TextStyle{10.5f}, title);

  const rt::Rect screen{{r.min.x + 5.0f, r.min.y + 20.0f}, {r.max.x - 5.0f, r.max.y - 5.0f}};
  screens::draw_rail_screen(p, screen, kind, block, accent, dark, std::max(sample_rate_hz, 8000.0f), &catalog);

  if (resp.double_clicked && in_chain) {
    application::queue_action(actions, application::action::SetModuleEnabled{!enabled, cat::module_index(kind)});
  } else if (resp.clicked) {
    if (in_chain) {
      application::queue_action(actions, application::action::SelectModule{cat::module_index(kind)});
      ui.reveal_module = cat::module_index(kind);
    } else {
      application::queue_action(actions, application::action::AddModule{cat::module_index(kind)});
    }
  }
  std::string_view tmpl = "{summary} \xE2\x80\x94 Click to insert into chain";
  if (in_chain) {
    tmpl = enabled ? "{summary} \xE2\x80\x94 Click to focus \xC2\xB7 Double-click to bypass"
                   : "{summary} \xE2\x80\x94 Click to focus \xC2\xB7 Double-click to enable";
  }
  kc::attach_hover_text(region, resp, fill_summary(orvix_studio_kit::i18n::catalog_text_owned(catalog, tmpl), summary));
}

float draw_module_grid(Region& region, const ShellViewModel& vm, UiState& ui, float sample_rate_hz,
                       ActionQueue& actions) {
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const rt::Rect area = region.rect();
  const float w = std::max((area.width() - 6.0f) / 2.0f, 74.0f);
  constexpr float kHeight = 58.0f;
  float y = area.min.y;
  for (std::uint8_t k = 0; k < 16; k += 2) {
    for (std::uint8_t col = 0; col < 2; ++col) {
      const float x = area.min.x + static_cast<float>(col) * (w + 6.0f);
      Region cell = region.child("module-cell", rt::Rect{{x, y}, {x + w, y + kHeight}});
      draw_module_tile(cell, static_cast<ModuleKind>(k + col), vm.current_rack, ui, t, t.dark, w, kHeight,
                       sample_rate_hz, actions);
    }
    y += kHeight + 6.0f;
  }
  return y - area.min.y;
}

void draw_modules_rail_scroll(Region& region, const ShellViewModel& vm, UiState& ui, float sample_rate_hz,
                              ActionQueue& actions) {
  kc::scroll_area_show(region, {.id = rt::kit_id(region.id(), "modules-rail-scroll"), .view = region.rect()},
                       [&](Region& content) { return draw_module_grid(content, vm, ui, sample_rate_hz, actions); });
}

void draw_side_panel_tabs(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  rt::Rect r = region.rect();
  r.max.x = std::max(r.max.x, r.min.x + 80.0f);
  r.max.y = std::max(r.max.y, r.min.y + 80.0f);
  const bool zh = chinese(region.ctx());
  kc::SegmentedControl control;
  control.width = r.width();
  control.id_salt = rt::kit_id("side-panel-tab");
  const std::array<kc::Segment, 2> segments{kc::Segment{std::string(pick(zh, side_texts::kVoicesTab))},
                                            kc::Segment{std::string(pick(zh, side_texts::kModulesTab))}};
  std::size_t selection = ui.side_panel_tab == 1 ? 1 : 0;
  Region tabs = region.child("side-tabs", r);
  const kc::ControlResponse resp = kc::segmented_control_show(control, tabs, selection, segments);
  ui.side_panel_tab = selection == 1 ? 1 : 0;
  const float top = resp.rect.max.y + 8.0f;
  Region body = region.child(ui.side_panel_tab == 1 ? "modules-rail" : "voices-rail",
                             rt::Rect{{r.min.x, top}, {r.max.x, std::max(top, r.max.y)}});
  if (ui.side_panel_tab == 1) {
    draw_modules_rail_scroll(body, vm, ui, sample_rate_of(vm), actions);
  } else {
    draw_voices_rail(body, vm, ui, actions);
  }
}

}  // namespace rumble_kiln::views::panels::side
