/*
 * Draws the scrolling rack page and carries out card drags on it. The page entry first draws the
 * toolbar, then settles drag and scroll state, and runs the column inside a clipped child region
 * shifted up by the scroll offset. The column stacks the optional strips and the card list,
 * returns the height used, and turns a release during a drag into a queued move. That height is
 * known only after drawing, so it is kept in kit memory and limits the wheel on the next frame.
 * Scroll offset and drag slot persist between frames; rack changes leave through the action queue.
 */
#include "rumble-kiln/views/rack/rack_page.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <variant>

#include "orvix-kit/animation/transition.hpp"
#include "orvix-kit/components/rows_and_cards.hpp"
#include "orvix-kit/runtime/language_memory.hpp"
#include "orvix-kit/runtime/window_scope.hpp"
#include "orvix-studio-kit/components/colour_terms.hpp"
#include "orvix-studio-kit/components/rack_card/section.hpp"
#include "orvix-studio-kit/components/rect_ops.hpp"
#include "orvix-studio-kit/components/text.hpp"
#include "orvix-studio-kit/i18n/product_catalog.hpp"
#include "rumble-kiln/components/theme/palette.hpp"
#include "rumble-kiln/views/rack/master_strip.hpp"
#include "rumble-kiln/views/rack/rack_toolbar.hpp"
#include "rumble-kiln/views/memory_keys.hpp"
#include "rumble-kiln/views/panels/tuner/tuner_panel.hpp"
#include "rumble-kiln/views/shell/signal_motion.hpp"

namespace rumble_kiln::views::rack {

namespace rt = orvix_kit::runtime;
namespace kc = orvix_kit::components;
namespace sc = orvix_studio_kit::components;
namespace pi = orvix_studio_kit::i18n;
namespace cat = engine::domain::catalogue;
namespace act = application::action;
namespace theme = rumble_kiln::components::theme;
using rt::Vec2;

namespace {

constexpr float kToolbarGap = 6.0f;
// Distance for one wheel line: a delta of -1 line raises the offset by 40, while deltas in other
// units are used as they come.
constexpr float kWheelLine = 40.0f;
// The child window takes no input and does not scroll by itself, because the page reads the wheel
// from the kit input and moves its content through the offset.
constexpr ImGuiWindowFlags kPageWindowFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                                              ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoSavedSettings |
                                              ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs;

// The page's scroll position and the content height of the last pass.
struct PageScroll {
  float offset = 0.0f;
  // Zero until the first pass has been drawn, which holds the offset at 0 on that frame.
  float content = 0.0f;
  // A scroll the page asked for itself (a section opened near an edge) runs
  // over the style's scroll animation; the wheel ends it.
  bool animating = false;
  // Evaluated only while animating is true; otherwise it may hold the values of a finished or
  // interrupted scroll.
  orvix_kit::animation::TransitionState animation;
  friend constexpr bool operator==(const PageScroll&, const PageScroll&) = default;
};

pi::Catalog region_catalog(const Region& region) {
  rt::KitLanguageMemory memory(region.ctx());
  return pi::product_catalog(memory);
}

// Position of the first primary release among this frame's events, or nothing. The position comes
// from the event, so it can be used even when the input has no current pointer.
std::optional<Vec2> primary_release(const rt::InputState& in) {
  for (const rt::InputEvent& e : in.events) {
    const auto* b = std::get_if<rt::PointerButtonEvent>(&e);
    if (b != nullptr && b->button == rt::PointerButton::primary && !b->pressed) return b->pos;
  }
  return std::nullopt;
}

bool escape_pressed(const rt::InputState& in) {
  for (const rt::InputEvent& e : in.events) {
    const auto* k = std::get_if<rt::KeyEvent>(&e);
    if (k != nullptr && k->pressed && k->key == rt::Key::Escape) return true;
  }
  return false;
}

bool any_button_held(const rt::InputState& in) {
  return std::any_of(in.buttons_down.begin(), in.buttons_down.end(), [](bool b) { return b; });
}

// While the pointer is outside the page, the page's content is drawn as if
// the pointer were gone and presses outside it never happened, so cards
// scrolled out of sight under the toolbar or the window's edge take no
// hover and no press. The input is restored afterwards.
class PointerOutsidePage {
 public:
  // Does nothing when there is no pointer or it is inside the view. Otherwise only presses outside
  // the view are dropped; releases stay in the list, and the column needs them to finish a drag
  // that ends outside the page.
  PointerOutsidePage(rt::KitContext& ctx, Rect view) : in_(ctx.input_mut()) {
    if (!in_.pointer || view.contains(*in_.pointer)) return;
    saved_pointer_ = in_.pointer;
    in_.pointer.reset();
    saved_events_ = in_.events;
    std::erase_if(in_.events, [&](const rt::InputEvent& e) {
      const auto* b = std::get_if<rt::PointerButtonEvent>(&e);
      return b != nullptr && b->pressed && !view.contains(b->pos);
    });
    active_ = true;
  }
  // Puts back the whole saved event list, so any change made to the events while the guard was
  // active is lost with it.
  ~PointerOutsidePage() {
    if (!active_) return;
    in_.pointer = saved_pointer_;
    in_.events = std::move(saved_events_);
  }
  PointerOutsidePage(const PointerOutsidePage&) = delete;
  PointerOutsidePage& operator=(const PointerOutsidePage&) = delete;

