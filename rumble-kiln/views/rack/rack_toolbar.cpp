/*
 * Draws one toolbar row per frame and turns its clicks into queued actions. A RowCursor carries
 * the x position from one control to the next, so the order of the calls in draw_rack_toolbar is
 * the order on screen, and the count badge takes what is left at the end. Two things outlast the
 * frame in kit memory: the open flag of the Add FX popover and the size the badge last had.
 * Changes to the chain go through the action queue, while the drawers button writes the
 * card-expanded values at once.
 */
#include "rumble-kiln/views/rack/rack_toolbar.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "orvix-kit/components/button.hpp"
#include "orvix-kit/components/popover.hpp"
#include "orvix-kit/i18n/catalog_format.hpp"
#include "orvix-kit/runtime/context.hpp"
#include "orvix-kit/runtime/kit_state.hpp"
#include "rumble-kiln/views/memory_keys.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-studio-kit/components/module_tile.hpp"
#include "orvix-studio-kit/components/rack_card/section.hpp"
#include "orvix-studio-kit/components/tuner_button.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln-engine/domain/rack/rack_state.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "orvix-kit/components/scroll_area.hpp"

namespace rumble_kiln::views::rack {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sk = orvix_studio_kit::components;
namespace cat = engine::domain::catalogue;
using engine::domain::rack::RackState;
using rt::Rect;

namespace {

constexpr float kItemSpacing = 4.0f;
constexpr float kPopoverMaxWidth = 228.0f;
constexpr float kPopoverMaxScrollHeight = 340.0f;
constexpr float kTileHeight = 26.0f;
constexpr float kTileGap = 2.0f;

constexpr orvix_kit::icons::IconId kAddIcon = 74;
constexpr orvix_kit::icons::IconId kAllLoadedIcon = 131;
constexpr orvix_kit::icons::IconId kResetIcon = 77;
constexpr orvix_kit::icons::IconId kCollapseIcon = 4;
constexpr orvix_kit::icons::IconId kExpandIcon = 5;

// By kind: gate, comp, drive, eq, octave, chorus, cab, delay, reverb,
// envelope, preamp, limiter, dynamic EQ, expander, acoustic room, stereo image.
constexpr std::array<orvix_kit::icons::IconId, cat::kModuleCount> kTileIcons{145, 183, 228, 103, 126, 217, 122, 197,
                                                                             207, 177, 228, 183, 103, 183, 207, 217};

// Collects the kinds in catalogue order; draw_add_fx hands them to addable_modules as the
// candidates to weigh against the chain.
std::vector<cat::ModuleKind> catalogue_order() {
  std::vector<cat::ModuleKind> kinds;
  for (const cat::ModuleDescriptor& d : cat::module_catalogue()) kinds.push_back(d.kind());
  return kinds;
}

// Lays the toolbar's items out left to right, each at the top of a cell that
// reaches to the row's right end.
class RowCursor {
 public:
  // Keeps a reference to the row, so the row must outlive the cursor.
  explicit RowCursor(Region& row) : row_(row), x_(row.rect().min.x) {}
  // The rest of the row; a small control's cell is centred vertically in it.
  Region cell(std::string_view salt, bool small = true) const {
    const Rect r = row_.rect();
    // In the 28-point standalone row a small control starts (28 - 24) / 2 = 2 points down; in the
    // 24-point row the offset is 0. The max keeps a cell from starting above a row lower than 24
    // points.
    const float top = small ? r.min.y + std::max((r.height() - kToolbarHeight) * 0.5f, 0.0f) : r.min.y;
    // Once the items have run past the row's end the cell gets zero width rather than a right edge
    // left of its left one.
    return row_.child(salt, Rect{{x_, top}, {std::max(x_, r.max.x), r.max.y}});
  }
  // Goes by the rectangle the control took, not by its cell, which reaches to the row's end. A
  // control drawn without this call would be covered by the next one.
  void advance(const kc::ControlResponse& shown) { x_ = shown.rect.max.x + kItemSpacing; }
  float x() const { return x_; }

