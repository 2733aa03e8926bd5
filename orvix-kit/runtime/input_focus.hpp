#pragma once
// Input and focus helpers: every kit widget and application view reads keys,
// pointer, clock, focus and window state through these, never through Dear
// ImGui's key queries. Each reads or changes one thing and returns a plain
// value.
//
// Shortcut matching: a press (not a release) of the key, with every one of
// Alt and Shift that the shortcut names held (held but unnamed ones do not
// prevent a match); when it names neither Ctrl nor Command neither may be
// held, when it names one that one must be. So a shortcut with Shift must be
// tried before the same key without it. Consuming removes every matching
// press from the frame's event list: later widgets no longer see it.
#include <optional>
#include <string>
#include <string_view>

#include "orvix-kit/runtime/context.hpp"

namespace orvix_kit::runtime {

bool shortcut_matches(const KeyEvent& event, Modifiers shortcut, Key key);
bool consume_key(KitContext& ctx, Modifiers shortcut, Key key);

bool consume_enter_key(KitContext& ctx);
bool consume_escape_key(KitContext& ctx);
bool consume_space_key(KitContext& ctx);
bool consume_plain_key(KitContext& ctx, Key key);
bool consume_cmd_comma(KitContext& ctx);

struct UndoRedo {
  bool redo = false;
  bool undo = false;
};
// Command+Shift+Z, else Command+Y: redo; only then Command+Z: undo.
UndoRedo consume_undo_redo(KitContext& ctx);

struct KeyboardStep {
  bool handled = false;
  float delta = 0.0f;  // in the control's normalised position; |delta| >= 5 jumps to an end
};
KeyboardStep value_control_keyboard_step(KitContext& ctx);

// Queries (nothing consumed).
bool input_enter_pressed(const KitContext& ctx);
bool input_shift_held(const KitContext& ctx);
double input_time_now(const KitContext& ctx);
double input_time_for_toasts(const KitContext& ctx);
std::uint64_t ctx_pass_number(const KitContext& ctx);
bool input_pointer_button_down(const KitContext& ctx, PointerButton button);
std::optional<Vec2> input_pointer_hover_pos(const KitContext& ctx);
Vec2 input_pointer_pos_any(const KitContext& ctx);
bool input_pointer_moved(const KitContext& ctx);
bool input_pointer_still(const KitContext& ctx);
bool input_primary_released(const KitContext& ctx);
bool input_only_pointer_motion(const KitContext& ctx);
// The pointer's position when this frame's first press lies outside both
// rectangles (edges count as inside).
std::optional<Vec2> input_press_outside(const KitContext& ctx, Rect a, Rect b);
bool rack_drag_should_end(const KitContext& ctx);

// Focus.
KitId ctx_focused_id(const KitContext& ctx);
void request_focus_id(KitContext& ctx, KitId id);
void surrender_focus_if(KitContext& ctx, KitId id);
void ctx_cancel_focus_direction(KitContext& ctx);
void focus_lock_arrow_keys(KitContext& ctx, KitId widget);
bool modal_layer_register(KitContext& ctx, LayerId layer);

// Window.
bool viewport_is_maximized(const KitContext& ctx);
bool viewport_is_focused(const KitContext& ctx);
bool viewport_close_requested(const KitContext& ctx);

// Dear ImGui's remembered rectangle of an area (a window), if it exists.
std::optional<Rect> area_rect_lookup(const KitContext& ctx, KitId area);
struct AreaState {
  Rect rect;
  bool collapsed = false;
  bool visible = false;
};
std::optional<AreaState> area_state_lookup(const KitContext& ctx, KitId area);

// Paints onto a layer: paint(const KitPainter&). The opacity form scales
// every colour by the opacity first.
template <class F>
void layer_add_shapes(KitContext& ctx, LayerOrder layer, F&& paint) {
  paint(ctx.layer_painter(layer));
}
template <class F>
void layer_add_shapes_with_opacity(KitContext& ctx, LayerOrder layer, float opacity, F&& paint) {
  paint(ctx.layer_painter(layer).with_opacity(opacity));
}

// Accessibility descriptions (nothing unless assistive technology is on).
void widget_info_button_label(KitContext& ctx, KitId id, Rect rect, std::string_view label, bool selected);
void widget_info_toggle_a(KitContext& ctx, KitId id, Rect rect, std::string_view label, bool selected);
void widget_info_toggle_b(KitContext& ctx, KitId id, Rect rect, std::string_view label, bool selected);
// Enabled only when the region is enabled and the caller says so.
void widget_info_slider_label(KitContext& ctx, KitId id, Rect rect, std::string_view label, double value, bool enabled);
void widget_info_slider_owned_label(KitContext& ctx, KitId id, Rect rect, std::string label, double value,
                                    bool enabled);
void about_item_widget_info(KitContext& ctx, KitId id, Rect rect);
// "删除" while the interface language is Simplified or Traditional Chinese,
// else "Delete", then a space and the voice's name.
void voice_delete_item_info(KitContext& ctx, KitId id, Rect rect, std::string_view voice_name);

}  // namespace orvix_kit::runtime
