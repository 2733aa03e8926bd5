/*
 * Draws the studio rail in one pass from top to bottom: each view returns the height it used, and
 * the caller adds it to a running y to place the next. draw_studio_rail_content opens the scroll
 * area, whose callback runs draw_master_column; that stacks the level strip, a rule and
 * draw_chain_strip. The view model is only read. Clicks and drags on the chain become queued
 * actions, and reveal_module is the one UiState field written directly here.
 * draw_master_meter_pair is separate and draws two level bars for its caller.
 */
#include "rumble-kiln/views/panels/master/master_column.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "orvix-kit/components/scroll_area.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/runtime/window_scope.hpp"
#include "orvix-kit/theme/tokens.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/meters.hpp"
#include "orvix-studio-kit/components/signal_chain/widget.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/views/rack/chain_node.hpp"
#include "rumble-kiln/views/rack/master_strip.hpp"
#include "rumble-kiln/views/shell/signal_motion.hpp"

namespace rumble_kiln::views::panels::master {

namespace rt = orvix_kit::runtime;
namespace sc = orvix_studio_kit::components;
namespace pi = orvix_studio_kit::i18n;
namespace cat = engine::domain::catalogue;
namespace act = application::action;
using rt::Rect;

namespace {

constexpr float kMeterThickness = 8.0f;
constexpr float kMeterCaptionWidth = 42.0f;

pi::Catalog region_catalog(const Region& region) {
  rt::KitLanguageMemory memory(region.ctx());
  return pi::product_catalog(memory);
}

// Everything painted while alive is drawn at the given opacity: the
// vertices it added get their alpha scaled on the way out.
class GroupOpacity {
 public:
  // Notes where the vertex buffer ends now, so that only vertices appended later belong to the
  // group. Without a draw list the destructor does nothing.
  explicit GroupOpacity(float opacity)
      : list_(rt::window_draw_list()), start_(list_ != nullptr ? list_->VtxBuffer.Size : 0), opacity_(opacity) {}
  ~GroupOpacity() {
    // Written as a negated comparison so that a NaN opacity leaves the colours alone, just as full
    // opacity does.
    if (list_ == nullptr || !(opacity_ < 1.0f)) return;
    for (int i = start_; i < list_->VtxBuffer.Size; ++i) {
      ImU32& c = list_->VtxBuffer[i].col;
      // Only alpha is scaled, the colour bits are kept: 200 at opacity 0.5 becomes 100.
      // draw_master_column clamps the opacity to 0..1, which keeps the rounded result within the 8
      // bits it is shifted into.
      const float a = static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFFu) * opacity_;
      c = (c & ~IM_COL32_A_MASK) | (static_cast<ImU32>(std::lround(a)) << IM_COL32_A_SHIFT);
    }
  }
  GroupOpacity(const GroupOpacity&) = delete;
  GroupOpacity& operator=(const GroupOpacity&) = delete;

 private:
  // Must stay declared before start_: members are initialised in declaration order, and start_
  // reads list_.
  ImDrawList* list_;
  int start_;
  float opacity_;
};

sc::MeterLevels meter(sc::MeterLevels levels, const pi::Catalog& catalog, std::string_view caption, float length) {
  levels.caption = pi::catalog_text_owned(catalog, caption);
  levels.thickness = kMeterThickness;
  levels.caption_width = kMeterCaptionWidth;
  // A NaN or infinite length leaves the length that the levels came with; a finite one is raised
  // to 40 if shorter.
  if (std::isfinite(length)) levels.length = std::max(length, 40.0f);
  return levels;
}

}  // namespace

float draw_master_meter_pair(Region& region, float output_rms_db, float output_peak_db, float input_db, bool clip,
                             float length) {
  const pi::Catalog catalog = region_catalog(region);
  sc::MeterLevels out = meter(sc::meter_levels_from_db(output_rms_db, output_peak_db), catalog, "OUT", length);
  out.clip = clip;
  // The input has a single level, so it serves as both RMS and peak.
  const sc::MeterLevels in = meter(sc::meter_levels_from_db(input_db, input_db), catalog, "IN", length);
  const rt::Vec2 origin = region.rect().min;
  const float out_column = sc::level_meter_caption_column(out);
  const rt::Vec2 out_size = sc::level_meter_size(out, out_column);
  sc::level_meter_bar(region, rt::rect_from_size(origin, out_size), out);
  const float in_column = sc::level_meter_caption_column(in);
  const rt::Vec2 in_size = sc::level_meter_size(in, in_column);
  // Starts below the OUT bar's measured height plus the gap: if OUT is 20 high, IN begins 24 below
  // the origin. The returned height adds up the same way.
  sc::level_meter_bar(region, rt::rect_from_size({origin.x, origin.y + out_size.y + 4.0f}, in_size), in);
  return out_size.y + 4.0f + in_size.y;
}