 private:
  Region& row_;
  float x_;
};

// The module tiles of the popover, 2 points apart; returns their height.
float draw_addable_tiles(Region& region, const std::vector<cat::ModuleKind>& addable,
                         const orvix_kit::i18n::Catalog& catalog, bool& open, ActionQueue& actions) {
  const Rect area = region.rect();
  float y = area.min.y;
  for (const cat::ModuleKind kind : addable) {
    const cat::ModuleDescriptor& d = cat::module_descriptor(kind);
    const std::string name = orvix_studio_kit::i18n::catalog_text_owned(catalog, d.display_name);
    const std::string description = orvix_studio_kit::i18n::catalog_text_owned(catalog, d.description);
    // Salted with the module's id and not its place in the list, so the salt stays with the module
    // when a tile above it goes away.
    Region cell = region.child(d.id, Rect{{area.min.x, y}, {area.max.x, y + kTileHeight}});
    const kc::ControlResponse tile =
        sk::module_tile(cell, module_tile_icon(kind), components::theme::parse_hex_colour(d.accent), name, true,
                        std::string_view(description));
    if (tile.clicked) {
      application::queue_action(actions, application::action::AddModule{cat::module_index(kind)});
      // This is the caller's flag, which draw_add_fx stores after the popover has run. The loop
      // goes on, so the tiles below are still drawn in this frame.
      open = false;
    }
    y += kTileHeight + kTileGap;
  }
  // Takes off the gap after the last tile: three tiles give 3 * 28 - 2 = 82, the same as the
  // content height draw_add_fx works out. The two formulas must stay in step.
  return addable.empty() ? 0.0f : y - kTileGap - area.min.y;
}

// Shows either the disabled all-loaded mark or the Add FX button with its popover, and moves the
// cursor past the one shown. What can be added is worked out from the chain on each call, so the
// list follows the rack without any bookkeeping.
void draw_add_fx(Region& row, RowCursor& cursor, const RackState& rack, const orvix_kit::i18n::Catalog& catalog,
                 ActionQueue& actions) {
  rt::KitContext& ctx = row.ctx();
  const std::vector<cat::ModuleKind> addable = engine::domain::rack::addable_modules(catalogue_order(), rack.chain);
  if (addable.empty()) {
    // Nothing left to add: the popover stays shut.
    orvix_kit::runtime::memory_store_open_flag(ctx, keys::kAddFxOpen, false);
    const std::string count = std::to_string(cat::kModuleCount);
    const std::array<orvix_kit::i18n::TemplateArg, 1> args{{{"count", count}}};
    kc::IconButton loaded;
    loaded.tooltip = orvix_kit::i18n::format_template(
        orvix_studio_kit::i18n::catalog_text_owned(catalog, "All {count} loaded"), args);
    loaded.icon = kAllLoadedIcon;
    loaded.size = kc::IconButtonSize::small;
    Region cell = cursor.cell("all-loaded");
    const kc::ControlResponse shown = sk::conditional_icon_button(cell, false, loaded);
    // The reason is shown although the button is disabled (it replaces the
    // label as hover text).
    kc::attach_hover_text(
        cell, shown, orvix_studio_kit::i18n::catalog_text_owned(catalog, "Every bass effect is loaded in the chain"));
    cursor.advance(shown);
    return;
  }
  // A working copy for this frame: the button, the popover and the tiles act on it in turn, and it
  // goes back to kit memory at the end.
  bool open = orvix_kit::runtime::kit_memory_load_bool(ctx, keys::kAddFxOpen);
  kc::KitButton add;
  add.label = orvix_studio_kit::i18n::catalog_text_owned(catalog, "Add FX");
  add.leading_icon = kAddIcon;
  add.size = kc::SizeVariant::small;
  // Set before the click is known, so the button's selected look follows a click one frame later,
  // while the popover below already gets the new flag.
  add.selected = open;
  Region cell = cursor.cell("add-fx");
  const kc::ControlResponse shown = kc::button_show(add, cell);
  if (shown.clicked) open = !open;
  // The hint would cover the list it opens: it shows only while the list is shut.
  if (!open) {
    kc::attach_hover_text(
        cell, shown, orvix_studio_kit::i18n::catalog_text_owned(catalog, "Insert a bass effect into the signal chain"));
  }
  cursor.advance(shown);

  kc::Popover popover;
  popover.id = rt::kit_id("rumble-kiln-add-fx-popover");
  popover.anchor = shown.rect;
  popover.max_width = kPopoverMaxWidth;
  kc::popover_show(popover, row, open, [&](Region& body) {
    // At least 1 here, since an empty list returned above; the count of gaps, n - 1, therefore
    // cannot be negative.
    const float n = static_cast<float>(addable.size());
    const float content = n * kTileHeight + (n - 1.0f) * kTileGap;
    const Rect b = body.rect();
    // Twelve tiles need 12 * 26 + 11 * 2 = 334 points and fit; a thirteenth makes it 362, so the
    // view stops at 340 and the list scrolls.
    const Rect view{b.min, {b.max.x, b.min.y + std::min(content, kPopoverMaxScrollHeight)}};
    kc::scroll_area_show(body, {.id = rt::kit_id("rumble-kiln-add-fx-scroll"), .view = view},
                         [&](Region& list) { return draw_addable_tiles(list, addable, catalog, open, actions); });
    return view.height();
  });
  // Stored last, because the button and a clicked tile may both have changed the flag since it was
  // loaded.
  orvix_kit::runtime::memory_store_open_flag(ctx, keys::kAddFxOpen, open);
}

// The active-count badge at the row's right end. The badge lays itself out
// at its region's top left and picks its long or short form by the region's
// width, so it gets all the room left and is shifted left by the size it had
// in the last frame (a change of size asks for another frame).
void draw_active_count(Region& row, float left, const RackState& rack) {
  rt::KitContext& ctx = row.ctx();
  const Rect r = row.rect();
  const rt::KitId size_key = rt::kit_id(row.id(), "active-count-size");
  // With no size stored yet the cell starts at the row's right end. The size measured below then
  // differs from zero, and the repaint puts the badge in its place.
  const rt::Vec2 last = ctx.memory().load_or<rt::Vec2>(size_key, rt::Vec2{0.0f, 0.0f});
  const float room = std::max(r.max.x - left, 0.0f);
  // With the row ending at 400 and a 90-point badge, x is 310; if the controls already reach 350
  // the badge starts there instead of sliding over them.
  const float x = std::max(r.max.x - last.x, left);
  const float y = r.min.y + std::max((r.height() - last.y) * 0.5f, 0.0f);
  // The cell may run past the row's right end on purpose. Ending it at r.max.x would offer the
  // badge just its last width, and its choice of form would then feed on itself.
  Region cell = row.child("active-count", Rect{{x, y}, {x + room, r.max.y}});
  const ActiveCount count = rack_active_count(rack);
  const kc::ControlResponse badge = sk::active_count_badge(cell, count.active, count.total);
  const rt::Vec2 now{badge.rect.width(), badge.rect.height()};
  // Differences of up to half a point are let be, so tiny changes of size do not keep asking for
  // frames.
  if (std::fabs(now.x - last.x) > 0.5f || std::fabs(now.y - last.y) > 0.5f) {
    ctx.memory().store(size_key, now);
    ctx.request_repaint();
  }
}

}  // namespace

// The entries of kTileIcons must stay in module_index order; a module added to the catalogue needs
// its icon at the matching place.
orvix_kit::icons::IconId module_tile_icon(cat::ModuleKind kind) { return kTileIcons[cat::module_index(kind)]; }

bool any_chain_module_expanded(const RackState& rack, const UiState& ui) {
  // The length is capped at the chain's capacity before it bounds an index into kinds.
  const std::size_t length = std::min<std::size_t>(rack.chain.length, engine::domain::rack::kChainCapacity);
  for (std::size_t i = 0; i < length; ++i) {
    const cat::ModuleKind kind = rack.chain.kinds[i];
    // Looked up by module and not by chain position, so reordering the chain does not move a
    // drawer's state to another module.
    const std::optional<bool>& value = ui.card_expanded[cat::module_index(kind)];
    // An explicit false wins over an enabled module; the enabled state counts just where no value
    // was set.
    if (value.value_or(engine::domain::rack::rack_module_enabled(rack, kind))) return true;
  }
  return false;
}

float draw_rack_toolbar(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  rt::KitContext& ctx = region.ctx();
  rt::KitLanguageMemory language(ctx);
  const orvix_kit::i18n::Catalog catalog = orvix_studio_kit::i18n::product_catalog(language);
  const auto text = [&](std::string_view english) {
    return orvix_studio_kit::i18n::catalog_text_owned(catalog, english);
  };
  const Rect area = region.rect();
  const float height = rack_toolbar_height(vm.embedded);
  Region row =
      region.child("rumble-kiln-rack-toolbar", Rect{area.min, {std::max(area.max.x, area.min.x), area.min.y + height}});
  RowCursor cursor(row);

  if (!vm.embedded) {
    kc::KitButton bypass;
    bypass.label = text(vm.bypass ? "Bypassed" : "Bypass");
    bypass.variant = vm.bypass ? kc::ButtonVariant::danger_soft : kc::ButtonVariant::quiet;
    bypass.size = kc::SizeVariant::medium;
    // The regular-size button takes the full height of the row, so its cell is not centred like
    // those of the small controls.
    Region cell = cursor.cell("bypass", false);
    const kc::ControlResponse shown = kc::button_show(bypass, cell);
    kc::attach_hover_text(cell, shown, text("Hear the dry bass DI without the rack"));
    // The label and variant come from the view model, so they change once the action has been
    // applied there, not with the click.
    if (shown.clicked) application::queue_action(actions, application::action::ToggleBypass{});
    cursor.advance(shown);
  }

  draw_add_fx(row, cursor, vm.current_rack, catalog, actions);

  {
    kc::IconButton reset;
    reset.tooltip = text("Reset rig to Studio DI");
    reset.icon = kResetIcon;
    reset.size = kc::IconButtonSize::small;
    Region cell = cursor.cell("reset");
    const kc::ControlResponse shown = kc::icon_button_show(reset, cell);
    if (shown.clicked) application::queue_action(actions, application::action::ResetRack{});
    cursor.advance(shown);
  }

  {
    // Decided before the button is drawn, so icon, tooltip and the effect of a click agree within
    // the frame.
    const bool collapse = any_chain_module_expanded(vm.current_rack, ui);
    kc::IconButton drawers;
    drawers.tooltip = text(collapse ? "Collapse all module drawers" : "Expand all module drawers");
    drawers.icon = collapse ? kCollapseIcon : kExpandIcon;
    drawers.size = kc::IconButtonSize::small;
    Region cell = cursor.cell("drawers");
    const kc::ControlResponse shown = kc::icon_button_show(drawers, cell);
    // Writes an explicit value for each module, including those outside the chain, so a module
    // added later takes this value instead of following its enabled state.
    if (shown.clicked) ui.card_expanded.fill(!collapse);
    cursor.advance(shown);
  }

  // Comes last because the cursor's x, now past all the controls, is the badge's left limit.
  draw_active_count(row, cursor.x(), vm.current_rack);
  return height;
}

}  // namespace rumble_kiln::views::rack
