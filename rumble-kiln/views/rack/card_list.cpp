/*
 * Lays out the chain as a column of module cards, each in its own child window, and reports
 * placements, the total height and any scroll wanted. A card's height is known only after it is
 * drawn, so its returned rectangle sets where the next one starts. Expansion and the pending
 * reveal live in the UI state, and the dragged module in a kit memory slot. A reveal request is
 * used up by the call that sees it.
 */
#include "rumble-kiln/views/rack/card_list.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "orvix-kit/components/rows_and_cards.hpp"
#include "orvix-kit/dialogs/surface/frame.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/runtime/window_scope.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"

namespace rumble_kiln::views::rack {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace pi = orvix_studio_kit::i18n;
namespace cat = engine::domain::catalogue;

namespace {

constexpr float kCardGap = 5.0f;
// NoInputs and NoScrollWithMouse keep these windows from taking the mouse or the wheel from the
// page around them.
constexpr ImGuiWindowFlags kCardWindowFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                              ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings |
                                              ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs;

bool primary_held(const rt::KitContext& ctx) {
  return ctx.input().buttons_down[static_cast<std::size_t>(rt::PointerButton::primary)];
}

// The scroll that brings the card into view, centred (its top first when
// it is taller than the view); nothing when it is wholly visible.
std::optional<float> reveal_scroll(Rect card, Rect visible) {
  if (card.min.y >= visible.min.y && card.max.y <= visible.max.y) return std::nullopt;
  const float centre = card.centre().y - visible.centre().y;
  // With a view of 0 to 100, a card at 150 to 190 gives min(120, 150) = 120 and ends up centred at
  // 30 to 70. One at 150 to 350 gives min(200, 150) = 150, which puts its top at the view's top.
  return std::min(centre, card.min.y - visible.min.y);
}

}  // namespace

// A stored value outside the catalogue reads as no module, the same as an empty slot, so callers
// can use other results as an index.
std::uint8_t rack_drag_slot_load(const rt::KitContext& ctx, rt::KitId slot) {
  const std::uint8_t m = ctx.memory().load_or<std::uint8_t>(slot, application::kNoModule);
  return m < cat::kModuleCount ? m : application::kNoModule;
}
void rack_drag_slot_store(rt::KitContext& ctx, rt::KitId slot, std::uint8_t module) {
  ctx.memory().store<std::uint8_t>(slot, module);
}
void rack_drag_slot_clear(rt::KitContext& ctx, rt::KitId slot) { ctx.memory().remove<std::uint8_t>(slot); }

std::uint8_t card_list_selected(const UiState& ui) {
  return ui.selected_module < cat::kModuleCount ? ui.selected_module : cat::module_index(ModuleKind::kComp);
}

// An explicit choice wins; until there is one, the card opens and closes with the module's enabled
// state.
bool card_expanded(const UiState& ui, const RackState& rack, ModuleKind module) {
  const std::uint8_t m = cat::module_index(module);
  return ui.card_expanded[m].value_or(rack.modules[m].enabled);
}

CardListResult draw_rack_card_list(Region& region, const RackState& rack, const CardListInputs& in, UiState& ui,
                                   ActionQueue& actions) {
  rt::KitContext& ctx = region.ctx();
  CardListResult out;
  const Rect area = region.rect();
  if (in.chain.empty()) {
    rt::KitLanguageMemory language(ctx);
    const pi::Catalog catalog = pi::product_catalog(language);
    kc::EmptyState empty;
    empty.title = pi::catalog_text_owned(catalog, "Bass chain is empty");
    empty.body = pi::catalog_text_owned(catalog, "Use + Add FX above to insert bass pedals, tube preamps, and space.");
    empty.icon = 100;
    out.height = kc::empty_state_show(region, empty).rect.height();
    // Dropped here too, or the request would linger and scroll the page once that module was
    // added.
    if (ui.reveal_module != application::kNoModule) ui.reveal_module = application::kNoModule;
    return out;
  }
  // The finite test comes first because clamp passes NaN through; such a value draws fully opaque.
  const float opacity = std::isfinite(in.opacity) ? std::clamp(in.opacity, 0.0f, 1.0f) : 1.0f;
  const std::uint8_t selected = card_list_selected(ui);
  out.placements.reserve(in.chain.size());
  bool revealed = false;
  float y = area.min.y;
  for (std::size_t i = 0; i < in.chain.size(); ++i) {
    const ModuleKind module = in.chain[i];
    const std::uint8_t m = cat::module_index(module);
    // Set before the expansion is read, so the card is already open in this pass and the reveal
    // scroll below uses its full height.
    if (ui.reveal_module == m) ui.card_expanded[m] = true;
    const bool expanded = card_expanded(ui, rack, module);
    CardInputs card;
    card.expanded = expanded;
    card.live = in.live;
    card.audio_running = in.audio_running;
    card.sample_rate_hz = std::max(in.sample_rate_hz, 8000.0f);
    card.readings = in.readings;

    // A draw list of its own for each card, clipped to the page.
    const float window_height = std::max(in.visible.max.y - std::max(y, in.visible.min.y), 1.0f);
    rt::set_cursor_screen_pos({area.min.x, y});
    // The id uses the module, not the position, so a card keeps its window when the chain is
    // reordered. Sizes stay at 1 or more because ImGui reads zero and negative child sizes as
    // relative to the space left.
    rt::begin_child_region(rt::kit_id(rt::kit_id(region.id(), "rk-card-list"), m),
                           {std::max(area.width(), 1.0f), window_height}, kCardWindowFlags);
    // Created before the card draws and applied after it, while the child window is still open, so
    // the opacity covers what the card added.
    const orvix_kit::dialogs::surface::VertexFade fade(rt::window_draw_list());
    // The region is far taller than any card needs, so the layout isn't squeezed by the window;
    // the real height comes back in the result.
    Region at(ctx, region.id(), Rect{{area.min.x, y}, {area.max.x, y + 1.0e5f}}, region.style_ptr(), &region);
    const CardResult r =
        draw_module_card(at, module, cat::module_descriptor(module), rack.modules[m], m == selected, card, actions);
    fade.apply(opacity);
    rt::end_child_region();

    // Shows from the next frame, since this card has already been drawn.
    if (r.toggle_expand) ui.card_expanded[m] = !expanded;
    // A drag is recorded only while the button is still down and the slot doesn't hold this module
    // yet, which also avoids asking for a repaint on each frame.
    if (r.drag_started && primary_held(ctx) && rack_drag_slot_load(ctx, in.drag_slot) != m) {
      rack_drag_slot_store(ctx, in.drag_slot, m);
      ctx.request_repaint();
    }
    out.placements.push_back(CardPlacement{i, m, r.rect.min.x, r.rect.min.y, r.rect.max.x, r.rect.max.y});
    if (r.scroll_request) out.scroll_request = r.scroll_request;
    if (ui.reveal_module == m) {
      // Replaces a scroll the card itself asked for. The request is cleared even when the card is
      // wholly visible and needs no scroll.
      if (const std::optional<float> delta = reveal_scroll(r.rect, in.visible)) out.scroll_request = delta;
      ui.reveal_module = application::kNoModule;
      revealed = true;
    }
    y = r.rect.max.y + kCardGap;
  }
  // A request for a module that is not in the chain has nothing to show.
  if (!revealed && ui.reveal_module != application::kNoModule) ui.reveal_module = application::kNoModule;
  // Takes off the gap after the last card: heights of 100 and 60 give 165, not 170.
  out.height = y - kCardGap - area.min.y;
  return out;
}

}  // namespace rumble_kiln::views::rack