 private:
  // Refers to the context's own input, not a copy, so everything drawn during the guard's lifetime
  // sees the filtered state.
  rt::InputState& in_;
  std::optional<Vec2> saved_pointer_;
  std::vector<rt::InputEvent> saved_events_;
  bool active_ = false;
};

// The applied settings win; the requested rate stands in only while none have been applied.
float sample_rate_of(const ShellViewModel& vm) {
  return static_cast<float>(vm.applied_audio_settings ? vm.applied_audio_settings->sample_rate
                                                      : vm.requested_audio_settings.sample_rate);
}

// The meter fields and the readings use different names: octave_a and octave_b feed pitch and
// confidence, envelope_a and envelope_b the two cutoffs.
screens::ScreenReadings readings_of(const ShellViewModel& vm) {
  screens::ScreenReadings r;
  r.input_db = vm.meters.input_db;
  r.gain_reduction_db = vm.meters.gain_reduction_db;
  r.pitch_hz = vm.meters.octave_a;
  r.confidence = vm.meters.octave_b;
  r.cutoff1_hz = vm.meters.envelope_a;
  r.cutoff2_hz = vm.meters.envelope_b;
  return r;
}

// The untranslated title names the child region as well as the catalogue text, so the child's name
// does not change with the language. Two rows with one title under the same region would share
// that name.
float panel_row(Region& region, float y, const pi::Catalog& catalog, std::string_view title,
                std::string_view description) {
  const Rect area = region.rect();
  Region at = region.child(title, Rect{{area.min.x, y}, area.max});
  kc::PanelRow row;
  row.title = pi::catalog_text_owned(catalog, title);
  row.description = pi::catalog_text_owned(catalog, description);
  return kc::panel_row_show(at, row).rect.height();
}

}  // namespace

// Finds the first card whose middle lies below the pointer, so the cards must be ordered top to
// bottom. The target is an index in the chain with the dragged card already taken out: dragging
// position 1 to just before position 3 gives 2, since the cards after it move up by one. Just
// before position 1 or 2 gives 1, its present place, and no marker is shown.
DropResult rack_drop_index_at(std::span<const CardPlacement> cards, std::size_t dragged, float pointer_y) {
  DropResult r;
  // With no cards the target is the dragged position itself, and front() and back() below are
  // never reached.
  if (cards.empty()) {
    r.target = dragged;
    return r;
  }
  r.marker_left = cards.front().left;
  r.marker_right = cards.front().right;
  for (const CardPlacement& c : cards) {
    if ((c.top + c.bottom) * 0.5f > pointer_y) {
      const std::size_t p = c.position;
      r.target = p > dragged ? p - 1 : p;
      r.show_marker = p != dragged && p != dragged + 1;
      r.marker_y = c.top - kDropMarkerWidth;
      return r;
    }
  }
  // The pointer is at or below every middle, so the card goes to the end. This index is right only
  // if the placements hold one entry for each chain position.
  const std::size_t last = cards.size() - 1;
  r.target = last;
  r.show_marker = dragged != last;
  r.marker_y = cards.back().bottom + kDropMarkerWidth;
  return r;
}

void draw_rack_drag_ghost(Region& region, ModuleKind module, float x, float y) {
  rt::KitContext& ctx = region.ctx();
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  const cat::ModuleDescriptor& d = cat::module_descriptor(module);
  const std::string name = pi::catalog_text_owned(region_catalog(region), d.display_name);
  const Colour accent = theme::parse_hex_colour(d.accent);
  const rt::KitPainter p = ctx.layer_painter(rt::LayerOrder::tooltip);
  // The box starts 12 right of the pointer and 14 above it; being 26 high, it reaches 12 below.
  const Vec2 o{x + 12.0f, y - 14.0f};
  const Rect box = rt::rect_from_size(o, {136.0f, 26.0f});
  p.fill_rect(box, sc::corners(7.0f), t.raised);
  p.stroke_rect(box, sc::corners(7.0f), rt::Stroke{1.5f, accent}, rt::StrokeKind::centred);
  p.fill_circle({o.x + 12.0f, o.y + 13.0f}, 3.5f, accent);
  // The name is fitted to 108 units: the width of 136 less 22 for the dot and 6 at the right edge.
  sc::draw_text_fitted(p, {o.x + 22.0f, o.y + 13.0f}, 0.0f, 0.5f, name, 136.0f - 22.0f - 6.0f, sc::TextStyle{12.0f},
                       t.text);
}

ActiveCount rack_active_count(const RackState& rack) {
  ActiveCount c;
  // Bounded by the chain capacity, so a larger stored length can't make the loop read past the
  // kinds.
  c.total = std::min<std::size_t>(rack.chain.length, engine::domain::rack::kChainCapacity);
  for (std::size_t i = 0; i < c.total; ++i) {
    // Module state is indexed by kind, not by chain position, hence the lookup through the chain.
    if (rack.modules[cat::module_index(rack.chain.kinds[i])].enabled) ++c.active;
  }
  return c;
}

float draw_rack_column(Region& region, const ShellViewModel& vm, UiState& ui, const RackColumnInputs& in,
                       ActionQueue& actions, std::optional<float>& scroll_request) {
  rt::KitContext& ctx = region.ctx();
  const Rect area = region.rect();
  const ThemeTokens t = orvix_kit::theme::current_theme_tokens(region);
  float y = area.min.y;
  // An embedded page leaves out the output and input strips even when the caller asks for rows.
  if (in.rows && !vm.embedded) {
    const pi::Catalog catalog = region_catalog(region);
    y += panel_row(region, y, catalog, "Output", "Metered after the rack") + 6.0f;
    Region strip = region.child("output-strip", Rect{{area.min.x, y}, area.max});
    y += draw_master_level_strip(strip, vm, ui, actions) + 10.0f;
    y += panel_row(region, y, catalog, "Input", "Tuner reads the bass before the rack") + 6.0f;
    Region tuner = region.child("input-tuner", Rect{{area.min.x, y}, area.max});
    y += panels::tuner::draw_tuner_modal_body(tuner, vm) + 10.0f;
  }

  const RackState& rack = vm.current_rack;
  const std::size_t length = std::min<std::size_t>(rack.chain.length, engine::domain::rack::kChainCapacity);
  CardListInputs cards;
  // A view into the view model's chain, cut to the bounded length; nothing is copied.
  cards.chain = std::span(rack.chain.kinds.data(), length);
  cards.live = in.live;
  cards.audio_running = shell::signal_sounding(vm);
  cards.sample_rate_hz = sample_rate_of(vm);
  cards.readings = readings_of(vm);
  cards.opacity = vm.bypass ? theme::bypass_dim_factor(t) : 1.0f;
  cards.drag_slot = in.drag_slot;
  cards.visible = in.visible;
  Region list = region.child("rack-cards", Rect{{area.min.x, y}, area.max});
  const CardListResult drawn = draw_rack_card_list(list, rack, cards, ui, actions);
  y += drawn.height;
  // Must be passed on before the return below, which most frames without a drag take.
  scroll_request = drawn.scroll_request;

  // The drop: marker and ghost while dragging, the move on release.
  if (in.dragged == application::kNoModule) return y - area.min.y;
  const rt::InputState& input = ctx.input();
  const std::optional<Vec2> released = primary_release(input);
  // in.pointer was taken before the page hid outside pointers from the content, so marker and
  // ghost keep following a drag beyond the view. The release position is the fallback.
  const std::optional<Vec2> pointer = in.pointer ? in.pointer : released;
  // The slot holds a module, not a position, so the position is looked up in the placements of
  // this frame. If the module is no longer among them, no drop is computed and a release only ends
  // the drag.
  const auto found = std::find_if(drawn.placements.begin(), drawn.placements.end(),
                                  [&](const CardPlacement& c) { return c.module == in.dragged; });
  std::optional<DropResult> drop;
  if (found != drawn.placements.end() && pointer) {
    drop = rack_drop_index_at(drawn.placements, found->position, pointer->y);
    if (drop->show_marker) {
      ImDrawList* fg = rt::foreground_draw_list();
      // Limits the foreground list to the visible page around the marker. The ghost is drawn after
      // the clip is popped.
      fg->PushClipRect(ImVec2(in.visible.min.x, in.visible.min.y), ImVec2(in.visible.max.x, in.visible.max.y), true);
      ctx.layer_painter(rt::LayerOrder::tooltip)
          .line_segment({drop->marker_left, drop->marker_y}, {drop->marker_right, drop->marker_y},
                        rt::Stroke{kDropMarkerWidth, kDropMarkerColour});
      fg->PopClipRect();
    }
    draw_rack_drag_ghost(region, static_cast<ModuleKind>(in.dragged), pointer->x, pointer->y);
  }
  // The slot is cleared on release whether or not a move was queued; otherwise the drag would
  // still be loaded next frame. A drop without a marker still queues a move, with the module's
  // present position as target.
  if (released) {
    if (drop) application::queue_action(actions, act::MoveModule{in.dragged, drop->target});
    rack_drag_slot_clear(ctx, in.drag_slot);
  }
  return y - area.min.y;
}

void draw_rack_toolbar_row(Region& row, const ShellViewModel& vm, UiState& ui, ActionQueue& actions) {
  draw_rack_toolbar(row, vm, ui, actions);
}

void draw_rack_page(Region& region, const ShellViewModel& vm, UiState& ui, bool show_strips, ActionQueue& actions) {
  rt::KitContext& ctx = region.ctx();
  const Rect area = region.rect();
  const float toolbar_h = rack_toolbar_height(vm.embedded);
  Region toolbar = region.child("rack-toolbar", Rect{area.min, {area.max.x, area.min.y + toolbar_h}});
  draw_rack_toolbar_row(toolbar, vm, ui, actions);

  // Keeps the view at least one unit in each direction when the area is too small. With an area
  // from 0 to 20 and a toolbar 30 high, top is min(36, 20) = 20 and the view runs from 20 to 21.
  const float top = std::min(area.min.y + toolbar_h + kToolbarGap, area.max.y);
  const Rect view{{area.min.x, top}, {std::max(area.max.x, area.min.x + 1.0f), std::max(area.max.y, top + 1.0f)}};
  RackColumnInputs in;
  in.rows = show_strips;
  in.live = !vm.audio_error_text && !vm.bypass && shell::signal_sounding(vm);
  in.drag_slot = keys::rack_card_drag(region.id());
  in.visible = view;
  // Read here, before PointerOutsidePage can reset it, so that the column knows the real pointer
  // during a drag.
  in.pointer = ctx.input().pointer;

  // The drag ends without a move on Escape, or when no button is held and
  // the primary button was not released this frame.
  in.dragged = rack_drag_slot_load(ctx, in.drag_slot);
  if (in.dragged != application::kNoModule) {
    const rt::InputState& input = ctx.input();
    // On the release frame no button may be held any more, so the release test keeps the drag
    // alive for the column to drop it. Escape is tested first and cancels even a release in the
    // same frame.
    if (escape_pressed(input) || (!any_button_held(input) && !primary_release(input))) {
      in.dragged = application::kNoModule;
      rack_drag_slot_clear(ctx, in.drag_slot);
    } else {
      ctx.request_repaint();
    }
  }

  const rt::KitId scroll_key = rt::kit_id(region.id(), rt::kit_id("rack-page"));
  PageScroll s = ctx.memory().load_or<PageScroll>(scroll_key, PageScroll{});
  const double now = ctx.input_time_now();
  // Advanced before the wheel is read, so a wheel step starts from the offset the animation has
  // reached and then ends it.
  if (s.animating) {
    const orvix_kit::animation::TransitionValue v = orvix_kit::animation::transition_evaluate(s.animation, now);
    s.offset = v.value;
    s.animating = v.animating;
  }
  if (const std::optional<Vec2> pointer = ctx.input().pointer; pointer && view.contains(*pointer)) {
    for (const rt::InputEvent& e : ctx.input().events) {
      if (const auto* w = std::get_if<rt::WheelEvent>(&e)) {
        s.offset -= w->unit == rt::WheelUnit::lines ? w->delta.y * kWheelLine : w->delta.y;
        s.animating = false;
      }
    }
  }
  // Uses the content height of the last pass, since this frame's is not known yet. Content of 900
  // in a view of 600 allows offsets from 0 to 300; content shorter than the view allows only 0.
  s.offset = std::clamp(s.offset, 0.0f, std::max(s.content - view.height(), 0.0f));

  std::optional<float> scroll_request;
  float height = 0.0f;
  // The page's own draw lists are clipped by what clips the page now (the
  // window's clip rectangle need not follow clips pushed on its draw list).
  rt::push_clip_rect(view, true);
  // The child region opens at the cursor, so the cursor must be at the view's corner first.
  rt::set_cursor_screen_pos(view.min);
  rt::begin_child_region(scroll_key, {view.width(), view.height()}, kPageWindowFlags);
  {
    // Lives only in this block, so the full input is back before the child region ends.
    const PointerOutsidePage outside(ctx, view);
    // The region keeps the view's size and moves up by the offset; the content's real height comes
    // from the column's return value.
    Region content(ctx, scroll_key, view.translated({0.0f, -s.offset}), region.style_ptr(), &region);
    height = std::max(draw_rack_column(content, vm, ui, in, actions, scroll_request), 0.0f);
  }
  rt::end_child_region();
  rt::pop_clip_rect();

  // Taken after the wheel and clamp, so its offset is the one just drawn and its content is still
  // last pass's height. Both are compared below.
  const PageScroll before = s;
  s.content = height;
  const float max_offset = std::max(s.content - view.height(), 0.0f);
  if (scroll_request) {
    // The request is measured against the offset this frame was drawn at.
    const float target = std::clamp(s.offset + *scroll_request, 0.0f, max_offset);
    // The duration follows from the distance left after clamping. At offset 250 with a maximum of
    // 300, a request of 80 gives target 300 and a distance of 50.
    const float duration =
        orvix_kit::animation::scroll_animation_duration(region.style().scroll_animation, target - s.offset);
    s.animation = {now, s.offset, target, duration, orvix_kit::animation::kEaseOutCubic, false};
    s.animating = true;
    const orvix_kit::animation::TransitionValue v = orvix_kit::animation::transition_evaluate(s.animation, now);
    s.offset = v.value;
    s.animating = v.animating;
  }
  // Clamped again with the new height, as cards may have collapsed while drawing: if content drops
  // from 900 to 700 in a view of 600, an offset of 300 becomes 100.
  s.offset = std::clamp(s.offset, 0.0f, max_offset);
  if (s.animating) ctx.request_repaint();
  // This frame was drawn with the old values, so a change of more than half a unit needs another
  // frame to show; smaller differences don't keep the page repainting.
  if (std::fabs(s.content - before.content) > 0.5f || std::fabs(s.offset - before.offset) > 0.5f) {
    ctx.request_repaint();
  }
  ctx.memory().store(scroll_key, s);
}

}  // namespace rumble_kiln::views::rack