float draw_chain_strip(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  const pi::Catalog catalog = region_catalog(region);
  const engine::domain::rack::RackState& rack = vm.current_rack;
  // An index that names no module falls back to kComp, so the nodes are always built against a
  // valid kind.
  const cat::ModuleKind selected = cat::module_kind_from_index(ui.selected_module).value_or(cat::ModuleKind::kComp);
  std::vector<sc::SignalChainNode> nodes;
  // The cap keeps the loop below from indexing kinds past the chain's capacity, whatever length
  // the rack reports.
  const std::size_t length = std::min<std::size_t>(rack.chain.length, engine::domain::rack::kChainCapacity);
  nodes.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    nodes.push_back(rack::build_signal_chain_node(rack.chain.kinds[i], rack, selected, catalog));
  }
  sc::SignalChainView view;
  view.id_salt = rt::kit_id(rt::kit_id("orvix-signal-chain"), "rk-flow");
  view.input_label = pi::catalog_text_owned(catalog, "BASS IN");
  view.output_label = pi::catalog_text_owned(catalog, "MASTER OUT");
  view.input_accent = orvix_kit::primitives::rgb(0x2dd4bf);
  view.output_accent = orvix_kit::primitives::rgb(0xf59e0b);
  view.pulse_period_s = 0.85f;
  view.chip_height_enabled = 22.0f;
  view.chip_height_bypassed = 22.0f;
  view.pulse_running = shell::signal_sounding(vm) && !vm.bypass && !vm.audio_error_text.has_value();
  view.draggable = true;
  view.double_pulse = true;
  view.show_selection_details = true;
  const sc::SignalChainResponse r = sc::signal_chain(region, view, nodes);

  // The response carries module indexes, not positions in the chain, and they are range-checked
  // before being narrowed to 8 bits. The nodes were built from the old selection, so the queued
  // action cannot change the highlight already drawn.
  if (r.selected && *r.selected < cat::kModuleCount) {
    const auto m = static_cast<std::uint8_t>(*r.selected);
    application::queue_action(actions, act::SelectModule{m});
    ui.reveal_module = m;
  }
  if (r.toggled && *r.toggled < cat::kModuleCount) {
    const auto m = static_cast<std::uint8_t>(*r.toggled);
    // The new state is the opposite of what this frame's rack shows. The bound checked above also
    // protects this read of modules[m].
    application::queue_action(actions, act::SetModuleEnabled{!rack.modules[m].enabled, m});
  }
  if (r.moved && r.moved->first < cat::kModuleCount) {
    application::queue_action(actions, act::MoveModule{static_cast<std::uint8_t>(r.moved->first), r.moved->second});
  }
  return r.rect.height();
}

float draw_master_column(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  const orvix_kit::theme::ThemeTokens tokens = orvix_kit::theme::current_theme_tokens(region);
  float opacity = 1.0f;
  if (vm.bypass) {
    const float f = components::theme::bypass_dim_factor(tokens);
    if (std::isfinite(f)) opacity = std::clamp(f, 0.0f, 1.0f);
  }
  // Has to be created before the first drawing call and live to the end of the function, because
  // its destructor dims what was added in between. Only colours change; the controls still queue
  // their actions.
  const GroupOpacity dim(opacity);
  const Rect area = region.rect();
  float y = area.min.y;
  Region strip = region.child("master-strip", Rect{{area.min.x, y}, area.max});
  y += rack::draw_master_level_strip(strip, vm, ui, actions) + 8.0f;

  // The rule is at least 1 point long even in an empty area. With a strip 100 high it spans 108 to
  // 109 below the top, and the chain starts at 117.
  const Rect line{{area.min.x, y}, {std::max(area.max.x, area.min.x + 1.0f), y + 1.0f}};
  region.painter().line_segment({line.min.x, line.centre().y}, {line.max.x, line.centre().y},
                                rt::Stroke{1.0f, sc::fade(tokens.border, 0.7f)});
  y += 1.0f + 8.0f;
  Region chain = region.child("master-chain", Rect{{area.min.x, y}, area.max});
  y += draw_chain_strip(chain, vm, ui, actions);
  return y - area.min.y;
}

void draw_studio_rail_content(Region& region, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  Rect view = region.rect();
  // Widening the view here, before the scroll area sees it, keeps a collapsed or inverted region
  // from giving it a negative size.
  view.max.x = std::max(view.max.x, view.min.x + 80.0f);
  view.max.y = std::max(view.max.y, view.min.y + 80.0f);

  orvix_kit::components::scroll_area_show(
      region, {.id = rt::kit_id(region.id(), "right-studio-rail"), .view = view},
      [&](Region& content) { return draw_master_column(content, vm, ui, actions); });
}

}  // namespace rumble_kiln::views::panels::master
